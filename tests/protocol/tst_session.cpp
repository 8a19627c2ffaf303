#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

#include "controllermodel.h"
#include "messages.h"
#include "paramtable.h"
#include "scheduler.h"
#include "session.h"
#include "support/sessionrig.h"
#include "support/wire.h"
#include "telemetrycsv.h"

namespace {

// An acknowledgement of `command` with `ack`.
SimMessage acknowledgement(quint8 ack, quint8 command)
{
    QByteArray payload(4, '\0');
    payload[2] = char(ack);
    payload[3] = char(command);
    return {MsgId::Acknowledge, payload};
}

bool isStoreCommand(const SentFrame &sent)
{
    return sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::SaveParameters;
}

// What became of a reply: how often it finished and with what.
class Outcome
{
public:
    explicit Outcome(SessionReply *reply)
    {
        if (reply->isFinished())
            take(*reply);
        else
            QObject::connect(reply, &SessionReply::finished, [this, reply] { take(*reply); });
    }
    bool done() const { return finishes > 0; }
    int finishes = 0;
    SessionReply::Result result = SessionReply::Result::Pending;
    QList<ParamFile::Difference> notStored;
    bool uploadedUnstored = false;

private:
    void take(const SessionReply &reply)
    {
        ++finishes;
        result = reply.result();
        notStored = reply.notStored();
        uploadedUnstored = reply.uploadedUnstored();
    }
};

} // namespace

Q_DECLARE_METATYPE(Delivery)
Q_DECLARE_METATYPE(ParamTable::Problem)
Q_DECLARE_METATYPE(const ParamTable::Field *)
Q_DECLARE_METATYPE(QList<ParamFile::Difference>)
Q_DECLARE_METATYPE(SessionReply::Result)
Q_DECLARE_METATYPE(Session::Unsaved)

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editIsStoredAndVerified_data();
    void editIsStoredAndVerified();
    void editDuringSequenceGoesOutNext_data();
    void editDuringSequenceGoesOutNext();
    void fileLoadDuringReadBackGoesOutWhole();
    void refusedStoreEndsTheSequence();
    void anotherWritersChangesAreKept_data();
    void anotherWritersChangesAreKept();
    void writeAfterARefusedStoreIsStored_data();
    void writeAfterARefusedStoreIsStored();
    void unansweredStoreIsRetransmittedNotRequeued();
    void lateReplyCompletesNoUnsentUpload();
    void readBackIsNotAnsweredByAnOlderFrame_data();
    void readBackIsNotAnsweredByAnOlderFrame();
    void stateFollowsTheRequest_data();
    void stateFollowsTheRequest();
    void nothingWrittenBeforeParametersAreRead_data();
    void nothingWrittenBeforeParametersAreRead();
    void restartForgetsTheController();
    void replyEndsOnceWhenTheControllerGoes_data();
    void replyEndsOnceWhenTheControllerGoes();
    void entriesHoldTheUpload_data();
    void entriesHoldTheUpload();
    void uploadStartsFromTheControllersRecord();
    void addressInUseIsNotTakenForTheConfiguredOne_data();
    void addressInUseIsNotTakenForTheConfiguredOne();
    void notStoredFieldsAreNamed();
    void telemetryIsAbsentUntilItArrives();
    void commandSequenceIsNotTakenForARetransmission();
    void storeTakenForAnEarlierSessionsIsSentAgain_data();
    void storeTakenForAnEarlierSessionsIsSentAgain();
};

void TestSession::initTestCase()
{
    // The session's signals carry these.
    qRegisterMetaType<ParamTable::Problem>();
    qRegisterMetaType<const ParamTable::Field *>();
    qRegisterMetaType<Session::Unsaved>();
}

void TestSession::editIsStoredAndVerified_data()
{
    QTest::addColumn<Delivery>("delivery");
    QTest::newRow("answers at once") << Delivery::AtOnce;
    QTest::newRow("answers a tick late") << Delivery::Late;
    QTest::newRow("answers twice") << Delivery::Twice;
    QTest::newRow("first answers lost") << Delivery::LoseFirst;
}

void TestSession::editIsStoredAndVerified()
{
    QFETCH(Delivery, delivery);
    SessionRig rig;
    rig.delivery = delivery;
    QVERIFY(rig.readParameters());

    Outcome write(rig.edit("gnss_offset_x", QStringLiteral("-50")));
    QVERIFY(rig.runUntil([&] { return write.done(); }));
    for (int i = 0; i < 10; ++i)
        rig.tick();
    QCOMPARE(write.finishes, 1);
    QCOMPARE(write.result, SessionReply::Result::Verified);
    QVERIFY(write.notStored.isEmpty());
    QCOMPARE(rig.stored("gnss_offset_x"), qint64(-50));
    // Stored once; nothing else was changed.
    QCOMPARE(rig.stores(), 1);
    QCOMPARE(rig.stored("gnss_offset_y"), ParamTable::value(*rig.session.parameters(), field("gnss_offset_y")));
}

