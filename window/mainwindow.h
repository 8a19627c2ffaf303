#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include <QHash>
#include <QPointer>
#include <memory>

#include "commandline.h"
#include "controllerlink.h"
#include "devicedata.h"
#include "modelrecord.h"
#include "paramfile.h"
#include "peer.h"
#include "portprobe.h"
#include "session.h"
#include "telemetryrecorder.h"
#include "traffictap.h"

class MonitorWindow;
class QSettings;
class QToolButton;

namespace Ui {
class MainWindow;
}

// The console's one window: a face on the link and the session of the
// controller it shows. It owns the form and the link (with its receiver
// thread and one session per controller). Its slots are thin: they pass
// what the operator did to the session and show what the session reports,
// in the current language. The class is split over one source file per
// concern: construction (mainwindow.cpp), languages, link control (serial
// port, UDP peers and their tabs), scheduler, the session's reports, live
// display, parameter block, operator actions and function availability
// (mainwindow_<concern>.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, const ConsoleOptions &options = ConsoleOptions());
    ~MainWindow() override;

    // The session of the controller the window shows; null while none is.
    Session *currentSession() const { return session; }

private slots:
    void SystimerUpdate();
    void DebugSwitch();
    void DataSend();
    void TabWidgetChanged(int index);
    void RecvPkgDeal(QByteArray recvba);

    void UpParamALL();
    void DownParamALL();
    void LoadParamFromFile();
    void SaveParamToFile();
    void SaveParam();
    void ChipReset();
    void CalibSystem();
    void CalibMag();
    void CalibGimbalGyro();
    void ResetParam();
    void ControlRun();
    void ControlStop();

    void CmdOperation1();
    void CmdOperation2();
    void CmdOperation3();
    void CmdOperation4();
    void CmdOperation5();
    void CmdOperation6();
    void CmdOperation7();
    void CmdOperation8();
    void CmdOperation9();
    void CmdOperation10();
    void CmdOperation11();
    void CmdOperation12();
    void CmdOperation13();
    void CmdOperation14();
    void CmdOperation15();
    void CmdOperation16();

    void ImuInstallationChanged(int);
    void GpsInstallationChanged(int);
    void StreamTypeChanged(int);
    void ServiceTypeChanged(int);

    void SbusMap1_Changed(int);
    void SbusMap2_Changed(int);
    void SbusMap3_Changed(int);
    void SbusMap4_Changed(int);
    void SbusMap5_Changed(int);
    void SbusMap6_Changed(int);
    void SbusMap7_Changed(int);
    void SbusMap8_Changed(int);
    void SbusMap9_Changed(int);
    void SbusMap10_Changed(int);
    void SbusMap11_Changed(int);
    void SbusMap12_Changed(int);
    void SbusMap13_Changed(int);

    void NetSerialSelect_Changed(int);

    void CheckBoxStateChanged(int);
    void LineEditFinished();
    void TextEditChanged();
    void TextEditTimerTimeout();
    void DHCPFlag_Changed(bool);

    void SliderZoomValueChange(int);
    void sliderZoomChanged(int);
    void sliderZoomReleased();
    void sliderPitchControlPressed();
    void sliderPitchControlReleased();
    void sliderHeadingControlPressed();
    void sliderHeadingControlReleased();

    void LanguageSwitch();

    void PushBtnEnableSwitch(int);

    void SerialErrorOccurred(QSerialPort::SerialPortError error);

