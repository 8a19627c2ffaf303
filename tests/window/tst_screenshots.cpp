// Pictures of the window for the documentation. Runs only when
// QC_SCREENSHOT_DIR names the folder to write them to (scripts/screenshots.sh).

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "apptests.h"
#include "devicedata.h"
#include "formfonts.h"
#include "monitorwindow.h"
#include "translation.h"

// Renders two windows offscreen-style through grab() and saves each as a PNG, once per language.
// The folder is taken from the environment at the start and kept as an absolute path, because
// every row then runs in a scratch working directory of its own. The data functions share one
// helper that supplies the file name and language, and a row skips when no folder was given. The
// main window is pictured as it starts, while the monitor is first fed a computed minute of
// telemetry.
class ScreenshotTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Resolved before the tests move into their scratch folders.
        const QString dir = qEnvironmentVariable("QC_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            target = QDir(dir).absolutePath();
        FormFonts::substituteMissingFamilies();
    }
    void init() { workingDir = std::make_unique<ScratchWorkingDir>(); }
    // The window under test is a local of the test function, so it is destroyed before its working
    // directory goes.
    void cleanup() { workingDir.reset(); }

    void window_data() { addLanguageRows("window"); }

    void window()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, english);
        if (target.isEmpty())
            QSKIP("QC_SCREENSHOT_DIR is not set");

        // Written before the window is constructed, since the language is picked up from this file
        // at start-up.
        writeFile(QStringLiteral("setting.ini"), english ? "Language_english=true\n" : "Language_english=false\n");
        TestWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString path = QDir(target).filePath(fileName);
        QVERIFY2(window.grab().save(path), qPrintable(path));
    }

    void monitor_data() { addLanguageRows("monitor"); }

    // A minute of a carrier rolling and pitching in waves, the gimbal
    // holding against it, the sticks moving now and then, and a change of
    // controller half way.
    void monitor()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, english);
        if (target.isEmpty())
            QSKIP("QC_SCREENSHOT_DIR is not set");

        MonitorWindow monitor;
        Translation::choose(english);
        const qint64 tickMs = 50;
        // Both ends are included, so this feeds 1201 samples, 20 for each second of simulated
        // time.
        for (qint64 ms = 0; ms <= 60000; ms += tickMs) {
            const double t = double(ms) / 1000.0;
            // Value-initialised, so fields not set below are zero in each sample.
            DeviceData device{};
            device.fcRoll = float(6 * std::sin(0.9 * t) + 0.4 * std::sin(7.3 * t));
            device.fcPitch = float(3 * std::sin(0.55 * t + 1));
            device.fcYaw = float(40 + 2 * t);
            device.gimbalRoll = float(0.05 * std::sin(0.9 * t - 0.6) + 0.02 * std::sin(7.3 * t));
            device.gimbalPitch = float(-30 + 0.04 * std::sin(0.55 * t));
            device.gimbalYaw = float(40 + 2 * t - 0.3 * std::sin(0.9 * t));
            device.testValues[6] = qint16(30 * std::sin(0.9 * t));
            device.testValues[7] = qint16(20 * std::cos(0.55 * t));
            device.testValues[8] = qint16(981 + 15 * std::sin(7.3 * t));
            // The comparison counts as 1 or 0: channels 0 to 3 swing between about 392 and 1592,
            // while channels 4 to 12 stay at 992.
            for (int channel = 0; channel < 13; ++channel)
                device.sbusChannels[channel] = qint16(992 + 600 * std::sin(0.2 * t + channel) * (channel < 4));
            device.measuredDistance = float(850 + 40 * std::sin(0.1 * t));
            device.targetAltitude = float(120 + 5 * std::sin(0.1 * t));
            // Restarting comes before the sample of the same instant, so 600 samples precede the
            // change and the one at 30000 ms is the first after it.
            if (ms == 30000)
                monitor.restart(ms);
            monitor.addSample(device, ms);
        }
        LinkHealth health;
        health.framesPerSecond = 20;
        health.retransmittedPercent = 1.5;
        health.checksumDrops = 2;
        health.roundTrip = LinkHealth::RoundTrip{6.2, 18.4};
        health.msSinceHeard = 40;
        monitor.setLinkHealth(health);
        // The minute, with the change of controller in it.
        monitor.findChild<QComboBox *>()->setCurrentIndex(1);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        monitor.redraw();
        const QString path = QDir(target).filePath(fileName);
        QVERIFY2(monitor.grab().save(path), qPrintable(path));
    }

private:
    // One picture in each language: <name>-zh.png and <name>-en.png.
    static void addLanguageRows(const char *name)
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << QStringLiteral("%1-zh.png").arg(QLatin1String(name)) << false;
        QTest::newRow("English") << QStringLiteral("%1-en.png").arg(QLatin1String(name)) << true;
    }

    std::unique_ptr<ScratchWorkingDir> workingDir;
    // Empty when the variable is unset, which makes the picture tests skip.
    QString target;
};

QTEST_MAIN(ScreenshotTest)

#include "tst_screenshots.moc"