void TestSession::editDuringSequenceGoesOutNext_data()
{
    // When the second edit comes: the first one's upload is out, its store
    // is out, its read-back is out.
    QTest::addColumn<quint16>("phaseMessage");
    QTest::addColumn<Delivery>("delivery");
    QTest::newRow("upload") << quint16(MsgId::ParameterBlock) << Delivery::AtOnce;
    QTest::newRow("store") << quint16(MsgId::Command) << Delivery::AtOnce;
    QTest::newRow("read-back") << quint16(MsgId::Request) << Delivery::AtOnce;
    QTest::newRow("upload, answers late") << quint16(MsgId::ParameterBlock) << Delivery::Late;
    QTest::newRow("store, answers late") << quint16(MsgId::Command) << Delivery::Late;
    QTest::newRow("read-back, answers twice") << quint16(MsgId::Request) << Delivery::Twice;
}

void TestSession::editDuringSequenceGoesOutNext()
{
    QFETCH(quint16, phaseMessage);
    QFETCH(Delivery, delivery);
    SessionRig rig;
    rig.delivery = delivery;
    QVERIFY(rig.readParameters());

    Outcome first(rig.edit("imu_offset_z", QStringLiteral("77")));
    const Session::State phase = phaseMessage == MsgId::ParameterBlock ? Session::State::Uploading
                                 : phaseMessage == MsgId::Command      ? Session::State::Storing
                                                                       : Session::State::ReadingBack;
    // Run the first sequence into the phase, with its frame on the wire.
    QVERIFY(rig.runUntil([&] {
        const SentFrame &last = rig.link.sent.last();
        if (phaseMessage == MsgId::Command)
            return isStoreCommand(last);
        return rig.session.state() == phase && last.msgId == phaseMessage
               && (phaseMessage != MsgId::Request || last.requestedId() != MsgId::GimbalState);
    }));
    Outcome second(rig.edit("gnss_offset_z", QStringLiteral("-9")));
    // The read-back that follows never takes back the edit made meanwhile.
    bool editKept = true;
    QVERIFY(rig.runUntil([&] {
        editKept = editKept && ParamTable::value(rig.session.intended(), field("gnss_offset_z")) == -9;
        return second.done();
    }));
    QVERIFY(editKept);
    QCOMPARE(first.finishes, 1);
    QCOMPARE(first.result, SessionReply::Result::Verified);
    QCOMPARE(second.finishes, 1);
    QCOMPARE(second.result, SessionReply::Result::Verified);
    QVERIFY(rig.idle());
    QCOMPARE(rig.stored("imu_offset_z"), qint64(77));
    QCOMPARE(rig.stored("gnss_offset_z"), qint64(-9));
    // Two sequences: the second edit had its own store.
    QCOMPARE(rig.stores(), 2);
}

void TestSession::fileLoadDuringReadBackGoesOutWhole()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    Outcome edit(rig.edit("service1_source_port", QStringLiteral("5000")));
    QVERIFY(rig.runUntil([&] { return rig.session.state() == Session::State::ReadingBack; }));

    // A file of values everywhere, none of them the controller's.
    DeviceData file = rig.session.intended();
    for (const ParamTable::Field &f : ParamTable::fields()) {
        if (f.kind == ParamTable::Kind::Offset || f.kind == ParamTable::Kind::Port)
            ParamTable::setValue(file, f, 1234);
        if (f.kind == ParamTable::Kind::Channel)
            ParamTable::setValue(file, f, 3);
    }
    ParamTable::setStreamText(file, "rtsp://file/one\nrtsp://file/two");
    Outcome load(rig.session.loadParameters(file));

    QVERIFY(rig.runUntil([&] { return load.done() && rig.idle(); }));
    QCOMPARE(edit.result, SessionReply::Result::Verified);
    QCOMPARE(load.finishes, 1);
    QCOMPARE(load.result, SessionReply::Result::Verified);
    for (const ParamTable::Field &f : ParamTable::fields())
        QCOMPARE(rig.stored(qPrintable(f.key)), ParamTable::value(file, f));
}

void TestSession::refusedStoreEndsTheSequence()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    rig.controller.refuseStore();
    Outcome write(rig.edit("gateway", QStringLiteral("10.1.2.3")));

    QVERIFY(rig.runUntil([&] { return write.done(); }));
    const int storesAtRefusal = rig.count(MsgId::Command);
    QCOMPARE(rig.stores(), 1);
    for (int i = 0; i < 60; ++i)
        rig.tick();
    QCOMPARE(write.finishes, 1);
    QCOMPARE(write.result, SessionReply::Result::Refused);
    // The store is not asked for again, and nothing reached the flash.
    QCOMPARE(rig.count(MsgId::Command), storesAtRefusal);
    QVERIFY(rig.idle());
    QVERIFY(rig.stored("gateway") != qint64(0x0A010203));
    // The form shows what the controller holds: it read it afresh. (The
    // simulated controller keeps an upload in its working copy.)
    QCOMPARE(ParamTable::value(rig.session.intended(), field("gateway")), rig.held("gateway"));
}

