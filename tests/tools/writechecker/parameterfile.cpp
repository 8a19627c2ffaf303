/*
 * Turns a store image into the text of a parameter file, spelled at random, and into the one fixed
 * spelling the console uses. parameterFileText() gathers lines per section, puts a flawed value
 * over the key's own, shuffles, and only then joins the text, so the earlier stages work on whole
 * keys. The canonical functions draw nothing at random, and parameterValues() reads a written file
 * back into the same key to text form that canonicalValues() gives for an image.
 */
#include "parameterfile.h"

#include <QStringList>
#include <QVector>
#include <algorithm>

namespace {

QString dotted(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

quint32 maskOf(qint64 prefix)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so prefix 0 has a case of its own. Prefix
    // 24 shifts by 8 and gives 0xFFFFFF00, or 255.255.255.0. Callers must keep the prefix within 0
    // to 32.
    return prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
}

QString yesNo(qint64 value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The reader takes a value's blanks off both ends (QString::trimmed) and
// then one pair of quotes around it.
bool needsQuotes(const QString &value)
{
    // A value already inside a pair of quotes needs an outer pair: written bare, "a" would be read
    // back as a.
    return !value.isEmpty()
           && (value.trimmed() != value || (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))));
}

QString quoted(const QString &value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString randomCase(const QString &word, QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0: return word.toUpper();
    case 1: return word.left(1).toUpper() + word.mid(1);
    default: return word;
    }
}

// One of the spellings the console reads as this value.
QString spelledText(const StoreImage &values, const FileKey &key, QRandomGenerator &random)
{
    const qint64 value = values.value(key);
    // Drawn for each key, whether its kind uses it or not. It swaps the usual base: one time in
    // eight numbers and ports turn hexadecimal and the other bits turn decimal.
    const bool hexadecimal = random.bounded(8) == 0;
    switch (key.kind) {
    case KeyKind::Number:
    case KeyKind::Port: return hexadecimal ? QStringLiteral("0x%1").arg(value, 0, 16) : QString::number(value);
    case KeyKind::OtherBits:
        return hexadecimal ? QString::number(value) : QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
    // Only 0 to 32 are prefix lengths, so a stored 40 has no dotted form and is written as a plain
    // number. A stored 24 is written as 24 one time in three, otherwise as 255.255.255.0.
    case KeyKind::Mask: return value > 32 || random.bounded(3) == 0 ? QString::number(value) : dotted(maskOf(value));
    case KeyKind::Flag:
        return value > 1 || random.bounded(5) == 0 ? QString::number(value) : randomCase(yesNo(value), random);
    case KeyKind::Reversed: return randomCase(yesNo(value), random);
    case KeyKind::Channel:
        // Channels are stored from 0 and written from 1: a stored 4 is written as 5 and 254 as
        // 255, while 0xFF stands for no channel.
        return value == 0xFF ? randomCase(QStringLiteral("none"), random) : QString::number(value + 1);
    case KeyKind::Offset:
    case KeyKind::Address: return canonicalText(values, key);
    }
    return QString();
}

struct Line
{
    QString key;
    QString value;
};

} // namespace

QString canonicalText(const StoreImage &values, const FileKey &key)
{
    const qint64 value = values.value(key);
    switch (key.kind) {
    case KeyKind::Address: return dotted(quint32(value));
    case KeyKind::Mask: return value > 32 ? QString::number(value) : dotted(maskOf(value));
    // A flag byte above 1 is neither yes nor no; keeping its number keeps the stored value
    // visible.
    case KeyKind::Flag: return value > 1 ? QString::number(value) : yesNo(value);
    case KeyKind::Reversed: return yesNo(value);
    case KeyKind::Channel: return value == 0xFF ? QStringLiteral("none") : QString::number(value + 1);
    // Padded to eight digits, so bit 18 alone reads 0x00040000.
    case KeyKind::OtherBits: return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
    case KeyKind::Number:
    case KeyKind::Offset:
    case KeyKind::Port: return QString::number(value);
    }
    return QString();
}

QString canonicalStreamLine(const QByteArray &line)
{
    // The console quotes a line with blanks at an end, or one that starts
    // with a quote.
    const QString value = QString::fromLatin1(line);
    // Stricter than needsQuotes(): a quote at the start alone is enough here, because this follows
    // the console's output, while needsQuotes() asks only what the reader would strip.
    if (value.isEmpty() || (value.trimmed() == value && !value.startsWith(QLatin1Char('"'))))
        return value;
    return quoted(value);
}

