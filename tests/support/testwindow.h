#pragma once

// The main window as the tests meet it: through its public interface, its
// parts and the widgets of its form.

#include <QAbstractButton>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <type_traits>

#include "mainwindow.h"
#include "support/freeport.h"
#include "commandpad.h"
#include "devicedata.h"
#include "linkpanel.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "session.h"
#include "ui_mainwindow.h"

// The form of a main window as an operator meets it: the widgets the tests
// use, found by their names in the window, with the types the form gives
// them. A widget that is not there fails the test at once.
#define QC_FORM_WIDGETS(X) X(checkBox_Inverse_1) X(checkBox_Inverse_2) X(checkBox_Inverse_5) X(checkBox_Inverse_6) \
    X(comboBox_Net_Serial) X(comboBox_ServiceType1) X(comboBox_StreamType) X(comboBox_gpsinstallation) \
    X(comboBox_imuinstallation) X(comboBox_sbus_map2) X(comboBox_sbus_map3) X(comboBox_sbus_map5) \
    X(groupBox_Param_13) X(groupBox_Param_18) X(horizontalSlider_1) X(horizontalSlider_13) X(horizontalSlider_4) \
    X(horizontalSlider_5) X(horizontalSlider_HeadingControlValue) X(horizontalSlider_PitchControlValue) \
    X(horizontalSlider_ZoomValue) X(label_114) X(label_135) X(label_163) X(label_67) X(label_70) X(label_Acc_E) \
    X(label_Acc_N) X(label_Acc_U) X(label_ControllerVertion) X(label_FcPitch) X(label_FcRoll) X(label_FcYaw) \
    X(label_GPSState) X(label_GimbalModel) X(label_GimbalPitch) X(label_GimbalRoll) X(label_GimbalVertion) \
    X(label_GimbalYaw) X(label_MeasureDistance) X(label_TargetAlt) X(label_TargetLat) X(label_TargetLon) \
    X(label_Test1_Value) X(label_Test7_Value) X(label_Test8_Value) X(label_Test9_Value) X(label_sbus_data1) \
    X(label_sbus_data13) X(label_sbus_data2) X(label_sbus_data4) X(label_sbus_data5) X(label_system_type) \
    X(lineEdit_DestIP1) X(lineEdit_DestIP2) X(lineEdit_DestPort1) X(lineEdit_GatewayIP) X(lineEdit_SelfIP) \
    X(lineEdit_SourcePort1) X(lineEdit_SubnetMask) X(lineEdit_imudist_x) X(lineEdit_imudist_y) \
    X(pushButton_CmdOperation_1) X(pushButton_CmdOperation_2) X(pushButton_CmdOperation_3) \
    X(pushButton_CmdOperation_6) X(pushButton_CmdOperation_10) X(pushButton_CmdOperation_13) \
    X(pushButton_DebugSwitch) X(pushButton_Language) X(pushButton_ResetParam) X(pushButton_UpParamAll) \
    X(pushButton_DownParamAll) X(pushButton_LoadParamFromFile) X(pushButton_SaveParamToFile) X(pushButton_SaveParam) \
    X(pushButton_ChipReset) X(pushButton_CalibrationGyro) X(radioButton_DHCPFlag) X(tabWidget) X(tabWidget_2) \
    X(textEdit_Stream1) X(textEdit_Stream2) X(textEdit_Stream3) X(textEdit_Stream4) X(verticalSlider_zoom)

struct Form
{
#define QC_DECLARE_WIDGET(name) std::remove_pointer_t<decltype(Ui::MainWindow::name)> *name = nullptr;
    QC_FORM_WIDGETS(QC_DECLARE_WIDGET)
#undef QC_DECLARE_WIDGET

    explicit Form(QWidget &window)
    {
#define QC_FIND_WIDGET(name)                                                                                           \
    name = window.findChild<std::remove_pointer_t<decltype(Ui::MainWindow::name)> *>(QStringLiteral(#name));           \
    if (!name)                                                                                                         \
        qFatal("the form has no widget %s", #name);
        QC_FORM_WIDGETS(QC_FIND_WIDGET)
#undef QC_FIND_WIDGET
    }
};

// The main window of a test: its UDP socket is bound to a port of its own, so
// it never shares the port of a console that runs beside the tests. With a
// capture path it records its traffic there (--capture), with a record path
// its telemetry (--record), with a serial path it opens that port at start
// (--serial).
class TestWindow : public MainWindow
{
public:
    explicit TestWindow(quint16 udpPort = freeUdpPort(), const QString &capturePath = QString(),
                        const QString &recordPath = QString(), const QString &serialPath = QString())
        : MainWindow(nullptr, ConsoleOptions{udpPort, capturePath, recordPath, serialPath, journalPath()}),
          port(udpPort)
    {
        // The tests edit addresses far from loopback, where the simulated
        // controller is: they are written as asked, as are files and
        // restores. tst_journalwindow and tst_paramfilewindow ask.
        setLockoutConfirmation([](const QString &) { return true; });
        setConfirmation([](const QString &) { return true; });
    }
    quint16 udpPort() const { return port; }
    // The journal of the test's windows, in a folder removed when the test
    // ends.
    static QString journalPath()
    {
        static QTemporaryDir folder;
        return folder.filePath(QStringLiteral("journal.db"));
    }

private:
    const quint16 port;
};

// The operator's click on a button of the form. A button on a page of a tab
// widget is reached as the operator reaches it, by turning to its page; one
// the form keeps disabled or hidden (the service pages outside the service
// mode, say) cannot be clicked: the test fails there, and the answer is false.
inline bool press(QAbstractButton *button)
{
    for (QWidget *child = button, *parent = button->parentWidget(); parent;
         child = parent, parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent->parentWidget())) {
            const int page = tabs->indexOf(child);
            if (page >= 0 && tabs->isTabEnabled(page))
                tabs->setCurrentIndex(page);
        }
    }
    const QString name = button->objectName();
    const char *unclickable = !button->isVisibleTo(button->window()) ? "hidden" : !button->isEnabled() ? "disabled" : nullptr;
    if (unclickable) {
        QTest::qFail(qPrintable(QStringLiteral("the button %1 is %2: the operator cannot click it")
                                    .arg(name, QLatin1String(unclickable))),
                     __FILE__, __LINE__);
        return false;
    }
    // A window not shown takes no mouse events; the button's own click is
    // what a mouse click would have done.
    if (button->isVisible())
        QTest::mouseClick(button, Qt::LeftButton);
    else
        button->click();
    return true;
}

inline bool press(MainWindow &window, const QString &buttonName)
{
    auto *button = window.findChild<QAbstractButton *>(buttonName);
    if (!button)
        qFatal("the form has no button %s", qPrintable(buttonName));
    return press(button);
}

// Selects the link by its text, adding the item when the probe did not list
// it (pseudo-terminals and vanished ports are never listed).
inline void selectLink(MainWindow &window, const QString &link)
{
    QComboBox *selector = Form(window).comboBox_Net_Serial;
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
