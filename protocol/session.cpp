#include "session.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cstring>

#include "messages.h"
#include "paramcodec.h"
#include "protocollog.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

// Sizes the one buffer that buildOutgoingFrame uses for whichever message it builds, so it has to
// cover the longest of them.
constexpr int largestPayloadSize = ParamCodec::StreamBlockMaxSize;

// A write starts from a record read no longer ago than this; from an older
// one it reads the parameters afresh first (a second of ticks).
constexpr int freshRecordTicks = 20;
// A stray block of the unit before is taken to be the last of them once the
// line has carried none for this long (a second, as long as a silence takes
// to count as a loss).
constexpr int strayQuietTicks = 20;

// Whether an upload of `record` would send exactly the blocks `memory` holds.
bool sameBlocks(const DeviceData &record, const DeviceData &memory)
{
    uchar mine[largestPayloadSize] = {};
    uchar theirs[largestPayloadSize] = {};
    ParamCodec::writeParameterBlock(record, mine);
    ParamCodec::writeParameterBlock(memory, theirs);
    if (std::memcmp(mine, theirs, ParamCodec::ParameterBlockSize) != 0)
        return false;
    const int length = ParamCodec::writeStreamBlock(record, mine);
    return length == ParamCodec::writeStreamBlock(memory, theirs) && std::memcmp(mine, theirs, size_t(length)) == 0;
}

// The last command sequence each controller (by name) was sent from this
// process. A controller tells a retransmission from a new command by the
// command's code and sequence: a session that starts afresh must not begin
// where an earlier one with the same controller left off. Sessions live on
// one thread.
QHash<QString, quint8> &lastCommandSequences()
{
    static QHash<QString, quint8> sequences;
    return sequences;
}

} // namespace

Session::Session(FrameSink &sink, QObject *parent)
    : QObject(parent), sink(sink)
{
    connect(&timer, &QTimer::timeout, this, &Session::tick);
    clock.start();
    beginCommandSequence();
}

void Session::setName(const QString &name)
{
    controllerName = name;
    beginCommandSequence();
}

void Session::beginCommandSequence()
{
    deviceData.commandSequence = freshCommandSequence();
    deviceData.firstCommandSequence = deviceData.commandSequence;
}

quint8 Session::freshCommandSequence() const
{
    // A random start alone could hit the last number sent. In that case the next one is taken: 17
    // drawn after 17 gives 18, and 255 wraps to 0.
    auto start = quint8(QRandomGenerator::global()->bounded(256));
    const auto last = lastCommandSequences().constFind(controllerName);
    if (last != lastCommandSequences().constEnd() && *last == start)
        ++start;
    return start;
}

void Session::start(int tickMs)
{
    // On a running timer this restarts the interval with the new length. The direct call to tick
    // sends a frame at once instead of waiting out the first interval.
    timer.start(tickMs);
    tick();
}

void Session::stop()
{
    timer.stop();
}

void Session::retire()
{
    if (retired)
        return;
    // Set before the replies end, so that tick and receiveFrame do nothing if someone told of a
    // result calls back into the session.
    retired = true;
    timer.stop();
    endReplies(SessionReply::Result::Interrupted);
    updateState();
}

SessionReply *Session::newReply(SessionReply::Kind kind)
{
    return new SessionReply(kind, this);
}

SessionReply *Session::finishedReply(SessionReply::Kind kind, SessionReply::Result result)
{
    SessionReply *reply = newReply(kind);
    reply->finish(result);
    return reply;
}

SessionReply *Session::refusal(SessionReply::Kind kind)
{
    if (retired)
        return finishedReply(kind, SessionReply::Result::Cancelled);
    if (!readRecord)
        return finishedReply(kind, SessionReply::Result::NotReadYet);
    SessionReply *reply = newReply(kind);
    // Told again: the operator asked.
    reportedHold.reset();
    reportHold();
    const std::optional<Hold> hold = heldBy();
    reply->hold = hold->problem;
    reply->holdField = hold->field;
    reply->finish(SessionReply::Result::Held);
    return reply;
}

