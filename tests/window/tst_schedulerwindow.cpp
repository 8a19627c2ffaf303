#include <QComboBox>
#include <QSlider>
#include <QtTest>

#include "support/logcapture.h"
#include "scheduler.h"
#include "paramtestsupport.h"
#include "serialwindowrig.h"

// DataSend and SystimerUpdate of the window, tick by tick, with the frames
// caught at the other end of a loopback link.
class TestSchedulerWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tabChangeStartsWithRequestForDeviceInfo();
    void pollingCycle();
    void unansweredCommandIsRepeated();
    void commandCarriesStateBitArgument();
    void chipResetSentOnce_data();
    void chipResetSentOnce();
    void controlMessageWhileSliderHeld();
    void commandWhileSliderHeldCarriesPositions();
    void uploadSaveDownloadSequence();

    void serialLossAtTwentiethSilentTick_data();
    void serialLossAtTwentiethSilentTick();
    void frameAtNineteenthTickPreventsLoss();
    void udpLossWithOneTab();
    void udpLossWithTwoTabs_data();
    void udpLossWithTwoTabs();

    void udpWithoutTabSendsNothing();
    void closedLinkRescansOnlyWhenPortsChange();

private:
    // A UDP link with one peer whose tab change has been handled.
    bool openUdpWithPeer();
    // The same, with the peer's parameters read: the next tick polls.
    bool connectPeer() { return rig->connect(*peer); }
    void press(const char *button) { rig->press(QString::fromLatin1(button)); }
    SentFrame tickAndCatch();
    // The controller answers the frame caught last.
    void answer() { rig->answer(lastSent); }

    std::unique_ptr<WindowRig> rig;
    std::unique_ptr<LoopbackPeer> peer;
    SentFrame lastSent;
};

void TestSchedulerWindow::init()
{
    // The command buttons are on the service pages; model 1 offers them all.
    rig.reset(new WindowRig({everyFunctionOfModel1}, serviceModeSettings));
    peer.reset(new LoopbackPeer(rig->udpPort()));
}

void TestSchedulerWindow::cleanup()
{
    rig.reset();
    peer.reset();
}

bool TestSchedulerWindow::openUdpWithPeer()
{
    return rig->openUdp() && rig->addPeer(*peer);
}

SentFrame TestSchedulerWindow::tickAndCatch()
{
    rig->tick();
    const QList<SentFrame> frames = peer->takeFrames(1);
    if (frames.size() != 1) {
        QTest::qFail(qPrintable(QStringLiteral("%1 frames on one tick").arg(frames.size())), __FILE__, __LINE__);
        return SentFrame{0, 0xFFFF, {}};
    }
    lastSent = frames.first();
    return lastSent;
}

void TestSchedulerWindow::tabChangeStartsWithRequestForDeviceInfo()
{
    QVERIFY(openUdpWithPeer());
    const SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Request));
    QCOMPARE(sent.payload, QByteArray(9, '\0'));
    QCOMPARE(int(sent.sequence), 0);
    // The read goes on with the parameters.
    for (int wanted : {20, 21}) {
        answer();
        QCOMPARE(int(tickAndCatch().requestedId()), wanted);
    }
}

void TestSchedulerWindow::pollingCycle()
{
    QVERIFY(connectPeer());

    QList<int> requested;
    QList<int> sequences;
    auto send = [&] {
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        requested << sent.requestedId();
        sequences << sent.sequence;
    };
    send();
    send(); // unanswered: again
    answer();
    send();
    answer();
    send();
    answer();
    send(); // the cycle starts again
    QCOMPARE(requested, (QList<int>{0, 0, 1, 10, 0}));
    const int first = sequences.first();
    QCOMPARE(sequences, (QList<int>{first, first + 1, first + 2, first + 3, first + 4}));
}

void TestSchedulerWindow::unansweredCommandIsRepeated()
{
    QVERIFY(connectPeer());
    press("pushButton_CmdOperation_3");

    QList<int> sequences;
    QList<int> commandSequences;
    for (int i = 0; i < 3; ++i) {
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Command));
        QCOMPARE(sent.payload.size(), 16);
        QCOMPARE(int(sent.byte(0)), 3);
        sequences << sent.sequence;
        commandSequences << sent.byte(1);
    }
    // The frames count on; the command keeps its sequence.
    QCOMPARE(sequences, (QList<int>{sequences[0], sequences[0] + 1, sequences[0] + 2}));
    QCOMPARE(commandSequences, (QList<int>{commandSequences[0], commandSequences[0], commandSequences[0]}));
    // Answered, it is through: the polls follow.
    answer();
    QCOMPARE(int(tickAndCatch().msgId), int(MsgId::Request));
}

