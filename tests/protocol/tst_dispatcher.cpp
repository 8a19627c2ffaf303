/*
 * Checks what one incoming frame does to the dispatcher's state, by feeding frames into a rig that
 * holds the device record, the command queue and the write sequence. A test sets that state up
 * first, sends frames through feed or feedFrame, then compares both the returned outcome and the
 * state left in the rig. The rule behind much of it is that a queue item can be answered only
 * after it was marked as sent, so tests set that mark through sentItem, directly or through the
 * scheduler. Tables of rows drive the transfer, acknowledgement and rejection tests, while the
 * decoding tests put chosen values at fixed offsets and read them back.
 */
#include <QtTest>

#include "support/dispatchrig.h"
#include "bytes.h"
#include "scheduler.h"

// The widget-free dispatcher: one frame in, the record, the queue and the
// sequence position changed, and what the window must show.
class TestDispatcher : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two by name: a slot ending in _data fills the table, and the slot without
    // the suffix then runs once per row. Renaming one without the other breaks the pair, and
    // QFETCH then finds no data.
    void transfers_data();
    void transfers();
    void acknowledgements_data();
    void acknowledgements();
    void queueHeadRetirement_data();
    void queueHeadRetirement();
    void frameWithoutSyncOnlyMarksLinkAlive_data();
    void frameWithoutSyncOnlyMarksLinkAlive();

    void decodesDeviceInfo();
    void decodesGimbalState();
    void decodesCarrierState();
    void decodesParameterBlock();
    void decodesStreamBlock();
    void shorterStreamTextLeavesNoRemains();
    void streamTextStaysTerminated_data();
    void streamTextStaysTerminated();

    void shortPayloadIsNotTakenAsAnswer_data();
    void shortPayloadIsNotTakenAsAnswer();
    void lengthFieldTrustedOnlyAsFarAsBytesGo();
    void frameWithoutCompleteHeader();
};

namespace {

// An item as the scheduler has taken it to send.
CommandItem sentItem(CommandItem item)
{
    // The item came in by value, so the caller's own copy keeps its flag. Without the mark a
    // matching frame counts as a late answer to something earlier and leaves the item queued.
    item.sent = true;
    return item;
}

// Queue items written short: "r0" a request for message 0, "m20" the
// console's own message 20, "c200" command 200.
CommandQueue queueOf(const QStringList &items)
{
    CommandQueue queue;
    for (const QString &item : items) {
        // toInt gives 0 for text that is no number, so a mistyped "rx" would become a request for
        // message 0. The letter m is not checked either: whatever is neither r nor c ends up in
        // plainItem.
        const int number = item.mid(1).toInt();
        if (item.startsWith('r'))
            queue << CommandItem::request(quint16(number));
        else if (item.startsWith('c'))
            queue << CommandItem::command(quint8(number), 42);
        else
            queue << plainItem(quint16(number));
    }
    return queue;
}

// The status report in a few words; null for none.
QString statusOf(const DispatchOutcome &outcome)
{
    const StatusReport &status = outcome.status;
    switch (status.kind) {
    case StatusReport::Kind::None:
        // Must be a null string, not an empty one, since the tests compare isNull as well as the
        // text.
        return QString();
    case StatusReport::Kind::Acknowledged:
        return QStringLiteral("ack %1 for %2").arg(status.ackCode).arg(status.commandCode);
    case StatusReport::Kind::UnknownAck:
        return QStringLiteral("unknown ack %1 for %2").arg(status.ackCode).arg(status.commandCode);
    case StatusReport::Kind::StrayAck:
        return QStringLiteral("stray ack %1").arg(status.ackCode);
    case StatusReport::Kind::UploadDone:
        return QStringLiteral("upload done");
    case StatusReport::Kind::DownloadDone:
        return QStringLiteral("download done");
    case StatusReport::Kind::ChipResetSending:
        return QStringLiteral("chip reset");
    }
    // Reached only by a kind the switch does not list. No expected text in the tables is "?", so a
    // newly added kind fails its comparison until it gets a case above.
    return QStringLiteral("?");
}

} // namespace

