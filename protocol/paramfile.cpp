#include "paramfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <cstring>
#include <variant>

#include "paramcodec.h"
#include <functional>

namespace ParamFile {

namespace {

constexpr TextPair notParameterFile{"不是参数文件", "not a parameter file"};
constexpr TextPair notUtf8{"不是UTF-8文本", "not UTF-8 text"};
constexpr TextPair newerFormat{"文件格式版本%1高于本程序能读取的版本", "file format version %1 is newer than this console reads"};
constexpr TextPair lineNotUnderstood{"无法识别的行：%1", "line not understood: %1"};
constexpr TextPair unknownKey{"未知的键", "unknown key"};
constexpr TextPair unknownSection{"未知的节", "unknown section"};
constexpr TextPair keyTwice{"该键出现了两次", "key given twice"};
constexpr TextPair missingKey{"缺少该项", "missing"};
constexpr TextPair badValue{"数值超出范围或格式错误：%1", "value out of range or malformed: %1"};
constexpr TextPair badAddress{"地址格式错误：%1", "malformed address: %1"};
constexpr TextPair badMask{"子网掩码格式错误：%1", "malformed subnet mask: %1"};
constexpr TextPair streamTooLong{"码流地址共%1字节，超过384字节", "stream text of %1 bytes, longer than 384"};
constexpr TextPair notRegularFile{"不是普通文件", "not a regular file"};
constexpr TextPair tooLarge{"文件大小超过%1的上限", "larger than the limit of %1"};
constexpr TextPair notReadable{"无法读取：%1", "cannot be read: %1"};
constexpr TextPair notLatin1{"码流地址含有控制器无法保存的字符", "stream line holds characters the controller cannot store"};

constexpr int streamCapacity = ParamCodec::StreamTextCapacity;
// Functions 1..18 have their own reversal keys; the mask bits above them
// are kept as one number.
constexpr quint32 functionReversalBits = (1u << SbusFunctions) - 1;

struct Failure
{
    TextPair reason;
    QString detail;
};

// One key of the file: how to write it from a device record and how to read
// it back. `read` returns false and fills the failure for a value it refuses.
struct Field
{
    QString section;
    QString key;
    std::function<QString(const DeviceData &)> write;
    std::function<bool(const QString &, DeviceData &, Failure &)> read;
};

bool readInteger(const QString &text, qint64 low, qint64 high, qint64 &value, Failure &failure)
{
    bool ok = false;
    const QString trimmed = text.trimmed();
    value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? trimmed.mid(2).toLongLong(&ok, 16)
                                                                           : trimmed.toLongLong(&ok, 10);
    if (!ok || value < low || value > high) {
        failure = {badValue, text};
        return false;
    }
    return true;
}

template <typename T>
Field integerField(const QString &section, const QString &key, T DeviceData::*member, qint64 low, qint64 high)
{
    return {section, key, [member](const DeviceData &d) { return QString::number(d.*member); },
            [member, low, high](const QString &text, DeviceData &d, Failure &failure) {
                qint64 value = 0;
                if (!readInteger(text, low, high, value, failure))
                    return false;
                d.*member = T(value);
                return true;
            }};
}

// A code byte the device may hold in full, whatever the form lists.
Field codeField(const QString &section, const QString &key, quint8 DeviceData::*member)
{
    return integerField(section, key, member, 0, 255);
}

// Mounting codes are signed in the record but a byte on the wire.
Field mountingField(const QString &key, qint8 DeviceData::*member)
{
    return {QStringLiteral("mounting"), key, [member](const DeviceData &d) { return QString::number(quint8(d.*member)); },
            [member](const QString &text, DeviceData &d, Failure &failure) {
                qint64 value = 0;
                if (!readInteger(text, 0, 255, value, failure))
                    return false;
                d.*member = qint8(quint8(value));
                return true;
            }};
}

bool readDotted(const QString &text, quint8 *octets)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        if (!ok || value < 0 || value > 255 || parts.at(i).isEmpty() || parts.at(i).size() > 3)
            return false;
        octets[i] = quint8(value);
    }
    return true;
}