// Another console stores a change while this session's record ages: an
// edit made then starts from the controller's fresh record, so the other
// change is kept; where it touched the operator's own field, that is told.
void TestSession::anotherWritersChangesAreKept_data()
{
    QTest::addColumn<QString>("otherKey");
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("another field") << "service1_source_port" << Delivery::AtOnce << QStringList{};
    QTest::newRow("another field, answers late") << "service1_source_port" << Delivery::Late << QStringList{};
    QTest::newRow("another field, answers twice") << "gateway" << Delivery::Twice << QStringList{};
    QTest::newRow("another field, first answers lost") << "gateway" << Delivery::LoseFirst << QStringList{};
    QTest::newRow("the operator's own field") << "gnss_offset_x" << Delivery::AtOnce
                                              << QStringList{"gnss_offset_x"};
}

void TestSession::anotherWritersChangesAreKept()
{
    QFETCH(QString, otherKey);
    QFETCH(Delivery, delivery);
    QFETCH(QStringList, told);
    SessionRig rig;
    rig.delivery = delivery;
    QVERIFY(rig.readParameters());
    const QByteArray key = otherKey.toLatin1();
    const qint64 theirs = otherKey == QLatin1String("gateway") ? 0x0A000001 : 4321;
    rig.otherWriterStores(key.constData(), otherKey == QLatin1String("gnss_offset_x") ? 77 : theirs);
    // The session polls on; its record of the parameters grows old.
    for (int i = 0; i < 30; ++i)
        rig.tick();
    QSignalSpy changed(&rig.session, &Session::editsChangedElsewhere);

    Outcome write(rig.edit("gnss_offset_x", QStringLiteral("-50")));
    QVERIFY(rig.runUntil([&] { return write.done() && rig.idle(); }));
    QCOMPARE(write.result, SessionReply::Result::Verified);
    QCOMPARE(rig.stored("gnss_offset_x"), qint64(-50));
    if (otherKey != QLatin1String("gnss_offset_x"))
        QCOMPARE(rig.stored(key.constData()), theirs);
    QCOMPARE(changed.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
        QCOMPARE(changed.first().first().toStringList(), told);
}

// After a refused store the controller's memory holds values its flash does
// not: a write of those values must still end with a store, and every reply
// made meanwhile finishes. Judged by the flash.
void TestSession::writeAfterARefusedStoreIsStored_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Delivery>("delivery");
    // "load": the same values again as a file, once the store was refused.
    // "edits meanwhile": while the refused store runs, the field is edited
    // away and back to what was uploaded.
    for (const char *how : {"load", "edits meanwhile"}) {
        const QString named = QString::fromLatin1(how);
        QTest::addRow("%s, answers at once", how) << named << Delivery::AtOnce;
        QTest::addRow("%s, answers a tick late", how) << named << Delivery::Late;
        QTest::addRow("%s, answers twice", how) << named << Delivery::Twice;
        QTest::addRow("%s, first answers lost", how) << named << Delivery::LoseFirst;
    }
}

void TestSession::writeAfterARefusedStoreIsStored()
{
    QFETCH(QString, how);
    QFETCH(Delivery, delivery);
    SessionRig rig;
    rig.delivery = delivery;
    QVERIFY(rig.readParameters());
    rig.controller.refuseStore();
    Outcome refused(rig.edit("gnss_offset_x", QStringLiteral("-50")));
    std::unique_ptr<Outcome> retry;
    if (how == QLatin1String("edits meanwhile")) {
        QVERIFY(rig.runUntil([&] { return rig.session.state() == Session::State::Storing; }));
        // The edit away and the one back share their reply.
        rig.edit("gnss_offset_x", QStringLiteral("-7"));
        retry = std::make_unique<Outcome>(rig.edit("gnss_offset_x", QStringLiteral("-50")));
        QVERIFY(rig.runUntil([&] { return refused.done(); }));
        rig.controller.refuseStore(false);
    } else {
        QVERIFY(rig.runUntil([&] { return refused.done() && rig.idle(); }));
        rig.controller.refuseStore(false);
        QCOMPARE(rig.held("gnss_offset_x"), qint64(-50));
        retry = std::make_unique<Outcome>(rig.session.loadParameters(*rig.session.parameters()));
    }
    QCOMPARE(refused.result, SessionReply::Result::Refused);
    const int uploads = rig.count(MsgId::ParameterBlock);
    const int stores = rig.stores();
    QVERIFY(rig.runUntil([&] { return retry->done() && rig.idle(); }));
    QCOMPARE(retry->finishes, 1);
    QCOMPARE(retry->result, SessionReply::Result::Verified);
    QCOMPARE(rig.stored("gnss_offset_x"), qint64(-50));
    // The memory held the values: a store alone put them into flash.
    QCOMPARE(rig.count(MsgId::ParameterBlock), uploads);
    QCOMPARE(rig.stores(), stores + 1);
}

