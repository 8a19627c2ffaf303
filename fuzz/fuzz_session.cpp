// The session between an operator and two simulated controllers: the input
// decides the operator's actions (edits, a loaded file, upload, store, a
// change of controller, ticks) and the fate of every answer (at once, late,
// lost, twice). After each step:
//  (a) each controller holds, in RAM and in flash, for every field and the
//      stream text, its own original value or one the operator set while
//      that controller was the one shown - never a value of the other;
//  (b) when a write's reply reports a read-back that matches the upload, the
//      controller's flash holds exactly what was read back (parameters());
//      a later edit may be waiting for its own write;
//  (c) no reply finishes twice, and none with a result of the controller's
//      while another is on the link;
//  (d) the address a controller reports in use (message 0, a DHCP lease
//      here) never reaches a parameter field: (a) holds it to that;
//  (e) every reply finishes: once the input has run out and the session has
//      settled, the controller falls silent, and within the ticks that take
//      the link to lost and a few more no reply is still pending.
//
// Input: one action byte at a time (see step()), each followed by the bytes
// that action takes; every answer the controller gives takes one fate byte.
// When the input runs out, the session ticks on with every answer arriving
// at once, so that a running sequence can finish.

#include <QByteArray>
#include <QHash>
#include <QMetaEnum>
#include <QSet>
#include <QVector>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzapplication.h"
#include "devicedata.h"
#include "frame.h"
#include "messages.h"
#include "paramtable.h"
#include "scheduler.h"
#include "session.h"

