#include "paramcodec.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <iterator>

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
    return leadingOnes(qFromBigEndian<quint32>(bytes.data()));
}

quint8 leadingOnes(quint32 address)
{
    quint8 ones = 0;
    while (ones < 32 && (address & (0x80000000u >> ones)))
        ++ones;
    return ones;
}

std::array<quint8, 4> maskOctets(quint8 prefixLength)
{
    // A device may report more than 32 bits; all of them set is as far as a
    // mask goes.
    const int bits = qMin<int>(prefixLength, 32);
    std::array<quint8, 4> bytes;
    qToBigEndian(quint32((quint64(0xFFFFFFFFu) << (32 - bits)) & 0xFFFFFFFFu), bytes.data());
    return bytes;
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
    return ipv4Text(maskOctets(prefixLength).data());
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

template <typename T>
void readValue(const uchar *at, T &value)
{
    value = qFromLittleEndian<T>(at);
}

template <size_t N>
void readValue(const uchar *at, quint8 (&bytes)[N])
{
    std::copy(at, at + N, bytes);
}

template <typename T>
void writeValue(const T &value, uchar *at)
{
    qToLittleEndian(value, at);
}

template <size_t N>
void writeValue(const quint8 (&bytes)[N], uchar *at)
{
    std::copy(bytes, bytes + N, at);
}

template <size_t N>
void readFields(const BlockField (&fields)[N], const uchar *payload, DeviceData &device)
{
    for (const BlockField &f : fields)
        std::visit([&](auto member) { readValue(payload + f.offset, device.*member); }, f.member);
}

template <size_t N>
void writeFields(const BlockField (&fields)[N], const DeviceData &device, uchar *payload)
{
    for (const BlockField &f : fields)
        std::visit([&](auto member) { writeValue(device.*member, payload + f.offset); }, f.member);
}

template <size_t N>
void putOctets(quint8 (&field)[N], const QString &text)
{
    const std::array<quint8, 4> bytes = octets(text);
    std::copy(bytes.begin(), bytes.end(), field);
}

qint16 numberField(const QString &text)
{
    // The field keeps the low 16 bits.
    return qint16(quint16(number(text)));
}

} // namespace

void readParameterBlock(const uchar *payload, DeviceData &device)
{
    readFields(parameterBlockFields, payload, device);
}

void writeParameterBlock(const DeviceData &device, uchar *payload)
{
    writeFields(parameterBlockFields, device, payload);
}

StreamTextRead readStreamBlock(const uchar *payload, int length, DeviceData &device)
{
    readFields(streamHeaderFields, payload, device);
    // streamText keeps a full text and its terminating zero.
    StreamTextRead text;
    text.received = length - StreamHeaderSize;
    text.kept = std::min(text.received, StreamTextCapacity);
    std::fill(std::begin(device.streamText), std::end(device.streamText), '\0');
    std::copy(payload + StreamHeaderSize, payload + StreamHeaderSize + text.kept, device.streamText);
    return text;
}

DeviceData deviceFromForm(const ParameterForm &form)
{
    DeviceData d;
    d.gpsInstallation = qint8(indexByte(form.gpsInstallation));
    d.gpsOffsetX = numberField(form.gpsOffset[0]);
    d.gpsOffsetY = numberField(form.gpsOffset[1]);
    d.gpsOffsetZ = numberField(form.gpsOffset[2]);
    d.imuInstallation = qint8(indexByte(form.imuInstallation));
    d.imuOffsetX = numberField(form.imuOffset[0]);
    d.imuOffsetY = numberField(form.imuOffset[1]);
    d.imuOffsetZ = numberField(form.imuOffset[2]);
    // Functions 14 to 18 have no widgets and go out as 0.
    for (int k = 0; k < ShownSbusFunctions; ++k) {
        d.sbusMap[k] = channel(form.sbusMap[size_t(k)]);
        if (form.sbusInverse[size_t(k)])
            d.sbusInverseMask |= 1u << k;
    }
    d.dhcpEnabled = form.dhcpEnabled ? 1 : 0;
    putOctets(d.selfIp, form.selfIp);
    d.subnetPrefixLength = prefixLength(form.subnetMask);
    putOctets(d.gatewayIp, form.gatewayIp);
    d.serviceType1 = indexByte(form.serviceType1);
    d.serviceType2 = indexByte(form.serviceType2);
    putOctets(d.destIp1, form.destIp1);
    putOctets(d.destIp2, form.destIp2);
    d.sourcePort1 = quint16(number(form.sourcePort1));
    d.sourcePort2 = quint16(number(form.sourcePort2));
    d.destPort1 = quint16(number(form.destPort1));
    d.destPort2 = quint16(number(form.destPort2));
    putOctets(d.cameraIp, form.cameraIp);
    d.streamType = indexByte(form.streamType);
    return d;
}

