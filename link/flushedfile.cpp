#include "flushedfile.h"

bool FlushedFile::open(const QString &path)
{
    close();
    failed = false;
    lastError.clear();
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        lastError = file.errorString();
        failed = true;
    }
    return !failed;
}

bool FlushedFile::write(const QByteArray &block)
{
    if (!isWritable())
        return false;
    if (file.write(block) != block.size() || !file.flush()) {
        lastError = file.errorString();
        failed = true;
        return false;
    }
    return true;
}
