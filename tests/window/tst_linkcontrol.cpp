#include <QSerialPort>
#include <QSerialPortInfo>
#include <QtTest>
#include <cerrno>
#ifdef Q_OS_LINUX
#include <sys/fsuid.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "apptests.h"
#include "dataproc.h"
#include "linkrig.h"
#include "devicedata.h"
#include "support/pseudoterminal.h"

namespace {

#ifdef Q_OS_LINUX
// Files are opened as another user than their owner while it lives. Root may
// open any file; on Linux a filesystem user id other than 0 takes that right
// away from this thread, which is the one that opens the serial port.
class ForeignUser
{
public:
    ForeignUser()
    {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        const uid_t nobody = 65534;
        ::setfsuid(nobody);
        active_ = uid_t(::setfsuid(nobody)) == nobody;
    }
    ~ForeignUser()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
    }
    ForeignUser(const ForeignUser &) = delete;
    ForeignUser &operator=(const ForeignUser &) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};
#endif

} // namespace

// Opening and closing the links, the peer tabs and the reactions to serial
// errors and selection changes, with the test playing the controllers.
class TestLinkControl : public QObject
{
    Q_OBJECT

private slots:
    void udpOpenAndClose_data();
    void udpOpenAndClose();
    void datagramsThatWaitedAreDiscardedOnOpen();
    void firstPeerBecomesCurrentAndIsHeard();
    void otherPeersOnlyGetTheirTab();
    void udpPortInUseIsReported_data();
    void udpPortInUseIsReported();
    void serialOpenFailureIsReported_data();
    void serialOpenFailureIsReported();
    void deviceChosenByPath_data();
    void deviceChosenByPath();
    void selectionChangeWhileOpenCloses();
    void selectionChangeWhileClosedDoesNothing();
    void serialOpenStartsAfreshWithDownload();
    void serialErrorClosesOpenSerialLink();
    void serialErrorWithoutSerialLinkIsOnlyLogged_data();
    void serialErrorWithoutSerialLinkIsOnlyLogged();
    void unpluggedSerialPortIsWaitedFor();
    void listingOpensNoPort();
};

void TestLinkControl::udpOpenAndClose_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("openText");
    QTest::addColumn<QString>("closedText");
    QTest::addColumn<QString>("lostText");
    QTest::newRow("English") << true << "Close Debug" << "Open Debug" << "Connection is losted";
    QTest::newRow("Chinese") << false << "关闭调试" << "打开调试" << "连接断开";
}

void TestLinkControl::udpOpenAndClose()
{
    QFETCH(bool, english);
    QFETCH(QString, openText);
    QFETCH(QString, closedText);
    QFETCH(QString, lostText);
    LinkRig rig(english);

    rig.open(udpLink());
    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.link().linkForm(), LinkForm::Udp);
    QCOMPARE(rig.buttonText(), openText);
    QVERIFY(rig.tabs().isVisibleTo(&rig.w()));
    QCOMPARE(rig.tabs().count(), 0);
    QVERIFY(rig.link().receiverRunning());
    // No controller yet: nothing is shown, nothing is polled.
    QVERIFY(!rig.w().currentSession());

    LoopbackPeer controller(rig.udpPort());
    controller.send(deviceInfo(3));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tabs().count(), 1, linkTimeoutMs);
    // The first controller's tab starts its session afresh: its record
    // filled only by what it sent, a download asked.
    QVERIFY(rig.w().currentSession());
    QCOMPARE(rig.state(), Session::State::Reading);

    rig.press("pushButton_DebugSwitch");
    QVERIFY(!rig.linkOpen());
    QCOMPARE(rig.buttonText(), closedText);
    QCOMPARE(rig.status(), lostText);
    QVERIFY(!rig.w().currentSession());
    QVERIFY(rig.peers().isEmpty());
    QCOMPARE(rig.tabs().count(), 0);
    QVERIFY(!rig.tabs().isVisibleTo(&rig.w()));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.link().receiverRunning(), linkTimeoutMs);
}