template <size_t N>
Field addressField(const QString &section, const QString &key, quint8 (DeviceData::*member)[N])
{
    static_assert(N == 4, "IPv4 addresses only");
    return {section, key, [member](const DeviceData &d) { return dotted(d.*member); },
            [member](const QString &text, DeviceData &d, Failure &failure) {
                quint8 octets[4];
                if (!readDotted(text, octets)) {
                    failure = {badAddress, text};
                    return false;
                }
                std::memcpy(d.*member, octets, 4);
                return true;
            }};
}

Field subnetMaskField()
{
    return {QStringLiteral("network"), QStringLiteral("subnet_mask"),
            [](const DeviceData &d) {
                // A length no mask has stays a number, so that it comes back.
                if (d.subnetPrefixLength > 32)
                    return QString::number(d.subnetPrefixLength);
                return dotted(ParamCodec::maskOctets(d.subnetPrefixLength).data());
            },
            [](const QString &text, DeviceData &d, Failure &failure) {
                quint8 octets[4];
                if (!text.contains(QLatin1Char('.'))) {
                    qint64 bits = 0;
                    if (!readInteger(text, 0, 255, bits, failure))
                        return false;
                    d.subnetPrefixLength = quint8(bits);
                    return true;
                }
                if (!readDotted(text, octets)) {
                    failure = {badMask, text};
                    return false;
                }
                const quint32 mask = qFromBigEndian<quint32>(octets);
                const int ones = ParamCodec::leadingOnes(mask);
                // Only a run of ones from the top is a mask.
                if (ones < 32 && (mask << ones) != 0) {
                    failure = {badMask, text};
                    return false;
                }
                d.subnetPrefixLength = quint8(ones);
                return true;
            }};
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

bool readYesNo(const QString &text, bool &value, Failure &failure)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("no")) {
        value = t == QLatin1String("yes");
        return true;
    }
    failure = {badValue, text};
    return false;
}

// The DHCP flag is a byte; anything but 0 and 1 stays a number.
Field dhcpField()
{
    return {QStringLiteral("network"), QStringLiteral("dhcp"),
            [](const DeviceData &d) { return d.dhcpEnabled <= 1 ? yesNo(d.dhcpEnabled) : QString::number(d.dhcpEnabled); },
            [](const QString &text, DeviceData &d, Failure &failure) {
                bool on = false;
                Failure unused;
                if (readYesNo(text, on, unused)) {
                    d.dhcpEnabled = on ? 1 : 0;
                    return true;
                }
                qint64 value = 0;
                if (!readInteger(text, 0, 255, value, failure))
                    return false;
                d.dhcpEnabled = quint8(value);
                return true;
            }};
}

// The channel byte: 0xFF is "none", byte b is channel b + 1.
Field channelField(int function)
{
    const int k = function - 1;
    return {QStringLiteral("sbus"), QStringLiteral("function%1_channel").arg(function),
            [k](const DeviceData &d) {
                return d.sbusMap[k] == 0xFF ? QStringLiteral("none") : QString::number(d.sbusMap[k] + 1);
            },
            [k](const QString &text, DeviceData &d, Failure &failure) {
                if (text.trimmed().toLower() == QLatin1String("none")) {
                    d.sbusMap[k] = 0xFF;
                    return true;
                }
                qint64 value = 0;
                if (!readInteger(text, 1, 255, value, failure))
                    return false;
                d.sbusMap[k] = quint8(value - 1);
                return true;
            }};
}