void TestSession::unansweredStoreIsRetransmittedNotRequeued()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    rig.answerFilter = [](const SentFrame &sent, QList<SimMessage> replies) {
        return isStoreCommand(sent) ? QList<SimMessage>{} : replies;
    };
    QSignalSpy lost(&rig.session, &Session::linkLost);
    Outcome write(rig.edit("dhcp", QStringLiteral("1")));
    QVERIFY(rig.runUntil([&] { return isStoreCommand(rig.link.sent.last()); }));
    const quint8 sequence = rig.link.sent.last().byte(1);
    QVERIFY(rig.runUntil([&] { return !lost.isEmpty(); }, 25));
    // The same command on every tick until the twentieth silent one counted
    // the link as lost.
    int stores = 0;
    for (const SentFrame &sent : rig.link.sent) {
        if (isStoreCommand(sent)) {
            QCOMPARE(sent.byte(1), sequence);
            ++stores;
        }
    }
    QCOMPARE(stores, 19);
    // The edit went out but was never stored: the controller may hold it
    // unstored, and that is told.
    QCOMPARE(lost.first().first().value<Session::Unsaved>(), Session::Unsaved::UploadedUnstored);
    QCOMPARE(write.finishes, 1);
    QCOMPARE(write.result, SessionReply::Result::NoAnswer);
    QVERIFY(write.uploadedUnstored);
}

void TestSession::readBackIsNotAnsweredByAnOlderFrame_data()
{
    // The frame whose answer the controller holds back until the read-back
    // of a later upload asks for message 20: it then comes just before the
    // read-back's own, with values the controller no longer holds.
    QTest::addColumn<quint16>("heldMessage");
    QTest::newRow("the first upload's echo") << quint16(MsgId::ParameterBlock);
    QTest::newRow("the answer to a read before the upload") << quint16(MsgId::Request);
}

void TestSession::readBackIsNotAnsweredByAnOlderFrame()
{
    QFETCH(quint16, heldMessage);
    SessionRig rig;
    QVERIFY(rig.readParameters());
    QList<QByteArray> held;
    bool holding = true;
    rig.answerFilter = [&](const SentFrame &sent, QList<SimMessage> replies) {
        const bool asksForParameters = sent.msgId == MsgId::Request && sent.requestedId() == MsgId::ParameterBlock;
        if (holding && sent.msgId == heldMessage && (heldMessage != MsgId::Request || asksForParameters)) {
            holding = false;
            for (const SimMessage &reply : replies)
                held.append(buildFrame(LinkForm::Serial, 700, reply.id,
                                       reinterpret_cast<const uchar *>(reply.payload.constData()),
                                       quint16(reply.payload.size())));
            return QList<SimMessage>{};
        }
        if (asksForParameters && !held.isEmpty() && rig.session.state() == Session::State::ReadingBack
            && rig.held("imu_offset_z") == -9)
            rig.deliver(std::exchange(held, {}));
        return replies;
    };
    if (heldMessage == MsgId::Request) {
        rig.session.readParameters();
        QVERIFY(rig.runUntil([&] { return !holding && rig.idle(); }));
    }
    Outcome first(rig.edit("imu_offset_z", QStringLiteral("77")));
    QVERIFY(rig.runUntil([&] { return rig.link.sent.last().msgId == MsgId::ParameterBlock; }));
    Outcome second(rig.edit("imu_offset_z", QStringLiteral("-9")));
    QVERIFY(rig.runUntil([&] { return first.done() && second.done() && rig.idle(); }));
    QVERIFY(held.isEmpty());
    QCOMPARE(second.finishes, 1);
    QCOMPARE(second.result, SessionReply::Result::Verified);
    QCOMPARE(rig.stored("imu_offset_z"), qint64(-9));
    QCOMPARE(ParamTable::value(*rig.session.parameters(), field("imu_offset_z")), qint64(-9));
}

void TestSession::lateReplyCompletesNoUnsentUpload()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    // The controller stays silent while the upload is queued, so only a
    // stale message 21 arrives: an old answer to the download.
    rig.answerFilter = [](const SentFrame &, QList<SimMessage>) { return QList<SimMessage>{}; };
    Outcome upload(rig.session.uploadParameters(ParameterEdit{}));
    rig.tick(); // queues 20 and 21 and sends 20
    QCOMPARE(rig.link.sent.last().msgId, quint16(MsgId::ParameterBlock));
    const SimMessage stale{MsgId::StreamBlock, rig.controller.streamBlock()};
    const QByteArray frame = buildFrame(LinkForm::Serial, 900, stale.id,
                                        reinterpret_cast<const uchar *>(stale.payload.constData()),
                                        quint16(stale.payload.size()));
    rig.session.receiveFrame(frame);
    QVERIFY(!upload.done());
    // An echo of 20 that came after it went out retires it; 21 still waits
    // until it has gone out and is answered.
    QByteArray block(ParamTable::ParameterBlockSize, '\0');
    ParamTable::writeBlock(MsgId::ParameterBlock, rig.session.intended(), reinterpret_cast<uchar *>(block.data()));
    rig.session.receiveFrame(buildFrame(LinkForm::Serial, 901, MsgId::ParameterBlock,
                                        reinterpret_cast<const uchar *>(block.constData()), quint16(block.size())));
    rig.session.receiveFrame(frame);
    QVERIFY(!upload.done());
    rig.answerFilter = nullptr;
    QCOMPARE(rig.tick().msgId, quint16(MsgId::StreamBlock));
    QCOMPARE(upload.finishes, 1);
    QCOMPARE(upload.result, SessionReply::Result::Done);
}