void Session::tick()
{
    if (retired)
        return;
    ++ticksRun;
    if (ticksSinceRead < freshRecordTicks)
        ++ticksSinceRead;
    if (ticksSinceStray && *ticksSinceStray < strayQuietTicks)
        ++*ticksSinceStray;
    if (scheduler::countSilentTick(deviceData)) {
        lost = true;
        const Unsaved what = startAfresh(SessionReply::Result::NoAnswer);
        // Who answers next may be another unit: its parameters are read anew.
        transfer::requestOperation(deviceData, Operation::Download);
        updateState();
        emit linkLost(what);
        if (retired)
            return;
    }
    if (!heldBy())
        reportedHold.reset();

    queueDueOperation();
    if (commandQueue.isEmpty()) {
        // What the sequence would write next waits while an entry holds no
        // value; the controller is polled meanwhile.
        const bool held = sequence.writesController() && heldBy();
        if (held)
            reportHold();
        else
            skipUploadOfValuesHeld();
        const scheduler::Notes notes =
            scheduler::refillEmptyQueue(deviceData, commandQueue, held ? WriteSequence() : sequence);
        for (const QString &line : notes.debugLines)
            qCDebug(lcProtocol).noquote() << line;
    }
    // An item still at the head after going out was not answered: this is its retransmission.
    stats.sent(commandQueue.first().sent, clock.nsecsElapsed() / 1000);
    const CommandItem item = scheduler::takeItemToSend(commandQueue);
    if (item.requestNumber && item.requestNumber == operationRequest) {
        operationSent = true;
        // A chip reset is not answered: it is through once it went out.
        if (!std::any_of(commandQueue.cbegin(), commandQueue.cend(),
                         [this](const CommandItem &queued) { return queued.requestNumber == operationRequest; })
            && operationReply)
            operationReply->finish(SessionReply::Result::Done);
    }
    noteSent(item);
    sink.sendFrame(buildOutgoingFrame(item));
    updateState();
}

void Session::queueDueOperation()
{
    if (!transfer::awaitsQueueing(deviceData))
        return;
    const quint8 operation = deviceData.pendingOperation;
    // The operation stays pending and is tried again on later ticks until the entry holds a value.
    // Operations other than these two are not held up.
    if ((operation == Operation::Upload || operation == Operation::Save) && heldBy()) {
        reportHold();
        return;
    }
    const scheduler::Notes notes = scheduler::queuePendingOperation(deviceData, commandQueue);
    // Requested by a reply's request, unless the sequence asked for it since.
    if (operationReply && !operationReply->isFinished() && !operationSent) {
        // The number is how tick and answerOperation recognise the reply's own items.
        for (CommandItem &item : commandQueue)
            item.requestNumber = operationRequest;
    }
    if (!notes.status.isNull())
        emit status(notes.status);
    if (operation == Operation::Upload)
        fixUpload();
}

Session::Upload Session::sequenceUpload(bool textCut)
{
    Upload fixed;
    fixed.record = intended();
    fixed.generation = generation;
    fixed.textCut = textCut;
    // An upload that goes out again (another operation took its place
    // before it was through) still answers the edits it carried; those
    // joined since keep their own reply, which the read-back finishes.
    const bool again = checked && checked->reply;
    fixed.reply = again ? checked->reply : nextWrite;
    if (!again)
        nextWrite.clear();
    for (SessionReply *reply : {fixed.reply.data(), nextWrite.data()}) {
        if (reply) {
            reply->uploaded = true;
            reply->streamTextCut = fixed.textCut;
        }
    }
    sentGeneration = generation;
    if (!again && fixed.reply)
        emit writeGoingOut(fixed.reply, fixed.record);
    return fixed;
}

void Session::skipUploadOfValuesHeld()
{
    if (sequence.position() != WriteSequence::Position::UploadDue || !readRecord || !sameBlocks(intended(), *readRecord))
        return;
    // The controller's memory holds the values already, but its flash may
    // not (after a refused, interrupted or timed-out store, perhaps by
    // another console): they are stored all the same, and only the store's
    // acknowledgement and the read-back verify them.
    checked = sequenceUpload(false);
    sequence.uploadNotNeeded();
}

void Session::fixUpload()
{
    const bool textCut = streamEdit && streamTextCut;
    outgoing = intended();
    uploadedUnstored = true;
    if (sequence.position() == WriteSequence::Position::UploadDue) {
        checked = sequenceUpload(textCut);
        return;
    }
    sentGeneration = generation;
    if (operationReply)
        operationReply->streamTextCut = textCut;
    if (textCut)
        emit uploadTextCut();
}