void TestLinkControl::datagramsThatWaitedAreDiscardedOnOpen()
{
    LinkRig rig;
    LoopbackPeer early(rig.udpPort());
    early.send(deviceInfo(77));
    // Loopback delivery is complete when the send returns.

    rig.open(udpLink());
    LoopbackPeer late(rig.udpPort());
    late.send(deviceInfo(88));

    // Datagrams are handled in arrival order: had the early one survived the
    // opening, it would have made the first tab and been decoded first.
    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(88), linkTimeoutMs);
    QCOMPARE(rig.tabs().count(), 1);
    QCOMPARE(rig.tabs().tabText(0), late.tabText());
    QCOMPARE(rig.peers().size(), 1);
}

void TestLinkControl::firstPeerBecomesCurrentAndIsHeard()
{
    LinkRig rig;
    rig.open(udpLink());
    LoopbackPeer controller(rig.udpPort());
    controller.send(deviceInfo(42));

    // Its page's tab change clears the record before its first frame is
    // queued, so that frame's values stay.
    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(42), linkTimeoutMs);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    QCOMPARE(rig.tabs().tabText(0), controller.tabText());
    QCOMPARE(rig.peers().first().address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(rig.peers().first().port, controller.port());
}

void TestLinkControl::otherPeersOnlyGetTheirTab()
{
    LinkRig rig;
    rig.open(udpLink());
    LoopbackPeer current(rig.udpPort());
    LoopbackPeer other(rig.udpPort());
    current.send(deviceInfo(11));
    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(11), linkTimeoutMs);

    other.send(deviceInfo(22));
    other.send(gimbalRoll(12.5f));
    current.send(deviceInfo(33));

    QTRY_COMPARE_WITH_TIMEOUT(rig.model(), quint8(33), linkTimeoutMs);
    // The other controller's frames came first and were never decoded.
    QVERIFY(!rig.telemetry().gimbalStateHeard);
    QCOMPARE(rig.telemetry().values.gimbalRoll, 0.0f);
    QCOMPARE(rig.tabs().count(), 2);
    QCOMPARE(rig.tabs().currentIndex(), 0);
    QCOMPARE(rig.tabs().tabText(1), other.tabText());
    QCOMPARE(rig.peers().size(), 2);
    QCOMPARE(rig.peers().at(1).port, other.port());
}

// Another program (or another console) holds the UDP port: the window says
// so, naming it, at start and again when the UDP link is to open, in the
// language of the day; the link does not open, so the two do not share the
// controllers' datagrams. Once the port is free the link opens.
void TestLinkControl::udpPortInUseIsReported_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("holderAddress");
    QTest::addColumn<int>("holderMode");
    QTest::addColumn<QString>("text");     // where the system names the program (%2)
    QTest::addColumn<QString>("unnamed");  // where it does not
    const int exclusive = int(QAbstractSocket::DontShareAddress);
    const int sharing = int(QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    const QString english = QStringLiteral("UDP port %1 is in use by %2; close it");
    const QString englishUnnamed = QStringLiteral("UDP port %1 is in use by another program; close it");
    QTest::newRow("exclusive on loopback, English")
        << true << int(QHostAddress::LocalHost) << exclusive << english << englishUnnamed;
    QTest::newRow("exclusive on all addresses, Chinese") << false << int(QHostAddress::Any) << exclusive
                                                         << "UDP端口%1已被%2占用；请关闭它"
                                                         << "UDP端口%1已被其他程序占用；请关闭它";
    // Another console that binds sharing the port, as consoles once did.
    QTest::newRow("another console, English")
        << true << int(QHostAddress::Any) << sharing << english << englishUnnamed;
}

