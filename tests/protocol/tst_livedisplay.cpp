#include <QtTest>

#include "devicedata.h"
#include "livedisplay.h"

// The texts of the live display, formatted from the device record.
class TestLiveDisplayLogic : public QObject
{
    Q_OBJECT

private slots:
    void numberFormats_data();
    void numberFormats();
    void gnssTexts_data();
    void gnssTexts();
    void eachLampFollowsItsOwnBit_data();
    void eachLampFollowsItsOwnBit();
    void recordIsPlacedWhereItBelongs();
    void zeroRecord();
};

void TestLiveDisplayLogic::numberFormats_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    using namespace livedisplay;
    QTest::newRow("two decimals") << decimalText(12.345f) << "12.35";
    QTest::newRow("two decimals, padded to three") << decimalText(0) << "0.00";
    QTest::newRow("two decimals, negative") << decimalText(-179.5) << "-179.50";
    QTest::newRow("coordinate keeps eight decimals") << coordinateText(113.123456789) << "113.12345679";
    QTest::newRow("coordinate, negative") << coordinateText(-22.5) << "-22.50000000";
    QTest::newRow("channel, left-aligned in three") << channelText(7) << "7  ";
    QTest::newRow("channel beyond three places") << channelText(-1500) << "-1500";
    QTest::newRow("test value") << testValueText(-32768) << "-32768";
    QTest::newRow("acceleration in hundredths") << accelerationText(981) << "9.81";
    QTest::newRow("acceleration, negative") << accelerationText(-5) << "-0.05";
}

void TestLiveDisplayLogic::numberFormats()
{
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
}

void TestLiveDisplayLogic::gnssTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 en") << 0 << true << "UnLocked";
    QTest::newRow("0 zh") << 0 << false << "未定位";
    QTest::newRow("1 en") << 1 << true << "Locked";
    QTest::newRow("1 zh") << 1 << false << "已定位";
    QTest::newRow("2 en") << 2 << true << "Unknow";
    QTest::newRow("2 zh") << 2 << false << "未知状态";
    QTest::newRow("255 en") << 255 << true << "Unknow";
}

void TestLiveDisplayLogic::gnssTexts()
{
    QFETCH(int, state);
    QFETCH(bool, english);
    QFETCH(QString, text);
    QCOMPARE(livedisplay::gnssText(quint8(state), english), text);
}

void TestLiveDisplayLogic::eachLampFollowsItsOwnBit_data()
{
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("lamp"); // index in the display's button order 2, 4, 5, 6, 7, 8, 9, 10, 11; -1 none

    QTest::newRow("bit 0: lock, button 7") << 0 << 4;
    QTest::newRow("bit 1: follow, button 8") << 1 << 5;
    QTest::newRow("bit 2: look down, button 9") << 2 << 6;
    QTest::newRow("bit 3: track, button 10") << 3 << 7;
    QTest::newRow("bit 4: gaze, button 11") << 4 << 8;
    QTest::newRow("bit 5 not shown") << 5 << -1;
    QTest::newRow("bit 8: recording, button 2") << 8 << 0;
    QTest::newRow("bit 9: night vision, button 4") << 9 << 1;
    QTest::newRow("bit 10: lamp, button 5") << 10 << 2;
    QTest::newRow("bit 11: range finding, button 6") << 11 << 3;
    QTest::newRow("bit 31 not shown") << 31 << -1;
}

void TestLiveDisplayLogic::eachLampFollowsItsOwnBit()
{
    QFETCH(int, bit);
    QFETCH(int, lamp);

    DeviceData device;
    device.functionStateBits = 1u << bit;
    const livedisplay::LiveTexts texts = livedisplay::liveTexts(device, true);
    for (int i = 0; i < int(texts.lampStyles.size()); ++i)
        QCOMPARE(texts.lampStyles[size_t(i)], QString(i == lamp ? "background-color:green" : "default"));
}

void TestLiveDisplayLogic::recordIsPlacedWhereItBelongs()
{
    DeviceData device;
    device.gimbalRoll = 1.5f;
    device.gimbalPitch = -2.25f;
    device.gimbalYaw = 359.99f;
    device.fcRoll = 4;
    device.fcPitch = 5;
    device.fcYaw = 6;
    device.targetLongitude = 113.987654321;
    device.targetLatitude = 22.123456789;
    device.targetAltitude = 88.5f;
    device.measuredDistance = 1234.56f;
    device.gnssState = 1;
    for (int i = 0; i < 18; ++i)
        device.sbusChannels[i] = qint16(100 * (i + 1));
    device.sbusChannels[0] = 1500;
    device.sbusChannels[1] = -2000;
    for (int i = 0; i < 9; ++i)
        device.testValues[i] = qint16(i + 1);
    device.testValues[6] = 981;
    device.testValues[7] = -12;
    device.testValues[8] = 3;

    const livedisplay::LiveTexts texts = livedisplay::liveTexts(device, false);
    QCOMPARE(texts.gimbalAngles, (std::array<QString, 3>{"1.50", "-2.25", "359.99"}));
    QCOMPARE(texts.carrierAngles, (std::array<QString, 3>{"4.00", "5.00", "6.00"}));
    QCOMPARE(texts.gnss, QString("已定位"));
    QCOMPARE(texts.accelerations, (std::array<QString, 3>{"9.81", "-0.12", "0.03"}));
    QCOMPARE(texts.targetLongitude, QString("113.98765432"));
    QCOMPARE(texts.targetLatitude, QString("22.12345679"));
    QCOMPARE(texts.targetAltitude, QString("88.50"));
    QCOMPARE(texts.measuredDistance, QString("1234.56"));
    QCOMPARE(texts.sbusTexts[0], QString("1500"));
    QCOMPARE(texts.sbusTexts[1], QString("-2000"));
    QCOMPARE(texts.sbusTexts[12], QString("1300"));
    QCOMPARE(texts.sbusValues[0], 1500);
    QCOMPARE(texts.sbusValues[1], -2000);
    QCOMPARE(texts.sbusValues[12], 1300);
    QCOMPARE(texts.testTexts[0], QString("1"));
    QCOMPARE(texts.testTexts[6], QString("981"));
    QCOMPARE(texts.testTexts[7], QString("-12"));
}

void TestLiveDisplayLogic::zeroRecord()
{
    const livedisplay::LiveTexts texts = livedisplay::liveTexts(DeviceData{}, true);
    for (const QString &text : texts.gimbalAngles)
        QCOMPARE(text, QString("0.00"));
    QCOMPARE(texts.gnss, QString("UnLocked"));
    QCOMPARE(texts.targetLongitude, QString("0.00000000"));
    for (const QString &style : texts.lampStyles)
        QCOMPARE(style, QString("default"));
    for (const QString &text : texts.sbusTexts)
        QCOMPARE(text, QString("0  "));
    for (int value : texts.sbusValues)
        QCOMPARE(value, 0);
    for (const QString &text : texts.testTexts)
        QCOMPARE(text, QString("0"));
}

QTEST_MAIN(TestLiveDisplayLogic)

#include "tst_livedisplay.moc"
