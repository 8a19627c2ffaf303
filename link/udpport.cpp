/*
 * Finds the process holding a UDP port by taking the inodes of the sockets bound to it from the
 * kernel's tables, then searching each process's descriptors for a link to one of them; on other
 * systems the answer is empty.
 */
#include "udpport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
namespace {

// The inodes of the sockets bound to local UDP port `port`, from a table of
// /proc/net ("sl local_address rem_address st ... uid timeout inode").
QStringList socketInodes(const QString &table, quint16 port)
{
    QFile file(table);
    QStringList inodes;
    if (!file.open(QIODevice::ReadOnly))
        return inodes;
    file.readLine();
    // The table writes ports as four upper-case hex digits: 80 is sought as ":0050", 14550 as
    // ":38D6".
    const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    while (!file.atEnd()) {
        const QStringList columns = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
        if (columns.size() > 9 && columns.at(1).endsWith(wanted) && columns.at(9) != QLatin1String("0"))
            inodes << QStringLiteral("socket:[%1]").arg(columns.at(9));
    }
    return inodes;
}

} // namespace
#endif

QString udpPortHolder(quint16 port)
{
#ifdef Q_OS_LINUX
    const QStringList inodes =
        socketInodes(QStringLiteral("/proc/net/udp"), port) + socketInodes(QStringLiteral("/proc/net/udp6"), port);
    if (inodes.isEmpty())
        return QString();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Entries such as "sys" convert to 0 and are skipped.
        if (pid.toLongLong() <= 0)
            continue;
        // Other users' descriptors are not readable: their programs stay unnamed.
        const QDir descriptors(proc.filePath(pid + QStringLiteral("/fd")));
        // A socket's link points to no real file, and QDir lists such broken links only with the
        // System filter.
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
            // Qt makes the link target absolute ("/proc/12/fd/socket:[345]"), so only the part
            // after the last slash is compared.
            if (!inodes.contains(QFileInfo(descriptors.filePath(fd)).symLinkTarget().section(QLatin1Char('/'), -1)))
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString name =
                comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
            return QStringLiteral("%1 (process %2)").arg(name, pid);
        }
    }
#else
    Q_UNUSED(port)
#endif
    return QString();
}
