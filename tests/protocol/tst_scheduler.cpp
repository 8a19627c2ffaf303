/*
 * Calls the scheduler's functions directly on a hand-built DeviceData and CommandQueue, then
 * compares the returned values and the state left behind. Queues are compared as text through
 * describe, commandText and requestTexts, so an expected item names its code, its sequence number
 * and its argument. The checks follow a run's path: counting silence, turning a pending operation
 * into queue items, refilling an empty queue, taking the head and encoding it. Device and queue
 * are local to each test, so the tests share no state and need no order among themselves.
 */
#include <QtTest>
#include <cstring>

#include "support/dispatchrig.h"
#include "support/items.h"
#include "bytes.h"
#include "devicedata.h"
#include "scheduler.h"
#include "transfer.h"

// The decisions of one scheduler run, without a window or a link.
class TestSchedulerLogic : public QObject
{
    Q_OBJECT

private slots:
    void lossReportedOnlyOnTheTwentiethSilentTick();
    void silentCountStopsAt255();

    // Qt Test runs a slot whose name ends in _data first, then runs the slot without that ending
    // once for each row it added.
    void operationItems_data();
    void operationItems();
    void togglesAskForTheOppositeState_data();
    void togglesAskForTheOppositeState();
    void pendingOperationReplacesTheWholeQueue();
    void operationAlreadyQueuedIsLeftAlone();
    void unknownOperationEmptiesTheQueue();
    void chipResetReportsItself();
    void commandSequenceWraps();

    void emptyQueueIsPolled();
    void flashSequenceRequestsItsOperation_data();
    void flashSequenceRequestsItsOperation();
    void heldSliderPollsWithControlMessage();

    void headStaysQueuedUntilAnswered();
    void chipResetIsTakenOffBeforeSending();
    void frameSequenceWraps();

    void commandPayload_data();
    void commandPayload();
    void requestPayload();

    void rescanClockWrapsEvery21Ticks();
};

// The run of 300 ticks goes past the range of a byte on purpose: a count that wrapped after 255
// would be back at 20 on tick 276 and report the loss a second time.
void TestSchedulerLogic::lossReportedOnlyOnTheTwentiethSilentTick()
{
    DeviceData device;
    QList<int> lossTicks;
    for (int tick = 1; tick <= 300; ++tick) {
        if (scheduler::countSilentTick(device))
            lossTicks << tick;
    }
    QCOMPARE(lossTicks, QList<int>{20});

    // A frame after the nineteenth tick starts the count again.
    device.missedReplies = 0;
    for (int tick = 1; tick <= 19; ++tick)
        QVERIFY(!scheduler::countSilentTick(device));
    // The second reset makes 38 silent ticks without a report. The next tick is the twentieth
    // since this reset, so it is the one that reports.
    device.missedReplies = 0;
    for (int tick = 1; tick <= 19; ++tick)
        QVERIFY(!scheduler::countSilentTick(device));
    QVERIFY(scheduler::countSilentTick(device));
}

// Starting at 254, the first call reaches the limit and the second must stay there. Neither
// reports a loss, since that belongs to the twentieth silent tick alone.
void TestSchedulerLogic::silentCountStopsAt255()
{
    DeviceData device;
    device.missedReplies = 254;
    QVERIFY(!scheduler::countSilentTick(device));
    QCOMPARE(int(device.missedReplies), 255);
    QVERIFY(!scheduler::countSilentTick(device));
    QCOMPARE(int(device.missedReplies), 255);
}

// Operations 2, 4, 5 and 6 are left out here because their argument depends on the device's state
// bits; togglesAskForTheOppositeState covers them.
void TestSchedulerLogic::operationItems_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("items");

    // Commands start at sequence 40.
    QTest::newRow("photo") << 1 << QStringList{commandText(1, 40)};
    QTest::newRow("palette") << 3 << QStringList{commandText(3, 40)};
    QTest::newRow("picture switch") << 10 << QStringList{commandText(10, 40)};
    QTest::newRow("upload") << 200 << QStringList{"message 20", "message 21"};
    QTest::newRow("download") << 201 << requestTexts({0, 20, 21});
    // Operation codes and command codes are numbered apart. Operations 202 to 205 become commands
    // 200 to 203, two lower; after the gap at 206, operations 207 to 210 become 204 to 207, three
    // lower.
    QTest::newRow("save") << 202 << QStringList{commandText(200, 40)};
    QTest::newRow("chip reset") << 203 << QStringList{commandText(201, 40)};
    QTest::newRow("imu calibration") << 204 << QStringList{commandText(202, 40)};
    QTest::newRow("magnetometer calibration") << 205 << QStringList{commandText(203, 40)};
    QTest::newRow("test run") << 207 << QStringList{commandText(204, 40)};
    QTest::newRow("test stop") << 208 << QStringList{commandText(205, 40)};
    QTest::newRow("gyro calibration") << 209 << QStringList{commandText(206, 40)};
    QTest::newRow("restore defaults") << 210 << QStringList{commandText(207, 40)};
    QTest::newRow("queued by the action itself") << 7 << QStringList{};
    QTest::newRow("gap in the table") << 206 << QStringList{};
    QTest::newRow("unknown") << 99 << QStringList{};
}

