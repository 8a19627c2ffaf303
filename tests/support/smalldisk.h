#pragma once

// A file system of a few KiB of its own (tmpfs), for a file written until
// the disk is full. Mounting it needs root, as the tests have in CI; where it
// cannot be mounted, skipReason() says why.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

class SmallDisk
{
public:
    explicit SmallDisk(int kib)
    {
        if (!dir.isValid()) {
            problem = QStringLiteral("no temporary folder: %1").arg(dir.errorString());
            return;
        }
        const QString options = QStringLiteral("size=%1k").arg(kib);
        problem = run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", dir.path()});
        if (!problem.isEmpty())
            problem = QStringLiteral("no tmpfs of %1 KiB could be mounted: %2").arg(kib).arg(problem);
    }
    ~SmallDisk()
    {
        if (problem.isEmpty())
            run(QStringLiteral("umount"), {dir.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    // Empty when the disk is there.
    QString skipReason() const { return problem; }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // What the system says when a disk is full, in the system's language.
    static QString fullReason() { return QString::fromLocal8Bit(std::strerror(ENOSPC)); }

private:
    // Empty when the program ran and succeeded, else what went wrong.
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(10000))
            return process.errorString();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return QString();
    }

    QTemporaryDir dir;
    QString problem;
};
