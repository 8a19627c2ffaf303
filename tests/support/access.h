#pragma once

// Test-only access to the main window's private state. MainWindow declares
// this struct a friend; nothing outside tests/ uses it.

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "mainwindow.h"
#include "support/freeport.h"
#include "dataproc.h"
#include "devicedata.h"
#include "transfer.h"
#include "ui_mainwindow.h"

struct MainWindowTestAccess
{
    static Ui::MainWindow &ui(MainWindow &w) { return *w.ui; }
    static DeviceData &device(MainWindow &w) { return *w.deviceData; }
    static CommandQueue &queue(MainWindow &w) { return *w.commandQueue; }
    static quint8 &uploadStep(MainWindow &w) { return w.uploadFlashAndDownloadStep; }
    static bool &parametersShown(MainWindow &w) { return w.parametersShown; }
    static bool &englishUi(MainWindow &w) { return w.englishUi; }
    static bool &linkOpen(MainWindow &w) { return w.linkOpen; }
    static bool &linkIsUdp(MainWindow &w) { return w.linkIsUdp; }
    static bool advancedMode(MainWindow &w) { return w.advancedMode; }
    static QString windowTitleText(MainWindow &w) { return w.windowTitleText; }
    static QList<Peer> &peers(MainWindow &w) { return w.peers; }
    static QList<ModelRecord> &modelTable(MainWindow &w) { return *w.modelTable; }
    static QSettings &settings(MainWindow &w) { return *w.settings; }
    static QTimer &systemTimer(MainWindow &w) { return *w.systemTimer; }
    static QTimer &textEditTimer(MainWindow &w) { return w.textEditTimer; }
    static QSerialPort &serialPort(MainWindow &w) { return *w.serialPort; }
    static QUdpSocket &udpSocket(MainWindow &w) { return *w.udpSocket; }
    static DataProc &receiver(MainWindow &w) { return *w.receiver; }
    static TrafficTap *trafficTap(MainWindow &w) { return w.trafficTap; }

    static std::function<QString(bool, const QString &)> &parameterFileDialog(MainWindow &w)
    {
        return w.parameterFileDialog;
    }
    static std::function<bool(const QString &)> &parameterFileConfirm(MainWindow &w) { return w.parameterFileConfirm; }
    static QWidget *serviceWindow(MainWindow &w) { return w.serviceWindow; }

    static void applyLanguage(MainWindow &w, bool english) { w.ApplyLanguage(english); }
    static void refreshLiveDisplay(MainWindow &w) { w.RefreshLiveDisplay(); }
    static void showParameterBlock(MainWindow &w) { w.ShowParameterBlock(); }
    // What an upload queued now would send.
    static void encodeParameterBlock(MainWindow &w, uchar *payload)
    {
        w.fixUploadValues();
        w.encodeParameterBlock(payload);
    }
    static int encodeStreamBlock(MainWindow &w, uchar *payload)
    {
        w.fixUploadValues();
        return w.encodeStreamBlock(payload);
    }
    // What the upload queued already sends again.
    static void encodeQueuedParameterBlock(MainWindow &w, uchar *payload) { w.encodeParameterBlock(payload); }
    static void reportStoredParameters(MainWindow &w) { w.reportStoredParameters(); }
};

// The main window of a test: its UDP socket is bound to a port of its own, so
// it never shares the port of a console that runs beside the tests. With a
// capture path it records its traffic there (--capture).
class TestWindow : public MainWindow
{
public:
    explicit TestWindow(quint16 udpPort = freeUdpPort(), const QString &capturePath = QString())
        : MainWindow(nullptr, ConsoleOptions{udpPort, capturePath}), port(udpPort)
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
