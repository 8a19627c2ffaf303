#include "paramcodec.h"

#include <cstring>

#include "bytes.h"
#include "devicedata.h"
#include "translate.h"

namespace ParamCodec {

quint8 indexByte(int comboIndex)
{
    return quint8(comboIndex);
}

qint64 number(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::array<quint8, 4> octets(const QString &text)
{
    std::array<quint8, 4> bytes{};
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < parts.size() && i < 4; ++i)
        bytes[size_t(i)] = quint8(number(parts.at(i)));
    return bytes;
}

quint8 prefixLength(const QString &text)
{
    const std::array<quint8, 4> bytes = octets(text);
    const quint32 address = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    quint8 ones = 0;
    while (ones < 32 && (address & (0x80000000u >> ones)))
        ++ones;
    return ones;
}

quint8 channel(int comboIndex)
{
    // Index 0 ("None") becomes 0xFF, index i channel i - 1.
    return quint8(comboIndex - 1);
}

QString ipv4Text(const quint8 *octets)
{
    return QString::asprintf("%3d.%3d.%3d.%3d", octets[0], octets[1], octets[2], octets[3]);
}

QString subnetMaskText(quint8 prefixLength)
{
    // A device may report more than 32 bits; all of them set is as far as a
    // mask goes.
    const int bits = qMin<int>(prefixLength, 32);
    const quint32 mask = quint32((quint64(0xFFFFFFFFu) << (32 - bits)) & 0xFFFFFFFFu);
    const quint8 bytes[4] = {quint8(mask >> 24), quint8(mask >> 16), quint8(mask >> 8), quint8(mask)};
    return ipv4Text(bytes);
}

QString portText(quint16 port)
{
    return QString::asprintf("%-4d", int(port));
}

QString versionText(quint16 tenths)
{
    return QString::asprintf("V%2.1f", tenths / 10.0);
}

QString modelNumberText(quint8 model)
{
    return QString::asprintf("%-2d", int(model));
}

int sbusMapIndex(quint8 entry)
{
    return entry == 0xFF ? 0 : entry + 1;
}

QStringList splitStreamText(const char *text, int capacity)
{
    const void *end = std::memchr(text, '\0', size_t(capacity));
    const int length = end ? int(static_cast<const char *>(end) - text) : capacity;
    return QString::fromLatin1(text, length).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

QByteArray joinedStreamText(const QStringList &streams)
{
    QString text = streams.join(QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.toLatin1();
}

QString streamLogLine(const QStringList &streams)
{
    QByteArray parts[StreamEditors];
    for (int i = 0; i < StreamEditors && i < streams.size(); ++i)
        parts[i] = QString::fromLatin1(streams.at(i).toLatin1()).toUtf8();
    return QString::asprintf(mwTr("%s;%s;%s;%s").toUtf8().constData(), parts[0].constData(),
                             parts[1].constData(), parts[2].constData(), parts[3].constData());
}

namespace {

void putOctets(uchar *at, const QString &text)
{
    const std::array<quint8, 4> bytes = octets(text);
    std::memcpy(at, bytes.data(), bytes.size());
}

void putNumber(uchar *at, const QString &text)
{
    le::put16(at, quint16(number(text)));
}

} // namespace

void encodeParameterBlock(const ParameterForm &form, uchar *payload)
{
    std::memset(payload, 0, ParameterBlockSize);
    payload[0] = indexByte(form.gpsInstallation);
    for (int axis = 0; axis < 3; ++axis)
        putNumber(payload + 1 + 2 * axis, form.gpsOffset[size_t(axis)]);
    payload[7] = indexByte(form.imuInstallation);
    for (int axis = 0; axis < 3; ++axis)
        putNumber(payload + 8 + 2 * axis, form.imuOffset[size_t(axis)]);
    // Functions 14 to 18 have no widgets and go out as 0.
    quint32 inverseMask = 0;
    for (int k = 0; k < ShownSbusFunctions; ++k) {
        payload[14 + k] = channel(form.sbusMap[size_t(k)]);
        if (form.sbusInverse[size_t(k)])
            inverseMask |= 1u << k;
    }
    payload[32] = form.dhcpEnabled ? 1 : 0;
    putOctets(payload + 33, form.selfIp);
    payload[37] = prefixLength(form.subnetMask);
    putOctets(payload + 38, form.gatewayIp);
    payload[42] = indexByte(form.serviceType1);
    payload[43] = indexByte(form.serviceType2);
    putOctets(payload + 44, form.destIp1);
    putOctets(payload + 48, form.destIp2);
    putNumber(payload + 52, form.sourcePort1);
    putNumber(payload + 54, form.sourcePort2);
    putNumber(payload + 56, form.destPort1);
    putNumber(payload + 58, form.destPort2);
    le::put32(payload + 60, inverseMask);
}

StreamBlock encodeStreamBlock(const ParameterForm &form, uchar *payload)
{
    putOctets(payload, form.cameraIp);
    payload[4] = indexByte(form.streamType);

    // The device keeps 384 characters; a longer text is cut so that the
    // length sent always matches the bytes sent.
    const QByteArray text = joinedStreamText(form.streams);
    StreamBlock block;
    block.textCut = text.size() > StreamTextCapacity;
    const int n = qMin(text.size(), StreamTextCapacity);
    std::memcpy(payload + StreamHeaderSize, text.constData(), size_t(n));
    block.length = StreamHeaderSize + n;
    return block;
}

ParameterForm formFromDevice(const DeviceData &device)
{
    ParameterForm form;
    form.gpsInstallation = device.gpsInstallation;
    form.gpsOffset = {QString::number(device.gpsOffsetX), QString::number(device.gpsOffsetY),
                      QString::number(device.gpsOffsetZ)};
    form.imuInstallation = device.imuInstallation;
    form.imuOffset = {QString::number(device.imuOffsetX), QString::number(device.imuOffsetY),
                      QString::number(device.imuOffsetZ)};
    for (int k = 0; k < ShownSbusFunctions; ++k) {
        form.sbusMap[size_t(k)] = sbusMapIndex(device.sbusMap[k]);
        form.sbusInverse[size_t(k)] = (device.sbusInverseMask >> k) & 1u;
    }
    form.dhcpEnabled = device.dhcpEnabled != 0;
    form.selfIp = ipv4Text(device.selfIp);
    form.subnetMask = subnetMaskText(device.subnetPrefixLength);
    form.gatewayIp = ipv4Text(device.gatewayIp);
    form.serviceType1 = device.serviceType1;
    form.serviceType2 = device.serviceType2;
    form.destIp1 = ipv4Text(device.destIp1);
    form.destIp2 = ipv4Text(device.destIp2);
    form.sourcePort1 = portText(device.sourcePort1);
    form.sourcePort2 = portText(device.sourcePort2);
    form.destPort1 = portText(device.destPort1);
    form.destPort2 = portText(device.destPort2);
    form.cameraIp = ipv4Text(device.cameraIp);
    form.streamType = device.streamType;
    form.streams = splitStreamText(device.streamText, int(sizeof device.streamText));
    return form;
}

} // namespace ParamCodec