void Session::receiveFrame(const QByteArray &frame)
{
    if (retired)
        return;
    lost = false;
    const WriteSequence::Position stepBefore = sequence.position();
    const CommandItem head = commandQueue.isEmpty() ? CommandItem{} : commandQueue.first();
    const DispatchOutcome outcome = dispatchFrame(frame, deviceData, commandQueue);
    const bool doubtfulRead = outcome.completed == Operation::Download && readInDoubt();
    if (doubtfulRead) {
        // Its answers may be blocks of the unit before, or late answers to
        // older frames (an upload's echo holding earlier values): read again,
        // before the step it was for, a write due too; the record keeps what
        // it held.
        recordInDoubt = true;
        sequence.readFirst();
        readAgain();
    } else if (outcome.completed) {
        if (outcome.completed == Operation::Download)
            recordInDoubt = false;
        sequence.succeeded(*outcome.completed);
    }
    if (!outcome.debugLine.isEmpty())
        qCDebug(lcProtocol).noquote() << outcome.debugLine;
    const qint64 nowUs = clock.nsecsElapsed() / 1000;
    stats.heard(nowUs);
    if (outcome.answered)
        stats.answered(nowUs);
    if (outcome.frameDropped) {
        stats.droppedShort();
        emit frameDropped(outcome.debugLine, frame);
    }
    if (frame.size() >= frame::HeaderSize) {
        const quint16 msgId = qFromLittleEndian<quint16>(frame.constData() + frame::MsgIdOffset);
        if (!outcome.frameDropped) {
            noteArrival(msgId, outcome.answered);
            if (msgId == MsgId::ParameterBlock || msgId == MsgId::StreamBlock)
                noteBlock(msgId, frame, outcome.answered);
        }
        emit frameReceived(msgId);
    }

    const std::optional<DispatchOutcome::Acknowledgement> &ack = outcome.acknowledgement;
    if (ack && outcome.answered && ack->commandCode == CommandCode::SaveParameters && ack->ackCode == AckCode::Success) {
        // What was uploaded is in the controller's flash now.
        uploadedUnstored = false;
        for (SessionReply *reply : {checked ? checked->reply.data() : nullptr, nextWrite.data()}) {
            if (reply && reply->uploaded)
                reply->stored = true;
        }
    }
    if (outcome.commandFailed && ack->commandCode == CommandCode::SaveParameters
        && stepBefore == WriteSequence::Position::SaveDue) {
        emit status(outcome.status);
        endSequenceRefused();
        updateState();
        return;
    }
    if (outcome.showParameterBlock && !doubtfulRead) {
        // A transfer completed: what the controller holds is known anew.
        DeviceData record;
        ParamTable::copyParameters(blocksRead, record);
        record.systemType = deviceData.systemType;
        record.controllerVersion = deviceData.controllerVersion;
        record.gimbalVersion = deviceData.gimbalVersion;
        const std::optional<DeviceData> before = std::exchange(readRecord, record);
        ticksSinceRead = 0;
        if (stepBefore == WriteSequence::Position::RefreshDue && before)
            noteChangesElsewhere(*before);
        const bool readBack = stepBefore == WriteSequence::Position::DownloadDue && sequence.idle() && checked;
        if (readBack)
            checkSequence(outcome.status);
        else
            emit status(outcome.status);
        emit parametersChanged();
    } else if (!doubtfulRead && !outcome.status.isNull()) {
        emit status(outcome.status);
    }
    answerOperation(head, outcome);
    updateState();
}

void Session::noteSent(const CommandItem &item)
{
    const bool restoresDefaults = item.msgId == MsgId::Command && item.commandCode() == CommandCode::RestoreDefaults;
    for (BlockTraffic &traffic : blockTraffic) {
        while (!traffic.unanswered.empty() && ticksRun - traffic.unanswered.front().sentAtTick >= strayQuietTicks)
            traffic.unanswered.pop_front();
        if (restoresDefaults) {
            ++traffic.memoryEpoch;
            traffic.uploadedGeneration.reset();
        }
    }
    const quint16 block = item.msgId == MsgId::Request ? item.requestedId() : item.msgId;
    if (block != MsgId::ParameterBlock && block != MsgId::StreamBlock)
        return;
    BlockTraffic &traffic = blockTraffic[block == MsgId::StreamBlock];
    if (item.msgId == MsgId::Request) {
        traffic.askedAmidEarlierEpoch =
            std::any_of(traffic.unanswered.cbegin(), traffic.unanswered.cend(),
                        [&traffic](const BlockTraffic::Unanswered &frame) { return frame.memoryEpoch != traffic.memoryEpoch; });
    } else if (traffic.uploadedGeneration != sentGeneration) {
        ++traffic.memoryEpoch;
        traffic.uploadedGeneration = sentGeneration;
    }
    traffic.unanswered.push_back({ticksRun, traffic.memoryEpoch});
}

