#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include <QHash>

#include "commandline.h"
#include "journal.h"
#include "modelrecord.h"
#include "paramfile.h"
#include "peer.h"
#include "session.h"
#include "traffictap.h"
#include "translation.h"
#include "writeservice.h"

class CommandPad;
class HistoryWindow;
class LinkPanel;
class LiveView;
class MonitorControl;
class ParameterEditor;
class PreviewWindow;
class QSettings;

namespace Ui {
class MainWindow;
}

// The console's one window: a face on the link and the session of the
// controller it shows. It is made of a few parts that take their widgets
// from the one form: the link panel (selector, debug switch, tabs of
// controllers), the live view, the parameter editor, the command pad and the
// monitor control. The window wires them to the session shown, puts the
// session's reports into the current language, and keeps the slots of the
// form as thin forwards to its parts.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, const ConsoleOptions &options = ConsoleOptions());
    ~MainWindow() override;

    // The session of the controller the window shows; null while none is.
    Session *currentSession() const { return session; }

    LinkPanel &linkPanel() const { return *links; }
    ParameterEditor &parameterEditor() const { return *editor; }
    CommandPad &commandPad() const { return *pad; }
    MonitorControl &monitorControl() const { return *monitor; }
    bool englishShown() const { return englishUi; }
    // Shows the window in English or Chinese, without keeping the choice for
    // the next start (the language button keeps it).
    void setEnglish(bool english);

    // The system timer runs the link: one frame per tick. A caller that
    // drives time itself (a test) stops it and ticks.
    void setClockRunning(bool running);
    bool clockRunning() const { return systemTimer.isActive(); }
    int tickInterval() const { return systemTimer.interval(); }
    void tick() { SystimerUpdate(); }

    // The questions the parameter-file slots, the History window's restore
    // and Restore defaults (over a serial line) ask: a file name (empty when
    // the operator cancels) and a confirmation. A test answers them itself.
    using FileQuestion = std::function<QString(bool saving, const QString &proposal)>;
    using Confirmation = std::function<bool(const QString &question)>;
    void setFileQuestion(FileQuestion question) { parameterFileDialog = std::move(question); }
    void setConfirmation(Confirmation confirmation) { parameterFileConfirm = std::move(confirmation); }
    // The question asked before a write that would leave a UDP controller
    // out of the console's reach.
    void setLockoutConfirmation(Confirmation confirmation) { lockoutConfirm = std::move(confirmation); }

    // "History…" (Ctrl+H): the journaled writes of the controller shown;
    // null when there is none or the journal cannot be read (the status bar
    // says why).
    HistoryWindow *openHistory();
    // Writes journal entry `id`'s "before" values back to the controller
    // shown, the controller's own network settings kept unless
    // `withAddress`; journaled as a write of its own.
    void restoreEntry(qint64 id, bool withAddress);

#ifdef QC_WITH_PREVIEW
    // "Preview" of stream line `line` (1..4), from the line's context menu
    // or Ctrl+Shift+P in it: a window of its own that plays the address the
    // controller shown holds on that line (the form's text while nothing
    // was read). Several may be open; they close with the main window.
    PreviewWindow *openPreview(int line);
#endif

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

    void StreamTypeChanged(int);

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
    // Construction (mainwindow.cpp).
    void connectForm();
#ifdef QC_WITH_PREVIEW
    // The stream lines' context menus and shortcuts (mainwindow_preview.cpp).
    void connectPreviews();