void TestSchedulerLogic::operationItems()
{
    QFETCH(int, code);
    QFETCH(QStringList, items);

    DeviceData device;
    device.commandSequence = 40;
    QCOMPARE(describe(scheduler::itemsForOperation(quint8(code), device)), items);
    // The expected list also tells how many sequence numbers are used up. A photo is one command
    // and moves the count from 40 to 41; an upload is two messages and leaves it at 40.
    const int commandsMade = int(items.filter("command").size());
    QCOMPARE(int(device.commandSequence), 40 + commandsMade);
}

// The stateBit column is a bit position in functionStateBits, not a mask; the test shifts 1 by it.
void TestSchedulerLogic::togglesAskForTheOppositeState_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("stateBit");

    QTest::newRow("recording") << 2 << 8;
    QTest::newRow("night vision") << 4 << 9;
    QTest::newRow("lamp") << 5 << 10;
    QTest::newRow("range finding") << 6 << 11;
}

void TestSchedulerLogic::togglesAskForTheOppositeState()
{
    QFETCH(int, code);
    QFETCH(int, stateBit);

    DeviceData device;
    // Every other bit set: only the toggle's own bit may decide.
    device.functionStateBits = ~(1u << stateBit);
    // A clear bit means the function is off, so the argument asks for 1. The command takes
    // sequence number 0 from the fresh device, which is why the second call below expects number 1
    // along with argument 0.
    QCOMPARE(describe(scheduler::itemsForOperation(quint8(code), device)), QStringList{commandText(code, 0, 1)});

    device.functionStateBits = 1u << stateBit;
    QCOMPARE(describe(scheduler::itemsForOperation(quint8(code), device)), QStringList{commandText(code, 1, 0)});
}

void TestSchedulerLogic::pendingOperationReplacesTheWholeQueue()
{
    DeviceData device;
    transfer::requestOperation(device, Operation::Download);
    CommandQueue queue{CommandItem::command(7, 3, {1}), CommandItem::request(1)};
    // The old head counts as sent, so the loop below would notice if that mark carried over to the
    // items that replace it.
    queue.first().sent = true;

    const scheduler::Notes notes = scheduler::queuePendingOperation(device, queue);

    QCOMPARE(describe(queue), requestTexts({0, 20, 21}));
    // None of the new items has gone out: no answer already on its way retires them.
    for (const CommandItem &item : queue)
        QVERIFY(!item.sent);
    // Queuing does not clear the request: the operation stays pending and its step becomes Queued,
    // which keeps a later run from queuing it again.
    QCOMPARE(int(device.pendingOperation), int(Operation::Download));
    QCOMPARE(int(device.operationStep), int(TransferStep::Queued));
    QVERIFY(notes.status.isNull());
    QVERIFY(notes.debugLines.isEmpty());
}

// One queue goes through three cases that must leave it untouched: an operation already queued,
// one that has finished, and none at all. Its single item would be gone if any of them were taken
// for a new request.
void TestSchedulerLogic::operationAlreadyQueuedIsLeftAlone()
{
    DeviceData device;
    device.pendingOperation = Operation::QueuedMode;
    device.operationStep = TransferStep::Queued;
    CommandQueue queue{CommandItem::command(7, 3, {1})};
    scheduler::queuePendingOperation(device, queue);
    QCOMPARE(describe(queue), QStringList{commandText(7, 3, 1)});

    // A finished transfer is not queued again either.
    device.pendingOperation = Operation::Download;
    device.operationStep = TransferStep::Finished;
    scheduler::queuePendingOperation(device, queue);
    QCOMPARE(describe(queue), QStringList{commandText(7, 3, 1)});
    QCOMPARE(int(device.operationStep), int(TransferStep::Finished));

    // Nothing requested.
    device = DeviceData{};
    scheduler::queuePendingOperation(device, queue);
    QCOMPARE(queue.size(), 1);
    QCOMPARE(int(device.operationStep), 0);
}

// An unknown code yields no items, yet it still replaces the queue, so the waiting request is
// dropped. The step moves on to Queued as for a known operation, and no sequence number is used.
void TestSchedulerLogic::unknownOperationEmptiesTheQueue()
{
    DeviceData device;
    transfer::requestOperation(device, 99);
    CommandQueue queue{CommandItem::request(1)};
    scheduler::queuePendingOperation(device, queue);
    QVERIFY(queue.isEmpty());
    QCOMPARE(int(device.operationStep), int(TransferStep::Queued));
    QCOMPARE(int(device.commandSequence), 0);
}

