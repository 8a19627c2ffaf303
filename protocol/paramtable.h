#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <optional>
#include <variant>

#include "devicedata.h"
#include "translate.h"

// Every parameter field of messages 20 and 21, one row each: its key and
// section in the parameter file, its place in the payload, how the form
// shows it, the values an operator or a file may set, and its name in
// messages. The codec, the parameter file, the form's validators and the
// reports of what was not stored are loops over these rows. The stream text
// of message 21 (a variable number of lines) is the one field outside them.
namespace ParamTable {

// How a field's value is shown, typed and written to a file.
enum class Kind : quint8 {
    Offset,    // a signed number the operator types (millimetres)
    Port,      // a UDP port the operator types
    Choice,    // a code picked from a list: its index
    Flag,      // the DHCP switch: 0 or 1, though the controller may hold any byte
    Address,   // an IPv4 address, first octet first on the wire
    Mask,      // the subnet mask, held as the length of its prefix
    Channel,   // an S.BUS channel: byte 0xFF is none, byte b is channel b + 1
    Reversed,  // one function's bit of the S.BUS reversal mask
    OtherBits, // the reversal-mask bits above the functions; no widget shows them
};

// The member of the device record that holds a field.
using Member = std::variant<qint8 DeviceData::*, quint8 DeviceData::*, qint16 DeviceData::*,
                            quint16 DeviceData::*, quint32 DeviceData::*, quint8 (DeviceData::*)[4],
                            quint8 (DeviceData::*)[18]>;

struct Field
{
    QString key;     // the parameter file's key
    QString section; // the parameter file's section
    quint16 message; // MsgId::ParameterBlock or MsgId::StreamBlock
    int offset;      // first payload byte
    int width;       // payload bytes of the word that holds it
    quint32 bits;    // the bits of that word that are this field's
    bool isSigned;
    qint64 low;      // what an operator or a file may set
    qint64 high;
    Kind kind;
    const char *caption; // English, for translate(); %1: the S.BUS function
    int function;     // 1.. for the S.BUS rows, else 0
    Member member;

    // The field's name in messages: English, or as `translate` has it.
    QString name(Translate translate = keepEnglish) const;
    bool hasEntry() const { return kind != Kind::OtherBits; }
};

constexpr int SbusFunctions = 18;
constexpr int ParameterBlockSize = 64;
constexpr int StreamHeaderSize = 5;
constexpr int StreamTextCapacity = 384;
static_assert(sizeof(DeviceData::streamText) == StreamTextCapacity + 1, "a full stream text and its terminator");
constexpr int StreamBlockMaxSize = StreamHeaderSize + StreamTextCapacity;

// Every row, in the parameter file's order.
const QVector<Field> &fields();
// The row of a file key; null for a key that is none.
const Field *find(const QString &key);
// The index of a row in fields().
int indexOf(const Field &field);

// A field's value in the record and how to change it there.
qint64 value(const DeviceData &device, const Field &field);
void setValue(DeviceData &device, const Field &field, qint64 value);

// The payload of message 20, or the header of message 21, to and from the record.
void writeBlock(quint16 message, const DeviceData &device, uchar *payload);
void readBlock(quint16 message, const uchar *payload, DeviceData &device);

// The mask of a prefix length (a controller may report more than 32 bits:
// all of them set is as far as a mask goes), and the prefix length of a
// mask; none for an address whose ones do not all stand before its zeros.
quint32 maskOf(qint64 prefixLength);
std::optional<quint8> prefixOf(quint32 mask);

// --- The form -----------------------------------------------------------------
// What a widget holds for a field: an entry's text, or for a selector or a
// box the decimal number of its index or check state.

QString entryText(const Field &field, qint64 value);
int entryIndex(const Field &field, qint64 value);

// Why an entry holds no value its field can take.
enum class Problem : quint8 {
    None,
    Incomplete, // empty, not a number, or not a whole address
    OutOfRange, // a number beyond what the field holds
    NotAMask,   // an address whose ones do not all stand before its zeros
    NotLatin1,  // stream text the controller cannot store
};

// What an entry means for its field: the value, or why it is none.
struct Reading
{
    qint64 value = 0;
    Problem problem = Problem::None;
    bool ok() const { return problem == Problem::None; }
};
Reading read(const Field &field, const QString &entry);

// The same for the stream editors' lines: the text message 21 carries, or why
// it cannot be sent.
struct StreamReading
{
    QByteArray text;
    bool cut = false; // longer than the controller keeps: cut to StreamTextCapacity
    Problem problem = Problem::None;
};
StreamReading readStreams(const QStringList &lines);


// A caption of the four stream editors, line 1..4, or of a line beyond them.
QString streamLineName(int line, Translate translate = keepEnglish);

// --- The stream text -------------------------------------------------------------

// The stream text up to its terminating zero, split at every line break,
// empty lines kept.
QStringList streamLines(const DeviceData &device);
// Replaces the record's stream text; the text fits (see readStreams).
void setStreamText(DeviceData &device, const QByteArray &text);

// Copies the parameter fields of one message (MsgId::ParameterBlock or
// MsgId::StreamBlock, whose stream text is included) from one record to
// another and leaves the rest of it alone.
void copyBlock(quint16 message, const DeviceData &from, DeviceData &to);
// copyBlock of both messages.
void copyParameters(const DeviceData &from, DeviceData &to);

} // namespace ParamTable
