#include "mainwindow.h"

#include <QStatusBar>

#include "traffictap.h"
#include "linkpanel.h"
#include "windowtexts.h"
#include "windowlog.h"
#include "ui_mainwindow.h"

namespace {

constexpr const char *captureOpenFailedText =
    QT_TRANSLATE_NOOP("MainWindow", "Capture file %1 could not be opened: %2");
constexpr const char *captureWriteFailedText =
    QT_TRANSLATE_NOOP("MainWindow", "Capture file %1 could not be written: %2");

} // namespace

void MainWindow::startCapture(const QString &path)
{
    trafficTap = std::make_unique<TrafficTap>();
    links->link().setTrafficTap(trafficTap.get());
    // The sink reports from its writer thread; the report is shown here.
    // A console without its capture still works: it only says so.
    const auto reportFailure = [this, path](const char *text, const QString &error) {
        // The debug log is English whatever the window speaks.
        qCDebug(lcWindow).noquote() << QString::fromUtf8(text).arg(path, error);
        statusBar()->showMessage(tr(text).arg(path, error));
    };
    connect(&trafficTap->sink(), &CaptureSink::openFailed, this,
            [reportFailure](const QString &error) { reportFailure(captureOpenFailedText, error); });
    connect(&trafficTap->sink(), &CaptureSink::writeFailed, this,
            [reportFailure](const QString &error) { reportFailure(captureWriteFailedText, error); });
    trafficTap->sink().open(path);
}
