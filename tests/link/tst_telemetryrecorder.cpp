// The telemetry recording: the CSV columns and the file the recorder writes
// on its thread.

#include <QTemporaryDir>
#include <QtTest>

#include "telemetry.h"
#include "telemetrycsv.h"
#include "telemetryrecorder.h"
#include "support/sinkevents.h"
#include "support/smalldisk.h"

namespace {

// Both telemetry messages arrived, with these values.
Telemetry sampleRecord()
{
    // The angles are values a float holds exactly, so their expected text involves no rounding.
    // The longitude has one decimal more than its column keeps.
    Telemetry telemetry;
    telemetry.gimbalStateHeard = true;
    telemetry.carrierStateHeard = true;
    DeviceData &device = telemetry.values;
    device.gimbalRoll = 1.5f;
    device.gimbalPitch = -2.25f;
    device.fcYaw = 359.125f;
    device.gnssState = 1;
    device.targetLongitude = 113.987654321;
    device.targetLatitude = -22.5;
    device.targetAltitude = 88.5f;
    // The top bit is set: the column must read 2147483648 + 256 = 2147483904, where a signed
    // 32-bit conversion would print a negative number.
    device.functionStateBits = 0x80000100u;
    // First and last of the 18 channels, which become sbus1 and sbus18; the negative one checks
    // that the sign is kept.
    device.sbusChannels[0] = 172;
    device.sbusChannels[17] = -3;
    device.testValues[8] = 981;
    return telemetry;
}

// A file that ends with a line end yields an empty last entry: a header and two rows give four
// entries. A file that cannot be opened gives an empty list.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

class TestTelemetryRecorder : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and data row, so the German default locale set by one row does
    // not reach the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void headerNamesEveryField()
    {
        const QStringList names = telemetrycsv::headerLine().split(QLatin1Char(','));
        QCOMPARE(names.size(), 1 + 12 + 18 + 9);
        QCOMPARE(names.mid(0, 4), (QStringList{"time_s", "gimbal_roll_deg", "gimbal_pitch_deg", "gimbal_yaw_deg"}));
        QVERIFY(names.contains("carrier_roll_deg"));
        QVERIFY(names.contains("gnss_state"));
        QVERIFY(names.contains("function_bits"));
        QCOMPARE(names.filter(QRegularExpression("^sbus\\d+$")).size(), 18);
        QCOMPARE(names.last(), QStringLiteral("test9"));
        // removeDuplicates returns how many it took out. Names must differ because the row test
        // finds a column by its name.
        QStringList distinct = names;
        QCOMPARE(distinct.removeDuplicates(), 0);
    }

    void rowUsesAPointWhateverTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("C") << QLocale::c();
        // German writes a decimal comma, which would cut a number into two fields and shift the
        // columns after it.
        QTest::newRow("German") << QLocale(QLocale::German);
    }
    void rowUsesAPointWhateverTheLocale()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        const QStringList names = telemetrycsv::headerLine().split(QLatin1Char(','));
        const QStringList fields = telemetrycsv::row(sampleRecord(), 12345).split(QLatin1Char(','));
        QCOMPARE(fields.size(), names.size());
        // A name missing from the header gives index -1, for which value() returns an empty
        // string, so the comparison fails instead of reading out of range.
        const auto field = [&](const char *name) { return fields.value(names.indexOf(QLatin1String(name))); };
        QCOMPARE(field("time_s"), QStringLiteral("12.345"));
        QCOMPARE(field("gimbal_roll_deg"), QStringLiteral("1.5000"));
        QCOMPARE(field("gimbal_pitch_deg"), QStringLiteral("-2.2500"));
        QCOMPARE(field("carrier_yaw_deg"), QStringLiteral("359.1250"));
        QCOMPARE(field("gnss_state"), QStringLiteral("1"));
        QCOMPARE(field("target_longitude_deg"), QStringLiteral("113.98765432"));
        QCOMPARE(field("target_latitude_deg"), QStringLiteral("-22.50000000"));
        QCOMPARE(field("target_altitude_m"), QStringLiteral("88.500"));
        QCOMPARE(field("function_bits"), QStringLiteral("2147483904"));
        QCOMPARE(field("sbus1"), QStringLiteral("172"));
        QCOMPARE(field("sbus18"), QStringLiteral("-3"));
        QCOMPARE(field("test9"), QStringLiteral("981"));
    }

    void recorderWritesOneRowPerTick()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("telemetry.csv");
        SinkEvents events;
        constexpr int Ticks = 60;
        {
            TelemetryRecorder recorder;
            events.watch(recorder);
            recorder.open(path);
            Telemetry telemetry = sampleRecord();
            for (int tick = 0; tick < Ticks; ++tick) {
                // Each row gets its own channel value and time, from 1.000 s to 3.950 s in steps
                // of 50 ms.
                telemetry.values.sbusChannels[1] = qint16(tick);
                recorder.record(telemetry, 1000 + tick * 50);
            }
            QCOMPARE(recorder.lostRecords(), 0u);
            // The recorder is destroyed here: it finishes writing first.
        }
        QCOMPARE(events.opens, 1);
        QCOMPARE(events.openFailures, QStringList());
        QCOMPARE(events.writeFailures, QStringList());
        const QStringList lines = linesOf(path);
        // The header, a row per tick, and nothing after the last line end.
        QCOMPARE(lines.size(), 1 + Ticks + 1);
        QCOMPARE(lines.first(), telemetrycsv::headerLine());
        QCOMPARE(lines.last(), QString());
        Telemetry last = sampleRecord();
        last.values.sbusChannels[1] = Ticks - 1;
        // The header is entry 0, so the row of tick 59 is entry 60, stamped 1000 + 59 * 50 = 3950
        // ms.
        QCOMPARE(lines[Ticks], telemetrycsv::row(last, 1000 + (Ticks - 1) * 50));
        QVERIFY(lines[1].startsWith(QLatin1String("1.000,")));
    }

    void fullDiskEndsWithAWholeRow()
    {
        constexpr int DiskKib = 16;
        SmallDisk disk(DiskKib);
        if (!disk.skipReason().isEmpty())
            QSKIP(qPrintable(disk.skipReason()));
        const QString path = disk.filePath("telemetry.csv");
        SinkEvents events;
        {
            TelemetryRecorder recorder;
            events.watch(recorder);
            recorder.open(path);
            // Three times what the disk holds.
            const int rows = 3 * DiskKib * 1024 / telemetrycsv::row(sampleRecord(), 0).size();
            for (int tick = 0; tick < rows; ++tick)
                recorder.record(sampleRecord(), tick);
        }
        // One report, although many more rows follow the write that failed.
        QCOMPARE(events.writeFailures.size(), 1);
        QVERIFY2(events.writeFailures[0].contains(SmallDisk::fullReason()), qPrintable(events.writeFailures[0]));
        const QStringList lines = linesOf(path);
        // At least the header, one row and the empty last entry, so that size - 2 below is the
        // index of a row.
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines.first(), telemetrycsv::headerLine());
        // Nothing after the last line end.
        QCOMPARE(lines.last(), QString());
        // Tick t stands at entry t + 1. With 82 entries the last row is entry 80 and must equal
        // the row of tick 79, so a cut row or a gap before it would show.
        QCOMPARE(lines[lines.size() - 2], telemetrycsv::row(sampleRecord(), lines.size() - 3));
    }

    void fileThatCannotBeOpenedIsReported()
    {
        QTemporaryDir dir;
        SinkEvents events;
        {
            TelemetryRecorder recorder;
            events.watch(recorder);
            // The folders in this path do not exist, so the open fails before the first record
            // arrives.
            recorder.open(dir.filePath("missing/folder/telemetry.csv"));
            recorder.record(sampleRecord(), 0);
        }
        QCOMPARE(events.opens, 0);
        QCOMPARE(events.openFailures.size(), 1);
        QVERIFY(!events.openFailures[0].isEmpty());
        // Not again for the row after it.
        QCOMPARE(events.writeFailures, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestTelemetryRecorder)

#include "tst_telemetryrecorder.moc"
