#pragma once

// Parameter files as a person or a script writes them: the write checker's
// own writer of the format, which spells a file at random in the ways the
// console must read alike (any order of keys and sections, Windows line
// ends, comments, letter case, blanks, masks as prefix lengths, numbers in
// hexadecimal, quoted stream lines).

#include <QByteArray>
#include <QHash>
#include <QRandomGenerator>
#include <QString>
#include <optional>

#include "storeimage.h"

struct FileHeader
{
    int model = 1;
    QString modelName;
};

// A value the console must refuse, written for `key` instead of its own.
struct FileFlaw
{
    QString key;
    QByteArray text;
};

QByteArray parameterFileText(const StoreImage &values, const FileHeader &header, QRandomGenerator &random,
                             const std::optional<FileFlaw> &flaw = std::nullopt);

// A key's value, and a stream line, as the console writes them (history
// and the journal show these).
QString canonicalText(const StoreImage &values, const FileKey &key);
QString canonicalStreamLine(const QByteArray &line);

// The parameter keys of a file the console wrote (the journal's "sent"
// values): key -> value as written, the [file] section left out.
QHash<QString, QString> parameterValues(const QString &fileText);
// The same for an image, as the console would write it.
QHash<QString, QString> canonicalValues(const StoreImage &values);

// Latin-1 bytes readable on one line of the log: a backslash, control
// characters and everything above ASCII as C escapes.
QString escaped(const QByteArray &text);