#endif

    // Languages (mainwindow_language.cpp).
    void ApplyLanguage(bool english);
    // Every text of the form anew in the language chosen.
    void changeEvent(QEvent *event) override;
    // The debug-log line written whenever the language is chosen.
    void logEnglishSelected() const;

    // The session shown and its reports (mainwindow_session.cpp).
    // Makes `next` the session the window shows and drives, afresh.
    void showSession(Session *next);
    void RefreshLiveDisplay();
    void ShowParameterBlock();
    // Words in the status bar, in the language chosen, and in the debug
    // log, in English.
    void report(const Translation::Words &words);
    // How a write ended, where that is not "stored and verified": the status
    // bar keeps it until the next write is asked for or verified.
    void reportOutcome(const Translation::Words &words);
    // A text of the moment (an acknowledgement, a finished read, the link's
    // news), shown before the outcome kept.
    void showNews(const QString &text);
    // A write asked of the session shown: its result is told once it is through.
    void watchWrite(SessionReply *reply);
    void reportWrite(const SessionReply &reply);
    void reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut);
    // What the session left unsaved on its controller, in words.
    void reportUnsaved(const Session &left, Session::Unsaved what);
    void runCommand(quint8 code);

    // Traffic capture (mainwindow_capture.cpp).
    void startCapture(const QString &path);

    // The journal of writes and the lockout guard (mainwindow_journal.cpp).
    // How the window's writes decide where a check objects: the operator
    // is asked.
    WriteService::Face writeFace();
    // The reply of a write the service made, told once it is through; null
    // when it was refused, the status bar saying why.
    SessionReply *madeWrite(const WriteService::Write &write);
    Journal *openJournal(QString *error);
    // The controller of `earlier` came back from `back` after a reboot.
    void noteReboot(const Peer &back, const Peer &earlier);
    // The names the controller `shown` had: its session's, then those it came
    // back from after UDP reboots (the same address, another port).
    QStringList namesOf(const Session &shown) const;
    // A question's title, naming the controller shown, which its answer is for.
    QString questionTitle(const QString &title) const;
    // Asks whether to write all the same what the lock-out guard judges
    // `verdict`.
    bool confirmUnreachable(LockoutGuard::Verdict verdict, const LockoutGuard::LocalNetwork &local,
                            const DeviceData &after);
    // Asks before journal entry `entry`'s earlier values go back, with what
    // changes.
    bool confirmRollback(const JournalEntry &entry, const QList<ParamFile::Difference> &changes);
    // The operator's edit of the form, through the write service.
    void writeEdit(const ParameterEdit &edit);
    QString shownModelName() const;

    // Parameter files and the service window (mainwindow_paramfile.cpp).
    QString askParameterFile(bool saving, const QString &proposal);
    // Asks `question` under `title` (a MainWindow text), or the test's
    // confirmation when it set one.
    bool confirmWrite(const char *title, const QString &question);
    // Asks before the controller shown restores its defaults.
    bool confirmDefaults(const Session &asked);
    // Asks whether to load a file of another model.
    bool confirmOtherModel(const ParamFile::Header &file, quint8 controllerModel);
    void openServiceWindow();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<QSettings> settings;
    QString windowTitleText;
    bool englishUi = false;
    QList<ModelRecord> modelTable;
    QTimer systemTimer;
    // Records the link's traffic; null without --capture. Declared before
    // the link panel, whose link records through it until it is gone.
    std::unique_ptr<TrafficTap> trafficTap;
    std::unique_ptr<LinkPanel> links;
    std::unique_ptr<LiveView> liveView;
    std::unique_ptr<ParameterEditor> editor;
    std::unique_ptr<CommandPad> pad;
    std::unique_ptr<MonitorControl> monitor;
    // The session of the controller shown (the current tab's, or the serial
    // line's); null while there is none.
    QPointer<Session> session;
    // The last write asked of it: an earlier one's verification is not
    // told while a later one waits.
    QPointer<SessionReply> latestWrite;
    Translation::Words keptOutcome;
    // For each controller back from a reboot, the name it had before.
    QHash<QString, QString> earlierNames;

    FileQuestion parameterFileDialog;
    Confirmation parameterFileConfirm;
    Confirmation lockoutConfirm;

    // Opened at the first write.
    const QString journalPath;
    std::unique_ptr<Journal> journal;
    // Declared after the journal it records in, so it goes first.
    std::unique_ptr<WriteService> writes;
    QPointer<HistoryWindow> historyWindow;
    // The service pages' own window; only with service_mode.
    QPointer<QWidget> serviceWindow;
};