bool Session::readInDoubt()
{
    bool amidEarlierEpoch = false;
    for (BlockTraffic &traffic : blockTraffic)
        amidEarlierEpoch |= std::exchange(traffic.askedAmidEarlierEpoch, false);
    return amidEarlierEpoch || (ticksSinceStray && *ticksSinceStray < strayQuietTicks);
}

void Session::noteBlock(quint16 msgId, const QByteArray &frame, bool answered)
{
    BlockTraffic &traffic = blockTraffic[msgId == MsgId::StreamBlock];
    const bool asked = !traffic.unanswered.empty();
    if (answered) {
        // Taken as the answer to the frame that just went out; one to an
        // older frame comes unasked for.
        if (asked)
            traffic.unanswered.pop_back();
        traffic.lastAnswer = frame;
        return;
    }
    if (asked)
        traffic.unanswered.pop_front();
    // A late answer to a request sent again, or the same frame twice, is
    // this controller's.
    if (asked || frame == traffic.lastAnswer)
        return;
    // Nobody asked for it since the session started: an answer of the unit
    // before, still on its way (a line that carried another controller). A
    // block the last read took may have been one too: the parameters are
    // read again, before a write due goes out from them; once its upload
    // went out, its own echoes may be on their way too.
    const bool uploadDue = sequence.position() == WriteSequence::Position::UploadDue && !checked;
    if (uploadDue)
        sequence.readFirst();
    // Never in place of another operation asked for, but for the upload the
    // sequence has just put back.
    const quint8 pending = deviceData.pendingOperation;
    const bool mayRead = pending == Operation::Download || pending == Operation::None
                         || (uploadDue && pending == Operation::Upload);
    if (sequence.writesController() || !mayRead)
        return;
    qCDebug(lcProtocol).noquote() << QStringLiteral("Message %1 not asked for; reading the parameters again").arg(msgId);
    recordInDoubt = true;
    ticksSinceStray = 0;
    readAgain();
}

void Session::readAgain()
{
    blocksRead = DeviceData{};
    transfer::requestOperation(deviceData, Operation::Download);
    // A read asked for is answered by the read made again.
    if (operationReply && operationReply->kind() == SessionReply::Kind::Read && !operationReply->isFinished())
        operationSent = false;
}

void Session::noteArrival(quint16 msgId, bool answered)
{
    switch (msgId) {
    case MsgId::DeviceInfo: {
        ControllerIdentity identity;
        identity.model = deviceData.systemType;
        identity.controllerVersion = deviceData.controllerVersion;
        identity.gimbalVersion = deviceData.gimbalVersion;
        std::memcpy(identity.addressInUse, deviceData.addressInUse, sizeof identity.addressInUse);
        controllerIdentity = identity;
        emit identityChanged();
        break;
    }
    case MsgId::GimbalState:
        // Passed on by telemetry(), so that a value not heard yet can be told from one reported as
        // zero.
        gimbalStateHeard = true;
        break;
    case MsgId::CarrierState:
        carrierStateHeard = true;
        break;
    case MsgId::ParameterBlock:
    case MsgId::StreamBlock:
        // Only the answer to this session's own request is the controller's
        // record; a late or stray block is not.
        if (answered)
            ParamTable::copyBlock(msgId, deviceData, blocksRead);
        break;
    default:
        break;
    }
}

void Session::answerOperation(const CommandItem &answeredHead, const DispatchOutcome &outcome)
{
    if (!operationReply || !outcome.answered || !answeredHead.sent || answeredHead.requestNumber != operationRequest)
        return;
    // The read is made again (a block of the unit before was met): its
    // reply waits for that one.
    if (operationReply->kind() == SessionReply::Kind::Read && transfer::awaitsQueueing(deviceData)
        && deviceData.pendingOperation == Operation::Download)
        return;
    if (outcome.commandFailed) {
        operationReply->finish(SessionReply::Result::Refused);
        return;
    }
    for (const CommandItem &item : std::as_const(commandQueue)) {
        if (item.requestNumber == operationRequest)
            return;
    }
    operationReply->finish(SessionReply::Result::Done);
}