// Each row gives a starting state, a queue and a list of events, then the state expected after the
// last one. Two things move separately here: a frame may retire the queue head without moving the
// transfer step, as in "download not yet queued", where the queue drains to 0 while the step stays
// at Requested.
void TestDispatcher::transfers_data()
{
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("flashBefore");
    QTest::addColumn<QStringList>("queue");
    // "tick": the head is taken to send (so it has gone out); a number: a
    // frame of that message arrives.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("finalStep");
    QTest::addColumn<QString>("text"); // null: no status text, nothing shown
    QTest::addColumn<int>("flashAfter");
    QTest::addColumn<int>("queueLeft");

    using namespace Operation;
    using namespace TransferStep;
    // The columns are declared as int and Qt Test insists on the declared type, so the enumerators
    // are converted once here and cast back in transfers().
    constexpr int Idle = int(WriteSequence::Position::Idle), UploadDue = int(WriteSequence::Position::UploadDue),
                  SaveDue = int(WriteSequence::Position::SaveDue),
                  DownloadDue = int(WriteSequence::Position::DownloadDue);
    const QStringList download{"r0", "r20", "r21"}, upload{"m20", "m21"};
    const QStringList inOrder{"tick", "0", "tick", "20", "tick", "21"};
    const QStringList uploadInOrder{"tick", "20", "tick", "21"};
    const QString downloaded = QStringLiteral("download done");
    const QString uploaded = QStringLiteral("upload done");

    // Traced: the first tick marks r0 as sent, frame 0 retires it and moves the step to
    // InfoReceived, the next two pairs do the same for r20 and r21, and frame 21 ends with
    // Finished, the text and an empty queue.
    QTest::newRow("download answered 0, 20, 21") << int(Download) << int(Queued) << int(Idle) << download << inOrder << int(Finished) << downloaded << int(Idle) << 0;
    QTest::newRow("download ends the sequence") << int(Download) << int(Queued) << int(DownloadDue) << download
                                                << inOrder << int(Finished) << downloaded << int(Idle) << 0;
    // A finished transfer advances the sequence only from the position that waits for it. A
    // download turns DownloadDue into Idle but leaves UploadDue alone; likewise an upload below
    // turns UploadDue into SaveDue but leaves Idle alone.
    QTest::newRow("download leaves a due upload") << int(Download) << int(Queued) << int(UploadDue) << download
                                                  << inOrder << int(Finished) << downloaded << int(UploadDue)
                                                  << 0;
    // Frame 20 comes while r0 is the sent head, so it neither retires anything nor moves the step.
    // Frame 0 then retires r0, the tick sends r20, and frame 21 does not match it: r20 and r21
    // remain, which makes the 2.
    QTest::newRow("download answered 20, 0, 21")
        << int(Download) << int(Queued) << int(DownloadDue) << download << QStringList{"tick", "20", "0", "tick", "21"} << int(InfoReceived) << QString() << int(DownloadDue) << 2;
    // The second 0 finds r20 at the head, not yet sent, and so changes nothing; the second 20
    // meets r21 in the same way. Repeated answers must not skip a step or eat the next item.
    QTest::newRow("download answers doubled")
        << int(Download) << int(Queued) << int(Idle) << download
        << QStringList{"tick", "0", "0", "tick", "20", "20", "tick", "21"} << int(Finished) << downloaded
        << int(Idle) << 0;
    QTest::newRow("download not yet queued") << int(Download) << int(Requested) << int(Idle) << download << inOrder << int(Requested) << QString() << int(Idle) << 0;
    QTest::newRow("upload ignores message 0")
        << int(Upload) << int(Queued) << int(UploadDue) << upload << QStringList{"tick", "0", "20", "tick", "21"} << int(Finished) << uploaded << int(SaveDue) << 0;
    QTest::newRow("upload answered 20, 21") << int(Upload) << int(Queued) << int(UploadDue) << upload << uploadInOrder << int(Finished) << uploaded << int(SaveDue) << 0;
    QTest::newRow("upload outside the sequence") << int(Upload) << int(Queued) << int(Idle) << upload << uploadInOrder << int(Finished) << uploaded << int(Idle) << 0;
    // Frame 21 cannot answer the sent m20, and neither can 1 or 10. The further ticks meet a head
    // that has already gone out and still stays queued, so both items are left and the upload
    // remains at Queued.
    QTest::newRow("upload answered 21 only")
        << int(Upload) << int(Queued) << int(UploadDue) << upload << QStringList{"tick", "21", "tick", "1", "tick", "10"} << int(Queued) << QString() << int(UploadDue) << 2;
    // A late answer to an item that has not gone out yet is no answer to it.
    QTest::newRow("stale 21 before the upload's 21 went out")
        << int(Upload) << int(Queued) << int(UploadDue) << upload << QStringList{"tick", "20", "21"} << int(BlockReceived) << QString() << int(UploadDue) << 1;
    QTest::newRow("stale 21, then the upload's own")
        << int(Upload) << int(Queued) << int(UploadDue) << upload << QStringList{"tick", "20", "21", "tick", "21"} << int(Finished) << uploaded << int(SaveDue) << 0;
    QTest::newRow("upload echoed before anything went out")
        << int(Upload) << int(Queued) << int(UploadDue) << upload << QStringList{"20", "21"} << int(Queued)
        << QString() << int(UploadDue) << 2;
    QTest::newRow("stale 20 and 21 before the download's requests went out")
        << int(Download) << int(Queued) << int(DownloadDue) << download << QStringList{"tick", "0", "20", "21"} << int(InfoReceived) << QString() << int(DownloadDue) << 2;
    // The requests are still retired, but completion is reported on the change to Finished, not
    // for being there. Otherwise leftover frames would show the result again and end a sequence
    // that still has its download due.
    QTest::newRow("finished transfer stays finished") << int(Download) << int(Finished) << int(DownloadDue) << download
                                                      << inOrder << int(Finished) << QString()
                                                      << int(DownloadDue) << 0;
    // None of the frames 0, 20 and 21 answers a command, so c200 keeps its place, and the save
    // stays due until its acknowledgement arrives.
    QTest::newRow("save moves no transfer step") << int(Save) << int(Queued) << int(SaveDue) << QStringList{"c200"}
                                                 << inOrder << int(Queued) << QString() << int(SaveDue) << 1;
}