// Each transfer, asked for alone or as a write's step, reports its own
// state while it runs, and Ready once through.
void TestSession::stateFollowsTheRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QList<Session::State>>("states");
    using S = Session::State;
    QTest::newRow("read") << "read" << QList<S>{S::Reading};
    QTest::newRow("upload alone") << "upload" << QList<S>{S::Uploading};
    QTest::newRow("store alone") << "store" << QList<S>{S::Storing};
    QTest::newRow("edit") << "edit" << QList<S>{S::Uploading, S::Storing, S::ReadingBack};
    QTest::newRow("edit of an old record") << "late edit" << QList<S>{S::Refreshing, S::Uploading, S::Storing, S::ReadingBack};
}

void TestSession::stateFollowsTheRequest()
{
    QFETCH(QString, request);
    QFETCH(QList<Session::State>, states);
    QList<Session::State> seen; // outlives the session that fills it
    SessionRig rig;
    QVERIFY(rig.readParameters());
    if (request == QLatin1String("late edit")) {
        for (int i = 0; i < 25; ++i)
            rig.tick();
    }
    QObject::connect(&rig.session, &Session::stateChanged, [&seen](Session::State state) { seen << state; });
    SessionReply *reply = request == QLatin1String("read")     ? rig.session.readParameters()
                          : request == QLatin1String("upload") ? rig.session.uploadParameters(ParameterEdit{})
                          : request == QLatin1String("store")  ? rig.session.storeParameters()
                                                               : rig.edit("gnss_offset_x", QStringLiteral("-50"));
    Outcome outcome(reply);
    QVERIFY(rig.runUntil([&] { return outcome.done() && rig.idle(); }));
    QCOMPARE(seen, states + QList<Session::State>{Session::State::Ready});
}

void TestSession::nothingWrittenBeforeParametersAreRead_data()
{
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("retired");
    QTest::addColumn<SessionReply::Result>("result");
    QTest::newRow("not read yet") << false << false << SessionReply::Result::NotReadYet;
    QTest::newRow("retired before it was read") << false << true << SessionReply::Result::Cancelled;
    QTest::newRow("retired after it was read") << true << true << SessionReply::Result::Cancelled;
}

// Every request finishes at once, and nothing of it goes out.
void TestSession::nothingWrittenBeforeParametersAreRead()
{
    QFETCH(bool, read);
    QFETCH(bool, retired);
    QFETCH(SessionReply::Result, result);
    SessionRig rig;
    if (read)
        QVERIFY(rig.readParameters());
    if (retired)
        rig.session.retire();
    DeviceData file;
    const int before = int(rig.link.sent.size());
    QList<Outcome> refused{Outcome(rig.edit("address", QStringLiteral("10.0.0.9"))),
                           Outcome(rig.session.uploadParameters(ParameterEdit{})),
                           Outcome(rig.session.storeParameters()), Outcome(rig.session.loadParameters(file))};
    // Restoring the defaults needs no read parameters, but a link.
    if (retired)
        refused << Outcome(rig.session.restoreDefaults()) << Outcome(rig.session.readParameters());
    for (const Outcome &outcome : std::as_const(refused)) {
        QCOMPARE(outcome.finishes, 1);
        QCOMPARE(outcome.result, result);
    }
    // A retired session sends nothing at all, so the rig's ticks, which
    // answer each frame, do not serve.
    for (int i = 0; i < 30; ++i) {
        if (retired)
            rig.session.tick();
        else
            rig.tick();
    }
    if (retired)
        QCOMPARE(int(rig.link.sent.size()), before);
    QCOMPARE(rig.count(MsgId::ParameterBlock, before) + rig.count(MsgId::StreamBlock, before)
                 + rig.count(MsgId::Command, before),
             0);
}

void TestSession::restartForgetsTheController()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    Outcome edit(rig.edit("address", QStringLiteral("10.0.0.9")));
    QSignalSpy left(&rig.session, &Session::leftUnsaved);
    // Another controller's tab: Upload before its values are read sends
    // nothing, least of all the previous controller's form.
    rig.session.restart();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().first().value<Session::Unsaved>(), Session::Unsaved::Edits);
    QCOMPARE(edit.result, SessionReply::Result::Cancelled);
    QCOMPARE(rig.session.state(), Session::State::Reading);
    QCOMPARE(Outcome(rig.session.uploadParameters(ParameterEdit{})).result, SessionReply::Result::NotReadYet);
    const int before = int(rig.link.sent.size());
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rig.tick().msgId, quint16(MsgId::Request));
    QVERIFY(rig.session.parameters());
    QVERIFY(rig.idle());
    QCOMPARE(rig.count(MsgId::ParameterBlock, before), 0);
    QVERIFY(rig.held("address") != qint64(0x0A000009));
    QCOMPARE(edit.finishes, 1);
}

// The controller is left (another tab, the link dropped it) or falls silent
// at each point of a write: the reply ends once, nothing more of it goes
// out, and what the controller may hold is told truly.
void TestSession::replyEndsOnceWhenTheControllerGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<Session::State>("when");
    QTest::addColumn<SessionReply::Result>("result");
    QTest::addColumn<Session::Unsaved>("unsaved");
    using R = SessionReply::Result;
    using S = Session::State;
    using U = Session::Unsaved;
    QTest::newRow("switched before it went out") << "restart" << S::Ready << R::Cancelled << U::Edits;
    QTest::newRow("switched between upload and store") << "restart" << S::Storing << R::Interrupted << U::UploadedUnstored;
    QTest::newRow("retired between upload and store") << "retire" << S::Storing << R::Interrupted << U::UploadedUnstored;
    QTest::newRow("lost between upload and store") << "silence" << S::Storing << R::NoAnswer << U::UploadedUnstored;
    QTest::newRow("switched after the store") << "restart" << S::ReadingBack << R::Interrupted << U::Nothing;
    QTest::newRow("lost after the store") << "silence" << S::ReadingBack << R::NoAnswer << U::Nothing;
}