void Session::checkSequence(const StatusReport &downloaded)
{
    const Upload done = *checked;
    checked.reset();
    const QList<ParamFile::Difference> notStored = ParamFile::differences(*readRecord, done.record);
    dropSettledEdits(done.generation);
    const auto finishChecked = [&notStored](SessionReply *reply) {
        if (!reply)
            return;
        reply->differences = notStored;
        reply->finish(notStored.isEmpty() ? SessionReply::Result::Verified : SessionReply::Result::NotStored);
    };
    if (hasPendingEdits() || heldBy()) {
        // What the operator set meanwhile goes out next; nothing is verified
        // before it has. The reply of what went out is through all the same.
        emit status(downloaded);
        sequence.uploadAgain();
        finishChecked(done.reply);
        return;
    }
    finishChecked(done.reply);
    // Edits made meanwhile that the controller held already are through too.
    finishChecked(nextWrite);
}

void Session::endSequenceRefused()
{
    sequence.stop();
    if (checked) {
        dropSettledEdits(checked->generation);
        if (checked->reply)
            checked->reply->finish(SessionReply::Result::Refused);
    }
    checked.reset();
    // The form shows what the controller holds, not what it refused; what
    // the operator set meanwhile goes out after that.
    transfer::requestOperation(deviceData, Operation::Download);
    if (operationReply && !operationSent)
        operationReply->finish(SessionReply::Result::Cancelled);
    // Edits made meanwhile go out next; also those the controller's memory
    // holds already, which the refused store left out of its flash.
    if (hasPendingEdits() || nextWrite)
        startSequence();
}

// An edit is settled when the upload carried it or when the record shows its value anyway. With 5
// uploaded, edit 4 goes even if the controller did not take it, and edit 7 stays unless its value
// already matches. Keeping values that were not taken would upload them over and over.
void Session::dropSettledEdits(int uploadedGeneration)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (auto it = edits.begin(); it != edits.end();) {
        const bool settled = it->generation <= uploadedGeneration
                             || it->value == ParamTable::value(deviceData, fields.at(it.key()));
        it = settled ? edits.erase(it) : std::next(it);
    }
    if (streamEdit && (streamEdit->generation <= uploadedGeneration
                       || QByteArray(deviceData.streamText) == streamText))
        streamEdit.reset();
}

bool Session::hasPendingEdits() const
{
    return !edits.isEmpty() || streamEdit.has_value();
}

Session::Unsaved Session::unsaved() const
{
    // Tested first: an upload that is not in flash yet is reported even when newer edits wait too.
    if (uploadedUnstored)
        return Unsaved::UploadedUnstored;
    // Edits that went out stay listed until the sequence ends, so it takes their numbers to tell
    // whether any are unsent.
    const bool notSent = std::any_of(edits.cbegin(), edits.cend(),
                                     [this](const Edit &edit) { return edit.generation > sentGeneration; })
                         || (streamEdit && streamEdit->generation > sentGeneration);
    return notSent ? Unsaved::Edits : Unsaved::Nothing;
}

// Drops checked without ending its reply, so callers have to end the replies first. The generation
// is not reset: later edits still get numbers above sentGeneration.
void Session::forgetEdits()
{
    edits.clear();
    streamEdit.reset();
    problems.clear();
    streamProblem = ParamTable::Problem::None;
    checked.reset();
    reportedHold.reset();
}

// The given result is for work already under way; a write or operation that had not gone out is
// cancelled instead.
void Session::endReplies(SessionReply::Result wentOut)
{
    if (checked && checked->reply)
        checked->reply->finish(wentOut);
    if (nextWrite)
        nextWrite->finish(SessionReply::Result::Cancelled);
    if (operationReply)
        operationReply->finish(operationSent ? wentOut : SessionReply::Result::Cancelled);
}

Session::Unsaved Session::startAfresh(SessionReply::Result wentOut)
{
    const Unsaved what = unsaved();
    endReplies(wentOut);
    forgetEdits();
    readRecord.reset();
    uploadedUnstored = false;
    sequence.stop();
    ++incarnationCount;
    return what;
}

void Session::restart()
{
    const Unsaved what = startAfresh(SessionReply::Result::Interrupted);
    lost = false;
    deviceData = DeviceData{};
    beginCommandSequence();
    blocksRead = DeviceData{};
    blockTraffic[0] = blockTraffic[1] = BlockTraffic{};
    recordInDoubt = false;
    ticksSinceStray.reset();
    controllerIdentity.reset();
    gimbalStateHeard = false;
    carrierStateHeard = false;
    commandQueue.clear();
    transfer::requestOperation(deviceData, Operation::Download);
    if (what != Unsaved::Nothing)
        emit leftUnsaved(what);
    updateState();
}

