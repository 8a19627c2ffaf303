// The parameter block encoders and the start-up file readers on arbitrary
// input.
//
// Input: byte 0 picks the target, the rest is its material.
//  0: ModelMap.ini contents, parsed from memory and read from a file;
//  1: setting.ini contents, read with the three key readers;
//  2: form entries (one per field of the parameter table, in its order, then
//     the stream editors; separated by zero bytes) read by the table, the
//     values they hold encoded as messages 20 and 21, decoded as the device's
//     answer and encoded again: every value read comes back, message 20 byte
//     for byte, message 21 says as many bytes as it holds, and what the form
//     then shows reads back as the same values;
//  3: a parameter file: refused, or written again it reads back the same;
//  4: a device's messages 20 and 21 (64 bytes, then the camera block and its
//     text): copied as the parameters they are and sent back without an edit
//     they go back byte for byte, and an edited offset changes only its own
//     two bytes.

#include <QBuffer>
#include <QHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "fuzzapplication.h"
#include "startupsettings.h"
#include "devicedata.h"
#include "bytes.h"
#include "dispatcher.h"
#include "frame.h"
#include "paramcodec.h"
#include "paramfile.h"
#include "paramtable.h"
#include "messages.h"
#include "transfer.h"

namespace {

std::unique_ptr<QTemporaryDir> scratch;

void writeFile(const QString &name, const QByteArray &contents)
{
    QFile file(scratch->filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(contents);
}

void readModelMap(const QByteArray &contents)
{
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    const QList<ModelRecord> parsed = StartupSettings::parseModelMap(buffer);
    writeFile(QStringLiteral("ModelMap.ini"), contents);
    const QList<ModelRecord> read = StartupSettings::readModelMap(scratch->filePath(QStringLiteral("ModelMap.ini")));
    if (parsed.size() != read.size())
        abort();
}

void readSettings(const QByteArray &contents)
{
    writeFile(QStringLiteral("setting.ini"), contents);
    std::unique_ptr<QSettings> settings(StartupSettings::open(scratch->filePath(QStringLiteral("setting.ini"))));
    StartupSettings::readWindowTitle(*settings);
    StartupSettings::readEnglish(*settings);
    StartupSettings::readAdvancedMode(*settings);
}

// Hands a payload to the dispatcher as the device's echo of an upload.
void receive(DeviceData &device, quint16 msgId, const uchar *payload, int length)
{
    const QByteArray datagram = buildFrame(LinkForm::Serial, 0, msgId, payload, quint16(length));
    CommandQueue queue;
    dispatchFrame(datagram, device, queue);
}

// What a widget shows for a value, as its entry.
QString shownEntry(const ParamTable::Field &field, qint64 value)
{
    switch (field.kind) {
    case ParamTable::Kind::Offset:
    case ParamTable::Kind::Port:
    case ParamTable::Kind::Address:
    case ParamTable::Kind::Mask:
        return ParamTable::entryText(field, value);
    default:
        return QString::number(ParamTable::entryIndex(field, value));
    }
}

void encodeAndReadBack(const QByteArray &material)
{
    const QList<QByteArray> raw = material.split('\0');
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    int next = 0;
    auto entry = [&] { return next < raw.size() ? QString::fromUtf8(raw.at(next++)) : QString(); };

    DeviceData sent;
    QHash<int, qint64> set;
    for (int index = 0; index < fields.size(); ++index) {
        const ParamTable::Field &field = fields.at(index);
        if (!field.hasEntry())
            continue;
        const ParamTable::Reading reading = ParamTable::read(field, entry());
        if (!reading.ok())
            continue;
        if (reading.value < field.low || reading.value > field.high)
            abort();
        ParamTable::setValue(sent, field, reading.value);
        set.insert(index, reading.value);
    }
    QStringList editors;
    for (int k = 0; k < ParamCodec::StreamEditors; ++k)
        editors << entry();
    const ParamTable::StreamReading streams = ParamTable::readStreams(editors);
    QString joined = editors.join(QLatin1Char('\n'));
    while (joined.endsWith(QLatin1Char('\n')))
        joined.chop(1);
    bool latin1 = true;
    for (const QChar c : joined)
        latin1 = latin1 && c.unicode() <= 0xFF && !c.isNull();
    if ((streams.problem == ParamTable::Problem::NotLatin1) == latin1)
        abort();
    if (latin1 && (streams.cut != (joined.size() > ParamCodec::StreamTextCapacity)
                   || streams.text != joined.toLatin1().left(ParamCodec::StreamTextCapacity)))
        abort();
    ParamTable::setStreamText(sent, streams.text);

    uchar block[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(sent, block);
    uchar stream[ParamCodec::StreamBlockMaxSize] = {};
    const int streamLength = ParamCodec::writeStreamBlock(sent, stream);
    if (streamLength != ParamCodec::StreamHeaderSize + streams.text.size())
        abort();

    DeviceData device;
    receive(device, MsgId::ParameterBlock, block, ParamCodec::ParameterBlockSize);
    receive(device, MsgId::StreamBlock, stream, streamLength);
    const int kept = int(strnlen(device.streamText, sizeof device.streamText));
    if (kept == int(sizeof device.streamText) || kept > streams.text.size())
        abort();
    for (auto it = set.constBegin(); it != set.constEnd(); ++it) {
        if (ParamTable::value(device, fields.at(it.key())) != it.value())
            abort();
    }
    uchar again[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(device, again);
    if (std::memcmp(block, again, sizeof block) != 0)
        abort();

    // The form filled from the answer: each entry reads back as its value,
    // except a code no selector lists.
    for (const ParamTable::Field &field : fields) {
        if (!field.hasEntry())
            continue;
        const qint64 value = ParamTable::value(device, field);
        if (field.kind == ParamTable::Kind::Choice && value > 127)
            continue;
        const ParamTable::Reading reading = ParamTable::read(field, shownEntry(field, value));
        const qint64 expected = field.kind == ParamTable::Kind::Mask ? qMin<qint64>(value, 32)
                                : field.kind == ParamTable::Kind::Flag ? (value != 0 ? 1 : 0)
                                                                        : value;
        if (!reading.ok() || reading.value != expected)
            abort();
    }
}

void uploadUnchangedBlock(const QByteArray &material)
{
    uchar block[ParamCodec::ParameterBlockSize] = {};
    std::memcpy(block, material.constData(), size_t(qMin(material.size(), int(sizeof block))));
    uchar stream[ParamCodec::StreamBlockMaxSize] = {};
    const QByteArray rest = material.mid(ParamCodec::ParameterBlockSize, ParamCodec::StreamBlockMaxSize);
    std::memcpy(stream, rest.constData(), size_t(rest.size()));
    const int streamLength = qMax(int(ParamCodec::StreamHeaderSize), int(rest.size()));

    DeviceData device;
    receive(device, MsgId::ParameterBlock, block, ParamCodec::ParameterBlockSize);
    receive(device, MsgId::StreamBlock, stream, streamLength);

    // The parameters alone, into a record that holds other things.
    DeviceData same;
    same.gimbalRoll = 3.5f;
    same.frameSequence = 77;
    std::memset(same.streamText, 'x', ParamCodec::StreamTextCapacity);
    ParamTable::copyParameters(device, same);
    if (same.gimbalRoll != 3.5f || same.frameSequence != 77)
        abort();
    uchar sentBlock[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(same, sentBlock);
    if (std::memcmp(sentBlock, block, sizeof block) != 0)
        abort();
    uchar heldStream[ParamCodec::StreamBlockMaxSize] = {}, sentStream[ParamCodec::StreamBlockMaxSize] = {};
    const int heldLength = ParamCodec::writeStreamBlock(device, heldStream);
    // The text up to its first zero byte is what the device's record holds.
    if (heldLength != ParamCodec::StreamHeaderSize + int(strnlen(reinterpret_cast<const char *>(stream) + 5,
                                                                 size_t(qMin(streamLength - 5, ParamCodec::StreamTextCapacity))))
        || ParamCodec::writeStreamBlock(same, sentStream) != heldLength
        || std::memcmp(heldStream, sentStream, size_t(heldLength)) != 0 || std::memcmp(heldStream, stream, 5) != 0)
        abort();

    // Every field set to what it holds changes nothing; an edited offset
    // changes only its own two bytes.
    for (const ParamTable::Field &field : ParamTable::fields())
        ParamTable::setValue(same, field, ParamTable::value(same, field));
    ParamCodec::writeParameterBlock(same, sentBlock);
    if (std::memcmp(sentBlock, block, sizeof block) != 0)
        abort();
    const ParamTable::Field *offset = ParamTable::find(QStringLiteral("gnss_offset_x"));
    if (!offset)
        abort();
    ParamTable::setValue(same, *offset, qint16(le::i16(block + 1) ^ 0x5A5A));
    ParamCodec::writeParameterBlock(same, sentBlock);
    for (int i = 0; i < ParamCodec::ParameterBlockSize; ++i) {
        if ((sentBlock[i] != block[i]) != (i == 1 || i == 2))
            abort();
    }
}

void readParameterFile(const QByteArray &contents)
{
    ParamFile::Contents read;
    ParamFile::Error error;
    if (!ParamFile::read(contents, &read, &error)) {
        if (error.describe(QStringLiteral("f")).isEmpty())
            abort();
        return;
    }
    const QByteArray written = ParamFile::write(read);
    ParamFile::Contents again;
    if (!ParamFile::read(written, &again, &error) || ParamFile::write(again) != written
        || !ParamFile::differences(read.parameters, again.parameters).isEmpty())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication(argc, argv);
    scratch = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray material(reinterpret_cast<const char *>(data + 1), int(size - 1));
    switch (data[0] % 5) {
    case 0:
        readModelMap(material);
        break;
    case 1:
        readSettings(material);
        break;
    case 2:
        encodeAndReadBack(material);
        break;
    case 3:
        readParameterFile(material);
        break;
    default:
        uploadUnchangedBlock(material);
        break;
    }
    return 0;
}