// Replays the events of one row against a single rig, so that the state carries over from frame to
// frame as it would on a live link.
void TestDispatcher::transfers()
{
    QFETCH(int, pending);
    QFETCH(int, step);
    QFETCH(int, flashBefore);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, events);
    QFETCH(int, finalStep);
    QFETCH(QString, text);
    QFETCH(int, flashAfter);
    QFETCH(int, queueLeft);

    DispatchRig rig;
    rig.device.pendingOperation = quint8(pending);
    rig.device.operationStep = quint8(step);
    rig.sequence = sequenceAt(WriteSequence::Position(flashBefore));
    rig.queue = queueOf(queue);

    DispatchOutcome outcome;
    QString lastFrame;
    for (const QString &event : events) {
        if (event == QLatin1String("tick")) {
            // The tick only marks the head; the item leaves the queue when a frame answers it. The
            // test for an empty queue lets a row tick on after its last item was answered.
            if (!rig.queue.isEmpty())
                scheduler::takeItemToSend(rig.queue);
            continue;
        }
        // Only the last frame may complete the transfer.
        QVERIFY2(outcome.status.isNull() && !outcome.showParameterBlock, qPrintable(lastFrame));
        const quint16 msgId = quint16(event.toInt());
        outcome = rig.feed(msgId, blankPayload(msgId));
        // The check above looks at the outcome of the frame before, so the name kept here tells in
        // a failure message which frame completed too early. The outcome of the final frame is
        // left for the comparisons after the loop.
        lastFrame = event;
    }
    QCOMPARE(int(rig.device.operationStep), finalStep);
    QCOMPARE(statusOf(outcome), text);
    // QString treats null and empty as equal under ==, so the comparison above would accept an
    // empty text where no status at all is expected.
    QCOMPARE(outcome.status.isNull(), text.isNull());
    QCOMPARE(outcome.showParameterBlock, !text.isNull());
    QCOMPARE(rig.position(), flashAfter);
    // Finishing a transfer must not clear or change the pending operation: the step alone tells
    // that it is done.
    QCOMPARE(int(rig.device.pendingOperation), pending);
    QCOMPARE(rig.queue.size(), queueLeft);
}

// Rows differ in what waits at the head and in what the acknowledgement says. Three results are
// kept apart: whether it is reported, whether it retires the head, and whether it moves the write
// sequence. A code can be reported without doing either of the others.
void TestDispatcher::acknowledgements_data()
{
    QTest::addColumn<int>("headMsgId"); // -1: empty queue
    QTest::addColumn<int>("headCode");
    QTest::addColumn<bool>("headSent");
    QTest::addColumn<int>("ack");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("flashBefore");
    QTest::addColumn<QString>("text"); // null: the status bar is left alone
    QTest::addColumn<bool>("headRetired");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("flashAfter");

    const int none = -1, idle = int(WriteSequence::Position::Idle), saveDue = int(WriteSequence::Position::SaveDue);
    const int request = MsgId::Request, command = MsgId::Command;
    // The typed parameters turn the message ids into int before they are streamed into the row,
    // which the int columns require, and let the compiler check the number and rough order of the
    // values.
    const auto row = [](const char *name, int head, int code, bool sent, int ack, int commandCode,
                        int flashBefore, const QString &text, bool retired, bool failed, int flashAfter) {
        QTest::newRow(name) << head << code << sent << ack << commandCode << flashBefore << text << retired
                            << failed << flashAfter;
    };
    row("empty queue", none, 0, false, 2, 5, idle, "stray ack 2", false, false, idle);
    // With no command waiting, the stray report wins over the unknown one: code 7 is called stray
    // here, whereas the equally unlisted code 4 is called unknown further down, where a sent
    // command is at the head.
    row("empty queue, ack 7", none, 0, false, 7, 5, idle, "stray ack 7", false, false, idle);
    // Only a command waits for an acknowledgement: a stray one retires nothing.
    row("request at head", request, 0, true, 1, 5, idle, "stray ack 1", false, false, idle);
    row("upload at head", MsgId::ParameterBlock, 0, true, 0, 5, idle, "stray ack 0", false, false, idle);
    row("stream block at head, success", MsgId::StreamBlock, 0, true, 2, 200, saveDue, "stray ack 2", false, false,
        saveDue);
    // A head with command code 0 is done with ack 0 already and leaves no status. The next row
    // shows that the command code in the acknowledgement is not compared in this case: 9 retires
    // it just as well.
    row("sent on, control message", command, 0, true, 0, 0, idle, QString(), true, false, idle);
    row("sent on, control message, other C", command, 0, true, 0, 9, idle, QString(), true, false, idle);
    // For a command code other than 0, acks 0 and 1 are progress reports: the text is shown but
    // the command stays at the head to wait for 2 or 3.
    row("sent on", command, 7, true, 0, 7, idle, "ack 0 for 7", false, false, idle);
    row("processing", command, 7, true, 1, 7, idle, "ack 1 for 7", false, false, idle);
    row("success", command, 7, true, 2, 7, idle, "ack 2 for 7", true, false, idle);
    // Success and failure retire the head only when the code in the acknowledgement equals its
    // own. Here 9 is not 7, so the text names 9 and the queue stays as it was.
    row("success for another command", command, 7, true, 2, 9, idle, "ack 2 for 9", false, false, idle);
    // Three things must hold for the step from SaveDue to DownloadDue: command 200 is the sent
    // head, the ack is 2 for 200, and the sequence stands at SaveDue. The rows that follow take
    // away one condition at a time and expect the position to stay.
    row("save succeeds", command, 200, true, 2, 200, saveDue, "ack 2 for 200", true, false,
        int(WriteSequence::Position::DownloadDue));
    row("save succeeds outside the sequence", command, 200, true, 2, 200, int(WriteSequence::Position::UploadDue),
        "ack 2 for 200", true, false, int(WriteSequence::Position::UploadDue));
    row("save success while another command waits", command, 7, true, 2, 200, saveDue, "ack 2 for 200",
        false, false, saveDue);
    row("success for another code leaves the save due", command, 16, true, 2, 16, saveDue, "ack 2 for 16",
        true, false, saveDue);
    // A failed save leaves the queue and sets commandFailed, yet the sequence stays at SaveDue, so
    // the download is not started on the strength of a save that did not happen.
    row("failure", command, 200, true, 3, 200, saveDue, "ack 3 for 200", true, true, saveDue);
    row("failure of another command at the head", command, 7, true, 3, 7, idle, "ack 3 for 7", true, true, idle);
    row("failure for another command", command, 7, true, 3, 9, idle, "ack 3 for 9", false, false, idle);
    row("unknown code", command, 7, true, 4, 7, idle, "unknown ack 4 for 7", false, false, idle);
    row("unknown code 255", command, 255, true, 255, 255, idle, "unknown ack 255 for 255", false, false,
        idle);
    // A command that has not gone out cannot be acknowledged yet: the ack is
    // a late one for an earlier command.
    row("success for a command not sent yet", command, 7, false, 2, 7, idle, "stray ack 2", false, false, idle);
    row("save success before the save went out", command, 200, false, 2, 200, saveDue, "stray ack 2", false, false,
        saveDue);
    row("failure for a command not sent yet", command, 200, false, 3, 200, saveDue, "stray ack 3", false, false,
        saveDue);
    row("sent on, control message not sent yet", command, 0, false, 0, 0, idle, "stray ack 0", false, false, idle);
}

