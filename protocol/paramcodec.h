#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <variant>

#include "devicedata.h"

// The parameter widgets as the form holds them: combo-box indexes, check
// states and the texts of the entries. Messages 20 and 21 are encoded from
// these values and the device's block is turned into them for display, so
// both directions work without a window.
struct ParameterForm
{
    int gpsInstallation = 0;
    std::array<QString, 3> gpsOffset;      // x, y, z in mm
    int imuInstallation = 0;
    std::array<QString, 3> imuOffset;      // x, y, z in mm
    std::array<int, 13> sbusMap{};         // index of comboBox_sbus_mapN, 0 = "None"
    std::array<bool, 13> sbusInverse{};    // checkBox_Inverse_N not unchecked
    bool dhcpEnabled = false;
    QString selfIp;
    QString subnetMask;
    QString gatewayIp;
    int serviceType1 = 0;
    int serviceType2 = 0;
    QString destIp1;
    QString destIp2;
    QString sourcePort1;
    QString sourcePort2;
    QString destPort1;
    QString destPort2;
    QString cameraIp;
    int streamType = 0;
    // Read from the form: the four stream editors. Made from the device: the
    // lines of its stream text, however many there are.
    QStringList streams;
};

namespace ParamCodec {

// The member of the device record that holds a field of message 20 or 21.
using DeviceMember = std::variant<qint8 DeviceData::*, quint8 DeviceData::*, qint16 DeviceData::*,
                                  quint16 DeviceData::*, quint32 DeviceData::*, quint8 (DeviceData::*)[4],
                                  quint8 (DeviceData::*)[18]>;

// One field of message 20 or 21 as it lies in the payload. Numbers are
// little-endian; Bytes go in their order (an address first octet first).
struct BlockField
{
    int offset;
    int size;
    DeviceMember member;
};

// A field as large as its member in the device record.
template <typename T>
constexpr BlockField field(int offset, T DeviceData::*member)
{
    return {offset, int(sizeof(T)), member};
}

// Message 20, the installation and network parameters: the same layout in
// both directions.
inline constexpr BlockField parameterBlockFields[] = {
    field(0, &DeviceData::gpsInstallation),
    field(1, &DeviceData::gpsOffsetX),
    field(3, &DeviceData::gpsOffsetY),
    field(5, &DeviceData::gpsOffsetZ),
    field(7, &DeviceData::imuInstallation),
    field(8, &DeviceData::imuOffsetX),
    field(10, &DeviceData::imuOffsetY),
    field(12, &DeviceData::imuOffsetZ),
    field(14, &DeviceData::sbusMap),
    field(32, &DeviceData::dhcpEnabled),
    field(33, &DeviceData::selfIp),
    field(37, &DeviceData::subnetPrefixLength),
    field(38, &DeviceData::gatewayIp),
    field(42, &DeviceData::serviceType1),
    field(43, &DeviceData::serviceType2),
    field(44, &DeviceData::destIp1),
    field(48, &DeviceData::destIp2),
    field(52, &DeviceData::sourcePort1),
    field(54, &DeviceData::sourcePort2),
    field(56, &DeviceData::destPort1),
    field(58, &DeviceData::destPort2),
    field(60, &DeviceData::sbusInverseMask),
};

// Message 21, camera address and stream addresses: these fields, then the
// stream text (up to four addresses separated by line breaks, no terminator)
// up to the end of the payload.
inline constexpr BlockField streamHeaderFields[] = {
    field(0, &DeviceData::cameraIp),
    field(4, &DeviceData::streamType),
};

// Where a layout ends; -1 if its fields leave a gap or overlap.
template <size_t N>
constexpr int layoutEnd(const BlockField (&fields)[N])
{
    int end = 0;
    for (const BlockField &f : fields) {
        if (f.offset != end)
            return -1;
        end = f.offset + f.size;
    }
    return end;
}

constexpr int ParameterBlockSize = 64;
constexpr int StreamHeaderSize = 5;
static_assert(layoutEnd(parameterBlockFields) == ParameterBlockSize, "message 20: every byte in one field");
static_assert(layoutEnd(streamHeaderFields) == StreamHeaderSize, "message 21: every header byte in one field");

constexpr int StreamTextCapacity = 384;
static_assert(sizeof(DeviceData::streamText) == StreamTextCapacity + 1, "a full stream text and its terminator");
constexpr int StreamBlockMaxSize = StreamHeaderSize + StreamTextCapacity;
constexpr int ShownSbusFunctions = 13;
constexpr int StreamEditors = 4;

// Conversions from a widget's value to its bytes.
quint8 indexByte(int comboIndex);
// A signed decimal number, blanks around it allowed; anything else is 0.
// The caller keeps the bits the field is wide.
qint64 number(const QString &text);
std::array<quint8, 4> octets(const QString &text);
// Count of consecutive one bits of the address from the top bit down.
quint8 prefixLength(const QString &text);
quint8 leadingOnes(quint32 address);
// The mask of a prefix length: its top bits set, at most all 32.
std::array<quint8, 4> maskOctets(quint8 prefixLength);
quint8 channel(int comboIndex);

// Conversions from a device field to what a widget shows.
QString ipv4Text(const quint8 *octets);
QString subnetMaskText(quint8 prefixLength);
QString portText(quint16 port);
QString versionText(quint16 tenths);
QString modelNumberText(quint8 model);
int sbusMapIndex(quint8 entry);
// The stream text up to its terminating zero (or the end of the area),
// split at every line break, empty lines kept.
QStringList splitStreamText(const char *text, int capacity);

// The text message 21 carries: the editors joined by line breaks, without
// trailing line breaks, one Latin-1 byte per character.
QByteArray joinedStreamText(const QStringList &streams);
// The log line "%s;%s;%s;%s" of the four editors, each as Latin-1.
QString streamLogLine(const QStringList &streams);

// Message 20 to and from the device record, field by field.
void readParameterBlock(const uchar *payload, DeviceData &device);
void writeParameterBlock(const DeviceData &device, uchar *payload);

// Message 21 from the device record: header fields, then the stream text up
// to its terminating zero. Returns the payload's size.
int writeStreamBlock(const DeviceData &device, uchar *payload);

// Message 21 into the device record: its header fields, then as much of its
// text as streamText keeps with its terminating zero (the rest of the area
// cleared). `length` is the payload's, at least StreamHeaderSize.
struct StreamTextRead
{
    int received = 0;
    int kept = 0;
};
StreamTextRead readStreamBlock(const uchar *payload, int length, DeviceData &device);

// The parameter fields of the device record as the form would send them.
DeviceData deviceFromForm(const ParameterForm &form);

// What the parameter widgets show for the device's block. `streams` holds
// every line of the device's text; the window shows the first four.
ParameterForm formFromDevice(const DeviceData &device);
// The form as the window shows `device`: as formFromDevice, with exactly
// the stream lines the four editors hold.
ParameterForm shownForm(const DeviceData &device);

// The record an upload sends: the device's own fields, except where the
// operator changed what the form showed (`current` differs from `shown`, the
// form as read back right after it was filled from `device`). So a value the
// widgets cannot show goes back exactly as the device sent it. The stream
// text is the editors' lines followed by the device's lines beyond the
// fourth; `textCut` tells that it was longer than the record keeps.
struct UploadRecord
{
    DeviceData record;
    bool textCut = false;
};
UploadRecord uploadRecord(const ParameterForm &current, const ParameterForm &shown, const DeviceData &device);
// The record of the form alone, for a form never filled from a device.
UploadRecord recordFromForm(const ParameterForm &form);

} // namespace ParamCodec