void TestSession::replyEndsOnceWhenTheControllerGoes()
{
    QFETCH(QString, how);
    QFETCH(Session::State, when);
    QFETCH(SessionReply::Result, result);
    QFETCH(Session::Unsaved, unsaved);
    SessionRig rig;
    QVERIFY(rig.readParameters());
    // A store the controller only says it is processing.
    rig.answerFilter = [&](const SentFrame &sent, QList<SimMessage> replies) {
        if (isStoreCommand(sent) && when == Session::State::Storing)
            return QList<SimMessage>{acknowledgement(AckCode::Processing, CommandCode::SaveParameters)};
        return replies;
    };
    QSignalSpy left(&rig.session, &Session::leftUnsaved);
    QSignalSpy lost(&rig.session, &Session::linkLost);
    Outcome write(rig.edit("gnss_offset_y", QStringLiteral("321")));
    if (when != Session::State::Ready) {
        QVERIFY(rig.runUntil([&] { return rig.session.state() == when; }));
        rig.tick();
    }

    if (how == QLatin1String("restart")) {
        rig.session.restart();
        QCOMPARE(left.size(), unsaved == Session::Unsaved::Nothing ? 0 : 1);
        if (!left.isEmpty())
            QCOMPARE(left.first().first().value<Session::Unsaved>(), unsaved);
    } else if (how == QLatin1String("retire")) {
        QCOMPARE(rig.session.unsaved(), unsaved);
        rig.session.retire();
        QCOMPARE(rig.session.state(), Session::State::Retired);
    } else {
        rig.answerFilter = [](const SentFrame &, QList<SimMessage>) { return QList<SimMessage>{}; };
        QVERIFY(rig.runUntil([&] { return !lost.isEmpty(); }, 25));
        QCOMPARE(lost.first().first().value<Session::Unsaved>(), unsaved);
        QCOMPARE(rig.session.state(), Session::State::Lost);
        rig.answerFilter = nullptr;
    }
    QCOMPARE(write.finishes, 1);
    QCOMPARE(write.result, result);
    const int before = int(rig.link.sent.size());
    for (int i = 0; i < 40; ++i)
        rig.tick();
    QCOMPARE(write.finishes, 1);
    // Nothing of the write goes out afterwards, to this controller or to
    // the one that may answer now.
    QCOMPARE(rig.count(MsgId::ParameterBlock, before) + rig.count(MsgId::StreamBlock, before), 0);
    for (int i = before; i < rig.link.sent.size(); ++i)
        QVERIFY(!isStoreCommand(rig.link.sent.at(i)));
}

void TestSession::entriesHoldTheUpload_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("problem");
    QTest::addColumn<qint64>("stored");
    const int none = int(ParamTable::Problem::None);
    QTest::newRow("port 65536") << "service1_destination_port" << "65536" << int(ParamTable::Problem::OutOfRange) << 0ll;
    QTest::newRow("port 70000") << "service2_source_port" << "70000" << int(ParamTable::Problem::OutOfRange) << 0ll;
    QTest::newRow("empty offset") << "imu_offset_x" << "" << int(ParamTable::Problem::Incomplete) << 0ll;
    QTest::newRow("negative offset") << "imu_offset_x" << "-50" << none << -50ll;
    QTest::newRow("offset beyond 16 bits") << "gnss_offset_y" << "40000" << int(ParamTable::Problem::OutOfRange) << 0ll;
    QTest::newRow("mask with a hole") << "subnet_mask" << "255.255.0.255" << int(ParamTable::Problem::NotAMask) << 0ll;
    QTest::newRow("whole mask") << "subnet_mask" << "255.255.255.128" << none << 25ll;
    QTest::newRow("half an address") << "gateway" << "192.168." << int(ParamTable::Problem::Incomplete) << 0ll;
    QTest::newRow("padded port") << "service2_source_port" << "80  " << none << 80ll;
    QTest::newRow("stream text outside Latin-1") << "" << QStringLiteral("rtsp://摄像机") << int(ParamTable::Problem::NotLatin1) << 0ll;
}

