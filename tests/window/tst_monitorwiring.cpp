// The monitor window as the main window opens and feeds it, and the
// telemetry recording of --record, against the simulated controller.

#include <QFile>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "linkrig.h"
#include "monitorwindow.h"
#include "support/simulator.h"
#include "telemetrycsv.h"

// Each test builds its own main window in a LinkRig and starts the simulators it needs against
// that rig's UDP port. The monitor is reached through the main window's monitorControl(), so these
// tests cover opening, feeding and closing it, not its drawing.
class TestMonitorWiring : public QObject
{
    Q_OBJECT

private slots:
    void init() { REQUIRE_GIMBAL_SIM(); }

    void ctrlMOpensTheMonitorInTheCurrentLanguage_data();
    void ctrlMOpensTheMonitorInTheCurrentLanguage();
    void monitorFollowsATabChange();
    void recordWritesOneRowPerTick();
    void unwritableRecordFileIsReported();
};

namespace {

const QString downloadDone = QStringLiteral("Download parameter success");

// The rig must exist first, because the simulator is told its UDP port. The simulator's own error
// text is printed here, since the caller's QVERIFY would report only a false result.
bool startSimulator(GimbalSimulator &simulator, const LinkRig &rig)
{
    const bool started = simulator.start({QStringLiteral("--console-port"), QString::number(rig.udpPort())});
    if (!started)
        qWarning("%s", qPrintable(simulator.errorText()));
    return started;
}

// Found by object name, which stays the same in both languages while the button's text changes.
QToolButton *monitorButton(LinkRig &rig)
{
    return rig.w().findChild<QToolButton *>(QStringLiteral("toolButton_Monitor"));
}

} // namespace

void TestMonitorWiring::ctrlMOpensTheMonitorInTheCurrentLanguage_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("titleEnd");
    QTest::newRow("english") << true << QStringLiteral("Monitor") << QStringLiteral(" – Monitor");
    QTest::newRow("chinese") << false << QStringLiteral("监视") << QStringLiteral(" – 监视");
}

void TestMonitorWiring::ctrlMOpensTheMonitorInTheCurrentLanguage()
{
    QFETCH(bool, english);
    QFETCH(QString, button);
    QFETCH(QString, titleEnd);
    LinkRig rig(english);
    rig.w().show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.w()));
    QCOMPARE(monitorButton(rig)->text(), button);
    // The monitor is created on first request; until then the pointer is null.
    QVERIFY(!rig.w().monitorControl().monitor());

    QTest::keyClick(&rig.w(), Qt::Key_M, Qt::ControlModifier);
    MonitorWindow *monitor = rig.w().monitorControl().monitor();
    QVERIFY(monitor);
    QTRY_VERIFY(monitor->isVisible());
    // The title is the main window's own title with the translated ending added.
    QCOMPARE(monitor->windowTitle(), rig.w().windowTitle() + titleEnd);

    // Its place is kept in setting.ini when the main window closes, and the
    // monitor closes with it.
    rig.w().close();
    QVERIFY(!monitor->isVisible());
    QVERIFY(!QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat)
                 .value(QStringLiteral("monitor_geometry"))
                 .toByteArray()
                 .isEmpty());
}

void TestMonitorWiring::monitorFollowsATabChange()
{
    LinkRig rig;
    GimbalSimulator first, second;
    QVERIFY(startSimulator(first, rig));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);
    monitorButton(rig)->click();
    MonitorWindow *monitor = rig.w().monitorControl().monitor();
    QVERIFY(monitor);
    // A few samples must have arrived from the first controller, so that the restart below has
    // something to discard. Opening the monitor does not itself count as a restart.
    QTRY_VERIFY_WITH_TIMEOUT(monitor->telemetry().size() > 3, linkTimeoutMs);
    QVERIFY(!monitor->telemetry().restartTime());

    QVERIFY(startSimulator(second, rig));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 2, linkTimeoutMs);
    rig.tabs().setCurrentIndex(1);
    // Checked without waiting: the restart has to happen within the tab change itself, before
    // samples of the second controller come in.
    QVERIFY(monitor->telemetry().restartTime());
    QTRY_VERIFY_WITH_TIMEOUT(monitor->telemetry().size() > 3, linkTimeoutMs);

    // The link health is set once a second, from the engine's counts.
    const auto rateShown = [monitor] {
        for (QLabel *label : monitor->findChildren<QLabel *>()) {
            if (label->text().endsWith(QLatin1String(" /s")) && !label->text().startsWith(QLatin1String("0.0")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(rateShown(), linkTimeoutMs);
}

void TestMonitorWiring::recordWritesOneRowPerTick()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("telemetry.csv"));
    LinkRig rig(true, QString(), path);
    GimbalSimulator simulator;
    QVERIFY(startSimulator(simulator, rig));
    rig.open(udpLink());
    QTRY_COMPARE_WITH_TIMEOUT(rig.status(), downloadDone, linkTimeoutMs);

    // The file is opened anew at each call, as it grows while the test runs. Until it exists the
    // list is empty and the wait goes on.
    const auto lines = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                              : QStringList();
    };
    // Eleven pieces are the header, nine complete rows and whatever follows the last line break.
    QTRY_VERIFY_WITH_TIMEOUT(lines().size() > 10, linkTimeoutMs);
    // One copy is used for all checks, so that rows added meanwhile cannot shift the indices.
    const QStringList written = lines();
    QCOMPARE(written.first(), telemetrycsv::headerLine());
    const int columns = int(telemetrycsv::columns().size()) + 1;
    // The last piece is left out because it is empty or a row still being written. Of 11 pieces,
    // mid(1, 9) takes rows 1 to 9.
    for (const QString &row : written.mid(1, written.size() - 2))
        QCOMPARE(row.split(QLatin1Char(',')).size(), columns);
    // The simulator's GNSS is locked (state 1).
    const int gnss = telemetrycsv::headerLine().split(QLatin1Char(',')).indexOf(QStringLiteral("gnss_state"));
    // The second piece from the end is the newest row known to be complete.
    QCOMPARE(written.at(written.size() - 2).split(QLatin1Char(',')).at(gnss), QStringLiteral("1"));
}

void TestMonitorWiring::unwritableRecordFileIsReported()
{
    const QString path = QStringLiteral("/nonexistent-folder/telemetry.csv");
    // The expectation is set before the rig is built, because the file may be opened during
    // construction. Qt Test also fails the test if the message never comes.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Recording file /nonexistent-folder/telemetry.csv "
                                                           "could not be opened: ")));
    LinkRig rig(true, QString(), path);
    // The text after the colon comes from the system and may vary, so only the beginning is
    // compared. No link is opened: the report does not depend on a controller.
    QTRY_VERIFY_WITH_TIMEOUT(rig.status().startsWith(QStringLiteral("Recording file %1 could not be opened: ").arg(path)),
                             linkTimeoutMs);
}

QTEST_MAIN(TestMonitorWiring)
#include "tst_monitorwiring.moc"