void TestSchedulerLogic::chipResetReportsItself()
{
    DeviceData device;
    transfer::requestOperation(device, Operation::ChipReset);
    CommandQueue queue;
    const scheduler::Notes notes = scheduler::queuePendingOperation(device, queue);
    // The download in pendingOperationReplacesTheWholeQueue leaves the status null; this operation
    // fills it in at the moment it is queued.
    QCOMPARE(notes.status.kind, StatusReport::Kind::ChipResetSending);
    QCOMPARE(describe(queue), QStringList{commandText(201, 0)});
}

// A command carries the number held before the increment: 255 goes out first, then 0, and 1 is
// left for the next one.
void TestSchedulerLogic::commandSequenceWraps()
{
    DeviceData device;
    device.commandSequence = 255;
    QCOMPARE(describe(scheduler::itemsForOperation(1, device)), QStringList{commandText(1, 255)});
    QCOMPARE(describe(scheduler::itemsForOperation(1, device)), QStringList{commandText(1, 0)});
    QCOMPARE(int(device.commandSequence), 1);
}

void TestSchedulerLogic::emptyQueueIsPolled()
{
    DeviceData device;
    CommandQueue queue;
    // A default WriteSequence has no operation due, so the refill adds the three polls and leaves
    // the pending operation at 0.
    const scheduler::Notes notes = scheduler::refillEmptyQueue(device, queue, WriteSequence());
    QCOMPARE(describe(queue), requestTexts({0, 1, 10}));
    for (const CommandItem &item : queue)
        QVERIFY(!item.sent);
    QVERIFY(notes.debugLines.isEmpty());
    QCOMPARE(int(device.pendingOperation), 0);
}

void TestSchedulerLogic::flashSequenceRequestsItsOperation_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("operation");
    QTest::newRow("refresh due") << int(WriteSequence::Position::RefreshDue) << int(Operation::Download);
    QTest::newRow("upload due") << int(WriteSequence::Position::UploadDue) << int(Operation::Upload);
    QTest::newRow("save due") << int(WriteSequence::Position::SaveDue) << int(Operation::Save);
    QTest::newRow("download due") << int(WriteSequence::Position::DownloadDue) << int(Operation::Download);
}

void TestSchedulerLogic::flashSequenceRequestsItsOperation()
{
    QFETCH(int, step);
    QFETCH(int, operation);

    DeviceData device;
    // The device starts with a finished download. In the two rows that expect a download the
    // operation code therefore looks the same before and after, and the step going back to
    // Requested is what shows a new request.
    device.pendingOperation = Operation::Download;
    device.operationStep = TransferStep::Finished;
    const WriteSequence sequence = sequenceAt(WriteSequence::Position(step));
    CommandQueue queue;

    const scheduler::Notes notes = scheduler::refillEmptyQueue(device, queue, sequence);

    QCOMPARE(notes.debugLines, QStringList{QStringLiteral("uploadFlashAndDownloadStep %1").arg(step)});
    QCOMPARE(int(device.pendingOperation), operation);
    QCOMPARE(int(device.operationStep), int(TransferStep::Requested));
    QCOMPARE(int(sequence.position()), step); // advanced only when the answers arrive
    // The polls still go first; the operation is queued on the next run.
    QCOMPARE(describe(queue), requestTexts({0, 1, 10}));
}

// Either flag alone replaces the three polls with one item of code 0. It carries the current
// number 77 without using it up, so the next real command still gets 77.
void TestSchedulerLogic::heldSliderPollsWithControlMessage()
{
    for (bool pitch : {true, false}) {
        DeviceData device;
        device.commandSequence = 77;
        (pitch ? device.pitchControlActive : device.headingControlActive) = 1;
        CommandQueue queue;
        scheduler::refillEmptyQueue(device, queue, WriteSequence());
        QCOMPARE(describe(queue), QStringList{commandText(0, 77)});
        QCOMPARE(int(device.commandSequence), 77);
    }
}

void TestSchedulerLogic::headStaysQueuedUntilAnswered()
{
    CommandQueue queue{CommandItem::command(1, 5), CommandItem::request(0)};
    QVERIFY(!queue.first().sent);
    const CommandItem taken = scheduler::takeItemToSend(queue);
    QCOMPARE(describe(taken), commandText(1, 5));
    // Marked as gone out, in the queue too: only now can an answer retire it.
    QVERIFY(taken.sent);
    QVERIFY(queue.first().sent);
    QVERIFY(!queue.at(1).sent);
    // Taking again with no answer in between gives the same command with the same number 5, not
    // the request behind it.
    QCOMPARE(describe(scheduler::takeItemToSend(queue)), commandText(1, 5));
    QCOMPARE(queue.size(), 2);
    QVERIFY(!queue.at(1).sent);
}