void TestDispatcher::acknowledgements()
{
    QFETCH(int, headMsgId);
    QFETCH(int, headCode);
    QFETCH(bool, headSent);
    QFETCH(int, ack);
    QFETCH(int, command);
    QFETCH(int, flashBefore);
    QFETCH(QString, text);
    QFETCH(bool, headRetired);
    QFETCH(bool, failed);
    QFETCH(int, flashAfter);

    DispatchRig rig;
    rig.sequence = sequenceAt(WriteSequence::Position(flashBefore));
    // Asks for a different message than the request used as head, so that comparing params shows
    // which of the two items was removed, not just that one was.
    const CommandItem follower = CommandItem::request(MsgId::GimbalState);
    CommandItem head;
    if (headMsgId >= 0) {
        head = headMsgId == MsgId::Command ? CommandItem::command(quint8(headCode), 42)
               : headMsgId == MsgId::Request ? CommandItem::request(MsgId::DeviceInfo)
                                             : plainItem(quint16(headMsgId));
        head.sent = headSent;
        rig.queue << head << follower;
    }

    const DispatchOutcome outcome = rig.feed(MsgId::Acknowledge, ackPayload(quint8(ack), quint8(command)));

    QCOMPARE(statusOf(outcome), text);
    QCOMPARE(outcome.status.isNull(), text.isNull());
    QVERIFY(!outcome.showParameterBlock);
    // The raw codes are handed on in every row, stray and unknown acknowledgements included,
    // whether or not the status has a text for them.
    QVERIFY(outcome.acknowledgement.has_value());
    QCOMPARE(int(outcome.acknowledgement->ackCode), ack);
    QCOMPARE(int(outcome.acknowledgement->commandCode), command);
    QCOMPARE(outcome.answered, headRetired);
    QCOMPARE(outcome.commandFailed, failed);
    QCOMPARE(rig.position(), flashAfter);
    if (headMsgId < 0) {
        QVERIFY(rig.queue.isEmpty());
    } else if (headRetired) {
        QCOMPARE(rig.queue.size(), 1);
        QCOMPARE(rig.queue.first().msgId, follower.msgId);
        QCOMPARE(rig.queue.first().params, follower.params);
    } else {
        QCOMPARE(rig.queue.size(), 2);
        QCOMPARE(rig.queue.first().msgId, head.msgId);
        QCOMPARE(rig.queue.first().params, head.params);
    }
}

// Covers the match between the head and the id of a frame, with no transfer under way. A request
// is matched by the id it asked for and an upload by its own id, and an id without a decoder, such
// as 7 or 500, still counts as an answer.
void TestDispatcher::queueHeadRetirement_data()
{
    QTest::addColumn<int>("headMsgId");
    QTest::addColumn<int>("requestedId"); // for a request at the head
    QTest::addColumn<bool>("sent");
    QTest::addColumn<int>("frameId");
    QTest::addColumn<bool>("retired");

    const int request = MsgId::Request;
    QTest::newRow("request for 1 answered, no transfer") << request << 1 << true << 1 << true;
    QTest::newRow("request for 1, message 0 arrives") << request << 1 << true << 0 << false;
    QTest::newRow("request for 0") << request << 0 << true << 0 << true;
    QTest::newRow("request for 10") << request << 10 << true << 10 << true;
    QTest::newRow("request for 10, message 1 arrives") << request << 10 << true << 1 << false;
    QTest::newRow("request for 20") << request << 20 << true << 20 << true;
    QTest::newRow("request for 21") << request << 21 << true << 21 << true;
    QTest::newRow("request for unhandled 7") << request << 7 << true << 7 << true;
    QTest::newRow("request for 500") << request << 500 << true << 500 << true;
    // Message 6 retires the request although 1 was asked for, and message 4 further down retires a
    // sent command in the same way. Both are exceptions to matching by id and still need the sent
    // mark.
    QTest::newRow("request, message 6 arrives") << request << 1 << true << 6 << true;
    QTest::newRow("upload of 20 echoed") << 20 << 0 << true << 20 << true;
    QTest::newRow("upload of 21 echoed") << 21 << 0 << true << 21 << true;
    QTest::newRow("upload of 21, message 20 arrives") << 21 << 0 << true << 20 << false;
    QTest::newRow("upload of 20, message 0 arrives") << 20 << 0 << true << 0 << false;
    QTest::newRow("command, message 4 arrives") << int(MsgId::Command) << 0 << true << 4 << true;
    QTest::newRow("command, message 1 arrives") << int(MsgId::Command) << 0 << true << 1 << false;
    // Not gone out yet: the frame is a late answer to something earlier.
    QTest::newRow("request for 1 not sent yet") << request << 1 << false << 1 << false;
    QTest::newRow("request for 21 not sent yet") << request << 21 << false << 21 << false;
    QTest::newRow("upload of 20 not sent yet") << 20 << 0 << false << 20 << false;
    QTest::newRow("command not sent yet, message 4 arrives") << int(MsgId::Command) << 0 << false << 4 << false;
}

