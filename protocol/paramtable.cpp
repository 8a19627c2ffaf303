/*
 * Describes each controller parameter once, in a table, and moves values between DeviceData, the
 * message payloads and the form's entries by that description. expand() turns the rows into the
 * list that fields() builds on first use and then keeps. Below it, a value passes through a 32-bit
 * word: one pair of helpers reads and writes the word in a DeviceData member, another in a
 * payload, and a field's `bits` choose its share, so fields in one word leave each other alone.
 * The stream text is not in the table and has its own functions.
 */
#include "paramtable.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "messages.h"

namespace ParamTable {

namespace {

// One row of the table; a row with `repeat` stands for one field per S.BUS
// function, function k (from 1) one byte further (channels) or one bit
// higher (reversal bits), its key and caption taking k for %1.
struct Row
{
    const char *key;
    const char *section;
    // Together with `offset`, the place in the payload: the message that carries the field and the
    // byte counted from that payload's start.
    quint16 message;
    int offset;
    int width;
    // The part of the word that belongs to this field. Rows that share a member and an offset must
    // not overlap here, or setting one would change the other.
    quint32 bits;
    bool isSigned;
    // Limits for entered values, both inclusive. read() reports against them; setValue() and
    // readBlock() do not, so a value the controller already holds passes unchanged.
    qint64 low;
    qint64 high;
    Kind kind;
    const char *caption; // marked for the translators, context ParamTable
    // Points to the DeviceData member that holds the word. The helpers choose the conversion from
    // the member's type, not from `width`.
    Member member;
    int repeat = 1;
};

constexpr quint32 allBits = 0xFFFFFFFFu;
// For 18 functions this is 0x0003FFFF, so the row for the other reversal bits owns 0xFFFC0000.
constexpr quint32 functionBits = (1u << SbusFunctions) - 1;
constexpr quint16 block = MsgId::ParameterBlock;
constexpr quint16 stream = MsgId::StreamBlock;

// Offsets and widths are those of the payload; low and high what may be set.
const Row rows[] = {
    {"gnss_mounting", "mounting", block, 0, 1, allBits, false, 0, 255, Kind::Choice, QT_TRANSLATE_NOOP("ParamTable", "GPS mounting"), &DeviceData::gpsInstallation},
    {"gnss_offset_x", "mounting", block, 1, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "GPS dist_x(mm)"), &DeviceData::gpsOffsetX},
    {"gnss_offset_y", "mounting", block, 3, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "GPS dist_y(mm)"), &DeviceData::gpsOffsetY},
    {"gnss_offset_z", "mounting", block, 5, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "GPS dist_z(mm)"), &DeviceData::gpsOffsetZ},
    {"imu_mounting", "mounting", block, 7, 1, allBits, false, 0, 255, Kind::Choice, QT_TRANSLATE_NOOP("ParamTable", "IMU mounting"), &DeviceData::imuInstallation},
    {"imu_offset_x", "mounting", block, 8, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "IMU dist_x(mm)"), &DeviceData::imuOffsetX},
    {"imu_offset_y", "mounting", block, 10, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "IMU dist_y(mm)"), &DeviceData::imuOffsetY},
    {"imu_offset_z", "mounting", block, 12, 2, allBits, true, -32768, 32767, Kind::Offset, QT_TRANSLATE_NOOP("ParamTable", "IMU dist_z(mm)"), &DeviceData::imuOffsetZ},
    {"function%1_channel", "sbus", block, 14, 1, allBits, false, 0, 255, Kind::Channel, QT_TRANSLATE_NOOP("ParamTable", "S.BUS Setting %1"), &DeviceData::sbusMap, SbusFunctions},
    {"function%1_reversed", "sbus", block, 60, 4, 1u, false, 0, 1, Kind::Reversed, QT_TRANSLATE_NOOP("ParamTable", "S.BUS Setting %1 Rev"), &DeviceData::sbusInverseMask, SbusFunctions},
    {"other_reversal_bits", "sbus", block, 60, 4, ~functionBits, false, 0, allBits & ~functionBits, Kind::OtherBits, QT_TRANSLATE_NOOP("ParamTable", "S.BUS Setting Rev"), &DeviceData::sbusInverseMask},
    {"dhcp", "network", block, 32, 1, allBits, false, 0, 255, Kind::Flag, QT_TRANSLATE_NOOP("ParamTable", "DHCP"), &DeviceData::dhcpEnabled},
    {"address", "network", block, 33, 4, allBits, false, 0, allBits, Kind::Address, QT_TRANSLATE_NOOP("ParamTable", "Controller IP"), &DeviceData::selfIp},
    {"subnet_mask", "network", block, 37, 1, allBits, false, 0, 255, Kind::Mask, QT_TRANSLATE_NOOP("ParamTable", "Subnet Mask"), &DeviceData::subnetPrefixLength},
    {"gateway", "network", block, 38, 4, allBits, false, 0, allBits, Kind::Address, QT_TRANSLATE_NOOP("ParamTable", "Gateway IP"), &DeviceData::gatewayIp},
    {"service1_type", "services", block, 42, 1, allBits, false, 0, 255, Kind::Choice, QT_TRANSLATE_NOOP("ParamTable", "Service 1 type"), &DeviceData::serviceType1},
    {"service1_source_port", "services", block, 52, 2, allBits, false, 0, 65535, Kind::Port, QT_TRANSLATE_NOOP("ParamTable", "Service 1 source port"), &DeviceData::sourcePort1},
    {"service1_destination", "services", block, 44, 4, allBits, false, 0, allBits, Kind::Address, QT_TRANSLATE_NOOP("ParamTable", "Service 1 destination IP"), &DeviceData::destIp1},
    {"service1_destination_port", "services", block, 56, 2, allBits, false, 0, 65535, Kind::Port, QT_TRANSLATE_NOOP("ParamTable", "Service 1 destination port"), &DeviceData::destPort1},
    {"service2_type", "services", block, 43, 1, allBits, false, 0, 255, Kind::Choice, QT_TRANSLATE_NOOP("ParamTable", "Service 2 type"), &DeviceData::serviceType2},
    {"service2_source_port", "services", block, 54, 2, allBits, false, 0, 65535, Kind::Port, QT_TRANSLATE_NOOP("ParamTable", "Service 2 source port"), &DeviceData::sourcePort2},
    {"service2_destination", "services", block, 48, 4, allBits, false, 0, allBits, Kind::Address, QT_TRANSLATE_NOOP("ParamTable", "Service 2 destination IP"), &DeviceData::destIp2},
    {"service2_destination_port", "services", block, 58, 2, allBits, false, 0, 65535, Kind::Port, QT_TRANSLATE_NOOP("ParamTable", "Service 2 destination port"), &DeviceData::destPort2},
    {"camera_address", "camera", stream, 0, 4, allBits, false, 0, allBits, Kind::Address, QT_TRANSLATE_NOOP("ParamTable", "Camera IP"), &DeviceData::cameraIp},
    {"stream_type", "camera", stream, 4, 1, allBits, false, 0, 255, Kind::Choice, QT_TRANSLATE_NOOP("ParamTable", "Stream"), &DeviceData::streamType},
};

