/*
 * Brings the main window up and takes it down again. The constructor lays out the form, builds the
 * parts on its widgets, joins their signals to the window and applies the stored settings and
 * start options; connectForm then hooks the widgets up, and the timer starts last. From there each
 * timeout runs SystimerUpdate, while frames arriving on the link go to RecvPkgDeal. The order
 * matters, since later parts use earlier ones and messages can only be shown once they are
 * connected. The destructor cuts the connections into the window before its members go.
 */
#include "mainwindow.h"

#include <QIcon>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>

#include "commandpad.h"
#include "linkpanel.h"
#include "liveview.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "selectortext.h"
#include "scheduler.h"
#include "startupsettings.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"
#include "windowtexts.h"

MainWindow::MainWindow(QWidget *parent, const ConsoleOptions &options)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), settings(StartupSettings::open()),
      journalPath(options.journalPath)
{
    ui->setupUi(this);
    // Needs the widgets that setupUi has just created.
    elideSelectorsInTheMiddle(this);
    // Freezes the window at the size the form gave it.
    setFixedSize(width(), height());
    setWindowIcon(QIcon(QStringLiteral(":/logo.ico")));
    windowTitleText = StartupSettings::readWindowTitle(*settings);
    setWindowTitle(windowTitleText);

    links = std::make_unique<LinkPanel>(*ui, *settings, options.udpPort, this);
    liveView = std::make_unique<LiveView>(*ui);
    editor = std::make_unique<ParameterEditor>(*ui, this);
    pad = std::make_unique<CommandPad>(*ui, this);
    // Takes the panel's link by reference, so the link panel has to exist by now.
    monitor = std::make_unique<MonitorControl>(*this, *settings, links->link());
    connect(links.get(), &LinkPanel::sessionChosen, this, &MainWindow::showSession);
    // writeFace only fills in callbacks. The journal is not opened here but when the service first
    // asks for it.
    writes = std::make_unique<WriteService>(writeFace());
    editor->setWriter([this](const ParameterEdit &edit) { writeEdit(edit); });
    connect(editor.get(), &ParameterEditor::streamLinesRefused, this, [this](int lines, int room) {
        report([&] { return WindowTexts::streamLinesRefused().arg(lines).arg(room); });
    });
    connect(links.get(), &LinkPanel::message, this, &MainWindow::showNews);
    connect(links.get(), &LinkPanel::controllerBack, this, &MainWindow::noteReboot);
    connect(monitor.get(), &MonitorControl::message, this, &MainWindow::showNews);
    // On a running QTimer, setInterval restarts the wait with the new length; on a stopped one it
    // only sets the length for the next start.
    connect(pad.get(), &CommandPad::tickIntervalChanged, &systemTimer, [this](int ms) { systemTimer.setInterval(ms); });
    connect(&links->link(), &ControllerLink::frameReceived, this, &MainWindow::RecvPkgDeal);

    // The flag is set before the log line and ApplyLanguage, so that both find the language
    // chosen.
    englishUi = StartupSettings::readEnglish(*settings);
    logEnglishSelected();
    ApplyLanguage(englishUi);
    // Comes after the panel's message signal is connected and the language is applied, so that a
    // message sent from here can be shown, and in the right language.
    links->reportUdpPortTaken();
    // An empty path means no capture, and trafficTap stays null. The tap is in place before the
    // serial port is opened further down, so it is there when that line starts to carry traffic.
    if (!options.capturePath.isEmpty())
        startCapture(options.capturePath);
    if (!options.recordPath.isEmpty())
        monitor->startRecording(options.recordPath);

    // Only hides the selector and its label; connectForm connects the selector all the same.
    if (!StartupSettings::readAdvancedMode(*settings)) {
        ui->label_114->hide();
        ui->comboBox_StreamType->hide();
    }

    ui->tabWidget_2->setEnabled(false);
    ui->tabWidget_2->hide();
    if (StartupSettings::readServiceMode(*settings))
        openServiceWindow();

    modelTable = StartupSettings::readModelMap();
    PushBtnEnableSwitch(0);

    // Ranges and start values are set before connectForm, so these changes do not call the slider
    // slots as if the operator had moved something. The symmetric ranges put rest at 0, in the
    // middle.
    ui->verticalSlider_zoom->setRange(-1000, 1000);
    ui->verticalSlider_zoom->setValue(0);
    ui->horizontalSlider_ZoomValue->setRange(1, 10000);
    // QSlider bounds a value to its range: with 1 to 10000, the 0 given here becomes 1, the lowest
    // position.
    ui->horizontalSlider_ZoomValue->setValue(0);
    ui->horizontalSlider_PitchControlValue->setRange(-1200, 1200);
    ui->horizontalSlider_PitchControlValue->setValue(0);
    ui->horizontalSlider_HeadingControlValue->setRange(-3000, 3000);
    ui->horizontalSlider_HeadingControlValue->setValue(0);

    connectForm();

    // openHistory's window calls this function without testing it, so it must hold something. The
    // two confirmations differ: they stay empty until set, and an empty one means a message box.
    parameterFileDialog = [this](bool saving, const QString &proposal) { return askParameterFile(saving, proposal); };

    // Opened as by the debug switch, now that every part listens.
    if (!options.serialPath.isEmpty())
        links->openSerialPort(options.serialPath);

    // Passes the interval explicitly, so it replaces one set earlier during construction.
    systemTimer.start(scheduler::NormalTickMs);
}

