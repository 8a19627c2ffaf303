#pragma once

#include <QList>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "commandline.h"
#include "devicedata.h"
#include "modelrecord.h"
#include "peer.h"
#include "portprobe.h"
#include "commanditem.h"
#include "paramcodec.h"

class QSettings;
class QUdpSocket;
class DataProc;
class TrafficTap;
struct DeviceData;
struct TrafficLink;

namespace Ui {
class MainWindow;
}

// The console's one window. It owns the form, the link, the receiver thread,
// the command queue and the device record. Its slots are thin: they gather
// what they need from the form, call the widget-free code of their layer and
// apply the result. The class is split over one source file per concern:
// construction (mainwindow.cpp), languages, link control (serial port, UDP
// peers and their tabs), scheduler, dispatch, live display, parameter block,
// operator actions and function availability (mainwindow_<concern>.cpp).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, const ConsoleOptions &options = ConsoleOptions());
    ~MainWindow() override;

private slots:
    void SystimerUpdate();
    void DebugSwitch();
    void DataSend();
    void ReadCommData();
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
    void discardPendingDatagrams();
    // Status bar and debug log: another program holds the UDP port.
    void reportUdpPortTaken();
    // Removes (and frees) every page of tabWidget.
    void removePeerPages();
    void readPeerDatagrams();
    // Lists the serial ports again when their number changed.
    void rescanSerialPorts();
    // Writes one frame to the serial port or the current tab's peer.
    void sendFrame(const QByteArray &bytes);

    // Traffic capture (mainwindow_capture.cpp).
    void startCapture(const QString &path);
    // The open link as the capture names it: the serial port, or the current
    // tab's peer with the console's end.
    TrafficLink currentTrafficLink() const;
    // Tells the receiver which link its chunks come from, when capturing.
    void updateCapturedLink();

    // Scheduler and live display (mainwindow_scheduler.cpp,
    // mainwindow_display.cpp).
    void handleLinkLoss();
    void RefreshLiveDisplay();
    // The frame for a queue item, on the form of the open link.
    QByteArray buildOutgoingFrame(const CommandItem &item);

    // Parameter block (mainwindow_params.cpp).
    void ShowParameterBlock();
    // Fixes what the upload being queued sends: the device's record with the
    // operator's changes to the form as it is now. Every frame of that
    // upload, retransmissions included, carries these values, whatever is
    // typed meanwhile; the read-back is checked against them.
    void fixUploadValues();
    // Fills the 64 payload bytes of message 20 from the fixed values.
    void encodeParameterBlock(uchar *payload);
    // Fills the payload of message 21 the same way and returns its length.
    int encodeStreamBlock(uchar *payload);
    // The status text naming the first address or port entry an upload
    // cannot take (in the current language); empty when all are whole.
    QString incompleteEntryText() const;
    // The end of the upload-save-download sequence: what the controller
    // holds against what was uploaded, in the status bar and the debug log.
    void reportStoredParameters();

    // Parameter files and the service window (mainwindow_paramfile.cpp).
    QString askParameterFile(bool saving, const QString &proposal);
    bool confirmParameterFile(const QString &question);
    void openServiceWindow();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // Operator actions (mainwindow_actions.cpp).
    void requestOperation(quint8 code);
    // An upload or save, unless an address or port entry is incomplete.
    void requestWrite(quint8 code);
    void queueCommands(quint8 code, const QList<CommandItem> &items);
    void markEdited();
    void unmarkInverse(int function);

    Ui::MainWindow *ui;
    QString windowTitleText;
    QSettings *settings;
    bool englishUi;
    bool linkIsUdp;
    bool advancedMode;
    bool linkOpen;
    QList<ModelRecord> *modelTable;
    QSerialPort *serialPort;
    QUdpSocket *udpSocket;
    quint16 udpLocalPort;
    // Another program held the UDP port when the window bound it, so
    // datagrams may go to that program instead.
    bool udpPortTaken = false;
    QList<Peer> peers;
    QTimer *systemTimer;
    CommandQueue *commandQueue;
    DataProc *receiver;
    // Records the link's traffic; null without --capture.
    TrafficTap *trafficTap = nullptr;
    DeviceData *deviceData;
    bool parametersShown;
    quint8 uploadFlashAndDownloadStep;
    QTimer textEditTimer;
    // The form as read back right after it was last filled from the device;
    // an upload changes only what differs from it.
    std::optional<ParameterForm> shownForm;
    // The record the form was last filled from (a download, an upload's echo
    // or a parameter file): what an upload starts from and a save writes.
    // The device record's address follows every message 0 (the controller's
    // current address, perhaps a DHCP lease), this one does not.
    DeviceData shownRecord;
    ParamCodec::UploadRecord lastUpload;
    // The stream editors' texts lastUpload was made from, for the log.
    QStringList lastUploadStreams;
    // The operator edited the form after the upload on its way was fixed:
    // once it is through, the form is uploaded again instead of being
    // refilled from the echo over the edit.
    bool editedDuringUpload = false;
    // The sequence uploaded lastUpload; its download is checked against it.
    bool uploadToVerify = false;

    // The questions the parameter-file slots ask: a file name (empty when
    // the operator cancels) and a confirmation. Tests answer them.
    std::function<QString(bool saving, const QString &proposal)> parameterFileDialog;
    std::function<bool(const QString &question)> parameterFileConfirm;
    // The service pages' own window; only with service_mode.
    QWidget *serviceWindow = nullptr;

    // SystimerUpdate's own counters for the serial port rescan.
    int scanTickCounter = 0;
    int lastPortCount = 0;
    SerialPortCounter serialPortCounter;

    friend struct MainWindowTestAccess;
};