void TestSession::entriesHoldTheUpload()
{
    QFETCH(QString, key);
    QFETCH(QString, entry);
    QFETCH(int, problem);
    QFETCH(qint64, stored);
    SessionRig rig;
    QVERIFY(rig.readParameters());
    QSignalSpy held(&rig.session, &Session::writeHeldBy);
    const QByteArray before20 = rig.controller.parameterBlock();
    const QByteArray before21 = rig.controller.streamBlock();

    ParameterEdit change;
    if (key.isEmpty())
        change.streams = QStringList{entry};
    else
        change.entries.insert(ParamTable::indexOf(*ParamTable::find(key)), entry);
    Outcome write(rig.session.editParameters(change));

    if (problem == int(ParamTable::Problem::None)) {
        QVERIFY(rig.runUntil([&] { return write.done(); }));
        QCOMPARE(write.result, SessionReply::Result::Verified);
        QCOMPARE(rig.stored(qPrintable(key)), stored);
        QVERIFY(held.isEmpty());
        return;
    }
    for (int i = 0; i < 40; ++i)
        rig.tick();
    // Told once, naming the field; nothing written; nothing wrapped or
    // taken as 0.
    QVERIFY(!write.done());
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().at(0).value<ParamTable::Problem>(), ParamTable::Problem(problem));
    const auto *named = held.first().at(1).value<const ParamTable::Field *>();
    QCOMPARE(named ? named->key : QString(), key);
    QCOMPARE(rig.count(MsgId::ParameterBlock) + rig.count(MsgId::Command), 0);
    QCOMPARE(rig.controller.parameterBlock(), before20);
    QCOMPARE(rig.controller.streamBlock(), before21);
    QCOMPARE(Outcome(rig.session.uploadParameters(change)).result, SessionReply::Result::Held);
    QCOMPARE(held.size(), 2);
}

void TestSession::uploadStartsFromTheControllersRecord()
{
    SessionRig rig;
    // A controller whose functions 14 to 18 and reversal bits above them
    // hold values no widget shows.
    QByteArray block = ControllerModel::defaultParameterBlock();
    for (int k = 13; k < 18; ++k)
        block[14 + k] = char(40 + k);
    block[63] = char(0x80);
    QByteArray upload = block;
    rig.controller.receive(MsgId::ParameterBlock, upload);
    QVERIFY(rig.readParameters());
    Outcome write(rig.edit("function1_channel", QStringLiteral("5")));
    QVERIFY(rig.runUntil([&] { return write.done(); }));
    QFile flash(rig.store.filePath(QStringLiteral("params")));
    QVERIFY(flash.open(QIODevice::ReadOnly));
    const QByteArray after = flash.read(ControllerModel::ParameterBlockSize);
    QCOMPARE(quint8(after[14]), quint8(4));
    QCOMPARE(after.mid(15), block.mid(15));
}

// Message 0 tells the address in use (a DHCP lease, or a late answer of the
// unit that was on the line before). Arriving before, between or after the
// answers of a read, it must not become the configured address that the
// parameters record holds, that a file written from it names, or that a
// write keeping the controller's address stores.
void TestSession::addressInUseIsNotTakenForTheConfiguredOne_data()
{
    QTest::addColumn<quint16>("after");
    QTest::newRow("before the answer to 20") << quint16(MsgId::Request);
    QTest::newRow("after the answer to 20") << quint16(MsgId::ParameterBlock);
    QTest::newRow("after the answer to 21") << quint16(MsgId::StreamBlock);
}

void TestSession::addressInUseIsNotTakenForTheConfiguredOne()
{
    QFETCH(quint16, after);
    SessionRig rig;
    const qint64 configured = rig.held("address");
    int leases = 0;
    rig.answerFilter = [&](const SentFrame &sent, QList<SimMessage> replies) {
        if (sent.msgId != MsgId::Request || sent.requestedId() == MsgId::DeviceInfo)
            return replies;
        QByteArray lease = rig.controller.deviceInfo().payload;
        lease[33] = char(10), lease[34] = char(9), lease[35] = char(9), lease[36] = char(9);
        const bool answers20 = sent.requestedId() == MsgId::ParameterBlock;
        const bool answers21 = sent.requestedId() == MsgId::StreamBlock;
        if (after == MsgId::Request && answers20)
            replies.prepend({MsgId::DeviceInfo, lease});
        else if ((after == MsgId::ParameterBlock && answers20) || (after == MsgId::StreamBlock && answers21))
            replies.append({MsgId::DeviceInfo, lease});
        else
            return replies;
        ++leases;
        return replies;
    };
    QVERIFY(rig.readParameters());
    QVERIFY(leases >= 1);
    QCOMPARE(ParamTable::value(*rig.session.parameters(), field("address")), configured);
    QCOMPARE(ParamTable::value(rig.session.intended(), field("address")), configured);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(rig.session.identity()->addressInUse), 4),
             QByteArray("\x0a\x09\x09\x09"));
    // A file of the controller's record names the configured address.
    const ParamFile::Contents backup = ParamFile::contentsOf(*rig.session.parameters(), QString());
    QCOMPARE(ParamTable::value(backup.parameters, field("address")), configured);

    // A file of another unit, loaded keeping this controller's address.
    DeviceData file = *rig.session.parameters();
    ParamTable::setValue(file, field("address"), 0x0A000063);
    ParamTable::setValue(file, field("function1_channel"), 5);
    ParamFile::keepAddress(*rig.session.parameters(), file);
    Outcome write(rig.session.loadParameters(file));
    QVERIFY(rig.runUntil([&] { return write.done(); }));
    QCOMPARE(write.result, SessionReply::Result::Verified);
    QCOMPARE(rig.stored("address"), configured);
    QCOMPARE(rig.stored("function1_channel"), qint64(5));
}

