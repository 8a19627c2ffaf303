#include <QStatusBar>
#include <QtTest>

#include "support/dispatchrig.h"
#include "support/access.h"

using Access = MainWindowTestAccess;

// The window's slot around the dispatcher: status bar, debug log and the
// parameter block display.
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

private:
    void deliver(quint16 msgId, const QByteArray &payload);

    ScratchWorkingDir *workingDir = nullptr;
    MainWindow *window = nullptr;
};

void TestRecvPkgDeal::init()
{
    workingDir = new ScratchWorkingDir;
    window = new TestWindow;
}

void TestRecvPkgDeal::cleanup()
{
    delete window;
    window = nullptr;
    delete workingDir;
    workingDir = nullptr;
}

void TestRecvPkgDeal::deliver(quint16 msgId, const QByteArray &payload)
{
    QVERIFY(QMetaObject::invokeMethod(window, "RecvPkgDeal", Q_ARG(QByteArray, frameOf(msgId, payload))));
}

void TestRecvPkgDeal::acknowledgementShownInStatusBar_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("text");

    QTest::newRow("English") << true << "Command 9 success";
    QTest::newRow("Chinese") << false << "命令 9 成功";
}

void TestRecvPkgDeal::acknowledgementShownInStatusBar()
{
    QFETCH(bool, english);
    QFETCH(QString, text);

    Access::englishUi(*window) = english;
    Access::queue(*window) = {CommandItem::command(9, 1)};

    deliver(MsgId::Acknowledge, ackPayload(2, 9));

    QCOMPARE(window->statusBar()->currentMessage(), text);
    QVERIFY(Access::queue(*window).isEmpty());
}

void TestRecvPkgDeal::completedDownloadFillsTheForm()
{
    Access::englishUi(*window) = true;
    Access::uploadStep(*window) = FlashSequence::DownloadDue;
    DeviceData &device = Access::device(*window);
    device.pendingOperation = Operation::Download;
    device.operationStep = TransferStep::Queued;
    device.missedReplies = 15;

    deliver(MsgId::DeviceInfo, Payload(38).u8(16, 3).u16(17, 15).u16(19, 21).bytes);
    deliver(MsgId::ParameterBlock, blankPayload(MsgId::ParameterBlock));
    QVERIFY(!Access::parametersShown(*window));
    deliver(MsgId::StreamBlock, Payload(5).raw(0, QByteArray("\xC0\xA8\x02\x77", 4)).bytes + "rtsp://a\nrtsp://b");

    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Download parameter success"));
    QCOMPARE(int(device.missedReplies), 0);
    QCOMPARE(int(device.operationStep), int(TransferStep::Finished));
    QCOMPARE(int(Access::uploadStep(*window)), int(FlashSequence::Idle));
    QVERIFY(Access::parametersShown(*window));
    QCOMPARE(Access::ui(*window).label_system_type->text().trimmed(), QStringLiteral("3"));
}

void TestRecvPkgDeal::shortFrameIsLogged()
{
    Access::queue(*window) = {CommandItem::request(MsgId::GimbalState)};
    window->statusBar()->showMessage(QStringLiteral("before"));

    QTest::ignoreMessage(QtDebugMsg, "Message 1 too short: 3 payload bytes");
    deliver(MsgId::GimbalState, QByteArray(3, '\x01'));

    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("before"));
    QCOMPARE(Access::queue(*window).size(), 1);
}

QTEST_MAIN(TestRecvPkgDeal)

#include "tst_recvpkgdeal.moc"