void TestDispatcher::queueHeadRetirement()
{
    QFETCH(int, headMsgId);
    QFETCH(int, requestedId);
    QFETCH(bool, sent);
    QFETCH(int, frameId);
    QFETCH(bool, retired);

    DispatchRig rig;
    CommandItem head = headMsgId == MsgId::Request ? CommandItem::request(quint16(requestedId))
                       : headMsgId == MsgId::Command ? CommandItem::command(1, 3)
                                                     : plainItem(quint16(headMsgId));
    head.sent = sent;
    // Only the head is examined and at most one item leaves.
    rig.queue << head << sentItem(head);

    const DispatchOutcome outcome = rig.feed(quint16(frameId), blankPayload(quint16(frameId)));

    // The second item is a copy that is marked as sent in every row. If the dispatcher searched
    // past an unsent head, it would find that copy and leave 1 item instead of 2; if it removed
    // all matches, an answered row would end with 0.
    QCOMPARE(rig.queue.size(), retired ? 1 : 2);
    QCOMPARE(outcome.answered, retired);
    QVERIFY(outcome.status.isNull());
    QVERIFY(outcome.debugLine.isNull());
}

void TestDispatcher::frameWithoutSyncOnlyMarksLinkAlive_data()
{
    QTest::addColumn<QByteArray>("frame");

    // A complete frame for message 1 with 0x11 throughout its payload, so a roll decoded in spite
    // of the missing sync would not be 0. Only the first byte is then spoiled.
    QByteArray unsynced = frameOf(MsgId::GimbalState, Payload(42, '\x11').bytes);
    unsynced[0] = '\x00';
    QTest::newRow("first byte 0x00") << unsynced;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("\xE5", 1);
}

void TestDispatcher::frameWithoutSyncOnlyMarksLinkAlive()
{
    QFETCH(QByteArray, frame);

    DispatchRig rig;
    // A starting value other than 0 is needed to see the reset. Any bytes from the device, even
    // unusable ones, prove that the link is alive; the sent request, which message 1 would answer,
    // must still be waiting afterwards.
    rig.device.missedReplies = 19;
    rig.queue << sentItem(CommandItem::request(MsgId::GimbalState));

    const DispatchOutcome outcome = rig.feedFrame(frame);

    QCOMPARE(int(rig.device.missedReplies), 0);
    QCOMPARE(rig.queue.size(), 1);
    QCOMPARE(rig.device.gimbalRoll, 0.0f);
    QVERIFY(outcome.status.isNull());
    QVERIFY(outcome.debugLine.isNull());
    QVERIFY(!outcome.showParameterBlock);
    QVERIFY(!outcome.answered);
}

// The filler 0xEE makes a field read from a wrong offset stand out, and values with unequal bytes
// reveal a swapped order: 0x1234 would come back as 0x3412.
void TestDispatcher::decodesDeviceInfo()
{
    DispatchRig rig;
    rig.device.missedReplies = 12;
    // 40 bytes: more than the fixed 38, as the device may send.
    const QByteArray payload = Payload(40, '\xEE')
                                   .u8(16, 0x2A)
                                   .u16(17, 0x1234)
                                   .u16(19, 0xBEEF)
                                   .raw(33, QByteArray("\xC0\xA8\x01\xFE", 4))
                                   .bytes;
    rig.feed(MsgId::DeviceInfo, payload);

    QCOMPARE(int(rig.device.missedReplies), 0);
    QCOMPARE(int(rig.device.systemType), 0x2A);
    QCOMPARE(int(rig.device.controllerVersion), 0x1234);
    // Also checks that the field is unsigned: taken as signed, 0xBEEF would give -16657 instead of
    // 48879.
    QCOMPARE(int(rig.device.gimbalVersion), 0xBEEF);
    // The address in use, kept apart from the configured one of message 20.
    const quint8 inUse[4] = {192, 168, 1, 254};
    QVERIFY(std::equal(inUse, inUse + 4, rig.device.addressInUse));
    const quint8 none[4] = {};
    QVERIFY(std::equal(none, none + 4, rig.device.selfIp));
}