void TestLinkControl::udpPortInUseIsReported()
{
    QFETCH(bool, english);
    QFETCH(int, holderAddress);
    QFETCH(int, holderMode);
    QFETCH(QString, text);
    QFETCH(QString, unnamed);
    ScratchWorkingDir dir;
    writeFile(QStringLiteral("setting.ini"), english ? "Language_english=true\n" : "Language_english=false\n");
    const quint16 port = freeUdpPort();
    auto holder = std::make_unique<QUdpSocket>();
    QVERIFY(holder->bind(QHostAddress(QHostAddress::SpecialAddress(holderAddress)), port,
                         QAbstractSocket::BindMode(holderMode)));
#ifdef Q_OS_LINUX
    // The holder is this test's own process.
    const QString program = QStringLiteral("%1 (process %2)")
                                .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                                .arg(QCoreApplication::applicationPid());
    const QString shown = text.arg(port).arg(program);
#else
    const QString shown = unnamed.arg(port);
#endif
    DebugLogCapture log;
    TestWindow window(port);
    QVERIFY2(window.statusBar()->currentMessage().startsWith(shown), qPrintable(window.statusBar()->currentMessage()));
    const QString logged = QStringLiteral("UDP port %1 is in use").arg(port);
    const auto loggedTimes = [&log, &logged] {
        const QStringList lines = log.lines();
        return int(std::count_if(lines.begin(), lines.end(), [&logged](const QString &line) { return line.startsWith(logged); }));
    };
    QCOMPARE(loggedTimes(), 1);

    window.statusBar()->showMessage(QStringLiteral("before"));
    Form(window).comboBox_Net_Serial->setCurrentIndex(0);
    press(window, QStringLiteral("pushButton_DebugSwitch"));
    QVERIFY(!window.linkPanel().link().isOpen());
    QVERIFY(window.statusBar()->currentMessage().startsWith(shown));
    QCOMPARE(loggedTimes(), 2);

    holder.reset();
    press(window, QStringLiteral("pushButton_DebugSwitch"));
    QVERIFY(window.linkPanel().link().isOpen());
}

// The port and the system's reason, in the language of the day; a missing
// permission adds the remedy. Nothing else changes.
void TestLinkControl::serialOpenFailureIsReported_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<bool>("permission");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing, English") << true << false << "Cannot open serial port %1: %2";
    QTest::newRow("missing, Chinese") << false << false << "无法打开串口%1：%2";
    QTest::newRow("no permission, English")
        << true << true << "Cannot open serial port %1: %2 (the user must be in the dialout group)";
    QTest::newRow("no permission, Chinese") << false << true << "无法打开串口%1：%2（用户须在dialout组中）";
}

void TestLinkControl::serialOpenFailureIsReported()
{
#ifndef Q_OS_LINUX
    QSKIP("opens device paths under /dev and reads the reasons Linux gives");
#else
    QFETCH(bool, english);
    QFETCH(bool, permission);
    QFETCH(QString, text);
    LinkRig rig(english);
    QTemporaryDir dir;
    QString port = QStringLiteral("/dev/ttyQC-missing");
    std::unique_ptr<ForeignUser> notTheOwner;
    if (permission) {
        port = dir.filePath(QStringLiteral("ttyQC-locked"));
        QFile device(port);
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY(device.setPermissions(QFileDevice::Permissions()));
        notTheOwner = std::make_unique<ForeignUser>();
        if (!notTheOwner->active())
            QSKIP("running as root without a way to give up the right to open any file");
    }
    const QString reason = qt_error_string(permission ? EACCES : ENOENT);
    const QString buttonBefore = rig.buttonText();

    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Open Serial %1 failed").arg(port)));
    rig.open(port);
    notTheOwner.reset();

    QCOMPARE(rig.status(), text.arg(port, reason));
    QVERIFY(!rig.linkOpen());
    QCOMPARE(rig.buttonText(), buttonBefore);
    QVERIFY(!rig.link().receiverRunning());
    QVERIFY(!rig.w().currentSession());
#endif
}

// "By path…" asks for a path: a device that opens is selected and
// remembered for the next start; anything else is refused with the system's
// reason, as a port that fails to open, and the selection goes back.
void TestLinkControl::deviceChosenByPath_data()
{
    QTest::addColumn<QString>("answer"); // {pty}: a pseudo-terminal, {dir}: a scratch folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("pseudo-terminal") << "{pty}" << true;
    QTest::newRow("file") << "{dir}/plain" << false;
    QTest::newRow("folder") << "{dir}" << false;
    QTest::newRow("missing") << "{dir}/missing" << false;
    QTest::newRow("cancelled") << "" << false;
}

