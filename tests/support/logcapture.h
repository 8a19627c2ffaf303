#pragma once

// Collects the console's debug-log lines (those of its "qc.*" logging
// categories) written while it lives, so a test can check its diagnostics
// word for word. Other messages (Qt's own warnings) are passed on to the
// previous handler untouched.

#include <QStringList>
#include <QtGlobal>

class DebugLogCapture
{
public:
    DebugLogCapture() : previous(qInstallMessageHandler(&DebugLogCapture::handle)) { active = this; }
    ~DebugLogCapture()
    {
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    DebugLogCapture(const DebugLogCapture &) = delete;
    DebugLogCapture &operator=(const DebugLogCapture &) = delete;

    const QStringList &lines() const { return captured; }
    int count(const QString &line) const { return captured.count(line); }

    // True when `expected` occurs in the captured lines in this order (other
    // lines may come between them).
    bool containsInOrder(const QStringList &expected) const
    {
        int next = 0;
        for (const QString &line : captured)
            if (next < expected.size() && line == expected.at(next))
                ++next;
        return next == expected.size();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg && active && isConsoles(context.category))
            active->captured << message;
        else if (active && active->previous)
            active->previous(type, context, message);
    }

    static bool isConsoles(const char *category)
    {
        return category && qstrncmp(category, "qc.", 3) == 0;
    }

    static inline DebugLogCapture *active = nullptr;
    QtMessageHandler previous;
    QStringList captured;
};