SessionReply *Session::requestOperation(quint8 operation)
{
    SessionReply::Kind kind = SessionReply::Kind::Command;
    switch (operation) {
    case Operation::Download:
        kind = SessionReply::Kind::Read;
        break;
    case Operation::Upload:
        kind = SessionReply::Kind::Upload;
        break;
    case Operation::Save:
        kind = SessionReply::Kind::Store;
        break;
    case Operation::ResetDefaults:
        kind = SessionReply::Kind::RestoreDefaults;
        break;
    default:
        break;
    }
    if (retired)
        return finishedReply(kind, SessionReply::Result::Cancelled);
    // What it replaces ends here.
    if (operationReply)
        operationReply->finish(operationSent ? SessionReply::Result::Interrupted : SessionReply::Result::Cancelled);
    operationReply = newReply(kind);
    operationRequest = ++lastRequest;
    operationSent = false;
    transfer::requestOperation(deviceData, operation);
    updateState();
    return operationReply;
}

SessionReply *Session::runCommand(quint8 operation)
{
    switch (operation) {
    case Operation::Download:
        return readParameters();
    case Operation::Upload:
        return uploadParameters(ParameterEdit{});
    case Operation::Save:
        return storeParameters();
    case Operation::ResetDefaults:
        return restoreDefaults();
    default:
        return requestOperation(operation);
    }
}

SessionReply *Session::readParameters()
{
    return requestOperation(Operation::Download);
}

SessionReply *Session::queueCommands(quint8 operation, const QList<CommandItem> &items)
{
    SessionReply *reply = requestOperation(operation);
    // Marked as queued so the scheduler sends these items instead of
    // replacing them.
    transfer::operationQueued(deviceData, operation);
    commandQueue.clear();
    for (CommandItem item : items) {
        // Numbers are given in list order and replace what the byte held. With 254 next, three
        // items get 254, 255 and 0.
        item.params[1] = scheduler::takeCommandSequence(deviceData);
        item.requestNumber = operationRequest;
        commandQueue.append(item);
    }
    return reply;
}

// Works through the record: while either flag is set, an empty queue is refilled with a control
// command instead of the polls, and commands carry the slider positions.
void Session::setSteering(bool pitchHeld, bool headingHeld)
{
    deviceData.pitchControlActive = pitchHeld ? 1 : 0;
    deviceData.headingControlActive = headingHeld ? 1 : 0;
}

void Session::setSteeringPositions(int pitch, int heading)
{
    // Read when a command is encoded, so the latest positions go out; with no slider held, zeros
    // are sent in their place.
    pitchPosition = pitch;
    headingPosition = heading;
}

// Walks the table and not the problems, so that of several bad entries the first in table order is
// named. The stream text comes last and is told by its null field.
std::optional<Session::Hold> Session::heldBy() const
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (int index = 0; index < fields.size(); ++index) {
        if (problems.contains(index))
            return Hold{problems.value(index), &fields.at(index)};
    }
    if (streamProblem != ParamTable::Problem::None)
        return Hold{streamProblem, nullptr};
    return std::nullopt;
}

void Session::reportHold()
{
    const std::optional<Hold> hold = heldBy();
    // While a write waits, tick gets here repeatedly; an unchanged hold is not announced again.
    if (!hold || (reportedHold && reportedHold->problem == hold->problem && reportedHold->field == hold->field))
        return;
    reportedHold = hold;
    emit writeHeldBy(hold->problem, hold->field);
}

void Session::startSequence()
{
    sequence.start(ticksSinceRead >= freshRecordTicks);
}

void Session::noteChangesElsewhere(const DeviceData &before)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    QStringList changed;
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it) {
        const ParamTable::Field &field = fields.at(it.key());
        if (ParamTable::value(before, field) != ParamTable::value(*readRecord, field))
            changed << field.key;
    }
    if (streamEdit && QByteArray(before.streamText) != QByteArray(readRecord->streamText))
        changed << QStringLiteral("stream");
    if (changed.isEmpty())
        return;
    changed.sort();
    qCDebug(lcProtocol).noquote() << QStringLiteral("Changed by another writer since they were read: %1")
                                         .arg(changed.join(QStringLiteral(", ")));
    emit editsChangedElsewhere(changed);
}