private:
    // Languages (mainwindow_language.cpp).
    void ApplyLanguage(bool english);

    // Link control (mainwindow_link.cpp).
    void fillLinkSelector(const QStringList &ports);
    void openLink();
    void closeLink();
    // Status bar and debug log: another program holds the UDP port.
    void reportUdpPortTaken();
    // Removes (and frees) every page of tabWidget.
    void removePeerPages();
    void addPeerPage(const Peer &peer);
    // Lists the serial ports again when their number changed.
    void rescanSerialPorts();

    // Traffic capture (mainwindow_capture.cpp).
    void startCapture(const QString &path);

    // The monitor window and the telemetry recording (mainwindow_monitor.cpp).
    void setupMonitor();
    void applyMonitorLanguage(bool english);
    void openMonitor();
    // Saves where the monitor was and closes it.
    void closeMonitor();
    // The shown controller's telemetry of this tick to the monitor and the recording.
    void recordTelemetry();
    // Another controller is shown: the monitor's curves start afresh.
    void restartMonitor();
    void startRecording(const QString &path);
    void stopRecording();
    void setRecording(bool on);

    // Scheduler and live display (mainwindow_scheduler.cpp,
    // mainwindow_display.cpp).
    void handleLinkLoss(bool editsDropped);
    void RefreshLiveDisplay();

    // The engine's reports (mainwindow_dispatch.cpp).
    // Makes the current controller's session the one the window shows and
    // drives, afresh.
    void showSession(Session *session);
    // A text in the status bar and the same words in the debug log.
    void report(const QString &text);
    void reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut);

    // Parameter block (mainwindow_params.cpp).
    void ShowParameterBlock();
    // What the parameter widgets hold, by field index, as ParamTable reads it.
    QHash<int, QString> formEntries() const;
    QStringList streamEditorLines() const;
    // The operator's changes since the form was last filled.
    ParameterEdit formEdit() const;
    void setupParameterValidators();

    // Parameter files and the service window (mainwindow_paramfile.cpp).
    QString askParameterFile(bool saving, const QString &proposal);
    bool confirmParameterFile(const QString &question);
    void openServiceWindow();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Operator actions (mainwindow_actions.cpp).
    void requestOperation(quint8 code);
    void queueCommands(quint8 code, const QList<CommandItem> &items);
    void markEdited();
    void unmarkInverse(int function);
    // A control slider pressed or let go.
    void steer(bool pitch, bool heading, bool pressed);
    // The record the live display and the actions read: the current
    // controller's, or zeros.
    const DeviceData &device() const;

    Ui::MainWindow *ui;
    QString windowTitleText;
    QSettings *settings;
    bool englishUi;
    bool advancedMode;
    QList<ModelRecord> modelTable;
    QTimer systemTimer;
    quint16 udpLocalPort;
    // Another program held the UDP port when the window bound it, so
    // datagrams may go to that program instead.
    bool udpPortTaken = false;
    // Records the link's traffic; null without --capture. Declared before
    // the link, which records through it until it is gone.
    std::unique_ptr<TrafficTap> trafficTap;
    ControllerLink link;
    // The session of the controller shown (the current tab's, or the serial
    // line's); null while there is none.
    QPointer<Session> session;
    QTimer textEditTimer;
    bool pitchHeld = false;
    bool headingHeld = false;
    // The form is being filled: its change signals are not edits.
    bool formFilling = false;
    // What the parameter widgets held right after they were last filled;
    // an edit is what differs from it.
    QHash<int, QString> shownEntries;
    QStringList shownStreams;

    // The questions the parameter-file slots ask: a file name (empty when
    // the operator cancels) and a confirmation. Tests answer them.
    std::function<QString(bool saving, const QString &proposal)> parameterFileDialog;
    std::function<bool(const QString &question)> parameterFileConfirm;
    // The service pages' own window; only with service_mode.
    QWidget *serviceWindow = nullptr;

    // The monitor, a window of its own; null until first opened.
    MonitorWindow *monitor = nullptr;
    QToolButton *monitorButton = nullptr;
    // The time axis of the monitor and the recording.
    QElapsedTimer telemetryClock;
    // Hands the link health to the monitor once a second while it exists.
    QTimer linkHealthTimer;
    // Made for the first recording; writes on a thread of its own.
    std::unique_ptr<TelemetryRecorder> recorder;
    bool recording = false;
    QString recordingPath;
    qint64 recordingStartMs = 0;

    // SystimerUpdate's own counters for the serial port rescan.
    int scanTickCounter = 0;
    int lastPortCount = 0;
    SerialPortCounter serialPortCounter;

    friend struct MainWindowTestAccess;
};