// Defined where the form and part types are complete, which unique_ptr needs in order to delete
// them.
MainWindow::~MainWindow()
{
    // The parts go before the form, whose widgets still report as they are
    // torn down (a line edit losing the focus): nothing may reach the
    // window's slots now, nor anything the link reports.
    for (QWidget *widget : findChildren<QWidget *>())
        widget->disconnect(this);
    // The loop above finds child widgets only. The link and its panel signal the window as well,
    // so their connections are cut separately.
    links->link().disconnect(this);
    links->disconnect(this);
}

// Must run once only: a second run would double the connections, and one click would then call its
// slot twice.
void MainWindow::connectForm()
{
    connect(&systemTimer, &QTimer::timeout, this, &MainWindow::SystimerUpdate);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::TabWidgetChanged);
    connect(ui->pushButton_DebugSwitch, &QPushButton::clicked, this, &MainWindow::DebugSwitch);
    connect(ui->comboBox_Net_Serial, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::NetSerialSelect_Changed);
    connect(ui->pushButton_Language, &QPushButton::clicked, this, &MainWindow::LanguageSwitch);

    // Slots that take no argument; the checked state sent with clicked is dropped. A further
    // button of this kind needs just one more row.
    const std::pair<QPushButton *, void (MainWindow::*)()> buttons[] = {
        {ui->pushButton_UpParamAll, &MainWindow::UpParamALL},
        {ui->pushButton_DownParamAll, &MainWindow::DownParamALL},
        {ui->pushButton_LoadParamFromFile, &MainWindow::LoadParamFromFile},
        {ui->pushButton_SaveParamToFile, &MainWindow::SaveParamToFile},
        {ui->pushButton_SaveParam, &MainWindow::SaveParam},
        {ui->pushButton_ChipReset, &MainWindow::ChipReset},
        {ui->pushButton_CalibSystem, &MainWindow::CalibSystem},
        {ui->pushButton_CalibMag, &MainWindow::CalibMag},
        {ui->pushButton_CalibrationGyro, &MainWindow::CalibGimbalGyro},
        {ui->pushButton_ResetParam, &MainWindow::ResetParam},
        {ui->pushButton_ControlRun, &MainWindow::ControlRun},
        {ui->pushButton_ControlStop, &MainWindow::ControlStop},
    };
    for (const auto &[button, slot] : buttons)
        connect(button, &QPushButton::clicked, this, slot);
    connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, &MainWindow::SaveParamToFile);
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, &MainWindow::LoadParamFromFile);
    connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+H")), this), &QShortcut::activated, this,
            &MainWindow::openHistory);
#ifdef QC_WITH_PREVIEW
    connectPreviews();
