#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file written in whole blocks, each straight to the system, so a console
// that is killed leaves a file that ends after its last complete block. A
// block the disk takes only part of is cut off again, so the file still ends
// after the last whole one. After a failed open or write, writes are refused
// until the next open.
class FlushedFile
{
public:
    // Creates (or truncates) the file.
    bool open(const QString &path);
    void close() { file.close(); }
    bool isOpen() const { return file.isOpen(); }
    // Open, and no open or write has failed since.
    bool isWritable() const { return !failed && file.isOpen(); }
    // The system's reason for the last failed open or write.
    QString errorString() const { return lastError; }
    // False when the block was not written (not writable, or the write
    // failed).
    bool write(const QByteArray &block);

private:
    QFile file;
    QString lastError;
    bool failed = false;
};