namespace {

// The actions of the current input, for a report; kept only when the
// environment names FUZZ_SESSION_TRACE (set it to replay a crash input).
bool tracing = false;
std::string trace;
#define NOTE(text)             \
    do {                       \
        if (tracing)           \
            trace += (text);   \
    } while (false)

[[noreturn]] void violation(const std::string &what)
{
    std::fprintf(stderr, "fuzz_session: %s\n%s%s\n", what.c_str(),
                 tracing ? "actions:\n" : "(run again with FUZZ_SESSION_TRACE=1 for the actions)", trace.c_str());
    __builtin_trap();
}

class Input
{
public:
    Input(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool empty() const { return at >= size; }
    quint8 byte() { return at < size ? data[at++] : 0; }
    quint32 word() { return quint32(byte()) | quint32(byte()) << 8 | quint32(byte()) << 16 | quint32(byte()) << 24; }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

// --- The simulated controller ---------------------------------------------------
// Its own reading of the frames: AF E5, payload length (LE16) at byte 2,
// message id (LE16) at byte 8, the payload from byte 10. It keeps its
// parameters as the payloads of messages 20 and 21 (header and text), in RAM
// and in flash.

constexpr int blockSize = 64;
constexpr int streamHeaderSize = 5;
constexpr int textCapacity = 384;

struct Message
{
    quint16 id;
    QByteArray payload;
};

class Controller
{
public:
    QByteArray ram20, flash20;
    QByteArray ram21, flash21; // header, then the text
    quint8 systemType = 0;
    bool refusesStores = false;
    // What each field (by index) and the stream text may hold.
    QVector<QSet<qint64>> allowed;
    QSet<QByteArray> allowedTexts;

    QList<Message> receive(const QByteArray &frame) const
    {
        if (frame.size() < 12 || uchar(frame[0]) != 0xAF || uchar(frame[1]) != 0xE5)
            violation("the session sent something that is no frame");
        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        const int length = qFromLittleEndian<quint16>(bytes + 2);
        const quint16 id = qFromLittleEndian<quint16>(bytes + 8);
        if (frame.size() != length + 12)
            violation("a frame whose length field does not fit it");
        const QByteArray payload = frame.mid(10, length);
        switch (id) {
        case 6: // a request: the requested id in bytes 0..1
            return answerRequest(qFromLittleEndian<quint16>(bytes + 10));
        case 20:
        case 21:
            return {};
        case 4: // a command: its code in byte 0
            return {acknowledgement(payload.isEmpty() ? 0 : quint8(payload[0]))};
        default:
            violation("the session sent message " + std::to_string(id));
        }
    }

    // Uploads change the controller; the rest of receive() only answers.
    QList<Message> take(const QByteArray &frame)
    {
        const auto *bytes = reinterpret_cast<const uchar *>(frame.constData());
        const int length = qFromLittleEndian<quint16>(bytes + 2);
        const quint16 id = qFromLittleEndian<quint16>(bytes + 8);
        const QByteArray payload = frame.mid(10, length);
        if (id == 20) {
            if (payload.size() != blockSize)
                violation("message 20 of " + std::to_string(payload.size()) + " bytes");
            ram20 = payload;
            return {{20, ram20}};
        }
        if (id == 21) {
            if (payload.size() < streamHeaderSize || payload.size() > streamHeaderSize + textCapacity)
                violation("message 21 of " + std::to_string(payload.size()) + " bytes");
            ram21 = payload;
            return {{21, ram21}};
        }
        if (id == 4 && !payload.isEmpty() && quint8(payload[0]) == CommandCode::SaveParameters && !refusesStores) {
            flash20 = ram20;
            flash21 = ram21;
        }
        return receive(frame);
    }

private:
    QList<Message> answerRequest(quint16 wanted) const
    {
        switch (wanted) {
        case 0: {
            QByteArray info(38, '\0');
            info[16] = char(systemType);
            info[17] = 21; // firmware 2.1
            info[19] = 13;
            // The address in use: a lease, never one its parameters hold.
            info[33] = char(10), info[34] = char(77), info[35] = char(systemType), info[36] = char(1);
            return {{0, info}};
        }
        case 1:
            return {{1, QByteArray(42, '\0')}};
        case 10:
            return {{10, QByteArray(67, '\0')}};
        case 20:
            return {{20, ram20}};
        case 21:
            return {{21, ram21}};
        default:
            violation("a request for message " + std::to_string(wanted));
        }
    }

    Message acknowledgement(quint8 command) const
    {
        QByteArray ack(4, '\0');
        const bool refused = command == CommandCode::SaveParameters && refusesStores;
        ack[2] = char(refused ? AckCode::Failure : AckCode::Success);
        ack[3] = char(command);
        return {3, ack};
    }
};

// The parameters a controller's payloads hold, as the console reads them.
DeviceData held(const QByteArray &block, const QByteArray &stream)
{
    DeviceData record;
    ParamTable::readBlock(MsgId::ParameterBlock, reinterpret_cast<const uchar *>(block.constData()), record);
    ParamTable::readBlock(MsgId::StreamBlock, reinterpret_cast<const uchar *>(stream.constData()), record);
    ParamTable::setStreamText(record, stream.mid(streamHeaderSize));
    return record;
}

// A distinct value in every field for each of the two controllers.
DeviceData originalRecord(int unit)
{
    DeviceData record;
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (int index = 0; index < fields.size(); ++index) {
        const ParamTable::Field &field = fields.at(index);
        qint64 value;
        if (field.kind == ParamTable::Kind::OtherBits) {
            value = unit == 0 ? 0x00140000 : 0x80000000;
        } else {
            const qint64 span = qMin<qint64>(field.high - field.low + 1, 1ll << 31);
            value = field.low + (index * 7 + 3 + unit) % span;
        }
        ParamTable::setValue(record, field, value);
    }
    ParamTable::setStreamText(record, unit == 0 ? QByteArray("rtsp://a/1\nrtsp://a/2") : QByteArray("rtsp://b/1"));
    return record;
}

void setUp(Controller &controller, int unit)
{
    const DeviceData record = originalRecord(unit);
    controller.ram20 = QByteArray(blockSize, '\0');
    ParamTable::writeBlock(MsgId::ParameterBlock, record, reinterpret_cast<uchar *>(controller.ram20.data()));
    controller.ram21 = QByteArray(streamHeaderSize, '\0');
    ParamTable::writeBlock(MsgId::StreamBlock, record, reinterpret_cast<uchar *>(controller.ram21.data()));
    controller.ram21 += QByteArray(record.streamText);
    controller.flash20 = controller.ram20;
    controller.flash21 = controller.ram21;
    controller.systemType = quint8(1 + unit);
    controller.refusesStores = false;
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    controller.allowed = QVector<QSet<qint64>>(fields.size());
    for (int index = 0; index < fields.size(); ++index)
        controller.allowed[index].insert(ParamTable::value(record, fields.at(index)));
    controller.allowedTexts = {QByteArray(record.streamText)};
}

// --- The link between them ---------------------------------------------------------

class Link : public FrameSink
{
public:
    LinkForm linkForm() const override { return LinkForm::Serial; }
    void sendFrame(const QByteArray &bytes) override { sent.append(bytes); }
    QList<QByteArray> sent;
};

struct InFlight
{
    int dueTick;
    QByteArray frame;
};

// A reply of the session, as the invariants follow it.
struct ReplyRecord
{
    int unit;
    SessionReply::Kind kind;
    int finishes = 0;
};

struct World
{
    Link link;
    QHash<const SessionReply *, ReplyRecord> replies;
    Session *session = nullptr;
    Controller controllers[2];
    int current = 0;
    int tickCount = 0;
    // The controller on the link answers nothing.
    bool silent = false;
    quint16 replySequence = 0;
    QList<InFlight> inFlight;
};

World *world = nullptr;

QByteArray frameOf(const Message &message)
{
    return buildFrame(LinkForm::Serial, world->replySequence++, message.id,
                      reinterpret_cast<const uchar *>(message.payload.constData()), quint16(message.payload.size()));
}

void checkHoldings()
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    for (int unit = 0; unit < 2; ++unit) {
        const Controller &controller = world->controllers[unit];
        const DeviceData copies[2] = {held(controller.ram20, controller.ram21),
                                      held(controller.flash20, controller.flash21)};
        for (int copy = 0; copy < 2; ++copy) {
            const char *where = copy == 0 ? "RAM" : "flash";
            for (int index = 0; index < fields.size(); ++index) {
                const qint64 value = ParamTable::value(copies[copy], fields.at(index));
                if (!controller.allowed.at(index).contains(value))
                    violation("controller " + std::to_string(unit) + " holds in " + where + " "
                              + fields.at(index).key.toStdString() + " = " + std::to_string(value)
                              + ", which nobody set on it");
            }
            if (!controller.allowedTexts.contains(QByteArray(copies[copy].streamText)))
                violation("controller " + std::to_string(unit) + " holds in " + where + " the stream text \""
                          + QByteArray(copies[copy].streamText).toStdString() + "\", which nobody set on it");
        }
    }
}

// A read-back that matched the upload: the controller's flash is what was
// read back.
void checkVerified(const QList<ParamFile::Difference> &notStored)
{
    if (!notStored.isEmpty())
        return;
    const Controller &controller = world->controllers[world->current];
    const DeviceData stored = held(controller.flash20, controller.flash21);
    const DeviceData shown = *world->session->parameters();
    for (const ParamTable::Field &field : ParamTable::fields()) {
        if (ParamTable::value(stored, field) != ParamTable::value(shown, field))
            violation("verified, but controller " + std::to_string(world->current) + " stored "
                      + field.key.toStdString() + " = " + std::to_string(ParamTable::value(stored, field))
                      + " while the session shows " + std::to_string(ParamTable::value(shown, field)));
    }
    if (QByteArray(stored.streamText) != QByteArray(shown.streamText))
        violation("verified, but the stored stream text \"" + QByteArray(stored.streamText).toStdString()
                  + "\" is not the one the session shows, \"" + QByteArray(shown.streamText).toStdString() + "\"");
    NOTE("    (verified)\n");
}

// Follows a reply the session gave for the controller now on the link.
void follow(SessionReply *reply)
{
    const auto finished = [reply] {
        ReplyRecord &record = world->replies[reply];
        if (++record.finishes > 1)
            violation("a reply finished twice");
        const SessionReply::Result result = reply->result();
        const bool answered = result == SessionReply::Result::Done || result == SessionReply::Result::Verified
                              || result == SessionReply::Result::NotStored || result == SessionReply::Result::Refused;
        if (answered && record.unit != world->current)
            violation("a reply for controller " + std::to_string(record.unit) + " was answered while controller "
                      + std::to_string(world->current) + " is on the link");
        if (result == SessionReply::Result::Verified)
            checkVerified(reply->notStored());
    };
    if (world->replies.contains(reply))
        return; // edits that go out together share their reply
    world->replies.insert(reply, {world->current, reply->kind()});
    if (reply->isFinished())
        finished();
    else
        QObject::connect(reply, &SessionReply::finished, finished);
}

// --- The operator's actions ----------------------------------------------------------

QString dotted(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// An entry for a field: mostly one its field takes, sometimes one it does not.
QString entryFor(const ParamTable::Field &field, Input &in)
{
    const quint8 how = in.byte();
    const quint32 number = in.word();
    switch (how % 8) {
    case 5:
        return QString();
    case 6: {
        static const char *const junk[] = {"192.168.", "abc", "99999999", "255.255.0.255", "-1", " 1 2", "1.5",
                                           "256.1.1.1"};
        return QString::fromLatin1(junk[number % 8]);
    }
    case 7:
        // As the form shows a value: padded.
        return QStringLiteral("  %1 ").arg(number % 100);
    default:
        break;
    }
    switch (field.kind) {
    case ParamTable::Kind::Address:
        return dotted(number);
    case ParamTable::Kind::Mask:
        return dotted(ParamTable::maskOf(number % 33));
    case ParamTable::Kind::Channel:
        return QString::number(number % 19);
    case ParamTable::Kind::Reversed:
    case ParamTable::Kind::Flag:
        return QString::number(number % 2);
    default: {
        const qint64 span = field.high - field.low + 1;
        return QString::number(field.low + qint64(number) % span);
    }
    }
}

QStringList streamEditors(Input &in)
{
    static const char *const lines[] = {"rtsp://op/1", "", "rtsp://op/2", "rtsp://op/3", "\xe6\xb5\x81", "x"};
    QStringList editors;
    for (int k = 0; k < 4; ++k) {
        const quint8 pick = in.byte();
        if (pick % 16 == 15)
            editors << QString(400, QLatin1Char('l'));
        else
            editors << QString::fromUtf8(lines[pick % 6]);
    }
    return editors;
}

void edit(Input &in)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    ParameterEdit edit;
    const int count = 1 + in.byte() % 4;
    for (int k = 0; k < count; ++k) {
        const int index = int(in.byte() % fields.size());
        if (!fields.at(index).hasEntry())
            continue; // no widget edits it
        edit.entries.insert(index, entryFor(fields.at(index), in));
    }
    if (in.byte() % 3 == 0)
        edit.streams = streamEditors(in);

    NOTE("edit");
    for (auto it = edit.entries.constBegin(); it != edit.entries.constEnd(); ++it)
        NOTE(" " + fields.at(it.key()).key.toStdString() + "=\"" + it.value().toStdString() + "\"");
    if (edit.streams)
        NOTE(" streams=\"" + edit.streams->join(QLatin1Char('|')).left(40).toStdString() + "\"");

    SessionReply *reply = world->session->editParameters(edit);
    follow(reply);
    if (reply->result() == SessionReply::Result::NotReadYet) {
        NOTE(" (refused: not read yet)\n");
        return;
    }
    NOTE("\n");
    Controller &controller = world->controllers[world->current];
    for (auto it = edit.entries.constBegin(); it != edit.entries.constEnd(); ++it) {
        const ParamTable::Reading reading = ParamTable::read(fields.at(it.key()), it.value());
        if (reading.ok())
            controller.allowed[it.key()].insert(reading.value);
    }
    if (edit.streams) {
        const ParamTable::StreamReading reading = ParamTable::readStreams(*edit.streams);
        if (reading.problem == ParamTable::Problem::None)
            controller.allowedTexts.insert(reading.text);
    }
}

void load(Input &in)
{
    const QVector<ParamTable::Field> &fields = ParamTable::fields();
    DeviceData file;
    for (const ParamTable::Field &field : fields) {
        const quint32 number = in.word();
        const qint64 value = field.kind == ParamTable::Kind::OtherBits
                                 ? qint64(number & field.bits)
                                 : field.low + qint64(number) % qMin<qint64>(field.high - field.low + 1, 1ll << 32);
        ParamTable::setValue(file, field, value);
    }
    static const char *const texts[] = {"", "rtsp://file/1", "rtsp://file/1\n\nrtsp://file/3", "f"};
    ParamTable::setStreamText(file, texts[in.byte() % 4]);
    NOTE("load a file (stream text \"" + std::string(file.streamText) + "\")");
    SessionReply *reply = world->session->loadParameters(file);
    follow(reply);
    if (reply->result() == SessionReply::Result::NotReadYet) {
        NOTE(" (refused: not read yet)\n");
        return;
    }
    NOTE("\n");
    Controller &controller = world->controllers[world->current];
    for (int index = 0; index < fields.size(); ++index)
        controller.allowed[index].insert(ParamTable::value(file, fields.at(index)));
    controller.allowedTexts.insert(QByteArray(file.streamText));
}

bool isStoreAcknowledgement(const Message &answer)
{
    return answer.id == MsgId::Acknowledge && answer.payload.size() > 3
           && uchar(answer.payload.at(3)) == CommandCode::SaveParameters;
}

void tick(Input &in)
{
    ++world->tickCount;
    world->link.sent.clear();
    world->session->tick();
    if (world->link.sent.size() != 1)
        violation("a tick sent " + std::to_string(world->link.sent.size()) + " frames");
    const QByteArray sent = world->link.sent.first();
    const quint16 id = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(sent.constData()) + 8);
    NOTE("tick " + std::to_string(world->tickCount) + ": sent " + std::to_string(id));
    if (id == 6)
        NOTE(" for " + std::to_string(qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(sent.constData()) + 10)));
    if (id == 4)
        NOTE(" command " + std::to_string(uchar(sent[10])));

