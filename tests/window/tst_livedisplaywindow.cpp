/*
 * Feeds made-up controller telemetry into the console and checks what the form then shows. Each
 * test starts with a fresh rig that has its UDP link open and one loopback peer added. A test
 * fills a DeviceData, packs it into two frames, emits them as if the link had received them and
 * runs a tick, after which the widgets are read. Values thus pass through frame parsing as well as
 * formatting, so a wrong byte offset fails here just as a wrong label does.
 */
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "windowrig.h"

namespace {

// Messages 1 and 10 carrying the telemetry of `d`, laid out as a controller
// sends them.
QList<QByteArray> telemetryFrames(const DeviceData &d)
{
    // Each write takes as many bytes as its field's type, so offsets depend on the types in
    // DeviceData: longitude is a double at 14 to 21, and latitude follows at 22. The state bits at
    // 38 to 41 end the payload. Bytes 0 and 13 stay zero.
    QByteArray gimbal(42, '\0');
    auto *g = reinterpret_cast<uchar *>(gimbal.data());
    qToLittleEndian(d.gimbalRoll, g + 1);
    qToLittleEndian(d.gimbalPitch, g + 5);
    qToLittleEndian(d.gimbalYaw, g + 9);
    qToLittleEndian(d.targetLongitude, g + 14);
    qToLittleEndian(d.targetLatitude, g + 22);
    qToLittleEndian(d.targetAltitude, g + 30);
    qToLittleEndian(d.measuredDistance, g + 34);
    qToLittleEndian(d.functionStateBits, g + 38);
    // One state byte, three floats, 18 channels and 9 test values of two bytes each: 1 + 12 + 36 +
    // 18 = 67. The channels therefore start at 13 and the test values at 49.
    QByteArray carrier(67, '\0');
    auto *c = reinterpret_cast<uchar *>(carrier.data());
    c[0] = d.gnssState;
    qToLittleEndian(d.fcRoll, c + 1);
    qToLittleEndian(d.fcPitch, c + 5);
    qToLittleEndian(d.fcYaw, c + 9);
    for (int i = 0; i < 18; ++i)
        qToLittleEndian(d.sbusChannels[i], c + 13 + 2 * i);
    for (int i = 0; i < 9; ++i)
        qToLittleEndian(d.testValues[i], c + 49 + 2 * i);
    const auto frame = [](quint16 id, const QByteArray &payload) {
        return buildFrame(LinkForm::Serial, 0, id, reinterpret_cast<const uchar *>(payload.constData()),
                          quint16(payload.size()));
    };
    return {frame(MsgId::GimbalState, gimbal), frame(MsgId::CarrierState, carrier)};
}

} // namespace

// RefreshLiveDisplay writing the controller's telemetry into the form.
class TestLiveDisplayWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordReachesItsWidgets();
    void gnssStateBeyondTable_data();
    void gnssStateBeyondTable();
    void sbusBeyondSliderRange();
    void lampsFollowTheirBits();
    void tabChangeShowsZeroRecord();
    void tickRefreshesAfterSending();

private:
    QPushButton *button(int number)
    {
        // Gives null for a number the form has no button for, and callers use the result
        // unchecked, so pass only numbers that exist.
        return rig->w().findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(number));
    }
    // The controller of a UDP tab sends this telemetry; the display shows it
    // on the next tick.
    void show(const DeviceData &telemetry)
    {
        // Emitting the link's own signal bypasses the socket. Both frames go in before the tick,
        // so one refresh shows the whole record.
        for (const QByteArray &frame : telemetryFrames(telemetry))
            emit rig->link().frameReceived(frame);
        rig->tick();
    }

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
};

void TestLiveDisplayWindow::init()
{
    rig.reset(new WindowRig);
    // The peer needs the rig's port, so the rig has to exist first.
    peer.reset(new LoopbackPeer(rig->udpPort()));
    QVERIFY(rig->openUdp());
    QVERIFY(rig->addPeer(*peer));
}

// Runs after failed tests too. Clearing the rig here also keeps two from existing at once, since
// reset(new ...) in init builds the new one before deleting the old.
void TestLiveDisplayWindow::cleanup()
{
    rig.reset();
    peer.reset();
}

void TestLiveDisplayWindow::recordReachesItsWidgets()
{
    DeviceData device;
    device.gimbalRoll = 1.5f;
    device.gimbalPitch = -2.25f;
    device.gimbalYaw = 90;
    device.fcRoll = 3;
    device.fcPitch = 4;
    device.fcYaw = 5;
    // Test values 6 to 8 are shown twice: divided by 100 as accelerations (981 gives 9.81, -12
    // gives -0.12) and unscaled in the labels numbered 7 to 9.
    device.testValues[6] = 981;
    device.testValues[7] = -12;
    device.testValues[8] = 7;
    device.targetLongitude = 113.987654321;
    device.targetLatitude = -22.5;
    device.targetAltitude = 88.5f;
    device.measuredDistance = 1234.5f;
    device.sbusChannels[0] = 12;
    device.sbusChannels[12] = -500;
    device.testValues[0] = 42;
    device.gnssState = 1;
    show(device);

    Form &ui = rig->ui();
    QCOMPARE(ui.label_GimbalRoll->text(), QString("1.50"));
    QCOMPARE(ui.label_GimbalPitch->text(), QString("-2.25"));
    QCOMPARE(ui.label_GimbalYaw->text(), QString("90.00"));
    QCOMPARE(ui.label_GPSState->text(), QString("Locked"));
    QCOMPARE(ui.label_FcRoll->text(), QString("3.00"));
    QCOMPARE(ui.label_FcPitch->text(), QString("4.00"));
    QCOMPARE(ui.label_FcYaw->text(), QString("5.00"));
    QCOMPARE(ui.label_Acc_N->text(), QString("9.81"));
    QCOMPARE(ui.label_Acc_E->text(), QString("-0.12"));
    QCOMPARE(ui.label_Acc_U->text(), QString("0.07"));
    QCOMPARE(ui.label_TargetLon->text(), QString("113.98765432"));
    QCOMPARE(ui.label_TargetLat->text(), QString("-22.50000000"));
    QCOMPARE(ui.label_TargetAlt->text(), QString("88.50"));
    QCOMPARE(ui.label_MeasureDistance->text(), QString("1234.50"));
    // Channel text is padded on the right to three characters; longer text such as -500 is left
    // whole.
    QCOMPARE(ui.label_sbus_data1->text(), QString("12 "));
    QCOMPARE(ui.label_sbus_data2->text(), QString("0  "));
    QCOMPARE(ui.label_sbus_data13->text(), QString("-500"));
    QCOMPARE(ui.horizontalSlider_1->value(), 12);
    QCOMPARE(ui.horizontalSlider_13->value(), -500);
    QCOMPARE(ui.label_Test1_Value->text(), QString("42"));
    QCOMPARE(ui.label_Test7_Value->text(), QString("981"));
    QCOMPARE(ui.label_Test8_Value->text(), QString("-12"));
    QCOMPARE(ui.label_Test9_Value->text(), QString("7"));
}