Field reversedField(int function)
{
    const quint32 bit = 1u << (function - 1);
    return {QStringLiteral("sbus"), QStringLiteral("function%1_reversed").arg(function),
            [bit](const DeviceData &d) { return yesNo(d.sbusInverseMask & bit); },
            [bit](const QString &text, DeviceData &d, Failure &failure) {
                bool on = false;
                if (!readYesNo(text, on, failure))
                    return false;
                d.sbusInverseMask = on ? d.sbusInverseMask | bit : d.sbusInverseMask & ~bit;
                return true;
            }};
}

Field otherReversalBitsField()
{
    return {QStringLiteral("sbus"), QStringLiteral("other_reversal_bits"),
            [](const DeviceData &d) {
                return QStringLiteral("0x%1").arg(d.sbusInverseMask & ~functionReversalBits, 8, 16, QLatin1Char('0'));
            },
            [](const QString &text, DeviceData &d, Failure &failure) {
                qint64 value = 0;
                if (!readInteger(text, 0, 0xFFFFFFFFll, value, failure))
                    return false;
                if (quint32(value) & functionReversalBits) {
                    failure = {badValue, text};
                    return false;
                }
                d.sbusInverseMask = (d.sbusInverseMask & functionReversalBits) | quint32(value);
                return true;
            }};
}

QString versionText(quint16 tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

bool readVersion(const QString &text, quint16 &tenths)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    bool okWhole = false, okTenth = false;
    const int whole = parts.value(0).toInt(&okWhole, 10);
    const int tenth = parts.value(1).toInt(&okTenth, 10);
    if (parts.size() != 2 || !okWhole || !okTenth || parts.at(1).size() != 1 || whole < 0 || whole * 10 + tenth > 0xFFFF)
        return false;
    tenths = quint16(whole * 10 + tenth);
    return true;
}

const QList<Field> &parameterFields()
{
    static const QList<Field> fields = [] {
        const QString mounting = QStringLiteral("mounting"), network = QStringLiteral("network"),
                      services = QStringLiteral("services"), camera = QStringLiteral("camera");
        QList<Field> f;
        f << mountingField(QStringLiteral("gnss_mounting"), &DeviceData::gpsInstallation)
          << integerField(mounting, QStringLiteral("gnss_offset_x"), &DeviceData::gpsOffsetX, -32768, 32767)
          << integerField(mounting, QStringLiteral("gnss_offset_y"), &DeviceData::gpsOffsetY, -32768, 32767)
          << integerField(mounting, QStringLiteral("gnss_offset_z"), &DeviceData::gpsOffsetZ, -32768, 32767)
          << mountingField(QStringLiteral("imu_mounting"), &DeviceData::imuInstallation)
          << integerField(mounting, QStringLiteral("imu_offset_x"), &DeviceData::imuOffsetX, -32768, 32767)
          << integerField(mounting, QStringLiteral("imu_offset_y"), &DeviceData::imuOffsetY, -32768, 32767)
          << integerField(mounting, QStringLiteral("imu_offset_z"), &DeviceData::imuOffsetZ, -32768, 32767);
        for (int function = 1; function <= SbusFunctions; ++function)
            f << channelField(function);
        for (int function = 1; function <= SbusFunctions; ++function)
            f << reversedField(function);
        f << otherReversalBitsField();
        f << dhcpField() << addressField(network, QStringLiteral("address"), &DeviceData::selfIp) << subnetMaskField()
          << addressField(network, QStringLiteral("gateway"), &DeviceData::gatewayIp);
        f << codeField(services, QStringLiteral("service1_type"), &DeviceData::serviceType1)
          << integerField(services, QStringLiteral("service1_source_port"), &DeviceData::sourcePort1, 0, 65535)
          << addressField(services, QStringLiteral("service1_destination"), &DeviceData::destIp1)
          << integerField(services, QStringLiteral("service1_destination_port"), &DeviceData::destPort1, 0, 65535)
          << codeField(services, QStringLiteral("service2_type"), &DeviceData::serviceType2)
          << integerField(services, QStringLiteral("service2_source_port"), &DeviceData::sourcePort2, 0, 65535)
          << addressField(services, QStringLiteral("service2_destination"), &DeviceData::destIp2)
          << integerField(services, QStringLiteral("service2_destination_port"), &DeviceData::destPort2, 0, 65535);
        f << addressField(camera, QStringLiteral("camera_address"), &DeviceData::cameraIp)
          << codeField(camera, QStringLiteral("stream_type"), &DeviceData::streamType);
        return f;
    }();
    return fields;
}

