#include "mainwindow.h"

#include <QIcon>
#include <QSettings>
#include <QShortcut>

#include "languagetexts.h"
#include "startupsettings.h"
#include "portprobe.h"
#include "udpport.h"
#include "scheduler.h"
#include "mainwindow_formgroups.h"
#include "ui_mainwindow.h"

namespace {

const int streamEditQuietMs = 3000;

} // namespace

MainWindow::MainWindow(QWidget *parent, const ConsoleOptions &options)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , udpLocalPort(options.udpPort)
{
    ui->setupUi(this);
    setFixedSize(width(), height());

    setWindowIcon(QIcon(QStringLiteral(":/logo.ico")));

    settings = StartupSettings::open();
    windowTitleText = StartupSettings::readWindowTitle(*settings);
    setWindowTitle(windowTitleText);

    // The rescan compares with the ports listed here, so it keeps a port
    // the operator picks before anything changes.
    lastPortCount = serialPortCounter.count();
    fillLinkSelector(probeSerialPorts());

    ui->pushButton_DebugSwitch->setText(tr("打开调试"));

    // The bind shares the port, so whether another program holds it is
    // found out first.
    udpPortTaken = !udpPortIsFree(udpLocalPort);
    QString bindError;
    if (!link.bindUdp(udpLocalPort, true, &bindError))
        udpPortTaken = true;

    setupMonitor();
    englishUi = StartupSettings::readEnglish(*settings);
    logEnglishSelected(englishUi);
    ApplyLanguage(englishUi);
    if (udpPortTaken)
        reportUdpPortTaken();
    if (!options.capturePath.isEmpty())
        startCapture(options.capturePath);
    if (!options.recordPath.isEmpty())
        startRecording(options.recordPath);

    advancedMode = StartupSettings::readAdvancedMode(*settings);
    if (!advancedMode) {
        ui->label_114->hide();
        ui->comboBox_StreamType->hide();
    }

    ui->tabWidget_2->setEnabled(false);
    ui->tabWidget_2->hide();
    if (StartupSettings::readServiceMode(*settings))
        openServiceWindow();

    modelTable = StartupSettings::readModelMap();

    PushBtnEnableSwitch(0);

    ui->verticalSlider_zoom->setRange(-1000, 1000);
    ui->verticalSlider_zoom->setValue(0);
    ui->horizontalSlider_ZoomValue->setRange(1, 10000);
    ui->horizontalSlider_ZoomValue->setValue(0);
    ui->horizontalSlider_PitchControlValue->setRange(-1200, 1200);
    ui->horizontalSlider_PitchControlValue->setValue(0);
    ui->horizontalSlider_HeadingControlValue->setRange(-3000, 3000);
    ui->horizontalSlider_HeadingControlValue->setValue(0);

    ui->tabWidget->clear();
    connect(ui->tabWidget, SIGNAL(currentChanged(int)), this, SLOT(TabWidgetChanged(int)));
    ui->tabWidget->hide();

    setupParameterValidators();

    FormGroups::setStreamsEditable(*ui, false);

    for (QSlider *bar : FormGroups::sbusBars(*ui))
        bar->setRange(-1024, 1024);

    connect(&systemTimer, &QTimer::timeout, this, &MainWindow::SystimerUpdate);
    connect(ui->pushButton_DebugSwitch, SIGNAL(clicked()), this, SLOT(DebugSwitch()));
    connect(ui->pushButton_UpParamAll, SIGNAL(clicked()), this, SLOT(UpParamALL()));
    connect(ui->pushButton_DownParamAll, SIGNAL(clicked()), this, SLOT(DownParamALL()));
    connect(ui->pushButton_LoadParamFromFile, SIGNAL(clicked()), this, SLOT(LoadParamFromFile()));
    connect(ui->pushButton_SaveParamToFile, SIGNAL(clicked()), this, SLOT(SaveParamToFile()));
    connect(ui->pushButton_SaveParam, SIGNAL(clicked()), this, SLOT(SaveParam()));
    connect(ui->pushButton_ChipReset, SIGNAL(clicked()), this, SLOT(ChipReset()));
    connect(ui->pushButton_CalibSystem, SIGNAL(clicked()), this, SLOT(CalibSystem()));
    connect(ui->pushButton_CalibMag, SIGNAL(clicked()), this, SLOT(CalibMag()));
    connect(ui->pushButton_CalibrationGyro, SIGNAL(clicked()), this, SLOT(CalibGimbalGyro()));
    connect(ui->pushButton_ResetParam, SIGNAL(clicked()), this, SLOT(ResetParam()));
    connect(ui->pushButton_ControlRun, SIGNAL(clicked()), this, SLOT(ControlRun()));
    connect(ui->pushButton_ControlStop, SIGNAL(clicked()), this, SLOT(ControlStop()));
    for (int n = 1; n <= 16; ++n) {
        auto *button = findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(n));
        const QByteArray slot = "1CmdOperation" + QByteArray::number(n) + "()";
        connect(button, SIGNAL(clicked()), this, slot.constData());
    }
    connect(ui->comboBox_imuinstallation, SIGNAL(currentIndexChanged(int)), this, SLOT(ImuInstallationChanged(int)));
    connect(ui->comboBox_gpsinstallation, SIGNAL(currentIndexChanged(int)), this, SLOT(GpsInstallationChanged(int)));
    connect(ui->comboBox_StreamType, SIGNAL(currentIndexChanged(int)), this, SLOT(StreamTypeChanged(int)));
    const auto sbusMaps = FormGroups::sbusMaps(*ui);
    for (size_t n = 1; n <= sbusMaps.size(); ++n) {
        const QByteArray slot = "1SbusMap" + QByteArray::number(int(n)) + "_Changed(int)";
        connect(sbusMaps[n - 1], SIGNAL(currentIndexChanged(int)), this, slot.constData());
    }
    connect(ui->comboBox_Net_Serial, SIGNAL(currentIndexChanged(int)), this, SLOT(NetSerialSelect_Changed(int)));
    for (QCheckBox *box : FormGroups::inverseBoxes(*ui))
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(CheckBoxStateChanged(int)));
    for (QLineEdit *edit : {ui->lineEdit_SelfIP, ui->lineEdit_SubnetMask, ui->lineEdit_GatewayIP,
                            ui->lineEdit_DestIP1, ui->lineEdit_CameraIP})
        connect(edit, SIGNAL(editingFinished()), this, SLOT(LineEditFinished()));
    for (QTextEdit *edit : FormGroups::streamEditors(*ui))
        connect(edit, SIGNAL(textChanged()), this, SLOT(TextEditChanged()));
    connect(&textEditTimer, SIGNAL(timeout()), this, SLOT(TextEditTimerTimeout()));
    connect(ui->horizontalSlider_ZoomValue, SIGNAL(valueChanged(int)), this, SLOT(SliderZoomValueChange(int)));
    connect(ui->verticalSlider_zoom, SIGNAL(valueChanged(int)), this, SLOT(sliderZoomChanged(int)));
    connect(ui->verticalSlider_zoom, SIGNAL(sliderReleased()), this, SLOT(sliderZoomReleased()));
    connect(ui->horizontalSlider_PitchControlValue, SIGNAL(sliderPressed()), this, SLOT(sliderPitchControlPressed()));
    connect(ui->horizontalSlider_PitchControlValue, SIGNAL(sliderReleased()), this, SLOT(sliderPitchControlReleased()));
    connect(ui->horizontalSlider_HeadingControlValue, SIGNAL(sliderPressed()), this, SLOT(sliderHeadingControlPressed()));
    connect(ui->horizontalSlider_HeadingControlValue, SIGNAL(sliderReleased()), this,
            SLOT(sliderHeadingControlReleased()));
    connect(&link, &ControllerLink::frameReceived, this, &MainWindow::RecvPkgDeal);
    connect(&link, &ControllerLink::peerHeard, this, &MainWindow::addPeerPage);
    connect(&link, &ControllerLink::serialFailed, this,
            [this](QSerialPort::SerialPortError code) { SerialErrorOccurred(code); });

    textEditTimer.setSingleShot(true);
    textEditTimer.setInterval(streamEditQuietMs);

    ui->radioButton_DHCPFlag->setEnabled(false);

    connect(ui->pushButton_Language, SIGNAL(clicked()), this, SLOT(LanguageSwitch()));

    parameterFileDialog = [this](bool saving, const QString &proposal) { return askParameterFile(saving, proposal); };
    parameterFileConfirm = [this](const QString &question) { return confirmParameterFile(question); };
    new QShortcut(QKeySequence::Save, this, SLOT(SaveParamToFile()));
    new QShortcut(QKeySequence::Open, this, SLOT(LoadParamFromFile()));

    systemTimer.start(scheduler::NormalTickMs);
}

MainWindow::~MainWindow()
{
    // The link goes after the form; nothing it reports may reach a slot now.
    link.disconnect(this);
    delete ui;
    delete settings;
}
