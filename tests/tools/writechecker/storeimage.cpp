/*
 * Treats a controller's store as one flat byte block and reads or changes single parameters in
 * place. A table built once ties each file key to a simulator field and a kind; the field gives
 * the byte offset through ControllerModel, and the kind decides how the bytes there become a
 * number and back. Stream text takes up the rest of the block, so it is handled by length and
 * split into lines instead. Comparing two images and carrying over the network settings both walk
 * the same table.
 */
#include "storeimage.h"

#include <QRegularExpression>
#include <QtEndian>

#include "controllermodel.h"

namespace {

constexpr int sbusFunctions = 18;
// The low 18 bits, 0x3FFFF: bit 0 belongs to function 1 and bit 17 to function 18.
constexpr quint32 functionBits = (1u << sbusFunctions) - 1;

QVector<FileKey> makeFileKeys()
{
    // The order here is the order in which differingKeys reports. Several keys may share a field:
    // the channel keys pick different bytes of sbusMap, and the reversal keys different bits of
    // sbusInverseMask.
    QVector<FileKey> keys = {
        {"gnss_mounting", "mounting", "gpsInstallation", KeyKind::Number, 0},
        {"gnss_offset_x", "mounting", "gpsOffsetX", KeyKind::Offset, 0},
        {"gnss_offset_y", "mounting", "gpsOffsetY", KeyKind::Offset, 0},
        {"gnss_offset_z", "mounting", "gpsOffsetZ", KeyKind::Offset, 0},
        {"imu_mounting", "mounting", "imuInstallation", KeyKind::Number, 0},
        {"imu_offset_x", "mounting", "imuOffsetX", KeyKind::Offset, 0},
        {"imu_offset_y", "mounting", "imuOffsetY", KeyKind::Offset, 0},
        {"imu_offset_z", "mounting", "imuOffsetZ", KeyKind::Offset, 0},
    };
    for (int function = 1; function <= sbusFunctions; ++function)
        keys.append(
            {QStringLiteral("function%1_channel").arg(function), "sbus", "sbusMap", KeyKind::Channel, function});
    for (int function = 1; function <= sbusFunctions; ++function)
        keys.append({QStringLiteral("function%1_reversed").arg(function), "sbus", "sbusInverseMask", KeyKind::Reversed,
                     function});
    keys += {
        {"other_reversal_bits", "sbus", "sbusInverseMask", KeyKind::OtherBits, 0},
        {"dhcp", "network", "dhcpEnabled", KeyKind::Flag, 0},
        {"address", "network", "selfIp", KeyKind::Address, 0},
        {"subnet_mask", "network", "subnetPrefixLength", KeyKind::Mask, 0},
        {"gateway", "network", "gatewayIp", KeyKind::Address, 0},
        {"service1_type", "services", "serviceType1", KeyKind::Number, 0},
        {"service1_source_port", "services", "sourcePort1", KeyKind::Port, 0},
        {"service1_destination", "services", "destIp1", KeyKind::Address, 0},
        {"service1_destination_port", "services", "destPort1", KeyKind::Port, 0},
        {"service2_type", "services", "serviceType2", KeyKind::Number, 0},
        {"service2_source_port", "services", "sourcePort2", KeyKind::Port, 0},
        {"service2_destination", "services", "destIp2", KeyKind::Address, 0},
        {"service2_destination_port", "services", "destPort2", KeyKind::Port, 0},
        {"camera_address", "camera", "cameraIp", KeyKind::Address, 0},
        {"stream_type", "camera", "streamType", KeyKind::Number, 0},
    };
    return keys;
}

int offsetOf(const QString &field)
{
    // Each field name in the table must be one the simulator's layout knows, since the offset is
    // used without a fallback.
    const std::optional<int> offset = ControllerModel::storeOffset(field);
    Q_ASSERT(offset);
    return *offset;
}

const uchar *bytesAt(const QByteArray &store, const FileKey &key)
{
    return reinterpret_cast<const uchar *>(store.constData()) + offsetOf(key.field);
}

uchar *bytesAt(QByteArray &store, const FileKey &key)
{
    // data() detaches a shared QByteArray first, so writing through this pointer leaves other
    // copies of the image unchanged.
    return reinterpret_cast<uchar *>(store.data()) + offsetOf(key.field);
}

} // namespace

const QVector<FileKey> &fileKeys()
{
    static const QVector<FileKey> keys = makeFileKeys();
    return keys;
}

const FileKey &fileKey(const QString &name)
{
    for (const FileKey &key : fileKeys()) {
        if (key.name == name)
            return key;
    }
    // qFatal ends the program, so an unknown name never yields a reference.
    qFatal("no parameter file key %s", qPrintable(name));
}

