#pragma once

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

// The Qt application a fuzz target runs in, made once from
// LLVMFuzzerInitialize, with the log lines that would only drown the
// fuzzer's own output switched off.
inline void startFuzzApplication(int *argc, char ***argv,
                                 const QString &quietRules = QStringLiteral("qc.*.debug=false"))
{
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(quietRules);
}
