#pragma once

// tshark with the console's Wireshark dissector (QC_DISSECTOR_PATH, set by
// CMake), isolated from the personal Wireshark set-up of whoever runs the
// test (preferences, plugins). Tests skip their tshark parts when
// tsharkPath() is empty.

#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVector>

struct TsharkResult
{
    bool started = false;
    int exitCode = -1;
    QString output;
    QStringList problems; // standard error lines other than the superuser warning

    bool ok() const { return started && exitCode == 0 && problems.isEmpty(); }
};

// QC_TSHARK, or tshark on the PATH; empty when there is none.
inline QString tsharkPath()
{
    const QString configured = qEnvironmentVariable("QC_TSHARK");
    return configured.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("tshark")) : configured;
}

// `home` is a scratch folder that stands in for the user's configuration.
inline TsharkResult runTshark(const QString &capture, const QStringList &options, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("WIRESHARK_CONFIG_DIR"), home);
    process.setProcessEnvironment(env);
    process.start(tsharkPath(), QStringList{QStringLiteral("-n"), QStringLiteral("-X"),
                                            QString::fromUtf8("lua_script:" QC_DISSECTOR_PATH), QStringLiteral("-r"),
                                            capture}
                                    + options);
    TsharkResult result;
    result.started = process.waitForStarted() && process.waitForFinished(240000);
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList errors = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    for (const QString &line : errors) {
        if (!line.startsWith(QLatin1String("Running as user \"root\"")))
            result.problems << line;
    }
    return result;
}

// The given fields of every packet (tshark -T fields, IP and UDP checksums
// checked), one row per packet by field name; a field that occurs more than
// once in a packet holds its values joined by commas.
struct TsharkFields
{
    TsharkResult result;
    QVector<QHash<QString, QString>> packets;
};

inline TsharkFields tsharkFields(const QString &capture, const QStringList &fields, const QString &home,
                                 const QStringList &displayFilter = {})
{
    QStringList options{"-o", "ip.check_checksum:TRUE", "-o", "udp.check_checksum:TRUE", "-T", "fields",
                        "-E", "separator=/t", "-E", "occurrence=a", "-E", "aggregator=,"};
    for (const QString &field : fields)
        options << "-e" << field;
    TsharkFields table;
    table.result = runTshark(capture, options + displayFilter, home);
    for (const QString &line : table.result.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList values = line.split('\t');
        QHash<QString, QString> packet;
        for (int k = 0; k < fields.size(); ++k)
            packet.insert(fields[k], values.value(k));
        table.packets.append(packet);
    }
    return table;
}

// What is wrong with tshark's full decoding (-V) of a capture: tshark's own
// errors, or the first line where the dissector failed (a Lua error, a
// malformed packet, a dissector bug). Empty when nothing is.
inline QString tsharkDecodingFault(const TsharkResult &verbose)
{
    if (!verbose.ok())
        return QStringLiteral("tshark -V failed (%1): %2").arg(verbose.exitCode).arg(verbose.problems.join('\n'));
    for (const QString &line : verbose.output.split('\n')) {
        if (line.contains(QLatin1String("Lua Error")) || line.contains(QLatin1String("Malformed"))
            || line.contains(QLatin1String("Dissector bug")))
            return line.trimmed();
    }
    return QString();
}

inline QString tsharkDecodingFault(const QString &capture, const QString &home)
{
    return tsharkDecodingFault(runTshark(capture, {QStringLiteral("-V")}, home));
}
