#pragma once

#include "support/logcapture.h"

#include <QFile>
#include <QStringList>

#include "support/access.h"

// Each group of application-shell tests; tst_app.cpp runs them in turn.
int runShellTests(int argc, char **argv);
int runSettingsTests(int argc, char **argv);
int runLanguageTests(int argc, char **argv);
int runScreenshotTests(int argc, char **argv);


// Writes a file into the current working directory.
inline void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}