// The on/off commands ask for the opposite of what message 1 last reported.
void TestSchedulerWindow::commandCarriesStateBitArgument()
{
    QVERIFY(connectPeer());
    rig->deliver(MsgId::GimbalState, gimbalStateWithBits(1u << 11));
    press("pushButton_CmdOperation_6");
    SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.byte(0)), 6);
    QCOMPARE(int(sent.byte(2)), 0);

    rig->deliver(MsgId::GimbalState, gimbalStateWithBits(0));
    press("pushButton_CmdOperation_6");
    sent = tickAndCatch();
    QCOMPARE(int(sent.byte(0)), 6);
    QCOMPARE(int(sent.byte(2)), 1);
}

void TestSchedulerWindow::chipResetSentOnce_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << true << QStringLiteral("Chip Reset command sending");
    QTest::newRow("chinese") << false << QStringLiteral("芯片复位发送");
}

void TestSchedulerWindow::chipResetSentOnce()
{
    QFETCH(bool, english);
    QFETCH(QString, text);

    QVERIFY(connectPeer());
    rig->w().setEnglish(english);
    press("pushButton_ChipReset");

    SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Command));
    QCOMPARE(int(sent.byte(0)), 201);
    QCOMPARE(rig->statusText(), text);

    // Whatever the device answers, or if it stays silent: polling resumes.
    for (int i = 0; i < 3; ++i) {
        sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), 0);
    }
}

void TestSchedulerWindow::controlMessageWhileSliderHeld()
{
    QVERIFY(connectPeer());
    emit rig->ui().horizontalSlider_PitchControlValue->sliderPressed();
    rig->ui().horizontalSlider_PitchControlValue->setValue(-300);
    rig->ui().horizontalSlider_HeadingControlValue->setValue(2500);

    QList<int> commandSequences;
    for (int i = 0; i < 3; ++i) {
        const SentFrame sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Command));
        QCOMPARE(int(sent.byte(0)), 0);
        QCOMPARE(int(sent.byte(9)), 1);
        QCOMPARE(int(sent.int16At(12)), -300);
        QCOMPARE(int(sent.int16At(14)), 2500);
        commandSequences << sent.byte(1);
        answer();
    }
    // The control message takes no command sequence of its own: the next
    // command goes out with the one it carried.
    QCOMPARE(commandSequences, (QList<int>{commandSequences[0], commandSequences[0], commandSequences[0]}));
    emit rig->ui().horizontalSlider_PitchControlValue->sliderReleased();
    press("pushButton_CmdOperation_1");
    const SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.byte(0)), 1);
    QCOMPARE(int(sent.byte(1)), commandSequences[0]);
}

void TestSchedulerWindow::commandWhileSliderHeldCarriesPositions()
{
    QVERIFY(connectPeer());
    emit rig->ui().horizontalSlider_HeadingControlValue->sliderPressed();
    rig->ui().horizontalSlider_PitchControlValue->setValue(1200);
    rig->ui().horizontalSlider_HeadingControlValue->setValue(-3000);
    press("pushButton_CmdOperation_1");

    SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.byte(0)), 1);
    QCOMPARE(int(sent.byte(9)), 1);
    QCOMPARE(int(sent.int16At(12)), 1200);
    QCOMPARE(int(sent.int16At(14)), -3000);

    // Released before the answer: the repeat is built afresh.
    emit rig->ui().horizontalSlider_HeadingControlValue->sliderReleased();
    sent = tickAndCatch();
    QCOMPARE(int(sent.byte(0)), 1);
    QCOMPARE(sent.payload.mid(9), QByteArray(7, '\0'));
}