// The first four lines have captions of their own; streamLineName() uses the numbered pattern
// below from the fifth on.
constexpr const char *streamCaptions[] = {
    QT_TRANSLATE_NOOP("ParamTable", "Stream1"),
    QT_TRANSLATE_NOOP("ParamTable", "Stream2"),
    QT_TRANSLATE_NOOP("ParamTable", "Stream3"),
    QT_TRANSLATE_NOOP("ParamTable", "Stream4"),
};
constexpr const char *streamCaption = QT_TRANSLATE_NOOP("ParamTable", "Stream %1");

// Rows without a repeat give one field with function 0, which name() and the member helpers read
// as "not per function".
QVector<Field> expand()
{
    QVector<Field> out;
    for (const Row &row : rows) {
        for (int k = 1; k <= row.repeat; ++k) {
            const bool perFunction = row.repeat > 1;
            const QString key = QString::fromLatin1(row.key);
            Field field{perFunction ? key.arg(k) : key,
                        QString::fromLatin1(row.section),
                        row.message,
                        row.offset,
                        row.width,
                        row.bits,
                        row.isSigned,
                        row.low,
                        row.high,
                        row.kind,
                        row.caption,
                        perFunction ? k : 0,
                        row.member};
            // Reversals stay at one offset and move through the mask: function 3 gets bit 1 << 2 =
            // 0x4. Channels keep their bits and move through the payload: function 3 is at 14 + 2
            // = 16.
            if (perFunction && row.kind == Kind::Reversed)
                field.bits = row.bits << (k - 1);
            else if (perFunction)
                field.offset = row.offset + (k - 1) * row.width;
            out.append(field);
        }
    }
    return out;
}