void TestLiveDisplayWindow::gnssStateBeyondTable_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << true << "Unknow";
    QTest::newRow("chinese") << false << "未知状态";
}

void TestLiveDisplayWindow::gnssStateBeyondTable()
{
    QFETCH(bool, english);
    QFETCH(QString, text);
    rig->w().setEnglish(english);
    DeviceData device;
    // States 0 and 1 have texts of their own; 2 is the first value that needs the fallback.
    device.gnssState = 2;
    show(device);
    QCOMPARE(rig->ui().label_GPSState->text(), text);
}

// The label keeps the received value while the slider stops at its range end: 1500 gives 1024 and
// -2000 gives -1024.
void TestLiveDisplayWindow::sbusBeyondSliderRange()
{
    DeviceData device;
    device.sbusChannels[3] = 1500;
    device.sbusChannels[4] = -2000;
    show(device);
    QCOMPARE(rig->ui().label_sbus_data4->text(), QString("1500"));
    QCOMPARE(rig->ui().horizontalSlider_4->value(), 1024);
    QCOMPARE(rig->ui().label_sbus_data5->text(), QString("-2000"));
    QCOMPARE(rig->ui().horizontalSlider_5->value(), -1024);
}

void TestLiveDisplayWindow::lampsFollowTheirBits()
{
    // Recording (bit 8, button 2) and gaze (bit 4, button 11).
    const QString unlitByForm = button(3)->styleSheet();
    DeviceData device;
    // Bit 5 is set as well, to show that it lights none of the buttons checked here.
    device.functionStateBits = (1u << 8) | (1u << 4) | (1u << 5);
    show(device);
    for (int number : {2, 4, 5, 6, 7, 8, 9, 10, 11}) {
        const bool lit = number == 2 || number == 11;
        QCOMPARE(button(number)->styleSheet(), QString(lit ? "background-color:green" : "default"));
    }
    // Buttons without a bit are never touched.
    QCOMPARE(button(3)->styleSheet(), unlitByForm);

    // A lamp that was lit must go out again when its bit clears.
    device.functionStateBits = 0;
    show(device);
    QCOMPARE(button(2)->styleSheet(), QString("default"));
}

void TestLiveDisplayWindow::tabChangeShowsZeroRecord()
{
    // Every widget checked below first gets a nonzero value, so a zero there can't be left over
    // from the form's initial state.
    DeviceData device;
    device.gimbalRoll = 12;
    device.targetLongitude = 1.5;
    device.gnssState = 1;
    device.functionStateBits = 0xFFFFFFFF;
    device.sbusChannels[0] = 700;
    device.testValues[8] = 5;
    show(device);

    // A second controller's tab made current.
    LoopbackPeer second(rig->udpPort());
    QVERIFY(rig->addPeer(second));
    // No tick follows: the change of tab itself must replace the first controller's values.
    rig->ui().tabWidget->setCurrentIndex(1);

    Form &ui = rig->ui();
    QCOMPARE(ui.label_GimbalRoll->text(), QString("0.00"));
    QCOMPARE(ui.label_TargetLon->text(), QString("0.00000000"));
    QCOMPARE(ui.label_GPSState->text(), QString("UnLocked"));
    QCOMPARE(ui.label_sbus_data1->text(), QString("0  "));
    QCOMPARE(ui.horizontalSlider_1->value(), 0);
    QCOMPARE(ui.label_Acc_U->text(), QString("0.00"));
    QCOMPARE(ui.label_Test9_Value->text(), QString("0"));
    for (int number : {2, 4, 5, 6, 7, 8, 9, 10, 11})
        QCOMPARE(button(number)->styleSheet(), QString("default"));
}

void TestLiveDisplayWindow::tickRefreshesAfterSending()
{
    DeviceData device;
    device.gimbalYaw = 45;
    for (const QByteArray &frame : telemetryFrames(device))
        emit rig->link().frameReceived(frame);
    rig->tick();
    QCOMPARE(rig->ui().label_GimbalYaw->text(), QString("45.00"));
    // The tick that refreshed the label must also have sent a frame to the peer.
    QCOMPARE(peer->takeFrames(1).size(), 1);
}

QTEST_MAIN(TestLiveDisplayWindow)

#include "tst_livedisplaywindow.moc"
