/*
 * Checks the formatting of numbers into display text and the assembly of the whole set of live
 * texts from one device record. The formatting functions are tried value by value in a data table,
 * then liveTexts is run on a filled record and on a value-initialized one. The tests share no
 * state, so their order does not matter. The filled record uses different numbers per field so
 * that a swapped field shows up as a wrong text.
 */
#include <QtTest>

#include "devicedata.h"
#include "livedisplay.h"

// The texts of the live display, formatted from the device record.
class TestLiveDisplayLogic : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs this slot with numberFormats by the _data suffix and runs the test once per
    // row, so both names must change together.
    void numberFormats_data();
    void numberFormats();
    void recordIsPlacedWhereItBelongs();
    void zeroRecord();
};

void TestLiveDisplayLogic::numberFormats_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");

    using namespace livedisplay;
    // The formatters run here, while the rows are built; the test slot only compares finished
    // strings. Rounding is to nearest: 12.345f is stored slightly above 12.345 and so gives 12.35.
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
    // Channel i gets 100 * (i + 1), so index 12 holds 1300. The first two are then overwritten
    // with a four-digit and a negative value.
    for (int i = 0; i < 18; ++i)
        device.sbusChannels[i] = qint16(100 * (i + 1));
    device.sbusChannels[0] = 1500;
    device.sbusChannels[1] = -2000;
    for (int i = 0; i < 9; ++i)
        device.testValues[i] = qint16(i + 1);
    // The last three test values double as accelerations in hundredths: 981 must appear as 9.81
    // there and still as plain 981 among the test texts.
    device.testValues[6] = 981;
    device.testValues[7] = -12;
    device.testValues[8] = 3;

    const livedisplay::LiveTexts texts = livedisplay::liveTexts(device);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(texts.gimbalAngles, (std::array<QString, 3>{"1.50", "-2.25", "359.99"}));
    QCOMPARE(texts.carrierAngles, (std::array<QString, 3>{"4.00", "5.00", "6.00"}));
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
    const livedisplay::LiveTexts texts = livedisplay::liveTexts(DeviceData{});
    for (const QString &text : texts.gimbalAngles)
        QCOMPARE(text, QString("0.00"));
    QCOMPARE(texts.targetLongitude, QString("0.00000000"));
    // Channel texts are padded to three places even for zero, while the test texts below carry no
    // padding.
    for (const QString &text : texts.sbusTexts)
        QCOMPARE(text, QString("0  "));
    for (int value : texts.sbusValues)
        QCOMPARE(value, 0);
    for (const QString &text : texts.testTexts)
        QCOMPARE(text, QString("0"));
}

QTEST_MAIN(TestLiveDisplayLogic)

#include "tst_livedisplay.moc"
