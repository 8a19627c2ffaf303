#pragma once

// Test-only access to the main window's private state. MainWindow declares
// this struct a friend; nothing outside tests/ uses it.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "mainwindow.h"
#include "support/freeport.h"
#include "devicedata.h"
#include "session.h"
#include "transfer.h"
#include "ui_mainwindow.h"

struct MainWindowTestAccess
{
    static Ui::MainWindow &ui(MainWindow &w) { return *w.ui; }
    static bool &englishUi(MainWindow &w) { return w.englishUi; }
    static bool advancedMode(MainWindow &w) { return w.advancedMode; }
    static QString windowTitleText(MainWindow &w) { return w.windowTitleText; }
    static QList<ModelRecord> &modelTable(MainWindow &w) { return w.modelTable; }
    static QSettings &settings(MainWindow &w) { return *w.settings; }
    static QTimer &systemTimer(MainWindow &w) { return w.systemTimer; }
    static QTimer &textEditTimer(MainWindow &w) { return w.textEditTimer; }
    static ControllerLink &link(MainWindow &w) { return w.link; }

    static std::function<QString(bool, const QString &)> &parameterFileDialog(MainWindow &w)
    {
        return w.parameterFileDialog;
    }
    static std::function<bool(const QString &)> &parameterFileConfirm(MainWindow &w) { return w.parameterFileConfirm; }
    static QWidget *serviceWindow(MainWindow &w) { return w.serviceWindow; }
    static MonitorWindow *monitor(MainWindow &w) { return w.monitor; }
    static void openMonitor(MainWindow &w) { w.openMonitor(); }

    static void applyLanguage(MainWindow &w, bool english) { w.ApplyLanguage(english); }
    static void refreshLiveDisplay(MainWindow &w) { w.RefreshLiveDisplay(); }
};

// The main window of a test: its UDP socket is bound to a port of its own, so
// it never shares the port of a console that runs beside the tests. With a
// capture path it records its traffic there (--capture), with a record path
// its telemetry (--record).
class TestWindow : public MainWindow
{
public:
    explicit TestWindow(quint16 udpPort = freeUdpPort(), const QString &capturePath = QString(),
                        const QString &recordPath = QString())
        : MainWindow(nullptr, ConsoleOptions{udpPort, capturePath, recordPath}), port(udpPort)
    {
    }
    quint16 udpPort() const { return port; }

private:
    const quint16 port;
};

// Selects the link by its text, adding the item when the probe did not list
// it (pseudo-terminals and vanished ports are never listed).
inline void selectLink(MainWindow &window, const QString &link)
{
    QComboBox *selector = MainWindowTestAccess::ui(window).comboBox_Net_Serial;
    int index = selector->findText(link);
    if (index < 0) {
        selector->addItem(link);
        index = selector->count() - 1;
    }
    selector->setCurrentIndex(index);
}

// Runs a test with its own empty working directory, so the window finds the
// setting.ini and ModelMap.ini that the test writes there (or none at all).
class ScratchWorkingDir
{
public:
    ScratchWorkingDir() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~ScratchWorkingDir() { QDir::setCurrent(previous); }
    QString path() const { return dir.path(); }
    QString file(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};