void TestLinkControl::deviceChosenByPath()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    if (answer.contains(QLatin1String("{pty}")))
        REQUIRE_PSEUDO_TERMINALS();
    QString path = answer;
#ifdef QC_HAVE_PTY
    PseudoTerminal terminal;
    path.replace(QLatin1String("{pty}"), terminal.path());
#endif
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("plain")), "not a terminal");
    path.replace(QLatin1String("{dir}"), dir.path());
    LinkRig rig;
    rig.w().statusBar()->showMessage(QStringLiteral("before"));
    QStringList asked;
    rig.w().linkPanel().setDeviceQuestion([&](const QString &proposal) {
        asked << proposal;
        return path;
    });
    QComboBox &selector = *rig.ui().comboBox_Net_Serial;
    QCOMPARE(selector.itemText(selector.count() - 1), QStringLiteral("By path…"));

    selector.setCurrentIndex(selector.count() - 1);
    QCOMPARE(asked, QStringList{QString()});
    const QString remembered = QSettings(QStringLiteral("setting.ini"), QSettings::IniFormat)
                                   .value(QStringLiteral("serial_device")).toString();
    if (accepted) {
        QCOMPARE(selector.currentText(), path);
        QCOMPARE(selector.itemText(selector.count() - 1), QStringLiteral("By path…"));
        QCOMPARE(remembered, path);
        QVERIFY(rig.open(path));
        // Listed at the next start, and proposed when the question comes again.
        TestWindow next;
        QComboBox &nextSelector = *Form(next).comboBox_Net_Serial;
        QVERIFY(nextSelector.findText(path) > 0);
        next.linkPanel().setDeviceQuestion([&asked](const QString &proposal) {
            asked << proposal;
            return QString();
        });
        nextSelector.setCurrentIndex(nextSelector.count() - 1);
        QCOMPARE(asked.last(), path);
        QCOMPARE(nextSelector.currentText(), udpLink());
    } else {
        QCOMPARE(selector.currentText(), udpLink());
        QVERIFY(remembered.isEmpty());
        QCOMPARE(selector.findText(path), -1);
        const QString refused = QStringLiteral("Cannot open serial port %1: ").arg(path);
        if (path.isEmpty())
            QCOMPARE(rig.status(), QStringLiteral("before"));
        else
            QVERIFY2(rig.status().startsWith(refused) && rig.status().size() > refused.size(),
                     qPrintable(rig.status()));
    }
}

void TestLinkControl::selectionChangeWhileOpenCloses()
{
    LinkRig rig;
    rig.open(udpLink());
    rig.select(QStringLiteral("/dev/ttyQC-other"));

    QVERIFY(!rig.linkOpen());
    QCOMPARE(rig.status(), QStringLiteral("Connection is losted"));
    QCOMPARE(rig.buttonText(), QStringLiteral("Open Debug"));
    QVERIFY(!rig.tabs().isVisibleTo(&rig.w()));
}

void TestLinkControl::selectionChangeWhileClosedDoesNothing()
{
    LinkRig rig;
    rig.w().statusBar()->showMessage(QStringLiteral("before"));
    rig.select(QStringLiteral("/dev/ttyQC-other"));
    rig.select(udpLink());

    QVERIFY(!rig.linkOpen());
    QCOMPARE(rig.status(), QStringLiteral("before"));
    QCOMPARE(rig.buttonText(), QStringLiteral("Open Debug"));
}

void TestLinkControl::serialOpenStartsAfreshWithDownload()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    LinkRig rig;
    PseudoTerminal terminal;
    QVERIFY(!terminal.path().isEmpty());

    rig.open(terminal.path());

    QVERIFY(rig.linkOpen());
    QCOMPARE(rig.link().linkForm(), LinkForm::Serial);
    QVERIFY(rig.link().serialIsOpen());
    QCOMPARE(rig.buttonText(), QStringLiteral("Close Debug"));
    QVERIFY(!rig.tabs().isVisibleTo(&rig.w()));
    // The controller on the line may be another than the last time.
    QVERIFY(rig.w().currentSession());
    QVERIFY(!rig.parameters());
    QCOMPARE(rig.state(), Session::State::Reading);

    rig.press("pushButton_DebugSwitch");
    QVERIFY(!rig.linkOpen());
    QVERIFY(!rig.link().serialIsOpen());
    QCOMPARE(rig.status(), QStringLiteral("Connection is losted"));