void TestSession::notStoredFieldsAreNamed()
{
    SessionRig rig;
    QVERIFY(rig.controller.refuseField(QStringLiteral("destPort2")));
    QVERIFY(rig.readParameters());
    Outcome write(rig.edit("service2_destination_port", QStringLiteral("6000")));
    QVERIFY(rig.runUntil([&] { return write.done(); }));
    QCOMPARE(write.result, SessionReply::Result::NotStored);
    QCOMPARE(write.notStored.size(), 1);
    QCOMPARE(write.notStored.first().field, QStringLiteral("service2_destination_port"));
    QCOMPARE(write.notStored.first().fileValue, QStringLiteral("6000"));
    // The form then shows what the controller holds.
    QCOMPARE(ParamTable::value(rig.session.intended(), field("service2_destination_port")), rig.held("service2_destination_port"));
}

void TestSession::telemetryIsAbsentUntilItArrives()
{
    SessionRig rig;
    const auto emptyFields = [&rig] {
        return rig.session.telemetry().heard(MsgId::GimbalState) ? -1
               : int(telemetrycsv::row(rig.session.telemetry(), 0).count(QStringLiteral(",,")));
    };
    QVERIFY(!rig.session.telemetry().heard(MsgId::GimbalState));
    QVERIFY(!rig.session.telemetry().heard(MsgId::CarrierState));
    // Every column but the time is empty: no reading is made up.
    QCOMPARE(emptyFields(), telemetrycsv::columns().size() - 1);
    QVERIFY(rig.runUntil([&] { return rig.session.telemetry().complete(); }));
    QVERIFY(!telemetrycsv::row(rig.session.telemetry(), 0).contains(QStringLiteral(",,")));

    rig.session.restart();
    QVERIFY(!rig.session.telemetry().heard(MsgId::GimbalState));
    QVERIFY(!rig.session.telemetry().heard(MsgId::CarrierState));
    QVERIFY(!rig.session.identity());
}

// A controller repeats the acknowledgement of a command with the code and
// sequence of its last one without carrying it out again: a new session with
// the same controller must not start where the last one left off.
void TestSession::commandSequenceIsNotTakenForARetransmission()
{
    const auto firstStoreSequence = [](Session &session, FakeLink &link) {
        // A command of the pad: the parameters need not be read for it.
        session.runCommand(Operation::CalibrateGyro);
        for (int i = 0; i < 3 && (link.sent.isEmpty() || link.sent.last().msgId != MsgId::Command); ++i)
            session.tick();
        return link.sent.last().byte(1);
    };
    for (int run = 0; run < 100; ++run) {
        FakeLink earlierLink;
        Session earlier(earlierLink);
        earlier.setName(QStringLiteral("127.0.0.1:5000"));
        const quint8 last = firstStoreSequence(earlier, earlierLink);
        FakeLink laterLink;
        Session later(laterLink);
        later.setName(QStringLiteral("127.0.0.1:5000"));
        QVERIFY(firstStoreSequence(later, laterLink) != last);
    }
}

void TestSession::storeTakenForAnEarlierSessionsIsSentAgain_data()
{
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<bool>("saysProcessing");
    QTest::newRow("answers at once") << Delivery::AtOnce << true;
    QTest::newRow("answers a tick late") << Delivery::Late << true;
    QTest::newRow("answers twice") << Delivery::Twice << true;
    QTest::newRow("first answers lost") << Delivery::LoseFirst << true;
    QTest::newRow("never says it is processing") << Delivery::AtOnce << false;
}

// However unlikely, a session's first number can be the one an earlier
// session's store left with the controller, which then only acknowledges
// that store again. What is stored is judged by the controller's flash.
void TestSession::storeTakenForAnEarlierSessionsIsSentAgain()
{
    QFETCH(Delivery, delivery);
    QFETCH(bool, saysProcessing);
    SessionRig rig;
    rig.delivery = delivery;
    if (!saysProcessing) {
        rig.answerFilter = [](const SentFrame &, const QList<SimMessage> &replies) {
            QList<SimMessage> kept;
            for (const SimMessage &m : replies) {
                if (m.id != MsgId::Acknowledge || quint8(m.payload.at(2)) != AckCode::Processing)
                    kept.append(m);
            }
            return kept;
        };
    }
    QVERIFY(rig.readParameters());
    // The control message carries the number the session's commands start at.
    rig.session.setSteering(true, false);
    const quint8 first = rig.tick().byte(1);
    rig.session.setSteering(false, false);
    QByteArray earlierStore(scheduler::CommandPayloadSize, '\0');
    earlierStore[0] = char(CommandCode::SaveParameters);
    earlierStore[1] = char(first);
    rig.controller.receive(MsgId::Command, earlierStore);
    const qint64 before = rig.stored("gnss_offset_x");

    Outcome write(rig.edit("gnss_offset_x", QString::number(before + 7)));
    QVERIFY(rig.runUntil([&] { return write.done(); }));
    QCOMPARE(write.result, SessionReply::Result::Verified);
    QCOMPARE(rig.stored("gnss_offset_x"), before + 7);
    QCOMPARE(rig.stores(), 2);
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