// A single-bit field counts 0 or 1; a wider one keeps its bits in place.
int shiftOf(const Field &field)
{
    // The mask 0x4 gives a shift of 2, so its value reads as 0 or 1. A mask of several bits gives
    // 0, which keeps the other reversal bits at their places in the word.
    return qPopulationCount(field.bits) == 1 ? qCountTrailingZeroBits(field.bits) : 0;
}

// The whole word the member holds, as the payload carries it.
quint32 memberWord(const DeviceData &device, const Field &field)
{
    // `device` is const, so the const is removed before the types are compared. The four-byte
    // address must be tested before arrays in general, since the channel map is an array too,
    // indexed by function from 1. Scalars pass through the unsigned type of their own width: a
    // 16-bit -1 becomes 0xFFFF, not 0xFFFFFFFF.
    return std::visit(
        [&](auto member) -> quint32 {
            using T = std::remove_cv_t<std::remove_reference_t<decltype(device.*member)>>;
            if constexpr (std::is_same_v<T, quint8[4]>)
                return qFromBigEndian<quint32>(device.*member);
            else if constexpr (std::is_array_v<T>)
                return (device.*member)[field.function - 1];
            else
                return quint32(std::make_unsigned_t<T>(device.*member));
        },
        field.member);
}

void setMemberWord(DeviceData &device, const Field &field, quint32 word)
{
    // The mirror of memberWord(), with the same order of tests. The word is cut to the member's
    // width before the sign returns, so 0xFFFFFFFE stored in a signed 16-bit member gives -2.
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(device.*member)>;
            if constexpr (std::is_same_v<T, quint8[4]>)
                qToBigEndian(word, device.*member);
            else if constexpr (std::is_array_v<T>)
                (device.*member)[field.function - 1] = quint8(word);
            else
                device.*member = T(std::make_unsigned_t<T>(word));
        },
        field.member);
}

// Addresses travel with the first octet first, all other fields with the low byte first: 34 12 is
// 0x1234, while C0 A8 07 0A is 192.168.7.10. The choice is made by kind, as the reversal mask is
// four bytes wide as well.
quint32 payloadWord(const uchar *at, const Field &field)
{
    if (field.kind == Kind::Address)
        return qFromBigEndian<quint32>(at);
    switch (field.width) {
    case 1:
        return at[0];
    case 2:
        return qFromLittleEndian<quint16>(at);
    default:
        return qFromLittleEndian<quint32>(at);
    }
}

// Must keep the byte order of payloadWord(), because writeBlock() reads a word back before adding
// to it.
void putPayloadWord(uchar *at, const Field &field, quint32 word)
{
    if (field.kind == Kind::Address) {
        qToBigEndian(word, at);
        return;
    }
    switch (field.width) {
    case 1:
        at[0] = uchar(word);
        break;
    case 2:
        qToLittleEndian(quint16(word), at);
        break;
    default:
        qToLittleEndian(word, at);
        break;
    }
}

// Anything other than the parameter block counts as the stream block, and there only the part
// before the text is meant.
int blockSize(quint16 message)
{
    return message == MsgId::ParameterBlock ? ParameterBlockSize : StreamHeaderSize;
}

// Blanks around each octet are accepted, because dottedPadded() puts them there. Needs four parts
// of one to three characters, each 0 to 255; leading zeros are decimal, so 007 is 7.
std::optional<quint32> addressOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const QString digits = part.trimmed();
        const int octet = digits.toInt(&ok, 10);
        if (!ok || digits.isEmpty() || digits.size() > 3 || octet < 0 || octet > 255)
            return std::nullopt;
        address = (address << 8) | quint32(octet);
    }
    return address;
}

// Each octet takes three places, filled with blanks on the left: 192.168.  7. 10.
QString dottedPadded(quint32 address)
{
    return QString::asprintf("%3d.%3d.%3d.%3d", int(address >> 24), int((address >> 16) & 0xFF),
                             int((address >> 8) & 0xFF), int(address & 0xFF));
}

} // namespace

QString Field::name(Translate translate) const
{
    const QString text = translate("ParamTable", caption);
    return function > 0 ? text.arg(function) : text;
}