#endif
}

void TestLinkControl::serialErrorClosesOpenSerialLink()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    LinkRig rig;
    PseudoTerminal terminal;
    rig.open(terminal.path());

    // A failure of a port still there (its device gone is waited for).
    // The number is the toolkit's own error code, which Qt 6 renumbered.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Serial error:%1,Close Debug").arg(int(QSerialPort::WriteError))));
    const QString reason = rig.link().serialErrorText();
    emit rig.link().serialFailed(QSerialPort::WriteError, reason);

    QVERIFY(!rig.linkOpen());
    QVERIFY(!rig.link().serialIsOpen());
    QCOMPARE(rig.status(), QStringLiteral("Connection is losted; ") + reason);
    QCOMPARE(rig.buttonText(), QStringLiteral("Open Debug"));
#endif
}

void TestLinkControl::serialErrorWithoutSerialLinkIsOnlyLogged_data()
{
    QTest::addColumn<bool>("udpOpen");
    QTest::newRow("no link") << false;
    QTest::newRow("UDP link") << true;
}

void TestLinkControl::serialErrorWithoutSerialLinkIsOnlyLogged()
{
    QFETCH(bool, udpOpen);
    LinkRig rig;
    if (udpOpen)
        rig.open(udpLink());
    rig.w().statusBar()->showMessage(QStringLiteral("before"));

    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Serial Unexpected error:%1").arg(int(QSerialPort::ReadError))));
    emit rig.link().serialFailed(QSerialPort::ReadError, QStringLiteral("read"));

    QCOMPARE(rig.linkOpen(), udpOpen);
    QCOMPARE(rig.status(), QStringLiteral("before"));
}

void TestLinkControl::unpluggedSerialPortIsWaitedFor()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    LinkRig rig;
    PseudoTerminal terminal;
    QVERIFY(rig.open(terminal.path()));
    verifySerialLinkWaitsWhenUnplugged(rig, [&] { terminal.unplug(); });
#endif
}

// The selector lists the system's ports and the device remembered by path
// without opening any of them (an open toggles a port's DTR line, which
// resets some boards, and may block in the port's driver); only the port
// the operator opens is opened. The opens are those Linux's inotify reports
// of the device nodes.
void TestLinkControl::listingOpensNoPort()
{
    REQUIRE_PSEUDO_TERMINALS();
#if !defined(Q_OS_LINUX)
    QSKIP("the opens are noticed through Linux's inotify");
#elif defined(QC_HAVE_PTY)
    PseudoTerminal terminal;
    QVERIFY(!terminal.path().isEmpty());
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(opens >= 0);
    QVERIFY(::inotify_add_watch(opens, QFile::encodeName(terminal.path()).constData(), IN_OPEN) >= 0);
    // Ports this user may not read cannot be watched; none is needed.
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        ::inotify_add_watch(opens, QFile::encodeName(port.systemLocation()).constData(), IN_OPEN);
    char events[4096];
    auto openedSince = [&] { return ::read(opens, events, sizeof events) > 0; };

    LinkRig rig(true, {}, {}, "[General]\nserial_device=" + QFile::encodeName(terminal.path()) + '\n');
    QTRY_VERIFY(!rig.w().linkPanel().portLister().isListing());
    const QComboBox &selector = *rig.ui().comboBox_Net_Serial;
    for (const QString &port : listSerialPorts())
        QVERIFY2(selector.findText(port) > 0, qPrintable(port));
    QVERIFY(selector.findText(terminal.path()) > 0);
    QVERIFY(!openedSince());

    QVERIFY(rig.open(terminal.path()));
    QVERIFY(openedSince());
    ::close(opens);
#endif
}

QTEST_MAIN(TestLinkControl)

#include "tst_linkcontrol.moc"
