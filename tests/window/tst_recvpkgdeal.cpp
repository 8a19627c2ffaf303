/*
 * Runs the window against a simulated controller on a loopback UDP link and checks what incoming
 * frames leave behind. A tick makes the window send, the peer catches the frame, and the test
 * feeds a reply back through the rig. Two things are then looked at: what the window shows, and
 * what it sends on the following tick. The second tells whether the session took the reply, since
 * an unanswered frame is sent again.
 */
#include <QStatusBar>
#include <QtTest>

#include "paramtestsupport.h"

// The window's slot around the session's dispatcher: the status bar, the
// debug log and the parameter block display.
class TestRecvPkgDeal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acknowledgementShownInStatusBar_data();
    void acknowledgementShownInStatusBar();
    void completedDownloadFillsTheForm();
    void shortFrameIsLogged();
    void frameWithoutAControllerShownIsIgnored();

private:
    // The frame the window sends on the next tick.
    SentFrame tickAndCatch();

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
};

// Runs before each test and each data row, so no row sees the state of another.
void TestRecvPkgDeal::init()
{
    // The zoom button is on the service pages.
    rig = std::make_unique<WindowRig>(QStringList{}, serviceModeSettings);
    // Needs the port of the rig, so the window has to be there first.
    peer = std::make_unique<LoopbackPeer>(rig->udpPort());
}

void TestRecvPkgDeal::cleanup()
{
    // Also runs after a failed check, so neither object is carried into the next row.
    rig.reset();
    peer.reset();
}

SentFrame TestRecvPkgDeal::tickAndCatch()
{
    rig->tick();
    const QList<SentFrame> frames = peer->takeFrames(1);
    // No frame, or more than one, gives a placeholder with an empty payload. Nothing is reported
    // here, so the caller has to compare what it gets.
    return frames.size() == 1 ? frames.first() : SentFrame{0, 0xFFFF, {}};
}

void TestRecvPkgDeal::acknowledgementShownInStatusBar_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("processing");
    QTest::addColumn<QString>("success");

    QTest::newRow("English") << true << "Command 9 is processing" << "Command 9 success";
    QTest::newRow("Chinese") << false << "命令 9 正在进行处理" << "命令 9 成功";
}

void TestRecvPkgDeal::acknowledgementShownInStatusBar()
{
    QFETCH(bool, english);
    QFETCH(QString, processing);
    QFETCH(QString, success);
    QVERIFY(rig->connect(*peer));
    rig->w().setEnglish(english);

    rig->press("pushButton_CmdOperation_13");
    const SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Command));
    QCOMPARE(int(sent.byte(0)), int(CommandCode::Zoom));

    // Byte 1 of the command is its sequence, which the acknowledgement repeats. The 9 is the
    // command number that appears in the status text.
    rig->deliver(MsgId::Acknowledge, acknowledgement(sent.byte(1), AckCode::Processing, 9).payload);
    QCOMPARE(rig->statusText(), processing);
    // Not through yet: it goes out again.
    const SentFrame again = tickAndCatch();
    // The repeat is the same to the byte, sequence included, so the second acknowledgement can
    // still be built from the first frame.
    QCOMPARE(again.payload, sent.payload);
    rig->deliver(MsgId::Acknowledge, acknowledgement(sent.byte(1), AckCode::Success, 9).payload);
    QCOMPARE(rig->statusText(), success);
    // Through: the polls follow.
    const SentFrame next = tickAndCatch();
    QCOMPARE(int(next.msgId), int(MsgId::Request));
    QCOMPARE(int(next.requestedId()), int(MsgId::DeviceInfo));
}

// The form is filled once the download's last answer came, after its text.
void TestRecvPkgDeal::completedDownloadFillsTheForm()
{
    DeviceData record = controllerDefaults();
    // Two lines in one text: the form splits them, and the second ends up in textEdit_Stream2.
    std::strcpy(record.streamText, "rtsp://a\nrtsp://b");
    rig->setController(3, record);
    rig->setVersions(15, 21);
    QVERIFY(rig->openUdp());
    QVERIFY(rig->addPeer(*peer));

    // Each answer releases the next request. The checks at the top of the loop run before every
    // one of the three, so neither the first nor the second answer may fill anything in.
    for (int wanted : {0, 20, 21}) {
        QVERIFY(!rig->parameters());
        QCOMPARE(rig->ui().label_system_type->text().trimmed(), QString());
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), wanted);
        rig->answer(sent);
    }
    QCOMPARE(rig->statusText(), QStringLiteral("Download parameter success"));
    QVERIFY(rig->parameters());
    QCOMPARE(rig->state(), Session::State::Ready);
    QCOMPARE(rig->ui().label_system_type->text().trimmed(), QStringLiteral("3"));
    // The version arrives as the number 21 and is shown as V2.1.
    QCOMPARE(rig->ui().label_GimbalVertion->text(), QStringLiteral("V2.1"));
    QCOMPARE(rig->ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144.108"));
    QCOMPARE(rig->ui().textEdit_Stream2->toPlainText(), QStringLiteral("rtsp://b"));
}

void TestRecvPkgDeal::shortFrameIsLogged()
{
    QVERIFY(rig->connect(*peer));
    const SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.requestedId()), 0);
    // A marker: if it is still there afterwards, the frame wrote nothing to the status bar.
    rig->w().statusBar()->showMessage(QStringLiteral("before"));

    // Has to be set before the frame is delivered. It also makes the test fail if this exact
    // message never comes.
    QTest::ignoreMessage(QtDebugMsg, "Message 1 too short: 3 payload bytes");
    rig->deliver(MsgId::GimbalState, QByteArray(3, '\x01'));

    QCOMPARE(rig->statusText(), QStringLiteral("before"));
    // It answered nothing: the request goes out again.
    QCOMPARE(tickAndCatch().payload, sent.payload);
}

// Whatever arrives while no controller is shown changes nothing.
void TestRecvPkgDeal::frameWithoutAControllerShownIsIgnored()
{
    QVERIFY(rig->openUdp());
    // The link is open but no peer was added, so there is no session to take the frame.
    QVERIFY(!rig->w().currentSession());
    rig->w().statusBar()->showMessage(QStringLiteral("before"));
    // With a controller shown, a successful acknowledgement like this one could replace the
    // marker.
    rig->deliver(MsgId::Acknowledge, acknowledgement(0, AckCode::Success, 9).payload);
    QCOMPARE(rig->statusText(), QStringLiteral("before"));
}

QTEST_MAIN(TestRecvPkgDeal)

#include "tst_recvpkgdeal.moc"
