#include "session.h"

#include "dispatcher.h"
#include "messages.h"
#include "paramcodec.h"
#include "protocollog.h"
#include "scheduler.h"
#include "transfer.h"

namespace {

constexpr int largestPayloadSize = ParamCodec::StreamBlockMaxSize;

} // namespace

Session::Session(FrameSink &sink, QObject *parent)
    : QObject(parent), sink(sink), uploadFlashAndDownloadStep(FlashSequence::Idle)
{
    connect(&timer, &QTimer::timeout, this, &Session::tick);
    clock.start();
}

void Session::start(int tickMs)
{
    timer.start(tickMs);
    tick();
}

void Session::stop()
{
    timer.stop();
}

void Session::retire()
{
    retired = true;
    timer.stop();
}

void Session::tick()
{
    if (retired)
        return;
    if (scheduler::countSilentTick(deviceData)) {
        const bool editsDropped = handleLoss();
        emit linkLost(editsDropped);
        if (retired)
            return;
    }
    if (!heldBy())
        reportedHold.reset();

    queueDueOperation();
    if (commandQueue.isEmpty()) {
        // What the sequence would write next waits while an entry holds no
        // value; the controller is polled meanwhile.
        const bool held = transfer::writesController(uploadFlashAndDownloadStep) && heldBy();
        quint8 idle = FlashSequence::Idle;
        if (held)
            reportHold();
        const scheduler::Notes notes =
            scheduler::refillEmptyQueue(deviceData, commandQueue, held ? idle : uploadFlashAndDownloadStep);
        for (const QString &line : notes.debugLines)
            qCDebug(lcProtocol).noquote() << line;
    }
    // An item still at the head after going out was not answered: this is its retransmission.
    stats.sent(commandQueue.first().sent, clock.nsecsElapsed() / 1000);
    sink.sendFrame(buildOutgoingFrame(scheduler::takeItemToSend(commandQueue)));
}

void Session::queueDueOperation()
{
    if (!transfer::awaitsQueueing(deviceData))
        return;
    const quint8 operation = deviceData.pendingOperation;
    if ((operation == Operation::Upload || operation == Operation::Save) && heldBy()) {
        reportHold();
        return;
    }
    const scheduler::Notes notes = scheduler::queuePendingOperation(deviceData, commandQueue);
    if (!notes.status.isNull())
        emit status(notes.status);
    if (operation == Operation::Upload)
        fixUpload();
}

void Session::fixUpload()
{
    Upload fixed;
    fixed.record = intended();
    fixed.generation = generation;
    fixed.textCut = streamEdit && streamTextCut;
    outgoing = fixed.record;
    const bool partOfSequence = uploadFlashAndDownloadStep == FlashSequence::UploadDue;
    if (partOfSequence)
        checked = fixed;
    emit uploadSent(!partOfSequence, fixed.textCut);
}

void Session::receiveFrame(const QByteArray &frame)
{
    if (retired)
        return;
    const quint8 stepBefore = uploadFlashAndDownloadStep;
    const quint8 operation = deviceData.pendingOperation;
    const DispatchOutcome outcome = dispatchFrame(frame, deviceData, commandQueue, uploadFlashAndDownloadStep);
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
        if (outcome.answered && (msgId == MsgId::ParameterBlock || msgId == MsgId::StreamBlock))
            ParamTable::copyBlock(msgId, deviceData, blocksRead);
        emit frameReceived(msgId);
    }
    if (outcome.acknowledgement)
        emit acknowledged(outcome.acknowledgement->ackCode, outcome.acknowledgement->commandCode);

    if (outcome.commandFailed && outcome.acknowledgement->commandCode == CommandCode::SaveParameters
        && stepBefore == FlashSequence::SaveDue) {
        emit status(outcome.status);
        endSequenceRefused();
        return;
    }
    if (!outcome.showParameterBlock) {
        if (!outcome.status.isNull())
            emit status(outcome.status);
        return;
    }

    // A transfer completed: what the controller holds is known anew.
    shown = deviceData;
    ParamTable::copyParameters(blocksRead, *shown);
    const bool readBack = stepBefore == FlashSequence::DownloadDue
                          && uploadFlashAndDownloadStep == FlashSequence::Idle && checked;
    if (readBack)
        checkSequence(outcome.status);
    else
        emit status(outcome.status);
    emit transferCompleted(operation == Operation::Upload);
}

void Session::checkSequence(const StatusReport &downloaded)
{
    const Upload done = *checked;
    checked.reset();
    const QList<ParamFile::Difference> notStored = ParamFile::differences(*shown, done.record);
    dropSettledEdits(done.generation);
    if (hasPendingEdits() || heldBy()) {
        // What the operator set meanwhile goes out next; nothing is verified
        // before it has.
        emit status(downloaded);
        uploadFlashAndDownloadStep = FlashSequence::UploadDue;
        if (!notStored.isEmpty())
            emit sequenceChecked(notStored, done.textCut);
        return;
    }
    emit sequenceChecked(notStored, done.textCut);
}

void Session::endSequenceRefused()
{
    uploadFlashAndDownloadStep = FlashSequence::Idle;
    if (checked)
        dropSettledEdits(checked->generation);
    checked.reset();
    emit storeRefused();
    // The form shows what the controller holds, not what it refused; what
    // the operator set meanwhile goes out after that.
    requestOperation(Operation::Download);
    if (hasPendingEdits())
        startSequence();
}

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