// The values at 1, 5 and 9 end at byte 12 and the first double starts at 14, so byte 13 keeps its
// filler: the layout is packed but not gapless, and cannot be read by adding up field sizes alone.
void TestDispatcher::decodesGimbalState()
{
    DispatchRig rig;
    const QByteArray payload = Payload(42, '\xEE')
                                   .f32(1, -12.5f)
                                   .f32(5, 33.25f)
                                   .f32(9, -179.75f)
                                   .f64(14, 116.397128123456)
                                   .f64(22, -39.916527654321)
                                   .f32(30, 1234.5f)
                                   .f32(34, 8765.25f)
                                   .u32(38, 0x80000F01)
                                   .bytes;
    rig.feed(MsgId::GimbalState, payload);

    const DeviceData &d = rig.device;
    QCOMPARE(d.gimbalRoll, -12.5f);
    QCOMPARE(d.gimbalPitch, 33.25f);
    QCOMPARE(d.gimbalYaw, -179.75f);
    // Needs the full double. Passing through a float would keep about seven digits, roughly
    // 116.3971, and fail the comparison.
    QCOMPARE(d.targetLongitude, 116.397128123456);
    QCOMPARE(d.targetLatitude, -39.916527654321);
    QCOMPARE(d.targetAltitude, 1234.5f);
    QCOMPARE(d.measuredDistance, 8765.25f);
    QCOMPARE(d.functionStateBits, quint32(0x80000F01));
}

void TestDispatcher::decodesCarrierState()
{
    DispatchRig rig;
    Payload payload(67, '\xEE');
    payload.u8(0, 1).f32(1, 1.5f).f32(5, -2.25f).f32(9, 359.5f);
    // Both tables hold signed 16-bit values. The first takes 18 times 2 bytes from offset 13 and
    // ends at 48, the second 9 times 2 from 49 and ends at 66, the last byte of the 67. The steps
    // of 111 and 7001 make every entry different and run from negative to positive.
    for (int k = 0; k < 18; ++k)
        payload.u16(13 + 2 * k, quint16(qint16(-1000 + 111 * k)));
    for (int k = 0; k < 9; ++k)
        payload.u16(49 + 2 * k, quint16(qint16(-30000 + 7001 * k)));
    rig.feed(MsgId::CarrierState, payload.bytes);

    const DeviceData &d = rig.device;
    QCOMPARE(int(d.gnssState), 1);
    QCOMPARE(d.fcRoll, 1.5f);
    QCOMPARE(d.fcPitch, -2.25f);
    QCOMPARE(d.fcYaw, 359.5f);
    for (int k = 0; k < 18; ++k)
        QCOMPARE(int(d.sbusChannels[k]), -1000 + 111 * k);
    for (int k = 0; k < 9; ++k)
        QCOMPARE(int(d.testValues[k]), -30000 + 7001 * k);
}

void TestDispatcher::decodesParameterBlock()
{
    DispatchRig rig;
    Payload payload(64, '\xEE');
    payload.u8(0, quint8(-2))
        .u16(1, quint16(-1234))
        .u16(3, 2345)
        .u16(5, quint16(-32768))
        .u8(7, 5)
        .u16(8, 32767)
        .u16(10, quint16(-1))
        .u16(12, 77);
    // Counting down from 17 keeps an entry from ever equalling its own index, so a map that was
    // filled with indexes would not pass. Entry 5 gets 0xFF in place of 12 to show that the bytes
    // are read as unsigned, 255 and not -1.
    for (int k = 0; k < 18; ++k)
        payload.u8(14 + k, quint8(k == 5 ? 0xFF : 17 - k));
    payload.u8(32, 1)
        .raw(33, QByteArray("\x0A\x00\x00\x07", 4))
        .u8(37, 24)
        .raw(38, QByteArray("\x0A\x00\x00\x01", 4))
        .u8(42, 2)
        .u8(43, 3)
        .raw(44, QByteArray("\xC0\xA8\x02\x0B", 4))
        .raw(48, QByteArray("\xAC\x10\x03\x0C", 4))
        .u16(52, 5000)
        .u16(54, 5001)
        .u16(56, 65535)
        .u16(58, 80)
        .u32(60, 0x00001ABC);
    rig.feed(MsgId::ParameterBlock, payload.bytes);

    const DeviceData &d = rig.device;
    // The byte sent is 254 and has to come back as -2. The offsets below test the sign at both
    // ends of the range, -32768 and 32767, while port 65535 must stay positive.
    QCOMPARE(int(d.gpsInstallation), -2);
    QCOMPARE(int(d.gpsOffsetX), -1234);
    QCOMPARE(int(d.gpsOffsetY), 2345);
    QCOMPARE(int(d.gpsOffsetZ), -32768);
    QCOMPARE(int(d.imuInstallation), 5);
    QCOMPARE(int(d.imuOffsetX), 32767);
    QCOMPARE(int(d.imuOffsetY), -1);
    QCOMPARE(int(d.imuOffsetZ), 77);
    for (int k = 0; k < 18; ++k)
        QCOMPARE(int(d.sbusMap[k]), k == 5 ? 0xFF : 17 - k);
    QCOMPARE(int(d.dhcpEnabled), 1);
    const quint8 selfIp[4] = {10, 0, 0, 7}, gatewayIp[4] = {10, 0, 0, 1};
    const quint8 destIp1[4] = {192, 168, 2, 11}, destIp2[4] = {172, 16, 3, 12};
    QVERIFY(std::equal(selfIp, selfIp + 4, d.selfIp));
    QCOMPARE(int(d.subnetPrefixLength), 24);
    QVERIFY(std::equal(gatewayIp, gatewayIp + 4, d.gatewayIp));
    QCOMPARE(int(d.serviceType1), 2);
    QCOMPARE(int(d.serviceType2), 3);
    QVERIFY(std::equal(destIp1, destIp1 + 4, d.destIp1));
    QVERIFY(std::equal(destIp2, destIp2 + 4, d.destIp2));
    QCOMPARE(int(d.sourcePort1), 5000);
    QCOMPARE(int(d.sourcePort2), 5001);
    QCOMPARE(int(d.destPort1), 65535);
    QCOMPARE(int(d.destPort2), 80);
    QCOMPARE(d.sbusInverseMask, quint32(0x00001ABC));
}

