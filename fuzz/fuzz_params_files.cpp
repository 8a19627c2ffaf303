// The parameter block encoders and the start-up file readers on arbitrary
// input.
//
// Input: byte 0 picks the target, the rest is its material.
//  0: ModelMap.ini contents, parsed from memory and read from a file;
//  1: setting.ini contents, read with the three key readers;
//  2: form texts (fields separated by zero bytes) encoded as messages 20 and
//     21, decoded as the device's answer and encoded again: message 20 must
//     come back byte for byte, message 21 must say as many bytes as it holds;
//  3: a parameter file: refused, or written again it reads back the same;
//  4: a device's messages 20 and 21 (64 bytes, then the camera block and its
//     text): shown and uploaded without an edit they go back byte for byte,
//     and an edited offset changes only its own two bytes.

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "startupsettings.h"
#include "devicedata.h"
#include "bytes.h"
#include "dispatcher.h"
#include "frame.h"
#include "paramcodec.h"
#include "paramfile.h"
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

ParameterForm formFromFields(const QByteArray &material)
{
    const QList<QByteArray> raw = material.split('\0');
    int next = 0;
    auto text = [&] { return next < raw.size() ? QString::fromUtf8(raw.at(next++)) : QString(); };
    auto index = [&] { return next < raw.size() ? raw.at(next++).toInt() : 0; };

    ParameterForm form;
    form.gpsInstallation = index();
    for (QString &offset : form.gpsOffset)
        offset = text();
    form.imuInstallation = index();
    for (QString &offset : form.imuOffset)
        offset = text();
    for (int &map : form.sbusMap)
        map = index() % 19;
    for (bool &inverse : form.sbusInverse)
        inverse = index() & 1;
    form.dhcpEnabled = index() & 1;
    form.selfIp = text();
    form.subnetMask = text();
    form.gatewayIp = text();
    form.serviceType1 = index();
    form.serviceType2 = index();
    form.destIp1 = text();
    form.destIp2 = text();
    form.sourcePort1 = text();
    form.sourcePort2 = text();
    form.destPort1 = text();
    form.destPort2 = text();
    form.cameraIp = text();
    form.streamType = index();
    for (int k = 0; k < ParamCodec::StreamEditors; ++k)
        form.streams << text();
    return form;
}

// Hands a payload to the dispatcher as the device's echo of an upload.
void receive(DeviceData &device, quint16 msgId, const uchar *payload, int length)
{
    const QByteArray datagram = buildFrame(LinkForm::Serial, 0, msgId, payload, quint16(length));
    CommandQueue queue;
    quint8 position = FlashSequence::Idle;
    dispatchFrame(datagram, device, queue, position, false);
}

void encodeAndReadBack(const QByteArray &material)
{
    const ParameterForm form = formFromFields(material);

    const ParamCodec::UploadRecord sent = ParamCodec::recordFromForm(form);
    uchar block[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(sent.record, block);
    uchar stream[ParamCodec::StreamBlockMaxSize] = {};
    const int streamLength = ParamCodec::writeStreamBlock(sent.record, stream);
    if (streamLength < ParamCodec::StreamHeaderSize || streamLength > ParamCodec::StreamBlockMaxSize)
        abort();
    const QByteArray text = ParamCodec::joinedStreamText(form.streams);
    if (sent.textCut != (text.size() > ParamCodec::StreamTextCapacity))
        abort();

    DeviceData device;
    receive(device, 20, block, ParamCodec::ParameterBlockSize);
    receive(device, 21, stream, streamLength);
    const int textLength = streamLength - ParamCodec::StreamHeaderSize;
    const int kept = int(strnlen(device.streamText, sizeof device.streamText));
    if (kept == int(sizeof device.streamText) || kept > textLength)
        abort();

    ParameterForm shown = ParamCodec::formFromDevice(device);
    // The display's combo boxes only hold the indexes a byte can carry.
    uchar again[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(ParamCodec::recordFromForm(shown).record, again);
    if (std::memcmp(block, again, sizeof block) != 0)
        abort();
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
    receive(device, 20, block, ParamCodec::ParameterBlockSize);
    receive(device, 21, stream, streamLength);
    const ParameterForm shown = ParamCodec::shownForm(device);

    const ParamCodec::UploadRecord same = ParamCodec::uploadRecord(shown, shown, device);
    uchar sentBlock[ParamCodec::ParameterBlockSize] = {};
    ParamCodec::writeParameterBlock(same.record, sentBlock);
    if (std::memcmp(sentBlock, block, sizeof block) != 0 || same.textCut)
        abort();
    uchar heldStream[ParamCodec::StreamBlockMaxSize] = {}, sentStream[ParamCodec::StreamBlockMaxSize] = {};
    const int heldLength = ParamCodec::writeStreamBlock(device, heldStream);
    // The text up to its first zero byte is what the device's record holds.
    if (heldLength != ParamCodec::StreamHeaderSize + int(strnlen(reinterpret_cast<const char *>(stream) + 5,
                                                                 size_t(streamLength - 5)))
        || ParamCodec::writeStreamBlock(same.record, sentStream) != heldLength
        || std::memcmp(heldStream, sentStream, size_t(heldLength)) != 0 || std::memcmp(heldStream, stream, 5) != 0)
        abort();

    ParameterForm edited = shown;
    edited.gpsOffset[0] = QString::number(le::i16(block + 1) ^ 0x5A5A);
    ParamCodec::writeParameterBlock(ParamCodec::uploadRecord(edited, shown, device).record, sentBlock);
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
        if (error.describe(QStringLiteral("f"), true).isEmpty())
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
    static QCoreApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.debug=false"));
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