// Command 201 leaves the queue as it is taken, unlike other heads, so a second call could not send
// it again. The returned copy is still marked as sent, while the request that moves up is not.
void TestSchedulerLogic::chipResetIsTakenOffBeforeSending()
{
    CommandQueue queue{CommandItem::command(201, 9), CommandItem::request(0)};
    const CommandItem reset = scheduler::takeItemToSend(queue);
    QCOMPARE(describe(reset), commandText(201, 9));
    QVERIFY(reset.sent);
    QCOMPARE(describe(queue), requestTexts({0}));
    QVERIFY(!queue.first().sent);

    // Only a command carries the chip reset: a request for a message with
    // that number stays.
    queue = {CommandItem::request(201)};
    scheduler::takeItemToSend(queue);
    QCOMPARE(queue.size(), 1);
}

// The number returned is the one held before the increment, and the count runs through 16 bits:
// 65535, then 0, with 1 left over.
void TestSchedulerLogic::frameSequenceWraps()
{
    DeviceData device;
    device.frameSequence = 65535;
    QCOMPARE(int(scheduler::takeFrameSequence(device)), 65535);
    QCOMPARE(int(scheduler::takeFrameSequence(device)), 0);
    QCOMPARE(int(device.frameSequence), 1);
}

void TestSchedulerLogic::commandPayload_data()
{
    QTest::addColumn<bool>("pitchHeld");
    QTest::addColumn<bool>("headingHeld");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("heading");

    QTest::newRow("no slider held") << false << false << 0 << 0 << 0;
    // Holding one slider is enough to send both angles, so these three rows expect the same
    // values.
    QTest::newRow("pitch held") << true << false << 1 << -300 << 2999;
    QTest::newRow("heading held") << false << true << 1 << -300 << 2999;
    QTest::newRow("both held") << true << true << 1 << -300 << 2999;
}

void TestSchedulerLogic::commandPayload()
{
    QFETCH(bool, pitchHeld);
    QFETCH(bool, headingHeld);
    QFETCH(int, flag);
    QFETCH(int, pitch);
    QFETCH(int, heading);

    DeviceData device;
    device.pitchControlActive = pitchHeld;
    device.headingControlActive = headingHeld;
    CommandItem item = CommandItem::command(17, 200, {0x2E, 0x2D, 0x36, 0x37, 2, 0, 0x99});
    // Bytes past the arguments are never copied.
    for (size_t i = 9; i < item.params.size(); ++i)
        item.params[i] = 0xEE;

    uchar payload[16];
    // The filler makes a skipped byte visible: bytes 10 and 11 must be written as 0, not left as
    // they were.
    std::memset(payload, 0xAA, sizeof payload);
    // The angles passed in are -300 and 2999 for every row. The zeros expected with no slider held
    // must therefore come from the encoder looking at the device's flags.
    QCOMPARE(scheduler::encodeCommand(item, device, -300, 2999, payload), 16);

    // Code 17 is 0x11 and sequence 200 is 0xC8, followed by the seven arguments. The length is
    // given because the text holds a zero byte; without it the array would end after seven bytes.
    const QByteArray expectedHead("\x11\xC8\x2E\x2D\x36\x37\x02\x00\x99", 9);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(payload), 9), expectedHead);
    QCOMPARE(int(payload[9]), flag);
    QCOMPARE(int(payload[10]), 0);
    QCOMPARE(int(payload[11]), 0);
    QCOMPARE(int(le::i16(payload + 12)), pitch);
    QCOMPARE(int(le::i16(payload + 14)), heading);
}

void TestSchedulerLogic::requestPayload()
{
    uchar payload[9];
    std::memset(payload, 0xAA, sizeof payload);
    QCOMPARE(scheduler::encodeRequest(CommandItem::request(21), payload), 9);
    // Message number 21 is 0x15, and the eight bytes after it must be cleared over the filler. The
    // explicit length keeps the zeros in the expected array.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(payload), 9), QByteArray("\x15\0\0\0\0\0\0\0\0", 9));
}

// The caller owns the counter, which takes the 21 values from 0 to 20. The run of 63 ticks covers
// three full rounds, so a drift after the first wrap would show.
void TestSchedulerLogic::rescanClockWrapsEvery21Ticks()
{
    int counter = 0;
    QList<int> wraps;
    for (int tick = 1; tick <= 63; ++tick) {
        if (scheduler::advanceScanTick(counter))
            wraps << tick;
        QVERIFY(counter >= 0 && counter <= 20);
    }
    // The extra parentheses keep the commas inside the braces from being read as separate
    // arguments of the macro.
    QCOMPARE(wraps, (QList<int>{21, 42, 63}));
}

// Supplies main with an application object. The moc output is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestSchedulerLogic)

#include "tst_scheduler.moc"