    for (const Message &answer : world->controllers[world->current].take(sent)) {
        if (world->silent)
            break;
        const quint8 fate = in.byte();
        const QByteArray frame = frameOf(answer);
        NOTE("; answer " + std::to_string(answer.id));
        if (fate < 176) {
            world->inFlight.append({world->tickCount, frame});
        } else if (fate < 208 && isStoreAcknowledgement(answer)) {
            // An acknowledgement carries nothing that names the command
            // frame it answers: a store's, held back past the next store,
            // would stand for that one. No console can tell; not fuzzed.
            world->inFlight.append({world->tickCount, frame});
        } else if (fate < 208) {
            world->inFlight.append({world->tickCount + 1 + fate % 16, frame});
            NOTE(" late by " + std::to_string(1 + fate % 16));
        } else if (fate < 232) {
            NOTE(" lost");
        } else {
            world->inFlight.append({world->tickCount, frame});
            world->inFlight.append({world->tickCount + (isStoreAcknowledgement(answer) ? 0 : 1 + fate % 8), frame});
            NOTE(" twice");
        }
    }
    NOTE("\n");
    checkHoldings();

    // Answers arrive in the order they were sent, once due.
    for (int k = 0; k < world->inFlight.size();) {
        if (world->inFlight.at(k).dueTick > world->tickCount) {
            ++k;
            continue;
        }
        const QByteArray frame = world->inFlight.takeAt(k).frame;
        world->session->receiveFrame(frame);
        checkHoldings();
    }
}

