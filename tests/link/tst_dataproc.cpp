#include "support/framestestdata.h"
#include "dataproc.h"

#include <QtTest>
#include <memory>

using namespace framestest;

// Runs a receiver and collects what touper delivers on the GUI thread.
class ReceiverFixture : public QObject
{
    Q_OBJECT

public:
    ReceiverFixture()
    {
        connect(&receiver, &DataProc::touper, this, [this](const QByteArray &frame) {
            if (QThread::currentThread() != thread())
                deliveredOffGuiThread = true;
            frames << frame;
        });
    }
    void close() { receiver.requestStop(); }

    QList<QByteArray> frames;
    bool deliveredOffGuiThread = false;
    // Last, so that it is stopped first.
    DataProc receiver;
};

class TestDataProc : public QObject
{
    Q_OBJECT

private slots:
    void framesComeOutInOrder_data()
    {
        QTest::addColumn<bool>("udp");
        QTest::newRow("serial") << false;
        QTest::newRow("udp") << true;
    }

    void framesComeOutInOrder()
    {
        QFETCH(bool, udp);
        const LinkForm form = udp ? LinkForm::Udp : LinkForm::Serial;
        ReceiverFixture fixture;
        fixture.receiver.startReceiving(udp);

        QByteArray stream;
        QList<QByteArray> expected;
        for (int i = 0; i < 30; ++i) {
            const QByteArray bytes = build(form, quint16(i), quint16(i % 22), payloadOf(i * 7, char(i)));
            stream += bytes;
            expected << (udp ? unwrapped(bytes) : bytes);
        }
        // Chunks of varying size that cut frames anywhere.
        for (int at = 0, size = 1; at < stream.size(); at += size, size = size % 97 + 13)
            fixture.receiver.appendChunk(stream.mid(at, size));

        QTRY_COMPARE(fixture.frames.size(), expected.size());
        QCOMPARE(fixture.frames, expected);
        QVERIFY(!fixture.deliveredOffGuiThread);
    }

    // The first run has consumed the first half of a frame (a complete frame
    // in the same chunk shows it got that far); the rest of it, sent on the
    // reopened link, must not complete it.
    void reopenDiscardsHalfFrame()
    {
        ReceiverFixture fixture;
        const QByteArray marker = build(LinkForm::Serial, 1, 0, payloadOf(4));
        const QByteArray cutInHalf = build(LinkForm::Serial, 2, 1, payloadOf(20));
        const QByteArray next = build(LinkForm::Serial, 3, 10, payloadOf(8));

        fixture.receiver.startReceiving(false);
        fixture.receiver.appendChunk(marker + cutInHalf.left(12));
        QTRY_COMPARE(fixture.frames.size(), 1);

        fixture.close();
        fixture.receiver.startReceiving(false);
        fixture.receiver.appendChunk(cutInHalf.mid(12) + next);
        QTRY_COMPARE(fixture.frames.size(), 2);
        QCOMPARE(fixture.frames, (QList<QByteArray>{marker, next}));
    }

    // Closing and reopening at once, while the first run still sits in its
    // loop, leaves the thread running once, in the new form.
    void reopenBeforeRunLeftLoop()
    {
        ReceiverFixture fixture;
        fixture.receiver.startReceiving(false);
        fixture.close();
        fixture.receiver.startReceiving(true);
        QVERIFY(fixture.receiver.isRunning());

        const QByteArray datagram = build(LinkForm::Udp, 1, 6, hex("1122"));
        fixture.receiver.appendChunk(build(LinkForm::Serial, 1, 6, hex("1122")));
        fixture.receiver.appendChunk(datagram);
        QTRY_COMPARE(fixture.frames.size(), 1);
        QCOMPARE(fixture.frames.first(), unwrapped(datagram));
    }

    // A stop asked for before the new run got going is still honoured.
    void stopRightAfterStart()
    {
        ReceiverFixture fixture;
        fixture.receiver.startReceiving(true);
        fixture.close();
        QVERIFY(fixture.receiver.wait(10000));
    }

    void chunksDroppedWhileStopped()
    {
        ReceiverFixture fixture;
        fixture.receiver.startReceiving(false);
        fixture.close();
        QVERIFY(fixture.receiver.wait(10000));
        fixture.receiver.appendChunk(build(LinkForm::Serial, 1, 6, hex("1122")));
        QVERIFY(fixture.receiver.chunkQueue->isEmpty());
    }

    void destroyWhileRunning()
    {
        auto receiver = std::make_unique<DataProc>();
        receiver->startReceiving(false);
        receiver->appendChunk(QByteArray(100000, '\xAF'));
        receiver.reset();
    }
};

QTEST_MAIN(TestDataProc)

#include "tst_dataproc.moc"
