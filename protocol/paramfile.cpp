/*
 * Turns the controller's parameters into a sectioned key=value text file and back, and compares
 * two sets of them. Writing, reading and comparing walk the rows of ParamTable, and fileText and
 * readFileText are the two directions of one value's text, so a change to one needs its match in
 * the other. The reader first sorts the lines into sections, then takes out each key it knows, and
 * refuses the file if a key is missing or left over. Refusals are kept as untranslated reasons
 * with their place in the file, and become readable text only when described. The file functions
 * wrap this with checks on file type and size and with a replace-on-success save.
 */
#include "paramfile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QtEndian>
#include <cstring>

#include "addresstext.h"
#include "paramtable.h"

namespace ParamFile {

namespace {

// These texts stay in English here; QT_TRANSLATE_NOOP only marks them for extraction.
// Error::describe looks them up under the context "ParamFile", which has to match the one given
// here, and puts the error's detail in place of %1.
constexpr const char *notParameterFile = QT_TRANSLATE_NOOP("ParamFile", "not a parameter file");
constexpr const char *notUtf8 = QT_TRANSLATE_NOOP("ParamFile", "not UTF-8 text");
constexpr const char *newerFormat =
    QT_TRANSLATE_NOOP("ParamFile", "file format version %1 is newer than this console reads");
constexpr const char *lineNotUnderstood = QT_TRANSLATE_NOOP("ParamFile", "line not understood: %1");
constexpr const char *unknownKey = QT_TRANSLATE_NOOP("ParamFile", "unknown key");
constexpr const char *unknownSection = QT_TRANSLATE_NOOP("ParamFile", "unknown section");
constexpr const char *keyTwice = QT_TRANSLATE_NOOP("ParamFile", "key given twice");
constexpr const char *missingKey = QT_TRANSLATE_NOOP("ParamFile", "missing");
constexpr const char *badValue = QT_TRANSLATE_NOOP("ParamFile", "value out of range or malformed: %1");
constexpr const char *badAddress = QT_TRANSLATE_NOOP("ParamFile", "malformed address: %1");
constexpr const char *badMask = QT_TRANSLATE_NOOP("ParamFile", "malformed subnet mask: %1");
// The 384 is typed into the text while the check in read uses streamCapacity, so the two have to
// change together.
constexpr const char *streamTooLong = QT_TRANSLATE_NOOP("ParamFile", "stream text of %1 bytes, longer than 384");
constexpr const char *notRegularFile = QT_TRANSLATE_NOOP("ParamFile", "not a regular file");
constexpr const char *tooLarge = QT_TRANSLATE_NOOP("ParamFile", "larger than the limit of %1");
constexpr const char *notReadable = QT_TRANSLATE_NOOP("ParamFile", "cannot be read: %1");
constexpr const char *notLatin1 =
    QT_TRANSLATE_NOOP("ParamFile", "stream line holds characters the controller cannot store");

// How a refusal is told: "<file>, line <n>, <field>: <reason>".
constexpr const char *lineSuffix = QT_TRANSLATE_NOOP("ParamFile", ", line %1");
constexpr const char *fieldSuffix = QT_TRANSLATE_NOOP("ParamFile", ", %1");
constexpr const char *whereAndWhy = QT_TRANSLATE_NOOP("ParamFile", "%1: %2");

constexpr int streamCapacity = ParamTable::StreamTextCapacity;

// Why a single value was refused. The value readers know neither line nor key, so read adds those
// when it turns this into an Error.
struct Failure
{
    const char *reason;
    QString detail;
};

// Reads decimal, or hexadecimal after 0x, and accepts low and high themselves. Base 10 is
// explicit, so "010" is 10 and not octal. On refusal value may already be overwritten, so callers
// must not use it after false.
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

// Big-endian order puts the highest byte first, as dotted expects: 0x01020304 becomes the octets
// 1, 2, 3, 4 on any host.
QString dottedAddress(quint32 address)
{
    quint8 octets[4];
    qToBigEndian(address, octets);
    return ParamFile::dotted(octets);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Accepts the two words in any letter case. Anything else returns false with value untouched and
// no Failure, so that the caller can still try the text as a number.
bool readYesNo(const QString &text, bool &value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("no")) {
        value = t == QLatin1String("yes");
        return true;
    }
    return false;
}

// A field's value as the file writes it.
QString fileText(const ParamTable::Field &field, qint64 value)
{
    using ParamTable::Kind;
    switch (field.kind) {
    case Kind::Address:
        return dottedAddress(quint32(value));
    case Kind::Mask: {
        // A length no mask has stays a number, so that it comes back.
        if (value > 32)
            return QString::number(value);
        return dottedAddress(ParamTable::maskOf(value));
    }
    case Kind::Flag:
        // The DHCP flag is a byte; anything but 0 and 1 stays a number.
        return value <= 1 ? yesNo(value) : QString::number(value);
    case Kind::Channel:
        // The file counts channels from 1 while the record counts from 0, with 0xFF for no
        // channel: 0 is written as "1", 4 as "5" and 254 as "255".
        return value == 0xFF ? QStringLiteral("none") : QString::number(value + 1);
    case Kind::Reversed:
        return yesNo(value);
    case Kind::OtherBits:
        // Padded to eight digits so that the whole 32-bit word shows: 0x1F is written as
        // 0x0000001f.
        return QStringLiteral("0x%1").arg(quint32(value), 8, 16, QLatin1Char('0'));
    default:
        return QString::number(value);
    }
}

// A field's value from the file's text; false with the failure filled for a
// value it refuses.
bool readFileText(const ParamTable::Field &field, const QString &text, qint64 &value, Failure &failure)
{
    using ParamTable::Kind;
    const QString trimmed = text.trimmed();
    switch (field.kind) {
    case Kind::Address: {
        const std::optional<quint32> address = AddressText::ipv4(trimmed);
        if (!address) {
            failure = {badAddress, text};
            return false;
        }
        value = *address;
        return true;
    }
    case Kind::Mask: {
        // A dot decides the form. Without one the text is a bare prefix length, accepted up to 255
        // because fileText writes lengths above 32 as plain numbers; with one it must be a mask
        // that prefixOf can turn into a length.
        if (!text.contains(QLatin1Char('.')))
            return readInteger(text, 0, 255, value, failure);
        const std::optional<quint32> mask = AddressText::ipv4(trimmed);
        const std::optional<quint8> prefix = mask ? ParamTable::prefixOf(*mask) : std::nullopt;
        if (!prefix) {
            failure = {badMask, text};
            return false;
        }
        value = *prefix;
        return true;
    }
    case Kind::Flag:
    case Kind::Reversed: {
        bool on = false;
        if (readYesNo(text, on)) {
            value = on ? 1 : 0;
            return true;
        }
        // A reversed switch has only the two words, whereas a flag may also be a number, since
        // fileText writes flag values above 1 that way.
        if (field.kind == Kind::Reversed) {
            failure = {badValue, text};
            return false;
        }
        return readInteger(text, field.low, field.high, value, failure);
    }
    case Kind::Channel:
        if (trimmed.toLower() == QLatin1String("none")) {
            value = 0xFF;
            return true;
        }
        // The range is that of the file's numbering, so after the decrement the result is 0 to 254
        // and a number can never turn into 0xFF, which only "none" gives.
        if (!readInteger(text, 1, 255, value, failure))
            return false;
        --value;
        return true;
    case Kind::OtherBits:
        if (!readInteger(text, 0, 0xFFFFFFFFll, value, failure))
            return false;
        // Bits outside field.bits are refused, not silently cleared. The cast loses nothing,
        // because readInteger has limited the value to 32 bits.
        if (quint32(value) & ~field.bits) {
            failure = {badValue, text};
            return false;
        }
        return true;
    default:
        return readInteger(text, field.low, field.high, value, failure);
    }
}

// Versions are held in tenths: 123 is written as "12.3" and 7 as "0.7".
QString versionText(quint16 tenths)
{
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// The reverse of versionText: "12.3" gives 123. Exactly one character may follow the dot, so
// "1.10" is refused instead of being taken for 1.1 or 2.0. The size test comes before at(1), which
// needs a second part to exist.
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

const QString fileSection = QStringLiteral("file");
const QString cameraSection = QStringLiteral("camera");
// Lists the section names read accepts and the order in which it looks for leftover keys. A new
// section in ParamTable must be added here too, or read refuses the files write produces. The two
// named constants stand above because statics in one source file are initialised from top to
// bottom.
const QStringList sectionOrder = {fileSection, QStringLiteral("mounting"), QStringLiteral("sbus"),
                                  QStringLiteral("network"), QStringLiteral("services"), cameraSection};

// The stream text as its lines, empty lines kept; an empty text has none
// (not one empty line), so it writes no stream key.
QStringList streamLines(const DeviceData &d)
{
    if (d.streamText[0] == '\0')
        return {};
    return ParamTable::streamLines(d);
}

// Numbers start at 1. Writing, reading and comparing all build the key here, so they agree on it.
QString streamKey(int line)
{
    return QStringLiteral("stream%1").arg(line);
}

// Quotes a value whose blanks at either end would otherwise be lost.
QString quoted(const QString &value)
{
    // A value that itself starts with a quote is wrapped as well, because unquoted strips one
    // outer pair: "abc" with its quotes is written with doubled quotes and comes back with its
    // own.
    if (value.isEmpty() || (value.trimmed() == value && !value.startsWith(QLatin1Char('"'))))
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString unquoted(const QString &raw)
{
    const QString value = raw.trimmed();
    // The size test keeps a value that is one lone quote, which both starts and ends with the same
    // character, from being taken for a pair.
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

QString Error::describe(const QString &fileName, Translate translate) const
{
    QString text = translate("ParamFile", reason);
    if (!detail.isEmpty())
        text = text.arg(detail);
    QString where = fileName;
    if (line > 0)
        where += translate("ParamFile", lineSuffix).arg(line);
    if (!field.isEmpty())
        where += translate("ParamFile", fieldSuffix).arg(field);
    // Both texts go in with one arg call, so a percent sign followed by a digit in the file name
    // or in a quoted value is not taken for a marker.
    return translate("ParamFile", whereAndWhy).arg(where, text);
}

QString dotted(const quint8 *octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

// Overwrites the network address settings in file with the controller's own, leaving its other
// parameters alone. Each key must name a row of ParamTable, since the result of find is
// dereferenced at once.
void keepAddress(const DeviceData &controller, DeviceData &file)
{
    for (const char *key : {"dhcp", "address", "subnet_mask", "gateway"}) {
        const ParamTable::Field &field = *ParamTable::find(QLatin1String(key));
        ParamTable::setValue(file, field, ParamTable::value(controller, field));
    }
}

// Takes a snapshot stamped with the current local time. The format version is not set here, so it
// keeps the value a new header starts with.
Contents contentsOf(const DeviceData &controller, const QString &modelName)
{
    Contents contents;
    contents.header.model = controller.systemType;
    contents.header.modelName = modelName;
    contents.header.controllerVersion = controller.controllerVersion;
    contents.header.gimbalVersion = controller.gimbalVersion;
    contents.header.saved = QDateTime::currentDateTime();
    ParamTable::copyParameters(controller, contents.parameters);
    return contents;
}

QByteArray write(const Contents &contents)
{
    const Header &h = contents.header;
    const DeviceData &d = contents.parameters;
    QString out = QStringLiteral("; Quorvex gimbal controller parameters\n[file]\n");
    // The four strings go in with a single arg call, so a marker-like "%4" inside the model name
    // is not replaced by a later value. Qt::ISODate writes the time to the second.
    out += QStringLiteral("format=%1\nmodel=%2\nmodel_name=%3\ncontroller_firmware=%4\ngimbal_firmware=%5\nsaved=%6\n")
               .arg(h.formatVersion)
               .arg(h.model)
               .arg(quoted(h.modelName), versionText(h.controllerVersion), versionText(h.gimbalVersion),
                    h.saved.toString(Qt::ISODate));
    QString section = fileSection;
    for (const ParamTable::Field &field : ParamTable::fields()) {
        // A heading is written whenever the section changes from one row to the next, so rows of
        // one section should stand together in ParamTable. The starting value is the file section,
        // whose heading is already out.
        if (field.section != section) {
            section = field.section;
            out += QStringLiteral("\n[%1]\n").arg(section);
        }
        out += field.key + QLatin1Char('=') + fileText(field, ParamTable::value(d, field)) + QLatin1Char('\n');
    }
    // No heading is written for the stream lines: they land under that of the last table row. As
    // read looks for them under camera, the last row of ParamTable has to be a camera row.
    const QStringList lines = streamLines(d);
    for (int i = 0; i < lines.size(); ++i)
        out += streamKey(i + 1) + QLatin1Char('=') + quoted(lines.at(i)) + QLatin1Char('\n');
    return out.toUtf8();
}

// Works on a local result and assigns it to contents only at the very end, so a refused file
// leaves the caller's contents unchanged. Each return of false has filled error with the first
// problem found.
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
        // Comments are recognised only at the start of a line; a semicolon or hash inside a value
        // belongs to the value.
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
        // Only the first equals sign separates key from value, so a stream line such as "a=b"
        // keeps its own.
        const int equals = line.indexOf(QLatin1Char('='));
        // Tested before the form of the line, so that arbitrary text without a heading is reported
        // as not a parameter file instead of as a line not understood.
        if (section.isEmpty()) {
            *error = {n, QString(), notParameterFile, QString()};
            return false;
        }
        // Covers both a line without an equals sign, where the index is -1, and one that begins
        // with it, where it is 0.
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
    // Taking an entry removes it from its section. Every key read below is removed the same way,
    // which is what lets the final loop treat the remainder as unknown.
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
    // Returns false so that a caller can fill the error and leave in one statement.
    auto refuse = [&](const Entry &entry, const QString &key, const char *reason, const QString &detail) {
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
    // Each pair ties a key to the header field it fills, so readVersion stores straight into
    // result.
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

    for (const ParamTable::Field &field : ParamTable::fields()) {
        // Looking up a section the file lacks adds an empty one, and its first field is then
        // refused as missing. Adding may move the hash's entries, so the reference called file
        // must not be used from here on.
        if (!take(sections[field.section], field.key, entry))
            return false;
        if (!readFileText(field, entry.value, value, failure))
            return refuse(entry, field.key, failure.reason, failure.detail.trimmed());
        ParamTable::setValue(result.parameters, field, value);
    }

    // The stream lines: stream1, stream2, ... without gaps.
    auto &camera = sections[cameraSection];
    QByteArray streamText;
    // Stops at the first number that is absent. With stream1 and stream3 but no stream2, stream3
    // stays behind and is refused as an unknown key.
    for (int i = 1; camera.contains(streamKey(i)); ++i) {
        const Entry line = camera.take(streamKey(i));
        const QString value = unquoted(line.value);
        bool latin1 = true;
        // The text is stored one byte per character, so anything above 0xFF has no place. A zero
        // is refused because it would end the stored text early.
        for (const QChar c : value)
            latin1 = latin1 && c.unicode() <= 0xFF && c != QLatin1Char('\0');
        if (!latin1)
            return refuse(line, streamKey(i), notLatin1, QString());
        if (i > 1)
            streamText += '\n';
        streamText += value.toLatin1();
        // The line breaks count too: lines of 200 and 100 bytes make 301. Testing inside the loop
        // names the line that went over, and bounds the copy after the loop.
        if (streamText.size() > streamCapacity)
            return refuse(line, streamKey(i), streamTooLong, QString::number(streamText.size()));
    }
    std::memcpy(result.parameters.streamText, streamText.constData(), size_t(streamText.size()));

    // Whatever is left is a key this format does not have.
    for (const QString &name : sectionOrder) {
        const auto &rest = sections.value(name);
        if (!rest.isEmpty()) {
            // A QHash has no useful order, so the lowest line number is searched for. Lines count
            // from 1, which leaves 0 free to mean none found yet.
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

bool writeFile(const QString &path, const Contents &contents, QString *error)
{
    const QFileInfo info(path);
    // A path that does not exist yet passes, since the save creates it.
    if (info.exists() && !info.isFile()) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    // Flushed before the commit: Qt 5's commit renames even when the last
    // write found the disk full, and an empty file would replace the old.
    QSaveFile file(path);
    const QByteArray text = write(contents);
    // The order matters: each step runs only if the one before succeeded, so commit is reached
    // only with the whole text written and flushed. QSaveFile writes to a temporary file until
    // then, and a failure leaves any old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool readFile(const QString &path, Contents *contents, Error *error)
{
    // Checked first: a device or a pipe may never end, and a sparse file
    // may claim gigabytes.
    const QFileInfo info(path);
    // A missing file passes here and is reported by the failed open below, with the system's own
    // reason.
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
    // QFile::read returns what it got before a failure, so without this test a cut-off text would
    // reach the parser and be blamed on its contents.
    if (file.error() != QFileDevice::NoError) {
        *error = {0, QString(), notReadable, file.errorString()};
        return false;
    }
    return read(text, contents, error);
}

// Compares the values as the file would write them, so each difference can be shown in the form
// the user sees in the file. Header entries such as model and versions are not compared.
QList<Difference> differences(const DeviceData &controller, const DeviceData &file)
{
    QList<Difference> found;
    for (const ParamTable::Field &field : ParamTable::fields()) {
        const QString mine = fileText(field, ParamTable::value(controller, field));
        const QString theirs = fileText(field, ParamTable::value(file, field));
        if (mine != theirs)
            found.append({field.key, mine, theirs});
    }
    const QStringList mine = streamLines(controller), theirs = streamLines(file);
    for (int i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        // value(i) gives an empty string past the end, so an empty line and an absent one look
        // alike; the second test tells them apart. One line "a" against "a" plus an empty line is
        // reported as a difference at stream2.
        if (mine.value(i) != theirs.value(i) || (i >= mine.size()) != (i >= theirs.size()))
            found.append({streamKey(i + 1), mine.value(i), theirs.value(i)});
    }
    return found;
}

QString proposedFileName(const QString &model, const quint8 *controllerIp, const QDate &date)
{
    QString name = QStringLiteral("%1-%2-%3.ini").arg(model.trimmed().isEmpty() ? QStringLiteral("controller") : model.trimmed(),
                                                       dotted(controllerIp), date.toString(Qt::ISODate));
    // Replaces control characters and those that file systems such as Windows' reserve, so a model
    // called "A/B" gives a name beginning "A_B" and not a directory.
    for (QChar &c : name) {
        if (c < QLatin1Char(' ') || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace ParamFile