void changeController(bool answersInFlightArrive)
{
    // The other unit is now the one on the link; what the old one had on
    // its way is gone with it, unless it was already on the line.
    world->current = 1 - world->current;
    if (!answersInFlightArrive)
        world->inFlight.clear();
    // A parameter block carries nothing that names the unit or the request
    // it answers: one of the unit before, held back until the session has
    // asked the new unit for the same block, would stand for that answer. No
    // console can tell; not fuzzed: such blocks arrive before the session
    // asks again (where it can tell them by nobody having asked for them).
    for (InFlight &frame : world->inFlight) {
        const quint16 id = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(frame.frame.constData()) + 8);
        if (id == MsgId::ParameterBlock || id == MsgId::StreamBlock)
            frame.dueTick = std::min(frame.dueTick, world->tickCount + 1);
    }
    NOTE("change to controller " + std::to_string(world->current)
         + (answersInFlightArrive ? ", the old one's answers still on their way\n" : "\n"));
    world->session->restart();
}

void step(Input &in)
{
    const quint8 action = in.byte();
    switch (action % 16) {
    case 7:
    case 8:
        edit(in);
        break;
    case 9:
        load(in);
        break;
    case 10: {
        SessionReply *reply = world->session->uploadParameters(ParameterEdit{});
        follow(reply);
        NOTE(reply->isFinished() ? "upload (refused)\n" : "upload\n");
        break;
    }
    case 11: {
        SessionReply *reply = world->session->storeParameters();
        follow(reply);
        NOTE(reply->isFinished() ? "store (refused)\n" : "store\n");
        break;
    }
    case 12:
        changeController(in.byte() % 4 == 3);
        break;
    case 13: {
        Controller &controller = world->controllers[world->current];
        controller.refusesStores = !controller.refusesStores;
        NOTE(controller.refusesStores ? "controller refuses stores\n" : "controller stores again\n");
        break;
    }
    case 15:
        // The operator's download button.
        follow(world->session->readParameters());
        NOTE("download\n");
        break;
    case 14:
        for (int k = 1 + in.byte() % 30; k > 0; --k)
            tick(in);
        break;
    default:
        tick(in);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World fresh;
    world = &fresh;
    trace.clear();
    tracing = qEnvironmentVariableIsSet("FUZZ_SESSION_TRACE");
    setUp(fresh.controllers[0], 0);
    setUp(fresh.controllers[1], 1);
    Session session(fresh.link);
    fresh.session = &session;
    // As the window does when it shows a controller: its parameters are read.
    session.restart();
    Input in(data, size);
    for (int steps = 0; !in.empty() && steps < 1000; ++steps)
        step(in);
    // Then everything arrives at once until the session has settled.
    for (int k = 0; k < 80; ++k)
        tick(in);
    fresh.silent = true;
    for (int k = 0; k < scheduler::LossThreshold + 5; ++k)
        tick(in);
    for (auto it = fresh.replies.constBegin(); it != fresh.replies.constEnd(); ++it) {
        if (it->finishes == 0)
            violation("a reply (" + std::string(QMetaEnum::fromType<SessionReply::Kind>().valueToKey(int(it->kind)))
                      + ") for controller " + std::to_string(it->unit) + " never finished, "
                      + std::to_string(scheduler::LossThreshold + 5) + " ticks after the link fell silent");
    }
    if (tracing)
        std::fprintf(stderr, "%s", trace.c_str());
    world = nullptr;
    return 0;
}