#endif

    // This signal is also sent when code changes the index, not just the operator, so filling a
    // selector reaches these slots unless its signals are blocked.
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->comboBox_StreamType, indexChanged, this, &MainWindow::StreamTypeChanged);
    // The service pages' entries that have no slot of their own: each
    // change is an edit as on the main form.
    for (QComboBox *selector : {ui->comboBox_imuinstallation, ui->comboBox_gpsinstallation, ui->comboBox_ServiceType1,
                                ui->comboBox_ServiceType2})
        connect(selector, indexChanged, editor.get(), &ParameterEditor::markEdited);
    // Position decides the pairing: entry k serves selector k of FormGroups::sbusMaps, so both
    // lists must keep the same order.
    void (MainWindow::*const sbusSlots[])(int) = {
        &MainWindow::SbusMap1_Changed,  &MainWindow::SbusMap2_Changed,  &MainWindow::SbusMap3_Changed,
        &MainWindow::SbusMap4_Changed,  &MainWindow::SbusMap5_Changed,  &MainWindow::SbusMap6_Changed,
        &MainWindow::SbusMap7_Changed,  &MainWindow::SbusMap8_Changed,  &MainWindow::SbusMap9_Changed,
        &MainWindow::SbusMap10_Changed, &MainWindow::SbusMap11_Changed, &MainWindow::SbusMap12_Changed,
        &MainWindow::SbusMap13_Changed};
    const auto sbusMaps = FormGroups::sbusMaps(*ui);
    // Stops the build if the lists differ in length, such as a fourteenth selector beside these
    // thirteen slots. It cannot notice a wrong order.
    static_assert(std::size(sbusSlots) == std::tuple_size<decltype(sbusMaps)>::value);
    for (size_t k = 0; k < sbusMaps.size(); ++k)
        connect(sbusMaps[k], indexChanged, this, sbusSlots[k]);
    for (QCheckBox *box : FormGroups::inverseBoxes(*ui))
        connect(box, &QCheckBox::stateChanged, this, &MainWindow::CheckBoxStateChanged);
    // editingFinished comes on Return or when the focus leaves, not at each keystroke. These five
    // addresses pass through a window slot; the fields in the next loop go straight to the editor.
    for (QLineEdit *edit : {ui->lineEdit_SelfIP, ui->lineEdit_SubnetMask, ui->lineEdit_GatewayIP,
                            ui->lineEdit_DestIP1, ui->lineEdit_CameraIP})
        connect(edit, &QLineEdit::editingFinished, this, &MainWindow::LineEditFinished);
    for (QLineEdit *edit : {ui->lineEdit_DestIP2, ui->lineEdit_SourcePort1, ui->lineEdit_SourcePort2,
                            ui->lineEdit_DestPort1, ui->lineEdit_DestPort2, ui->lineEdit_imudist_x,
                            ui->lineEdit_imudist_y, ui->lineEdit_imudist_z, ui->lineEdit_gpsdist_x,
                            ui->lineEdit_gpsdist_y, ui->lineEdit_gpsdist_z})
        connect(edit, &QLineEdit::editingFinished, editor.get(), &ParameterEditor::markEdited);
    // QTextEdit has no editingFinished, so the stream lines report each change of their text,
    // including changes made by code.
    for (QTextEdit *edit : FormGroups::streamEditors(*ui))
        connect(edit, &QTextEdit::textChanged, this, &MainWindow::TextEditChanged);

    connect(ui->horizontalSlider_ZoomValue, &QSlider::valueChanged, this, &MainWindow::SliderZoomValueChange);
    connect(ui->verticalSlider_zoom, &QSlider::valueChanged, this, &MainWindow::sliderZoomChanged);
    connect(ui->verticalSlider_zoom, &QSlider::sliderReleased, this, &MainWindow::sliderZoomReleased);
    // Pitch and heading act on press and release alone, so the values passed during a drag call
    // nothing here. The zoom sliders above follow each change of value.
    connect(ui->horizontalSlider_PitchControlValue, &QSlider::sliderPressed, this,
            &MainWindow::sliderPitchControlPressed);
    connect(ui->horizontalSlider_PitchControlValue, &QSlider::sliderReleased, this,
            &MainWindow::sliderPitchControlReleased);
    connect(ui->horizontalSlider_HeadingControlValue, &QSlider::sliderPressed, this,
            &MainWindow::sliderHeadingControlPressed);
    connect(ui->horizontalSlider_HeadingControlValue, &QSlider::sliderReleased, this,
            &MainWindow::sliderHeadingControlReleased);
    connect(&links->link(), &ControllerLink::serialFailed, this,
            [this](QSerialPort::SerialPortError code) { SerialErrorOccurred(code); });
}

// Stopping keeps the interval, and start without an argument takes it up again, so a pause does
// not alter the tick length. Starting a clock that already runs begins its current wait anew.
void MainWindow::setClockRunning(bool running)
{
    if (running)
        systemTimer.start();
    else
        systemTimer.stop();
}
