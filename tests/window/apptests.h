#pragma once

#include "support/logcapture.h"

#include <QFile>
#include <QStringList>

#include "support/testwindow.h"


// Writes a file into the current working directory.
inline void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}