// Needs readRecord to be set, which the callers check. An entry without a value goes into problems
// and leaves an earlier edit of that field in place.
void Session::applyEdit(const ParameterEdit &edit)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    // Entries not named are as the form was filled: nothing of theirs waits.
    problems.clear();
    for (auto it = edit.entries.constBegin(); it != edit.entries.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= fields.size())
            continue;
        const ParamTable::Field &field = fields.at(it.key());
        if (!field.hasEntry())
            continue;
        const ParamTable::Reading reading = ParamTable::read(field, it.value());
        if (!reading.ok()) {
            problems.insert(it.key(), reading.problem);
            continue;
        }
        const auto existing = edits.constFind(it.key());
        // A waiting edit takes precedence over the record. With 10 on record, typing 12 and then
        // 10 again differs from the edit and gets a new number; dropping it instead would leave a
        // 12 that was already uploaded standing.
        const bool known = existing != edits.constEnd() ? existing->value == reading.value
                                                        : reading.value == ParamTable::value(*readRecord, field);
        if (!known)
            edits.insert(it.key(), {reading.value, ++generation});
    }

    streamProblem = ParamTable::Problem::None;
    if (edit.streams) {
        // Lines beyond the editors' go back as the controller sent them.
        const QStringList lines = *edit.streams + ParamTable::streamLines(*readRecord).mid(edit.streams->size());
        const ParamTable::StreamReading reading = ParamTable::readStreams(lines);
        streamProblem = reading.problem;
        const QByteArray current = streamEdit ? streamText : QByteArray(readRecord->streamText);
        if (reading.problem == ParamTable::Problem::None && reading.text != current) {
            // The 0 is a filler, as the text itself is kept in streamText.
            streamEdit = Edit{0, ++generation};
            streamText = reading.text;
            streamTextCut = reading.cut;
        }
    }
}

// Edits made before the next upload share one reply because they go out together; fixUpload then
// takes it over.
SessionReply *Session::writeReply()
{
    if (!nextWrite)
        nextWrite = newReply(SessionReply::Kind::Write);
    startSequence();
    updateState();
    return nextWrite;
}

SessionReply *Session::editParameters(const ParameterEdit &edit)
{
    if (!writable())
        return refusal(SessionReply::Kind::Write);
    const int before = generation;
    applyEdit(edit);
    if (generation != before || heldBy() || nextWrite)
        return writeReply();
    // Nothing new: a running sequence carries it, or the controller's
    // record holds it already and nothing needs to go out (which says
    // nothing of its flash).
    if (checked && checked->reply)
        return checked->reply;
    SessionReply *reply = newReply(SessionReply::Kind::Write);
    reply->finish(SessionReply::Result::Done);
    return reply;
}

SessionReply *Session::loadParameters(const DeviceData &file)
{
    if (!writable())
        return refusal(SessionReply::Kind::Write);
    ++generation;
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (int index = 0; index < fields.size(); ++index)
        edits.insert(index, {ParamTable::value(file, fields.at(index)), generation});
    streamEdit = Edit{0, generation};
    streamText = QByteArray(file.streamText);
    streamTextCut = false;
    problems.clear();
    streamProblem = ParamTable::Problem::None;
    return writeReply();
}

SessionReply *Session::uploadParameters(const ParameterEdit &edit)
{
    if (!writable())
        return refusal(SessionReply::Kind::Upload);
    applyEdit(edit);
    if (heldBy())
        return refusal(SessionReply::Kind::Upload);
    return requestOperation(Operation::Upload);
}

SessionReply *Session::storeParameters()
{
    if (!writable() || heldBy())
        return refusal(SessionReply::Kind::Store);
    return requestOperation(Operation::Save);
}

SessionReply *Session::restoreDefaults()
{
    if (retired)
        return finishedReply(SessionReply::Kind::RestoreDefaults, SessionReply::Result::Cancelled);
    SessionReply *reply = requestOperation(Operation::ResetDefaults);
    // The defaults replace whatever was set; they are read once restored,
    // also when they replaced the first read of the controller. A write
    // whose values went out may have left them in the controller's memory.
    if (checked && checked->reply)
        checked->reply->finish(checked->reply->uploaded ? SessionReply::Result::Interrupted
                                                        : SessionReply::Result::Cancelled);
    if (nextWrite)
        nextWrite->finish(SessionReply::Result::Cancelled);
    forgetEdits();
    sequence.defaultsRestored();
    updateState();
    return reply;
}