const QString fileSection = QStringLiteral("file");
const QString cameraSection = QStringLiteral("camera");
const QStringList sectionOrder = {fileSection, QStringLiteral("mounting"), QStringLiteral("sbus"),
                                  QStringLiteral("network"), QStringLiteral("services"), cameraSection};

// The stream text as its lines, empty lines kept; an empty text has none
// (not one empty line), so it writes no stream key.
QStringList streamLines(const DeviceData &d)
{
    if (d.streamText[0] == '\0')
        return {};
    return ParamCodec::splitStreamText(d.streamText, int(sizeof d.streamText));
}

QString streamKey(int line)
{
    return QStringLiteral("stream%1").arg(line);
}

// Quotes a value whose blanks at either end would otherwise be lost.
QString quoted(const QString &value)
{
    if (value.isEmpty() || (value.trimmed() == value && !value.startsWith(QLatin1Char('"'))))
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString unquoted(const QString &raw)
{
    const QString value = raw.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

// Key -> (line, value) of one section.
struct Entry
{
    int line;
    QString value;
};

} // namespace

QString Error::describe(const QString &fileName, bool english) const
{
    QString text = reason.pick(english);
    if (!detail.isEmpty())
        text = text.arg(detail);
    QString where = fileName;
    if (line > 0)
        where += english ? QStringLiteral(", line %1").arg(line) : QStringLiteral("，第%1行").arg(line);
    if (!field.isEmpty())
        where += (english ? QStringLiteral(", ") : QStringLiteral("，")) + field;
    return where + (english ? QStringLiteral(": ") : QStringLiteral("：")) + text;
}

QString dotted(const quint8 *octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

void copyParameters(const DeviceData &from, DeviceData &to)
{
    const auto copy = [&](const ParamCodec::BlockField &field) {
        std::visit([&](auto member) { std::memcpy(&(to.*member), &(from.*member), sizeof(to.*member)); },
                   field.member);
    };
    for (const ParamCodec::BlockField &field : ParamCodec::parameterBlockFields)
        copy(field);
    for (const ParamCodec::BlockField &field : ParamCodec::streamHeaderFields)
        copy(field);
    std::memcpy(to.streamText, from.streamText, sizeof to.streamText);
}

void keepAddress(const DeviceData &controller, DeviceData &file)
{
    file.dhcpEnabled = controller.dhcpEnabled;
    std::memcpy(file.selfIp, controller.selfIp, sizeof file.selfIp);
    file.subnetPrefixLength = controller.subnetPrefixLength;
    std::memcpy(file.gatewayIp, controller.gatewayIp, sizeof file.gatewayIp);
}

Contents contentsOf(const DeviceData &controller, const QString &modelName)
{
    Contents contents;
    contents.header.model = controller.systemType;
    contents.header.modelName = modelName;
    contents.header.controllerVersion = controller.controllerVersion;
    contents.header.gimbalVersion = controller.gimbalVersion;
    contents.header.saved = QDateTime::currentDateTime();
    copyParameters(controller, contents.parameters);
    return contents;
}

QByteArray write(const Contents &contents)
{
    const Header &h = contents.header;
    const DeviceData &d = contents.parameters;
    QString out = QStringLiteral("; Quorvex gimbal controller parameters\n[file]\n");
    out += QStringLiteral("format=%1\nmodel=%2\nmodel_name=%3\ncontroller_firmware=%4\ngimbal_firmware=%5\nsaved=%6\n")
               .arg(h.formatVersion)
               .arg(h.model)
               .arg(quoted(h.modelName), versionText(h.controllerVersion), versionText(h.gimbalVersion),
                    h.saved.toString(Qt::ISODate));
    QString section = fileSection;
    for (const Field &field : parameterFields()) {
        if (field.section != section) {
            section = field.section;
            out += QStringLiteral("\n[%1]\n").arg(section);
        }
        out += field.key + QLatin1Char('=') + field.write(d) + QLatin1Char('\n');
    }
    const QStringList lines = streamLines(d);
    for (int i = 0; i < lines.size(); ++i)
        out += streamKey(i + 1) + QLatin1Char('=') + quoted(lines.at(i)) + QLatin1Char('\n');
    return out.toUtf8();
}

bool read(const QByteArray &bytes, Contents *contents, Error *error)
{
    // Valid UTF-8, and only that, comes back byte for byte (a leading byte
    // order mark aside, which the conversion drops).
    const QByteArray body = bytes.startsWith("\xef\xbb\xbf") ? bytes.mid(3) : bytes;
    const QString text = QString::fromUtf8(body);
    if (text.toUtf8() != body) {
        *error = {0, QString(), notUtf8, QString()};
        return false;
    }

    // Pass 1: the lines into sections, with their line numbers.
    QHash<QString, QHash<QString, Entry>> sections;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 1; n <= lines.size(); ++n) {
        QString line = lines.at(n - 1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
            if (!sectionOrder.contains(section)) {
                *error = {n, trimmed, unknownSection, QString()};
                return false;
            }
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (section.isEmpty()) {
            *error = {n, QString(), notParameterFile, QString()};
            return false;
        }
        if (equals <= 0) {
            *error = {n, QString(), lineNotUnderstood, trimmed};
            return false;
        }
        const QString key = line.left(equals).trimmed().toLower();
        if (sections[section].contains(key)) {
            *error = {n, key, keyTwice, QString()};
            return false;
        }
        sections[section].insert(key, {n, line.mid(equals + 1)});
    }

    // Pass 2: the header first, so a newer format is named as such.
    auto &file = sections[fileSection];
    if (!file.contains(QStringLiteral("format"))) {
        *error = {0, QString(), notParameterFile, QString()};
        return false;
    }
    Contents result;
    Failure failure;
    qint64 value = 0;
    const Entry format = file.take(QStringLiteral("format"));
    if (!readInteger(format.value, 1, 1000000, value, failure)) {
        *error = {format.line, QStringLiteral("format"), failure.reason, failure.detail};
        return false;
    }
    if (value > FormatVersion) {
        *error = {format.line, QStringLiteral("format"), newerFormat, QString::number(value)};
        return false;
    }
    result.header.formatVersion = int(value);

    auto take = [&](QHash<QString, Entry> &keys, const QString &key, Entry &entry) {
        if (!keys.contains(key)) {
            *error = {0, key, missingKey, QString()};
            return false;
        }
        entry = keys.take(key);
        return true;
    };
    auto refuse = [&](const Entry &entry, const QString &key, const TextPair &reason, const QString &detail) {
        *error = {entry.line, key, reason, detail};
        return false;
    };

    Entry entry;
    if (!take(file, QStringLiteral("model"), entry))
        return false;
    if (!readInteger(entry.value, 0, 255, value, failure))
        return refuse(entry, QStringLiteral("model"), failure.reason, failure.detail);
    result.header.model = quint8(value);
    if (!take(file, QStringLiteral("model_name"), entry))
        return false;
    result.header.modelName = unquoted(entry.value);
    for (auto [key, target] : {std::pair<QString, quint16 *>{QStringLiteral("controller_firmware"), &result.header.controllerVersion},
                               {QStringLiteral("gimbal_firmware"), &result.header.gimbalVersion}}) {
        if (!take(file, key, entry))
            return false;
        if (!readVersion(entry.value, *target))
            return refuse(entry, key, badValue, entry.value.trimmed());
    }
    if (!take(file, QStringLiteral("saved"), entry))
        return false;
    result.header.saved = QDateTime::fromString(entry.value.trimmed(), Qt::ISODate);
    if (!result.header.saved.isValid())
        return refuse(entry, QStringLiteral("saved"), badValue, entry.value.trimmed());

    for (const Field &field : parameterFields()) {
        if (!take(sections[field.section], field.key, entry))
            return false;
        if (!field.read(entry.value, result.parameters, failure))
            return refuse(entry, field.key, failure.reason, failure.detail.trimmed());
    }

    // The stream lines: stream1, stream2, ... without gaps.
    auto &camera = sections[cameraSection];
    QByteArray streamText;
    for (int i = 1; camera.contains(streamKey(i)); ++i) {
        const Entry line = camera.take(streamKey(i));
        const QString value = unquoted(line.value);
        bool latin1 = true;
        for (const QChar c : value)
            latin1 = latin1 && c.unicode() <= 0xFF && c != QLatin1Char('\0');
        if (!latin1)
            return refuse(line, streamKey(i), notLatin1, QString());
        if (i > 1)
            streamText += '\n';
        streamText += value.toLatin1();
        if (streamText.size() > streamCapacity)
            return refuse(line, streamKey(i), streamTooLong, QString::number(streamText.size()));
    }
    std::memcpy(result.parameters.streamText, streamText.constData(), size_t(streamText.size()));

    // Whatever is left is a key this format does not have.
    for (const QString &name : sectionOrder) {
        const auto &rest = sections.value(name);
        if (!rest.isEmpty()) {
            int first = 0;
            QString key;
            for (auto it = rest.begin(); it != rest.end(); ++it) {
                if (first == 0 || it.value().line < first) {
                    first = it.value().line;
                    key = it.key();
                }
            }
            *error = {first, key, unknownKey, QString()};
            return false;
        }
    }
    *contents = result;
    return true;
}

bool readFile(const QString &path, Contents *contents, Error *error)
{
    // Checked first: a device or a pipe may never end, and a sparse file
    // may claim gigabytes.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *error = {0, QString(), notRegularFile, QString()};
        return false;
    }
    const QString limit = QStringLiteral("%1 MiB").arg(MaxFileSize / (1024 * 1024));
    if (info.size() > MaxFileSize) {
        *error = {0, QString(), tooLarge, limit};
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {0, QString(), notReadable, file.errorString()};
        return false;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray text = file.read(MaxFileSize + 1);
    if (text.size() > MaxFileSize) {
        *error = {0, QString(), tooLarge, limit};
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = {0, QString(), notReadable, file.errorString()};
        return false;
    }
    return read(text, contents, error);
}

QList<Difference> differences(const DeviceData &controller, const DeviceData &file)
{
    QList<Difference> found;
    for (const Field &field : parameterFields()) {
        const QString mine = field.write(controller), theirs = field.write(file);
        if (mine != theirs)
            found.append({field.key, mine, theirs});
    }
    const QStringList mine = streamLines(controller), theirs = streamLines(file);
    for (int i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        if (mine.value(i) != theirs.value(i) || (i >= mine.size()) != (i >= theirs.size()))
            found.append({streamKey(i + 1), mine.value(i), theirs.value(i)});
    }
    return found;
}

QString proposedFileName(const QString &model, const quint8 *controllerIp, const QDate &date)
{
    QString name = QStringLiteral("%1-%2-%3.ini").arg(model.trimmed().isEmpty() ? QStringLiteral("controller") : model.trimmed(),
                                                       dotted(controllerIp), date.toString(Qt::ISODate));
    for (QChar &c : name) {
        if (c < QLatin1Char(' ') || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace ParamFile
