#include "flushedfile.h"

bool FlushedFile::open(const QString &path)
{
    close();
    failed = false;
    lastError.clear();
    file.setFileName(path);
    // Unbuffered: each write reaches the system at once and a failure comes
    // with the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        lastError = file.errorString();
        failed = true;
    }
    return !failed;
}

bool FlushedFile::write(const QByteArray &block)
{
    if (!isWritable())
        return false;
    const qint64 wholeUpTo = file.pos();
    qint64 done = 0;
    while (done < block.size()) {
        // A disk that fills up takes part of the block and gives its reason
        // ("No space left on device") only when asked for the rest.
        const qint64 written = file.write(block.constData() + done, block.size() - done);
        if (written <= 0)
            break;
        done += written;
    }
    if (done == block.size())
        return true;
    lastError = file.errorString();
    failed = true;
    if (done > 0 && !file.resize(wholeUpTo))
        lastError += QLatin1String("; ") + file.errorString();
    return false;
}