namespace {

// The device keeps 384 characters; a longer text is cut so that the length
// sent always matches the bytes sent. True if it was cut.
bool putStreamText(const QByteArray &text, DeviceData &device)
{
    const int n = qMin(text.size(), StreamTextCapacity);
    std::fill(std::begin(device.streamText), std::end(device.streamText), '\0');
    std::memcpy(device.streamText, text.constData(), size_t(n));
    return text.size() > StreamTextCapacity;
}

template <typename T>
void takeMember(DeviceData &to, const DeviceData &from, T DeviceData::*member)
{
    if constexpr (std::is_array_v<T>)
        std::copy(std::begin(from.*member), std::end(from.*member), std::begin(to.*member));
    else
        to.*member = from.*member;
}

} // namespace

int writeStreamBlock(const DeviceData &device, uchar *payload)
{
    writeFields(streamHeaderFields, device, payload);
    const int n = int(strnlen(device.streamText, StreamTextCapacity));
    std::memcpy(payload + StreamHeaderSize, device.streamText, size_t(n));
    return StreamHeaderSize + n;
}

UploadRecord recordFromForm(const ParameterForm &form)
{
    UploadRecord upload{deviceFromForm(form), false};
    upload.textCut = putStreamText(joinedStreamText(form.streams), upload.record);
    return upload;
}

UploadRecord uploadRecord(const ParameterForm &current, const ParameterForm &shown, const DeviceData &device)
{
    const DeviceData edited = deviceFromForm(current);
    UploadRecord upload{device, false};
    DeviceData &out = upload.record;
    // Each widget value the operator changed replaces the members it encodes.
    const auto take = [&](bool changed, auto... members) {
        if (changed)
            (takeMember(out, edited, members), ...);
    };
    take(current.gpsInstallation != shown.gpsInstallation, &DeviceData::gpsInstallation);
    take(current.gpsOffset[0] != shown.gpsOffset[0], &DeviceData::gpsOffsetX);
    take(current.gpsOffset[1] != shown.gpsOffset[1], &DeviceData::gpsOffsetY);
    take(current.gpsOffset[2] != shown.gpsOffset[2], &DeviceData::gpsOffsetZ);
    take(current.imuInstallation != shown.imuInstallation, &DeviceData::imuInstallation);
    take(current.imuOffset[0] != shown.imuOffset[0], &DeviceData::imuOffsetX);
    take(current.imuOffset[1] != shown.imuOffset[1], &DeviceData::imuOffsetY);
    take(current.imuOffset[2] != shown.imuOffset[2], &DeviceData::imuOffsetZ);
    for (size_t k = 0; k < size_t(ShownSbusFunctions); ++k) {
        if (current.sbusMap[k] != shown.sbusMap[k])
            out.sbusMap[k] = edited.sbusMap[k];
        if (current.sbusInverse[k] != shown.sbusInverse[k])
            out.sbusInverseMask = (out.sbusInverseMask & ~(1u << k)) | (edited.sbusInverseMask & (1u << k));
    }
    take(current.dhcpEnabled != shown.dhcpEnabled, &DeviceData::dhcpEnabled);
    take(current.selfIp != shown.selfIp, &DeviceData::selfIp);
    take(current.subnetMask != shown.subnetMask, &DeviceData::subnetPrefixLength);
    take(current.gatewayIp != shown.gatewayIp, &DeviceData::gatewayIp);
    take(current.serviceType1 != shown.serviceType1, &DeviceData::serviceType1);
    take(current.serviceType2 != shown.serviceType2, &DeviceData::serviceType2);
    take(current.destIp1 != shown.destIp1, &DeviceData::destIp1);
    take(current.destIp2 != shown.destIp2, &DeviceData::destIp2);
    take(current.sourcePort1 != shown.sourcePort1, &DeviceData::sourcePort1);
    take(current.sourcePort2 != shown.sourcePort2, &DeviceData::sourcePort2);
    take(current.destPort1 != shown.destPort1, &DeviceData::destPort1);
    take(current.destPort2 != shown.destPort2, &DeviceData::destPort2);
    take(current.cameraIp != shown.cameraIp, &DeviceData::cameraIp);
    take(current.streamType != shown.streamType, &DeviceData::streamType);

    // The editors hold the first four lines; the device's lines beyond them
    // have no editor and follow the editors' lines unchanged.
    if (current.streams != shown.streams) {
        const QStringList deviceLines = splitStreamText(device.streamText, int(sizeof device.streamText));
        upload.textCut = putStreamText(joinedStreamText(current.streams + deviceLines.mid(StreamEditors)), out);
    }
    return upload;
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

ParameterForm shownForm(const DeviceData &device)
{
    ParameterForm form = formFromDevice(device);
    QStringList editors;
    for (int i = 0; i < StreamEditors; ++i)
        editors << form.streams.value(i);
    form.streams = editors;
    return form;
}

} // namespace ParamCodec
