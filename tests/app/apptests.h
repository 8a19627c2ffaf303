#pragma once

#include <QFile>
#include <QtMessageHandler>
#include <QStringList>

#include "support/access.h"

// Each group of application-shell tests; tst_app.cpp runs them in turn.
int runShellTests(int argc, char **argv);
int runSettingsTests(int argc, char **argv);
int runLanguageTests(int argc, char **argv);
int runScreenshotTests(int argc, char **argv);

// Collects the messages logged while it lives (and still passes them on).
class LogCapture
{
public:
    LogCapture()
    {
        captured().clear();
        previous() = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return captured(); }

    // True when `expected` occurs in the captured lines in this order (other
    // lines may come between them).
    bool containsInOrder(const QStringList &expected) const
    {
        int next = 0;
        for (const QString &line : captured())
            if (next < expected.size() && line == expected.at(next))
                ++next;
        return next == expected.size();
    }

private:
    static QStringList &captured()
    {
        static QStringList lines;
        return lines;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        captured().append(message);
        if (previous())
            previous()(type, context, message);
    }
};

// Writes a file into the current working directory.
inline void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}