// The list is not changed after it is built, so references and pointers to its fields stay valid.
const QVector<Field> &fields()
{
    static const QVector<Field> all = expand();
    return all;
}

// Compares keys exactly, case included, and returns null for an unknown one.
const Field *find(const QString &key)
{
    for (const Field &field : fields()) {
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

quint32 maskOf(qint64 prefixLength)
{
    // The shift is done in 64 bits because a length of 0 shifts by 32, which is undefined for a
    // 32-bit word. A length of 24 gives 0xFFFFFF00 and 0 gives 0; lengths above 32 are held at 32.
    return quint32((quint64(allBits) << (32 - qBound(qint64(0), prefixLength, qint64(32)))) & allBits);
}

std::optional<quint8> prefixOf(quint32 mask)
{
    quint8 ones = 0;
    // Counts the ones from the top. The limit is tested first, since a mask of all ones would
    // otherwise be shifted by 32.
    while (ones < 32 && (mask & (0x80000000u >> ones)))
        ++ones;
    if (ones < 32 && (mask << ones) != 0)
        return std::nullopt;
    return ones;
}

// The position follows from the address, so `field` must be the element in fields() itself; a copy
// would give a meaningless number.
int indexOf(const Field &field)
{
    return int(&field - fields().constData());
}

qint64 value(const DeviceData &device, const Field &field)
{
    const quint32 bits = (memberWord(device, field) & field.bits) >> shiftOf(field);
    if (!field.isSigned)
        return bits;
    const int width = field.width * 8;
    const quint32 sign = 1u << (width - 1);
    // Two's complement by hand: the sign bit counts negative. For 0xFFFE in two bytes this is
    // 0x7FFE - 0x8000 = -2.
    return qint64(bits & (sign - 1)) - qint64(bits & sign);
}

// Replaces the field's own bits and keeps the rest of the word: setting function 3 reversed puts
// in 0x4 and leaves the other functions as they were. There is no range check; what does not fit
// the bits or the member is cut off, so callers must check first.
void setValue(DeviceData &device, const Field &field, qint64 value)
{
    const quint32 placed = (quint32(quint64(value)) << shiftOf(field)) & field.bits;
    setMemberWord(device, field, (memberWord(device, field) & ~field.bits) | placed);
}

void writeBlock(quint16 message, const DeviceData &device, uchar *payload)
{
    // Cleared first because the loop merges into what is there. The reversal fields all write to
    // the word at offset 60, and bytes no field covers go out as zero. `payload` must have room
    // for blockSize(message) bytes; the stream text is not written here.
    std::fill(payload, payload + blockSize(message), uchar(0));
    for (const Field &field : fields()) {
        if (field.message != message)
            continue;
        uchar *at = payload + field.offset;
        const quint32 word = (payloadWord(at, field) & ~field.bits) | (memberWord(device, field) & field.bits);
        putPayloadWord(at, field, word);
    }
}

// Takes the bytes as they are, without limits, so unusual values are kept. The payload must reach
// to the end of the message's last field, as no length is passed in; stream text is left to
// setStreamText().
void readBlock(quint16 message, const uchar *payload, DeviceData &device)
{
    for (const Field &field : fields()) {
        if (field.message != message)
            continue;
        const quint32 word = payloadWord(payload + field.offset, field);
        setMemberWord(device, field, (memberWord(device, field) & ~field.bits) | (word & field.bits));
    }
}

QString entryText(const Field &field, qint64 value)
{
    switch (field.kind) {
    // Padded with blanks on the right to four places: 80 becomes "80  ".
    case Kind::Port:
        return QString::asprintf("%-4d", int(value));
    case Kind::Address:
        return dottedPadded(quint32(value));
    case Kind::Mask:
        return dottedPadded(maskOf(value));
    default:
        return QString::number(value);
    }
}

int entryIndex(const Field &field, qint64 value)
{
    switch (field.kind) {
    // Entry 0 is "None", so a stored 0 is entry 1 and 254 is entry 255.
    case Kind::Channel:
        return value == 0xFF ? 0 : int(value) + 1;
    // Any value other than 0 counts as on here, though the stored byte may hold more than 1.
    case Kind::Flag:
        return value != 0 ? 1 : 0;
    // Codes from 128 up become negative: 255 gives -1.
    case Kind::Choice:
        // The form lists the codes as signed bytes.
        return qint8(quint8(value));
    default:
        return int(value);
    }
}

// Reports a problem in the result instead of failing. When the text cannot be parsed, `value` is
// not set; when a number is out of range, `value` still holds it.
Reading read(const Field &field, const QString &entry)
{
    Reading reading;
    switch (field.kind) {
    case Kind::Address:
    case Kind::Mask: {
        const std::optional<quint32> address = addressOf(entry);
        if (!address) {
            reading.problem = Problem::Incomplete;
            break;
        }
        if (field.kind == Kind::Address) {
            reading.value = *address;
            break;
        }
        const std::optional<quint8> prefix = prefixOf(*address);
        // Four valid octets that form no mask are told apart from an unfinished address. The value
        // is then 0, which must not be mistaken for the real mask 0.0.0.0.
        if (!prefix)
            reading.problem = Problem::NotAMask;
        reading.value = prefix.value_or(0);
        break;
    }
    default: {
        bool ok = false;
        const qint64 number = entry.trimmed().toLongLong(&ok, 10);
        if (!ok) {
            reading.problem = Problem::Incomplete;
            break;
        }
        // The reverse of entryIndex(): the text is an entry's number, so 1 gives 0 and 255 gives
        // 254.
        if (field.kind == Kind::Channel) {
            // Index 0 is "None".
            reading.value = number == 0 ? 0xFF : number - 1;
            if (number < 0 || number > 255)
                reading.problem = Problem::OutOfRange;
            break;
        }
        reading.value = number;
        if (number < field.low || number > field.high)
            reading.problem = Problem::OutOfRange;
        break;
    }
    }
    return reading;
}

StreamReading readStreams(const QStringList &lines)
{
    StreamReading reading;
    QString text = lines.join(QLatin1Char('\n'));
    // Empty entries at the end are dropped, while those between lines stay: "a", "", "b", "" gives
    // "a\n\nb".
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (const QChar c : text) {
        // Checked before the conversion, which would put a substitute in place of such a character
        // without notice. A NUL is refused because it would end the stored text early.
        if (c.unicode() > 0xFF || c.isNull()) {
            reading.problem = Problem::NotLatin1;
            return reading;
        }
    }
    reading.text = text.toLatin1();
    // A text that is too long is cut, not refused, and `cut` tells the caller so.
    if (reading.text.size() > StreamTextCapacity) {
        reading.text.truncate(StreamTextCapacity);
        reading.cut = true;
    }
    return reading;
}

// Lines count from 1, the array from 0. A number outside the fixed captions, such as 5, uses the
// pattern.
QString streamLineName(int line, Translate translate)
{
    if (line >= 1 && line <= int(std::size(streamCaptions)))
        return translate("ParamTable", streamCaptions[line - 1]);
    return translate("ParamTable", streamCaption).arg(line);
}

QStringList streamLines(const DeviceData &device)
{
    // The search is bounded by the array, since a text that fills it has no NUL. An empty text
    // gives a list of one empty line, not an empty list.
    const void *end = std::memchr(device.streamText, '\0', sizeof device.streamText);
    const int length = end ? int(static_cast<const char *>(end) - device.streamText) : StreamTextCapacity;
    return QString::fromLatin1(device.streamText, length).split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

void setStreamText(DeviceData &device, const QByteArray &text)
{
    const int n = qMin(int(text.size()), StreamTextCapacity);
    // The whole array is cleared first, so that nothing of a longer earlier text remains and a
    // shorter new one ends in a NUL. Text beyond the capacity is dropped without a report.
    std::fill(std::begin(device.streamText), std::end(device.streamText), '\0');
    std::memcpy(device.streamText, text.constData(), size_t(n));
}

// Changes only the bits of this message's fields in `to`; fields of the other message keep their
// values.
void copyBlock(quint16 message, const DeviceData &from, DeviceData &to)
{
    for (const Field &field : fields()) {
        if (field.message == message)
            setValue(to, field, value(from, field));
    }
    // The text is no table field, so it is copied separately, as the whole array and including
    // what follows a NUL.
    if (message == MsgId::StreamBlock)
        std::memcpy(to.streamText, from.streamText, sizeof to.streamText);
}

// Members without a table row, such as the system type and the firmware versions, keep what `to`
// had.
void copyParameters(const DeviceData &from, DeviceData &to)
{
    copyBlock(MsgId::ParameterBlock, from, to);
    copyBlock(MsgId::StreamBlock, from, to);
}

} // namespace ParamTable