// The whole sequence after an edit against the simulated controller's
// answers, each handed to RecvPkgDeal: the dispatcher moves the sequence on,
// the scheduler follows.
void TestSchedulerWindow::uploadSaveDownloadSequence()
{
    QVERIFY(connectPeer());
    rig->ui().lineEdit_SelfIP->setText(QStringLiteral("192.168.144.77"));
    rig->finishEditing();
    QCOMPARE(rig->state(), Session::State::Uploading);

    // Upload due: the step is logged, polling goes out on this run ...
    QTest::ignoreMessage(QtDebugMsg, "uploadFlashAndDownloadStep 0");
    SentFrame sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Request));
    QCOMPARE(int(sent.requestedId()), 0);
    // ... and the upload on the next.
    sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::ParameterBlock));
    QCOMPARE(sent.payload.size(), 64);
    QCOMPARE(sent.payload.mid(33, 4), QByteArray::fromHex("c0a8904d"));
    answer();
    sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::StreamBlock));
    QVERIFY(sent.payload.size() >= 5);
    answer();
    QCOMPARE(rig->statusText(), QStringLiteral("Upload parameter success"));

    // The dispatcher has moved the sequence on to the store.
    QTest::ignoreMessage(QtDebugMsg, "uploadFlashAndDownloadStep 1");
    sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Request));
    sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Command));
    QCOMPARE(int(sent.byte(0)), 200);
    answer();
    QCOMPARE(rig->statusText(), QStringLiteral("Command 200 success"));

    // Then to the download of all parameters.
    QTest::ignoreMessage(QtDebugMsg, "uploadFlashAndDownloadStep 2");
    tickAndCatch();
    for (int wanted : {0, 20, 21}) {
        sent = tickAndCatch();
        QCOMPARE(int(sent.msgId), int(MsgId::Request));
        QCOMPARE(int(sent.requestedId()), wanted);
        QVERIFY(rig->statusText() != QStringLiteral("Parameters stored and verified"));
        answer();
    }
    // The sequence ends with the read-back compared to the upload.
    QCOMPARE(rig->statusText(), QStringLiteral("Parameters stored and verified"));
    QCOMPARE(rig->ui().lineEdit_SelfIP->text(), QStringLiteral("192.168.144. 77"));

    // Back to idle: polling again, with no step left to log.
    DebugLogCapture log;
    sent = tickAndCatch();
    QCOMPARE(int(sent.msgId), int(MsgId::Request));
    QCOMPARE(int(sent.requestedId()), 0);
    QVERIFY2(log.lines().filter(QStringLiteral("uploadFlashAndDownloadStep")).isEmpty(),
             qPrintable(log.lines().join(QLatin1Char('|'))));
}

void TestSchedulerWindow::serialLossAtTwentiethSilentTick_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");
    QTest::newRow("english") << true << QStringLiteral("Connection is losted");
    QTest::newRow("chinese") << false << QStringLiteral("连接断开");
}

void TestSchedulerWindow::serialLossAtTwentiethSilentTick()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    QFETCH(bool, english);
    QFETCH(QString, text);

    PseudoTerminal line;
    QVERIFY(openSerial(*rig, line));
    rig->w().setEnglish(english);
    // The download is answered; then a command is not.
    for (int wanted : {0, 20, 21}) {
        rig->tick();
        const QList<SentFrame> sent = serialFrames(line, 1);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(int(sent.first().requestedId()), wanted);
        rig->answer(sent.first());
    }
    QVERIFY(rig->parameters());
    rig->w().statusBar()->clearMessage();
    press("pushButton_CmdOperation_1");

    for (int tick = 1; tick <= 19; ++tick) {
        rig->tick();
        QVERIFY(rig->statusText().isEmpty());
    }
    rig->tick();
    QCOMPARE(rig->statusText(), text);
    // The unanswered command is dropped for a fresh download: the
    // parameters shown were the unit's before.
    QCOMPARE(rig->state(), Session::State::Lost);
    QVERIFY(!rig->parameters());

    const QList<SentFrame> frames = serialFrames(line, 20);
    QCOMPARE(frames.size(), 20);
    QCOMPARE(line.strayBytes(), 0);
    for (int i = 0; i < 19; ++i) {
        QCOMPARE(int(frames[i].msgId), int(MsgId::Command));
        QCOMPARE(int(frames[i].sequence), frames[0].sequence + i);
    }
    QCOMPARE(int(frames[19].msgId), int(MsgId::Request));
    QCOMPARE(int(frames[19].requestedId()), 0);

    // Reported once: silence goes on counting up to 255 without a word.
    rig->w().statusBar()->clearMessage();
    for (int tick = 0; tick < 300; ++tick)
        rig->tick();
    QVERIFY(rig->statusText().isEmpty());
    QCOMPARE(rig->state(), Session::State::Lost);
    const QList<SentFrame> silent = serialFrames(line, 300);
    QCOMPARE(silent.size(), 300);
    // Still the read, sent again and again.
    for (const SentFrame &frame : silent)
        QVERIFY(frame.msgId == MsgId::Request && frame.requestedId() == MsgId::DeviceInfo);
#endif
}