bool isStreamKey(const QString &name)
{
    // Numbering starts at 1 without leading zeros: stream10 matches, stream0 and stream01 do not.
    static const QRegularExpression streamLine(QStringLiteral("^stream[1-9][0-9]*$"));
    return streamLine.match(name).hasMatch();
}

bool isNetworkKey(const FileKey &key)
{
    return key.section == QLatin1String("network");
}

StoreImage StoreImage::defaults()
{
    return StoreImage(ControllerModel::defaultParameterBlock() + ControllerModel::defaultStreamBlock());
}

std::optional<StoreImage> StoreImage::fromStore(const QByteArray &bytes)
{
    // The later reads and writes use fixed offsets without checking the length, so the bytes must
    // pass the simulator's own test first.
    if (!ControllerModel::isParameterStore(bytes))
        return std::nullopt;
    return StoreImage(bytes);
}

// Gives the stored number, not the file's wording: an unmapped channel is 255, and a DHCP byte of
// 2 stays distinct from 1.
qint64 StoreImage::value(const FileKey &key) const
{
    const uchar *at = bytesAt(store, key);
    switch (key.kind) {
    case KeyKind::Number:
    case KeyKind::Flag:
    case KeyKind::Mask: return at[0];
    case KeyKind::Channel: return at[key.function - 1];
    // Signed, so the bytes FE FF read as -2, not 65534.
    case KeyKind::Offset: return qFromLittleEndian<qint16>(at);
    case KeyKind::Port: return qFromLittleEndian<quint16>(at);
    case KeyKind::Reversed: return (qFromLittleEndian<quint32>(at) >> (key.function - 1)) & 1u;
    // The bits stay in their places: bit 18 alone gives 262144, not 1.
    case KeyKind::OtherBits: return qFromLittleEndian<quint32>(at) & ~functionBits;
    case KeyKind::Address: return qFromBigEndian<quint32>(at);
    }
    return 0;
}

// Values are narrowed to the field's width without a range check, so 256 in a one-byte field
// becomes 0.
void StoreImage::setValue(const FileKey &key, qint64 value)
{
    uchar *at = bytesAt(store, key);
    switch (key.kind) {
    case KeyKind::Number:
    case KeyKind::Flag:
    case KeyKind::Mask: at[0] = uchar(value); return;
    case KeyKind::Channel: at[key.function - 1] = uchar(value); return;
    case KeyKind::Offset: qToLittleEndian(qint16(value), at); return;
    case KeyKind::Port: qToLittleEndian(quint16(value), at); return;
    case KeyKind::Reversed: {
        const quint32 bit = 1u << (key.function - 1);
        const quint32 word = qFromLittleEndian<quint32>(at);
        // Only this function's bit changes. Clearing function 3 (bit value 4) in a word of 5
        // leaves 1.
        qToLittleEndian(value ? word | bit : word & ~bit, at);
        return;
    }
    case KeyKind::OtherBits: {
        const quint32 word = qFromLittleEndian<quint32>(at);
        // Function bits in the given value are dropped and those in the store kept, so this key
        // and the reversed keys can be set in either order.
        qToLittleEndian((word & functionBits) | (quint32(value) & ~functionBits), at);
        return;
    }
    case KeyKind::Address: qToBigEndian(quint32(value), at); return;
    }
}

QByteArray StoreImage::streamText() const
{
    return store.mid(offsetOf(QStringLiteral("streamText")));
}

void StoreImage::setStreamText(const QByteArray &text)
{
    // The store grows or shrinks with the text; no padding is added.
    store = store.left(offsetOf(QStringLiteral("streamText"))) + text;
}

QList<QByteArray> StoreImage::streamLines() const
{
    const QByteArray text = streamText();
    // split would turn an empty text into one empty line, making stream1 appear to exist. With
    // "a\n" it gives "a" and an empty second line.
    return text.isEmpty() ? QList<QByteArray>() : text.split('\n');
}

StoreImage StoreImage::withNetworkOf(const StoreImage &other) const
{
    StoreImage kept = *this;
    for (const FileKey &key : fileKeys()) {
        if (isNetworkKey(key))
            kept.setValue(key, other.value(key));
    }
    return kept;
}

// Compares only what the keys name, whereas operator== compares the whole store.
QStringList differingKeys(const StoreImage &a, const StoreImage &b)
{
    QStringList keys;
    for (const FileKey &key : fileKeys()) {
        if (a.value(key) != b.value(key))
            keys << key.name;
    }
    const QList<QByteArray> linesA = a.streamLines(), linesB = b.streamLines();
    for (int i = 0; i < qMax(linesA.size(), linesB.size()); ++i) {
        // A missing line differs from an empty one: "a" against "a\n" reports stream2. The index
        // tests come first so that at() stays in range.
        if (i >= linesA.size() || i >= linesB.size() || linesA.at(i) != linesB.at(i))
            keys << QStringLiteral("stream%1").arg(i + 1);
    }
    return keys;
}
