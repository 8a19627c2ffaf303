// The parameter transfers against the simulated controller over loopback
// UDP: download, an operator's edit with its upload, save and download,
// restoring the defaults, and the buttons of the reported model.

#include <QStatusBar>
#include <QUdpSocket>
#include <QtTest>
#include <cstring>

#include "paramtestsupport.h"
#include "bytes.h"
#include "frame.h"
#include "support/simulator.h"
#include "support/udprelay.h"

namespace {

// The limit for each single wait. A wait ends as soon as its condition holds, so the full time
// passes only on failure.
const int transferTimeoutMs = 20000;

// A stored parameter set unlike the simulator's defaults, in every field the
// form holds; destIp2 differs from destIp1.
QByteArray customBlock()
{
    // Bytes not set below stay zero, among them 27 to 31, the S.BUS functions 14 to 18 that the
    // form does not show.
    uchar p[64] = {};
    le::put16(p + 1, 250);
    // Negative values are stored in two's complement, low byte first: -30 becomes E2 FF.
    le::put16(p + 3, quint16(-30));
    p[7] = 5;
    le::put16(p + 8, quint16(-12));
    le::put16(p + 10, 7);
    le::put16(p + 12, 300);
    // One entry for each function the form shows, at offsets 14 to 26. Channels count from zero
    // and 0xFF is none, so the first and last functions have no channel.
    const quint8 map[13] = {0xFF, 3, 0, 17, 5, 6, 7, 8, 9, 10, 11, 12, 0xFF};
    std::memcpy(p + 14, map, sizeof map);
    p[32] = 1;
    // 19 bytes fill offsets 33 to 51, right up to the ports at 52. The controller's own address
    // comes first, so its last part, 30, is byte 36, which later tests change.
    const quint8 addresses[] = {192, 168, 10, 30, 16, 192, 168, 10, 1, 3, 1, 10, 1, 1, 5, 10, 1, 1, 9};
    std::memcpy(p + 33, addresses, sizeof addresses);
    le::put16(p + 52, 8000);
    le::put16(p + 54, 8001);
    le::put16(p + 56, 9000);
    le::put16(p + 58, 9001);
    le::put32(p + 60, 0x1041);
    return QByteArray(reinterpret_cast<const char *>(p), sizeof p);
}

QByteArray customStream()
{
    // Five bytes precede the text. The stream addresses are separated by line breaks, and the
    // second is left empty, which shows that the third keeps its place.
    return QByteArray::fromHex("c0a80a2801") + QByteArray("rtsp://cam/a\n\nrtsp://cam/c");
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkingDir> scratch;
    std::unique_ptr<GimbalSimulator> simulator;
    // The window listens on this port and the relay forwards to it, so both must be given the same
    // number.
    quint16 consolePort = 0;
    std::unique_ptr<UdpRelay> relay;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<Form> form;
    // Status messages in the order shown, so that tests can check the sequence of steps and not
    // just the last text.
    QStringList statusTexts;

    Form &ui() { return *form; }
    // The session of the controller shown; the window shows one once connected.
    Session &session() { return *window->currentSession(); }
    bool parametersShown() { return window->currentSession() && window->currentSession()->parameters(); }
    // Without a session the result is empty and compares unequal to any state, so it can be polled
    // before the controller is connected.
    std::optional<Session::State> state()
    {
        return window->currentSession() ? std::optional(window->currentSession()->state()) : std::nullopt;
    }

    // The console starts with these lines as its setting.ini.
    void writeSettings(const QByteArray &lines)
    {
        // The window reads the settings when it is built, so this comes before connectConsole(). A
        // second call replaces the earlier content.
        QFile settings(scratch->file(QStringLiteral("setting.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate));
        settings.write(lines);
    }

    void storeInSimulator(const QByteArray &parameters)
    {
        // Written before the simulator starts, which then comes up with these parameters instead
        // of its defaults.
        QFile file(simulator->storePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(parameters), qint64(parameters.size()));
    }

    // Starts the simulator behind the relay and a console whose UDP link is
    // open, and waits for the first download to be shown.
    void connectConsole(int model, const QStringList &faults = {})
    {
        // The simulator is given the relay's port as the console's, so that the traffic passes
        // through the relay.
        QVERIFY2(simulator->start(QStringList{"--udp", "--model", QString::number(model), "--console-port",
                                              QString::number(relay->port())}
                                  + faults),
                 qPrintable(simulator->errorText()));
        window = std::make_unique<TestWindow>(consolePort);
        form = std::make_unique<Form>(*window);
        // Connected before the link is opened, so no message is missed. Empty texts only mean that
        // the status line was cleared.
        connect(window->statusBar(), &QStatusBar::messageChanged, this, [this](const QString &text) {
            if (!text.isEmpty())
                statusTexts.append(text);
        });
        QCOMPARE(ui().comboBox_Net_Serial->currentText(), QStringLiteral("UDP"));
        press(*window, QStringLiteral("pushButton_DebugSwitch"));
        QTRY_VERIFY_WITH_TIMEOUT(parametersShown(), transferTimeoutMs);
        QVERIFY(!statusTexts.isEmpty());
        QCOMPARE(statusTexts.last(), QStringLiteral("Download parameter success"));
    }

    // Waits for the upload-save-download sequence to come back to idle with
    // its final message.
    void waitForSequenceEnd(const QString &finalText = QStringLiteral("Parameters stored and verified"))
    {
        // Both conditions are needed: the session may be Ready before a sequence has begun, and
        // the text alone does not show that it has come to rest.
        QTRY_VERIFY_WITH_TIMEOUT(state() == Session::State::Ready && !statusTexts.isEmpty() &&
                                     statusTexts.last() == finalText,
                                 transferTimeoutMs);
    }

    // As an operator does it: into the field, retype, leave it.
    void retypeSelfIp(const QString &text)
    {
        window->show();
        window->activateWindow();
        // Only an active window gives its widgets the keyboard focus, and leaving the field is
        // what finishes the edit.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QLineEdit *selfIp = ui().lineEdit_SelfIP;
        selfIp->setFocus();
        QTRY_VERIFY(selfIp->hasFocus());
        // Selects the old text, so that typing replaces it.
        QTest::keyClick(selfIp, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(selfIp, text);
        ui().lineEdit_GatewayIP->setFocus();
        QTRY_VERIFY(!selfIp->hasFocus());
        QCOMPARE(state(), Session::State::Uploading);
    }

    // What an upload sends now: what the form shows.
    QByteArray formParameters()
    {
        // Block and stream are joined in the layout of the simulator's store, so the two can be
        // compared byte for byte.
        const DeviceData shown = session().intended();
        return parameterBlockOf(shown) + streamBlockOf(shown);
    }

    QList<int> enabledModelButtons()
    {
        QList<int> enabled;
        for (int n = 1; n <= 12; ++n) {
            const auto *button = window->findChild<QPushButton *>(QStringLiteral("pushButton_CmdOperation_%1").arg(n));
            // Outside service mode the page as a whole is disabled, and isEnabled() would be false
            // for each button. Asking relative to the page gives the button's own setting.
            if (button->isEnabledTo(ui().tabWidget_2))
                enabled.append(n);
        }
        return enabled;
    }

private slots:
    void initTestCase() { REQUIRE_GIMBAL_SIM(); }

    void init()
    {
        // The directory comes first, because the settings and the model map are written into it.
        scratch = std::make_unique<ScratchWorkingDir>();
        writeSettings("Language_english=true\n");
        writeModelMap(*scratch, {"4,SimCam,7,9,13", "5,Other,2,3,4"});
        simulator = std::make_unique<GimbalSimulator>();
        consolePort = freeUdpPort();
        relay = std::make_unique<UdpRelay>(consolePort);
        statusTexts.clear();
    }

    void cleanup()
    {
        // Torn down from the user to the used: the form refers to the window, the window talks
        // through the relay, and the directory goes last.
        form.reset();
        window.reset();
        relay.reset();
        simulator.reset();
        scratch.reset();
    }

    void downloadFillsTheForm()
    {
        storeInSimulator(customBlock() + customStream());
        connectConsole(4);
        // A failed check inside a helper only leaves the helper. Without this the test would go on
        // with a window that may have no session.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168. 10. 30"));
        QCOMPARE(ui().lineEdit_DestIP2->text(), QStringLiteral(" 10.  1.  1.  9"));
        // The third stream is still the third, although the second is empty.
        QCOMPARE(ui().textEdit_Stream3->toPlainText(), QStringLiteral("rtsp://cam/c"));
        QCOMPARE(formParameters(), customBlock() + customStream());
    }

    void editedAddressIsUploadedSavedAndReadBack()
    {
        storeInSimulator(customBlock() + customStream());
        connectConsole(4);
        if (QTest::currentTestFailed())
            return;

        retypeSelfIp(QStringLiteral("192.168.10.77"));
        if (QTest::currentTestFailed())
            return;

        waitForSequenceEnd();
        if (QTest::currentTestFailed())
            return;
        // Each search starts at the previous hit, so the three messages must appear in this order.
        // A missing one gives -1 and fails the comparison below.
        const int upload = statusTexts.indexOf(QStringLiteral("Upload parameter success"));
        const int save = statusTexts.indexOf(QStringLiteral("Command 200 success"), upload);
        const int download = statusTexts.indexOf(QStringLiteral("Parameters stored and verified"), save);
        QVERIFY2(upload >= 0 && save > upload && download > save, qPrintable(statusTexts.join(" | ")));

        QByteArray expected = customBlock();
        // Byte 36 is the last part of the controller's address, 33 + 3; nothing else in the block
        // may change.
        expected[36] = char(77);
        const QByteArray stored = simulator->storedParameters();
        QCOMPARE(stored, expected + customStream());
        const QList<QByteArray> sentBlocks = relay->sentPayloads(MsgId::ParameterBlock);
        const QList<QByteArray> sentStreams = relay->sentPayloads(MsgId::StreamBlock);
        QVERIFY(!sentBlocks.isEmpty() && !sentStreams.isEmpty());
        // Repeated uploads are checked too: none may carry a half-typed address or another changed
        // field.
        for (const QByteArray &sent : sentBlocks)
            QCOMPARE(sent, expected);
        for (const QByteArray &sent : sentStreams)
            QCOMPARE(sent, customStream());
        QCOMPARE(formParameters(), stored);
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168. 10. 77"));
    }

    // A controller that keeps its old value: the final message names the
    // field, the log holds both values, the form shows what it holds.
    void refusedFieldIsNamed_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("status");
        QTest::newRow("English") << true << "Controller did not store: Controller IP";
        QTest::newRow("Chinese") << false << "控制器未保存：控制器IP地址";
    }
    void refusedFieldIsNamed()
    {
        QFETCH(bool, english);
        QFETCH(QString, status);
        storeInSimulator(customBlock() + customStream());
        connectConsole(4, {"--refuse-field", "selfIp"});
        if (QTest::currentTestFailed())
            return;
        if (!english)
            press(*window, QStringLiteral("pushButton_Language"));
        DebugLogCapture log;
        retypeSelfIp(QStringLiteral("192.168.10.77"));
        if (QTest::currentTestFailed())
            return;

        waitForSequenceEnd(status);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168. 10. 30"));
        QCOMPARE(simulator->storedParameters(), customBlock() + customStream());
        // The debug log keeps English.
        QVERIFY2(log.count(QStringLiteral("Controller did not store: Controller IP; address: 192.168.10.30 / 192.168.10.77"))
                     == 1,
                 qPrintable(log.lines().join(QLatin1Char('|'))));
    }

    void resetParamShowsTheDefaults()
    {
        storeInSimulator(customBlock() + customStream());
        connectConsole(4);
        if (QTest::currentTestFailed())
            return;
        press(*window, QStringLiteral("pushButton_ResetParam"));
        // The reset goes straight to reading back, with no upload before it.
        QCOMPARE(state(), Session::State::ReadingBack);
        // Nothing was uploaded, so there is nothing to check the read-back against.
        waitForSequenceEnd(QStringLiteral("Download parameter success"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(statusTexts.contains(QStringLiteral("Command 207 success")), qPrintable(statusTexts.join(" | ")));

        QCOMPARE(ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));
        QCOMPARE(ui().textEdit_Stream1->toPlainText(), QStringLiteral("rtsp://192.168.144.25:8554/main.264"));
        // The defaults as stored, the S.BUS functions 14 to 18 that the form
        // does not show included.
        QCOMPARE(formParameters(), simulator->storedParameters());
    }

    // A parameter file saved from one controller and loaded into another:
    // the second stores exactly the first one's parameters, the values the
    // form cannot show (S.BUS functions 14 to 18) included.
    void savedFileLoadsIntoAnotherController()
    {
        QByteArray original = customBlock();
        // Values unlike the zeros in customBlock(), so that a load which loses or clears the
        // hidden functions is noticed.
        const quint8 hiddenFunctions[5] = {200, 0xFF, 1, 0, 42};
        // Function 14 is at 14 + 13 = 27. Five bytes replace five, so the block keeps its 64
        // bytes.
        original.replace(27, 5, reinterpret_cast<const char *>(hiddenFunctions), 5);
        original += customStream();
        storeInSimulator(original);
        // The file buttons are on the service pages.
        writeSettings("Language_english=true\nservice_mode=true\n");
        connectConsole(4);
        if (QTest::currentTestFailed())
            return;
        const QString path = scratch->file(QStringLiteral("first.ini"));
        // The same path answers the save question here and, set again on the new window, the load
        // question below.
        window->setFileQuestion([path](bool, const QString &) { return path; });
        press(*window, QStringLiteral("pushButton_SaveParamToFile"));
        QVERIFY(QFileInfo::exists(path));

        // The second controller, of the same model, with its defaults.
        form.reset();
        // The whole chain is rebuilt with a new port and a cleared message list, so nothing of the
        // first connection can satisfy the waits below.
        window.reset();
        relay.reset();
        simulator = std::make_unique<GimbalSimulator>();
        consolePort = freeUdpPort();
        relay = std::make_unique<UdpRelay>(consolePort);
        statusTexts.clear();
        connectConsole(4);
        if (QTest::currentTestFailed())
            return;
        // If the second controller already held these values, the load would have nothing to write
        // and the test would prove nothing.
        QVERIFY(simulator->storedParameters() != original);
        window->setFileQuestion([path](bool, const QString &) { return path; });
        press(*window, QStringLiteral("pushButton_LoadParamFromFile"));
        waitForSequenceEnd();
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(simulator->storedParameters(), original);
        // The file holds block and stream together; the first 64 bytes are the part sent in this
        // message.
        for (const QByteArray &sent : relay->sentPayloads(MsgId::ParameterBlock))
            QCOMPARE(sent, original.left(ParamCodec::ParameterBlockSize));
    }

    void modelEnablesExactlyItsListedFunctions()
    {
        connectConsole(4);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(ui().label_GimbalModel->text(), QStringLiteral("SimCam"));
        // The map lists 7, 9 and 13 for model 4, which enable buttons 1, 3 and 12: the listed
        // numbers are not the button numbers. The row for model 5 must have no effect.
        QCOMPARE(enabledModelButtons(), (QList<int>{1, 3, 12}));
    }
};

QTEST_MAIN(TestEndToEnd)

#include "tst_paramsendtoend.moc"