QByteArray parameterFileText(const StoreImage &values, const FileHeader &header, QRandomGenerator &random,
                             const std::optional<FileFlaw> &flaw)
{
    // These choices are drawn once and hold for the whole file; only the comment lines are drawn
    // again, line by line, when comments is set.
    const bool shuffled = random.bounded(3) == 0;
    const bool comments = random.bounded(4) == 0;
    const bool upperKeys = random.bounded(10) == 0;
    const bool spacedEquals = random.bounded(6) == 0;
    const bool windowsLineEnds = random.bounded(5) == 0;
    const bool byteOrderMark = random.bounded(10) == 0;

    // Section -> lines, the sections in the console's order.
    QStringList sections = {QStringLiteral("file")};
    QHash<QString, QVector<Line>> lines;
    lines[QStringLiteral("file")] = {
        {QStringLiteral("format"), QStringLiteral("1")},
        {QStringLiteral("model"), QString::number(header.model)},
        {QStringLiteral("model_name"), needsQuotes(header.modelName) ? quoted(header.modelName) : header.modelName},
        {QStringLiteral("controller_firmware"), QStringLiteral("1.5")},
        {QStringLiteral("gimbal_firmware"), QStringLiteral("1.2")},
        {QStringLiteral("saved"), QStringLiteral("2027-01-04T12:00:00")},
    };
    for (const FileKey &key : fileKeys()) {
        if (!sections.contains(key.section))
            sections << key.section;
        lines[key.section].append({key.name, spelledText(values, key, random)});
    }
    const QList<QByteArray> streamLines = values.streamLines();
    for (int i = 0; i < streamLines.size(); ++i) {
        const QString line = QString::fromLatin1(streamLines.at(i));
        const bool quote = needsQuotes(line) || random.bounded(5) == 0;
        // Stream keys count from 1 in the order of the lines. The writing loop below walks
        // sections, not this hash, so they reach the file only if fileKeys() names the camera
        // section too.
        lines[QStringLiteral("camera")].append({QStringLiteral("stream%1").arg(i + 1), quote ? quoted(line) : line});
    }
    if (flaw) {
        QVector<Line> &section = lines[isStreamKey(flaw->key) ? QStringLiteral("camera") : fileKey(flaw->key).section];
        const QString text = QString::fromUtf8(flaw->text);
        auto it = std::find_if(section.begin(), section.end(), [&](const Line &line) { return line.key == flaw->key; });
        // An image without stream lines has no stream1 to replace; the flawed line is then added,
        // so that the flaw still gets into the file.
        if (it == section.end())
            section.append({flaw->key, text});
        else
            it->value = text;
    }

    if (shuffled) {
        // Shuffling sections and, apart from that, the lines inside each one keeps a key under its
        // own heading.
        std::shuffle(sections.begin(), sections.end(), random);
        for (QVector<Line> &section : lines)
            std::shuffle(section.begin(), section.end(), random);
    }
    const QString end = windowsLineEnds ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text = QStringLiteral("; Quorvex gimbal controller parameters") + end;
    for (const QString &section : sections) {
        text += end + QStringLiteral("[%1]").arg(upperKeys ? section.toUpper() : section) + end;
        for (const Line &line : lines.value(section)) {
            if (comments && random.bounded(8) == 0)
                text += (random.bounded(2) ? QStringLiteral("; ") : QStringLiteral("# ")) + line.key + end;
            text += (upperKeys ? line.key.toUpper() : line.key)
                    + (spacedEquals ? QStringLiteral(" = ") : QStringLiteral("=")) + line.value + end;
        }
    }
    // Stream bytes were taken in as Latin-1, so a byte 0xE9 leaves here as the two UTF-8 bytes C3
    // A9.
    return (byteOrderMark ? QByteArray("\xef\xbb\xbf") : QByteArray()) + text.toUtf8();
}

QHash<QString, QString> parameterValues(const QString &fileText)
{
    QHash<QString, QString> values;
    QString section;
    for (const QString &line : fileText.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            // In "[camera]" the closing bracket is at index 7, so the six characters after the
            // opening one are taken.
            section = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // The first equals sign splits the line, so a value may hold more of them. Blanks and
        // quotes around the value stay, and a repeated key keeps its last value.
        if (equals > 0 && section != QLatin1String("file"))
            values.insert(line.left(equals), line.mid(equals + 1));
    }
    return values;
}

QHash<QString, QString> canonicalValues(const StoreImage &values)
{
    QHash<QString, QString> texts;
    for (const FileKey &key : fileKeys())
        texts.insert(key.name, canonicalText(values, key));
    const QList<QByteArray> streamLines = values.streamLines();
    for (int i = 0; i < streamLines.size(); ++i)
        texts.insert(QStringLiteral("stream%1").arg(i + 1), canonicalStreamLine(streamLines.at(i)));
    return texts;
}

QString escaped(const QByteArray &text)
{
    QString shown;
    for (const char c : text) {
        // Where char is signed, 0xE9 would be negative and print with its sign extended; as an
        // unsigned byte it gives two digits, e9.
        const uchar byte = uchar(c);
        // The backslash is escaped as well, so that a backslash followed by an n in the text can
        // be told from a line break.
        if (c == '\\')
            shown += QStringLiteral("\\\\");
        else if (c == '\n')
            shown += QStringLiteral("\\n");
        else if (c == '\t')
            shown += QStringLiteral("\\t");
        else if (c == '\r')
            shown += QStringLiteral("\\r");
        else if (byte < 0x20 || byte >= 0x7F)
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            shown += QLatin1Char(c);
    }
    return shown;
}