bool Session::forgetEdits()
{
    const bool dropped = hasPendingEdits();
    edits.clear();
    streamEdit.reset();
    problems.clear();
    streamProblem = ParamTable::Problem::None;
    checked.reset();
    reportedHold.reset();
    return dropped;
}

bool Session::handleLoss()
{
    // The controller that answers next may be another unit.
    const bool dropped = forgetEdits();
    shown.reset();
    uploadFlashAndDownloadStep = FlashSequence::Idle;
    transfer::requestOperation(deviceData, Operation::Download);
    return dropped;
}

void Session::restart()
{
    if (forgetEdits())
        emit editsDropped();
    shown.reset();
    deviceData = DeviceData{};
    blocksRead = DeviceData{};
    commandQueue.clear();
    uploadFlashAndDownloadStep = FlashSequence::Idle;
    transfer::requestOperation(deviceData, Operation::Download);
}

void Session::requestOperation(quint8 operation)
{
    transfer::requestOperation(deviceData, operation);
}

void Session::queueCommands(quint8 operation, const QList<CommandItem> &items)
{
    // Marked as queued so the scheduler sends these items instead of
    // replacing them.
    transfer::operationQueued(deviceData, operation);
    commandQueue.clear();
    for (CommandItem item : items) {
        item.params[1] = deviceData.commandSequence++;
        commandQueue.append(item);
    }
}

void Session::setSteering(bool pitchHeld, bool headingHeld)
{
    deviceData.pitchControlActive = pitchHeld ? 1 : 0;
    deviceData.headingControlActive = headingHeld ? 1 : 0;
}

void Session::setSteeringPositions(int pitch, int heading)
{
    pitchPosition = pitch;
    headingPosition = heading;
}

bool Session::refuseUnread()
{
    if (shown)
        return false;
    emit notReadYet();
    return true;
}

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
    if (!hold || (reportedHold && reportedHold->problem == hold->problem && reportedHold->field == hold->field))
        return;
    reportedHold = hold;
    emit writeHeldBy(hold->problem, hold->field);
}

void Session::startSequence()
{
    if (uploadFlashAndDownloadStep == FlashSequence::Idle)
        uploadFlashAndDownloadStep = FlashSequence::UploadDue;
}

bool Session::editParameters(const ParameterEdit &edit, Sequence sequence)
{
    if (refuseUnread())
        return false;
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
        const bool known = existing != edits.constEnd() ? existing->value == reading.value
                                                        : reading.value == ParamTable::value(*shown, field);
        if (!known)
            edits.insert(it.key(), {reading.value, ++generation});
    }

    streamProblem = ParamTable::Problem::None;
    if (edit.streams) {
        // Lines beyond the editors' go back as the controller sent them.
        const QStringList lines = *edit.streams + ParamTable::streamLines(*shown).mid(edit.streams->size());
        const ParamTable::StreamReading reading = ParamTable::readStreams(lines);
        streamProblem = reading.problem;
        const QByteArray current = streamEdit ? streamText : QByteArray(shown->streamText);
        if (reading.problem == ParamTable::Problem::None && reading.text != current) {
            streamEdit = Edit{0, ++generation};
            streamText = reading.text;
            streamTextCut = reading.cut;
        }
    }

    if (sequence == Now && (hasPendingEdits() || heldBy()))
        startSequence();
    return true;
}

bool Session::loadParameters(const DeviceData &file)
{
    if (refuseUnread())
        return false;
    ++generation;
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (int index = 0; index < fields.size(); ++index)
        edits.insert(index, {ParamTable::value(file, fields.at(index)), generation});
    streamEdit = Edit{0, generation};
    streamText = QByteArray(file.streamText);
    streamTextCut = false;
    problems.clear();
    streamProblem = ParamTable::Problem::None;
    startSequence();
    return true;
}

bool Session::uploadParameters()
{
    return requestWrite(Operation::Upload);
}

bool Session::storeParameters()
{
    return requestWrite(Operation::Save);
}

bool Session::requestWrite(quint8 operation)
{
    if (refuseUnread())
        return false;
    if (heldBy()) {
        // Told again: the operator asked.
        reportedHold.reset();
        reportHold();
        return false;
    }
    requestOperation(operation);
    return true;
}

bool Session::restoreDefaults()
{
    requestOperation(Operation::ResetDefaults);
    if (!shown)
        return true;
    // The defaults replace whatever was set; they are read back once
    // restored.
    forgetEdits();
    transfer::defaultsRestored(uploadFlashAndDownloadStep);
    return true;
}

DeviceData Session::intended() const
{
    DeviceData record = shown.value_or(DeviceData{});
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (auto it = edits.constBegin(); it != edits.constEnd(); ++it)
        ParamTable::setValue(record, fields.at(it.key()), it->value);
    if (streamEdit)
        ParamTable::setStreamText(record, streamText);
    return record;
}

QByteArray Session::buildOutgoingFrame(const CommandItem &item)
{
    uchar payload[largestPayloadSize] = {};
    int length = 0;
    switch (item.msgId) {
    case MsgId::Command:
        length = scheduler::encodeCommand(item, deviceData, pitchPosition, headingPosition, payload);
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
    return buildFrame(sink.linkForm(), scheduler::takeFrameSequence(deviceData), item.msgId, payload,
                      quint16(length));
}