bool Session::withdraw(SessionReply *reply)
{
    if (!reply || reply->isFinished() || reply->session() != this)
        return false;
    const bool write = reply == nextWrite.data();
    if (!write && (reply != operationReply.data() || operationSent))
        return false;
    // What no upload carried yet is what the reply would have sent.
    for (auto it = edits.begin(); it != edits.end();)
        it = it->generation > sentGeneration ? edits.erase(it) : std::next(it);
    if (streamEdit && streamEdit->generation > sentGeneration)
        streamEdit.reset();
    problems.clear();
    streamProblem = ParamTable::Problem::None;
    if (write) {
        const bool sequenceStartedByIt = !checked && (sequence.position() == WriteSequence::Position::UploadDue
                                                      || sequence.position() == WriteSequence::Position::RefreshDue);
        if (sequenceStartedByIt)
            sequence.stop();
    } else {
        if (transfer::awaitsQueueing(deviceData))
            transfer::requestOperation(deviceData, Operation::None);
        commandQueue.erase(std::remove_if(commandQueue.begin(), commandQueue.end(),
                                          [this](const CommandItem &item) {
                                              return item.requestNumber == operationRequest;
                                          }),
                           commandQueue.end());
    }
    reply->finish(SessionReply::Result::Cancelled);
    updateState();
    emit parametersChanged();
    return true;
}

// Lays the edits over a copy, so readRecord stays as the controller reported it. With nothing
// read, the copy starts as a default record.
DeviceData Session::intended() const
{
    DeviceData record = readRecord.value_or(DeviceData{});
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it)
        ParamTable::setValue(record, fields.at(it.key()), it->value);
    if (streamEdit)
        ParamTable::setStreamText(record, streamText);
    return record;
}

Telemetry Session::telemetry() const
{
    Telemetry live;
    live.values = deviceData;
    live.gimbalStateHeard = gimbalStateHeard;
    live.carrierStateHeard = carrierStateHeard;
    return live;
}

Session::State Session::state() const
{
    if (retired)
        return State::Retired;
    if (lost)
        return State::Lost;
    if (!readRecord) {
        const bool reading = deviceData.pendingOperation == Operation::Download
                             || sequence.position() == WriteSequence::Position::DownloadDue;
        return reading ? State::Reading : State::NotRead;
    }
    switch (sequence.position()) {
    case WriteSequence::Position::RefreshDue:
        return State::Refreshing;
    case WriteSequence::Position::UploadDue:
        return State::Uploading;
    case WriteSequence::Position::SaveDue:
        return State::Storing;
    case WriteSequence::Position::DownloadDue:
        return State::ReadingBack;
    case WriteSequence::Position::Idle:
        break;
    }
    // A transfer asked for alone is as much under way as the sequence's.
    if (operationReply && !operationReply->isFinished()) {
        switch (operationReply->kind()) {
        case SessionReply::Kind::Read:
            return State::Reading;
        case SessionReply::Kind::Upload:
            return State::Uploading;
        case SessionReply::Kind::Store:
            return State::Storing;
        default:
            break;
        }
    }
    return State::Ready;
}

void Session::updateState()
{
    const State now = state();
    if (now == reportedState)
        return;
    // Stored before the signal, so a receiver that brings about another updateState() does not get
    // the same state twice.
    reportedState = now;
    emit stateChanged(now);
}

QByteArray Session::buildOutgoingFrame(const CommandItem &item)
{
    uchar payload[largestPayloadSize] = {};
    // Stays 0 for a message id without a case below, which gives a frame with an empty payload.
    int length = 0;
    switch (item.msgId) {
    case MsgId::Command:
        length = scheduler::encodeCommand(item, deviceData, pitchPosition, headingPosition, payload);
        // Noted when the command is built for sending and not when it is queued, so numbers of
        // items dropped from the queue do not count.
        lastCommandSequences().insert(controllerName, item.params[1]);
        break;
    case MsgId::Request:
        length = scheduler::encodeRequest(item, payload);
        break;
    case MsgId::ParameterBlock:
        ParamCodec::writeParameterBlock(outgoing, payload);
        length = ParamCodec::ParameterBlockSize;
        break;
    case MsgId::StreamBlock:
        qCDebug(lcProtocol).noquote() << ParamCodec::streamLogLine(ParamTable::streamLines(outgoing));
        length = ParamCodec::writeStreamBlock(outgoing, payload);
        break;
    default:
        break;
    }
    // A retransmission gets a new frame sequence here, while the command's own sequence sits in
    // the item and stays the same.
    return buildFrame(sink.linkForm(), scheduler::takeFrameSequence(deviceData), item.msgId, payload,
                      quint16(length));
}