void TestDispatcher::decodesStreamBlock()
{
    DispatchRig rig;
    const QByteArray text("rtsp://192.168.2.119:554/live\nrtsp://192.168.2.119:554/sub");
    // Four address bytes and the stream type come first, and the text follows at once, with no
    // length of its own: it runs to the end of the payload. The line break between the two
    // addresses is kept as it is.
    rig.feed(MsgId::StreamBlock, Payload(5).raw(0, QByteArray("\xC0\xA8\x02\x77\x01", 5)).bytes + text);

    const quint8 cameraIp[4] = {192, 168, 2, 119};
    QVERIFY(std::equal(cameraIp, cameraIp + 4, rig.device.cameraIp));
    QCOMPARE(int(rig.device.streamType), 1);
    QCOMPARE(QByteArray(rig.device.streamText), text);
}

void TestDispatcher::shorterStreamTextLeavesNoRemains()
{
    DispatchRig rig;
    rig.feed(MsgId::StreamBlock, blankPayload(MsgId::StreamBlock) + "rtsp://long.address/stream\nsecond");
    rig.feed(MsgId::StreamBlock, blankPayload(MsgId::StreamBlock) + "ab");

    QCOMPARE(QByteArray(rig.device.streamText), QByteArray("ab"));
    // The comparison above stops at the first zero byte and would miss leftovers behind it. This
    // looks at the rest of the array, where the longer first text would otherwise remain.
    QVERIFY(std::all_of(rig.device.streamText + 2, std::end(rig.device.streamText), [](char c) { return c == 0; }));
}

// The limit is tested from both sides: 384 bytes are kept whole and without a debug line, 385 lose
// one byte and are reported.
void TestDispatcher::streamTextStaysTerminated_data()
{
    QTest::addColumn<int>("textLength");
    QTest::addColumn<QString>("debugLine");

    QTest::newRow("empty") << 0 << QString();
    QTest::newRow("one byte") << 1 << QString();
    QTest::newRow("383 bytes fit") << 383 << QString();
    QTest::newRow("384 bytes fit") << 384 << QString();
    QTest::newRow("385 bytes") << 385 << "Stream text of 385 bytes cut to 384";
    QTest::newRow("largest frame") << 489 << "Stream text of 489 bytes cut to 384";
}

void TestDispatcher::streamTextStaysTerminated()
{
    QFETCH(int, textLength);
    QFETCH(QString, debugLine);

    QByteArray text;
    for (int k = 0; k < textLength; ++k)
        text += char('a' + k % 26);
    DispatchRig rig;
    rig.device.pendingOperation = Operation::Download;
    // One step before the end of a download, with the request for the last block already sent, so
    // the frame under test is the one that finishes the transfer.
    rig.device.operationStep = TransferStep::BlockReceived;
    rig.queue << sentItem(CommandItem::request(MsgId::StreamBlock));

    const DispatchOutcome outcome = rig.feed(MsgId::StreamBlock, blankPayload(MsgId::StreamBlock) + text);

    // Gives 0 for the empty text, 383 for 383 and 384 for 489. With 384 bytes kept, the array
    // needs one more element for the closing zero, or the string built from it below would read on
    // past its end.
    const int kept = qMin(textLength, 384);
    QCOMPARE(QByteArray(rig.device.streamText), text.left(kept));
    QVERIFY(std::all_of(rig.device.streamText + kept, std::end(rig.device.streamText),
                        [](char c) { return c == 0; }));
    QCOMPARE(outcome.debugLine, debugLine);
    QCOMPARE(outcome.debugLine.isNull(), debugLine.isNull());
    // A cut text is still taken.
    QVERIFY(!outcome.frameDropped);
    // A cut text still completes the transfer.
    QCOMPARE(int(rig.device.operationStep), int(TransferStep::Finished));
    QVERIFY(outcome.showParameterBlock);
}

// The lengths other than 0 are one byte below the smallest payload the message may have, for
// example 37 against 38 for message 0 and 66 against 67 for message 10. The transfer rows start at
// the step that a complete frame would move on.
void TestDispatcher::shortPayloadIsNotTakenAsAnswer_data()
{
    QTest::addColumn<int>("msgId");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("step");

    using namespace Operation;
    using namespace TransferStep;
    QTest::newRow("message 0, 37 bytes") << 0 << 37 << int(Download) << int(Queued);
    QTest::newRow("message 0, empty") << 0 << 0 << int(Download) << int(Queued);
    QTest::newRow("message 1, 41 bytes") << 1 << 41 << int(None) << int(Queued);
    QTest::newRow("message 3, 3 bytes") << 3 << 3 << int(None) << int(Queued);
    QTest::newRow("message 10, 66 bytes") << 10 << 66 << int(None) << int(Queued);
    QTest::newRow("message 20, 63 bytes") << 20 << 63 << int(Upload) << int(Queued);
    QTest::newRow("message 21, 4 bytes") << 21 << 4 << int(Download) << int(BlockReceived);
    QTest::newRow("message 21, empty") << 21 << 0 << int(Upload) << int(BlockReceived);
}

