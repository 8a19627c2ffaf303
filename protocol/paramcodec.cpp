/*
 * Moves parameter and stream blocks between payload bytes and the device record, and formats
 * identity texts. The fixed fields go through ParamTable in both directions; only the
 * variable-length stream text behind the stream header is copied here.
 */
#include "paramcodec.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "messages.h"

namespace ParamCodec {

QString ipv4Text(const quint8 *octets)
{
    // Each octet is padded with spaces to three places, so the dots stay in the same columns.
    return QString::asprintf("%3d.%3d.%3d.%3d", octets[0], octets[1], octets[2], octets[3]);
}

QString versionText(quint16 tenths)
{
    // The version is held in tenths: 15 becomes V1.5.
    return QString::asprintf("V%2.1f", tenths / 10.0);
}

QString modelNumberText(quint8 model)
{
    return QString::asprintf("%-2d", int(model));
}

QString streamLogLine(const QStringList &streams)
{
    QByteArray parts[StreamEditors];
    // asprintf reads %s as UTF-8, hence the conversion back after the Latin-1 pass. Missing
    // entries stay empty strings.
    for (int i = 0; i < StreamEditors && i < streams.size(); ++i)
        parts[i] = QString::fromLatin1(streams.at(i).toLatin1()).toUtf8();
    return QString::asprintf("%s;%s;%s;%s", parts[0].constData(),
                             parts[1].constData(), parts[2].constData(), parts[3].constData());
}

void readParameterBlock(const uchar *payload, DeviceData &device)
{
    ParamTable::readBlock(MsgId::ParameterBlock, payload, device);
}

void writeParameterBlock(const DeviceData &device, uchar *payload)
{
    ParamTable::writeBlock(MsgId::ParameterBlock, device, payload);
}

int writeStreamBlock(const DeviceData &device, uchar *payload)
{
    ParamTable::writeBlock(MsgId::StreamBlock, device, payload);
    // The bounded count stops at the capacity even if no zero is found; the terminator itself is
    // not sent.
    const int n = int(strnlen(device.streamText, StreamTextCapacity));
    std::memcpy(payload + StreamHeaderSize, device.streamText, size_t(n));
    return StreamHeaderSize + n;
}

StreamTextRead readStreamBlock(const uchar *payload, int length, DeviceData &device)
{
    ParamTable::readBlock(MsgId::StreamBlock, payload, device);
    // streamText keeps a full text and its terminating zero.
    StreamTextRead text;
    text.received = length - StreamHeaderSize;
    text.kept = std::min(text.received, StreamTextCapacity);
    // Clearing the whole array first ends the new text with a zero and removes the tail of a
    // longer earlier one.
    std::fill(std::begin(device.streamText), std::end(device.streamText), '\0');
    std::copy(payload + StreamHeaderSize, payload + StreamHeaderSize + text.kept, device.streamText);
    return text;
}

} // namespace ParamCodec