void TestSchedulerWindow::frameAtNineteenthTickPreventsLoss()
{
    REQUIRE_PSEUDO_TERMINALS();
#ifdef QC_HAVE_PTY
    PseudoTerminal line;
    QVERIFY(openSerial(*rig, line));

    rig->ticks(19);
    const QList<SentFrame> sent = serialFrames(line, 19);
    QCOMPARE(sent.size(), 19);
    rig->answer(sent.last());
    rig->ticks(19);
    QVERIFY(rig->statusText().isEmpty());
    rig->tick();
    QCOMPARE(rig->statusText(), QStringLiteral("Connection is losted"));
#endif
}

void TestSchedulerWindow::udpLossWithOneTab()
{
    QVERIFY(openUdpWithPeer());
    rig->ticks(19);
    QCOMPARE(peer->takeFrames(19).size(), 19);

    rig->tick();
    QCOMPARE(rig->ui().tabWidget->count(), 0);
    QVERIFY(rig->w().linkPanel().link().peers().isEmpty());
    QCOMPARE(rig->statusText(), QStringLiteral("Connection is losted"));
    QVERIFY(peer->silent());

    // No tab, no controller, no frame until a controller is heard again.
    QVERIFY(!rig->w().currentSession());
    rig->ticks(5);
    QVERIFY(peer->silent());
}

void TestSchedulerWindow::udpLossWithTwoTabs_data()
{
    QTest::addColumn<int>("silentTab");
    QTest::newRow("first tab falls silent") << 0;
    QTest::newRow("second tab falls silent") << 1;
}

void TestSchedulerWindow::udpLossWithTwoTabs()
{
    QFETCH(int, silentTab);

    LoopbackPeer second(rig->udpPort());
    QVERIFY(rig->openUdp());
    QVERIFY(rig->addPeer(*peer));
    QVERIFY(rig->addPeer(second));
    rig->ui().tabWidget->setCurrentIndex(silentTab);
    LoopbackPeer &lost = silentTab == 0 ? *peer : second;
    LoopbackPeer &kept = silentTab == 0 ? second : *peer;

    rig->ticks(19);
    QCOMPARE(lost.takeFrames(19).size(), 19);
    QVERIFY(kept.silent());

    rig->tick();
    QCOMPARE(rig->ui().tabWidget->count(), 1);
    const QList<Peer> &peers = rig->w().linkPanel().link().peers();
    QCOMPARE(peers.size(), 1);
    QCOMPARE(peers.first().port, kept.port());
    QVERIFY(lost.silent());

    // The remaining peer starts afresh with the download.
    rig->tick();
    const QList<SentFrame> frames = kept.takeFrames(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(int(frames[0].msgId), int(MsgId::Request));
    QCOMPARE(int(frames[0].requestedId()), 0);
    QCOMPARE(int(frames[0].sequence), 0);
    QVERIFY(lost.silent());
    rig->answer(frames[0]);
    rig->tick();
    QCOMPARE(int(kept.takeFrames(1).value(0).requestedId()), int(MsgId::ParameterBlock));
}

void TestSchedulerWindow::udpWithoutTabSendsNothing()
{
    QVERIFY(rig->openUdp());
    rig->ticks(25);
    QVERIFY(!rig->w().currentSession());
    QVERIFY(peer->silent());
}

// The operator picks a port once the window has listed the ports: a scan
// that finds the same ports keeps the list the window built and the choice
// with it (a rebuild would select "UDP"). It is rebuilt only when ports
// come or go.
void TestSchedulerWindow::closedLinkRescansOnlyWhenPortsChange()
{
    const SerialPortLister &lister = rig->w().linkPanel().portLister();
    QTRY_VERIFY(!lister.isListing());
    QComboBox &selector = *rig->ui().comboBox_Net_Serial;
    const QStringList marked{"UDP", "marker"};
    selector.clear();
    selector.addItems(marked);
    selector.setCurrentIndex(1);
    auto items = [&] {
        QStringList all;
        for (int i = 0; i < selector.count(); ++i)
            all << selector.itemText(i);
        return all;
    };

    rig->ticks(20);
    QVERIFY(!lister.isListing());
    QCOMPARE(items(), marked);

    // The 21st tick scans; the ports are those the window started with.
    rig->tick();
    QVERIFY(lister.isListing());
    QTRY_VERIFY(!lister.isListing());
    QCOMPARE(items(), marked);
    QCOMPARE(selector.currentIndex(), 1);

    // Unchanged since: no rebuild on the next scan either.
    rig->ticks(21);
    QTRY_VERIFY(!lister.isListing());
    QCOMPARE(items(), marked);
    QCOMPARE(selector.currentIndex(), 1);
    QVERIFY(!rig->w().currentSession());
}

QTEST_MAIN(TestSchedulerWindow)

#include "tst_schedulerwindow.moc"