void TestDispatcher::shortPayloadIsNotTakenAsAnswer()
{
    QFETCH(int, msgId);
    QFETCH(int, length);
    QFETCH(int, pending);
    QFETCH(int, step);

    DispatchRig rig;
    rig.device.missedReplies = 19;
    rig.device.pendingOperation = quint8(pending);
    rig.device.operationStep = quint8(step);
    // The sequence waits for the save, so that a success wrongly read from a short acknowledgement
    // would show as a changed position.
    rig.sequence = sequenceAt(WriteSequence::Position::SaveDue);
    const CommandItem head = CommandItem::command(200, 1);
    // The head would be retired by the message id alone.
    rig.queue << sentItem(msgId == MsgId::Acknowledge ? head : CommandItem::request(quint16(msgId)));

    // Every byte 0xC8: read as a field, it would show in the record, as an
    // acknowledgement it would be a success for the save.
    const DispatchOutcome outcome = rig.feed(quint16(msgId), QByteArray(length, '\xC8'));

    // A short frame still proves that the device is there, so the counter is reset although
    // nothing else in the frame is used.
    QCOMPARE(int(rig.device.missedReplies), 0);
    QCOMPARE(outcome.debugLine, QStringLiteral("Message %1 too short: %2 payload bytes").arg(msgId).arg(length));
    // Marks the difference from a stream text that was cut: that frame counts as taken, this one
    // as dropped, and both leave a debug line.
    QVERIFY(outcome.frameDropped);
    QVERIFY(!outcome.answered);
    QVERIFY(outcome.status.isNull());
    QVERIFY(!outcome.showParameterBlock);
    QCOMPARE(rig.queue.size(), 1);
    QCOMPARE(int(rig.device.operationStep), step);
    QCOMPARE(rig.position(), int(WriteSequence::Position::SaveDue));
    // One field from each decoded message must still be 0. The filler is 200 as an unsigned byte
    // and -56 as a signed one, so a field that was read would show either way.
    QCOMPARE(int(rig.device.systemType), 0);
    QCOMPARE(rig.device.gimbalRoll, 0.0f);
    QCOMPARE(int(rig.device.gnssState), 0);
    QCOMPARE(int(rig.device.gpsInstallation), 0);
    QCOMPARE(int(rig.device.cameraIp[0]), 0);
}

void TestDispatcher::lengthFieldTrustedOnlyAsFarAsBytesGo()
{
    DispatchRig rig;

    // Message 1 that claims 42 payload bytes but carries 20.
    QByteArray gimbal = frameOf(MsgId::GimbalState, Payload(42, '\x40').bytes);
    // Header and checksum are subtracted from the real size, which leaves 20 payload bytes
    // whatever the length field says. The bytes now in the checksum's place are ordinary payload,
    // yet the complaint expected is about the length.
    gimbal.truncate(frame::HeaderSize + 20 + frame::ChecksumSize);
    rig.queue << sentItem(CommandItem::request(MsgId::GimbalState));
    DispatchOutcome outcome = rig.feedFrame(gimbal);
    QCOMPARE(outcome.debugLine, QStringLiteral("Message 1 too short: 20 payload bytes"));
    QCOMPARE(rig.queue.size(), 1);
    QCOMPARE(rig.device.gimbalRoll, 0.0f);

    // Message 21 whose length field claims far more text than the frame holds:
    // the text ends where the payload does, the checksum is not part of it.
    QByteArray stream = frameOf(MsgId::StreamBlock, blankPayload(MsgId::StreamBlock) + "abc");
    // Written after the frame was built, so only the length field changes. The payload really
    // holds 8 bytes, five in front and "abc", and the smaller of the two sizes decides: the text
    // is 3 bytes long, not the hundreds the field promises.
    le::put16(reinterpret_cast<uchar *>(stream.data()) + frame::LengthOffset, 489);
    outcome = rig.feedFrame(stream);
    QVERIFY(outcome.debugLine.isNull());
    QCOMPARE(QByteArray(rig.device.streamText), QByteArray("abc"));
}

void TestDispatcher::frameWithoutCompleteHeader()
{
    DispatchRig rig;
    rig.device.missedReplies = 3;
    rig.queue << sentItem(CommandItem::request(MsgId::DeviceInfo));

    // The bytes begin with the sync, so unlike the unsynced frames above this one is reported
    // instead of being passed over in silence. The explicit length of 7 is needed because of the
    // zero bytes in the literal.
    const DispatchOutcome outcome = rig.feedFrame(QByteArray("\xAF\xE5\x00\x00\x00\x00\x00", 7));

    QCOMPARE(int(rig.device.missedReplies), 0);
    QCOMPARE(outcome.debugLine, QStringLiteral("Frame of 7 bytes has no complete header"));
    QCOMPARE(rig.queue.size(), 1);
}

// Supplies main and runs the private slots. As the class is declared in a .cpp file, the generated
// .moc has to be included after it, or its meta-object code is missing at link time.
QTEST_MAIN(TestDispatcher)

#include "tst_dispatcher.moc"
