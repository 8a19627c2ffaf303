#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "controllermodel.h"
#include "messages.h"
#include "paramtable.h"
#include "session.h"
#include "support/wire.h"
#include "transfer.h"

// The engine with one simulated controller behind a fake link: every frame
// the session sends is decoded, handed to the controller, and its answers
// come back as real frames — at once, late, twice, refused or not at all.
namespace {

const ParamTable::Field &field(const char *key)
{
    return *ParamTable::find(QLatin1String(key));
}

int indexOf(const char *key)
{
    return ParamTable::indexOf(field(key));
}

class FakeLink : public FrameSink
{
public:
    LinkForm linkForm() const override { return LinkForm::Serial; }
    void sendFrame(const QByteArray &bytes) override
    {
        SentFrame frame;
        if (!decodeFrame(LinkForm::Serial, bytes, frame))
            frame.msgId = 0xFFFF;
        sent.append(frame);
    }
    QList<SentFrame> sent;
};

// How the controller's answers travel.
enum class Delivery {
    AtOnce,
    Late,      // each answer arrives one tick after the frame it answers
    Twice,     // each answer arrives twice
    LoseFirst, // the first three answers are lost
};

class SessionRig
{
public:
    SessionRig() : controller(1, store.filePath(QStringLiteral("params"))) {}

    FakeLink link;
    Session session{link};
    QTemporaryDir store;
    ControllerModel controller;
    Delivery delivery = Delivery::AtOnce;
    // Decides per sent frame whether the controller answers it at all, and
    // may replace its answers (a refusal).
    std::function<QList<SimMessage>(const SentFrame &, QList<SimMessage>)> answerFilter;

    // One tick: the session sends a frame, the controller's answers come
    // back as `delivery` says.
    SentFrame tick()
    {
        const QList<QByteArray> due = std::exchange(late, {});
        session.tick();
        const SentFrame sent = link.sent.last();
        QList<SimMessage> replies = controller.receive(sent.msgId, sent.payload).replies;
        if (answerFilter)
            replies = answerFilter(sent, replies);
        QList<QByteArray> frames;
        for (const SimMessage &reply : replies)
            frames.append(buildFrame(LinkForm::Serial, replySequence++, reply.id,
                                     reinterpret_cast<const uchar *>(reply.payload.constData()),
                                     quint16(reply.payload.size())));
        for (const QByteArray &frame : due)
            session.receiveFrame(frame);
        switch (delivery) {
        case Delivery::AtOnce:
            deliver(frames);
            break;
        case Delivery::Late:
            late = frames;
            break;
        case Delivery::Twice:
            deliver(frames);
            deliver(frames);
            break;
        case Delivery::LoseFirst:
            if (lost < 3)
                lost += int(frames.size());
            else
                deliver(frames);
            break;
        }
        return sent;
    }

    void deliver(const QList<QByteArray> &frames)
    {
        for (const QByteArray &frame : frames)
            session.receiveFrame(frame);
    }

    // Ticks until `done` holds, at most `limit` ticks.
    bool runUntil(const std::function<bool()> &done, int limit = 200)
    {
        for (int i = 0; i < limit && !done(); ++i)
            tick();
        return done();
    }

    bool idle()
    {
        return session.flashStep() == FlashSequence::Idle && !transfer::awaitsQueueing(session.device())
               && session.device().pendingOperation != Operation::Upload;
    }

    // The first download: the controller's values are shown.
    bool readParameters()
    {
        session.requestOperation(Operation::Download);
        return runUntil([this] { return session.parametersShown(); });
    }

    // What the controller holds in its parameter block.
    qint64 held(const char *key)
    {
        DeviceData record;
        const QByteArray block = controller.parameterBlock();
        ParamTable::readBlock(MsgId::ParameterBlock, reinterpret_cast<const uchar *>(block.constData()), record);
        const QByteArray stream = controller.streamBlock();
        ParamTable::readBlock(MsgId::StreamBlock, reinterpret_cast<const uchar *>(stream.constData()), record);
        return ParamTable::value(record, field(key));
    }

    bool edit(const char *key, const QString &entry)
    {
        ParameterEdit change;
        change.entries.insert(indexOf(key), entry);
        return session.editParameters(change);
    }

    // The distinct store commands sent: a retransmission has the same
    // command sequence.
    int stores() const
    {
        QSet<int> sequences;
        for (const SentFrame &sent : link.sent) {
            if (sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::SaveParameters)
                sequences.insert(sent.byte(1));
        }
        return int(sequences.size());
    }

    int count(quint16 msgId, int from = 0) const
    {
        int n = 0;
        for (int i = from; i < link.sent.size(); ++i)
            n += link.sent.at(i).msgId == msgId ? 1 : 0;
        return n;
    }

private:
    QList<QByteArray> late;
    quint16 replySequence = 0;
    int lost = 0;
};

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

} // namespace

Q_DECLARE_METATYPE(Delivery)
Q_DECLARE_METATYPE(ParamTable::Problem)
Q_DECLARE_METATYPE(const ParamTable::Field *)
Q_DECLARE_METATYPE(QList<ParamFile::Difference>)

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
    void unansweredStoreIsRetransmittedNotRequeued();
    void lateReplyCompletesNoUnsentUpload();
    void nothingWrittenBeforeParametersAreRead();
    void restartForgetsTheController();
    void linkLossDropsPendingEdits();
    void entriesHoldTheUpload_data();
    void entriesHoldTheUpload();
    void uploadStartsFromTheControllersRecord();
    void addressInUseIsNotTakenForTheConfiguredOne();
    void notStoredFieldsAreNamed();
};

void TestSession::initTestCase()
{
    // The session's signals carry these.
    qRegisterMetaType<ParamTable::Problem>();
    qRegisterMetaType<const ParamTable::Field *>();
    qRegisterMetaType<QList<ParamFile::Difference>>();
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
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);

    QVERIFY(rig.edit("gnss_offset_x", QStringLiteral("-50")));
    QVERIFY(rig.runUntil([&] { return !checked.isEmpty(); }));
    QCOMPARE(checked.size(), 1);
    QVERIFY(checked.first().first().value<QList<ParamFile::Difference>>().isEmpty());
    QCOMPARE(rig.held("gnss_offset_x"), qint64(-50));
    // Stored once; nothing else was changed.
    QCOMPARE(rig.stores(), 1);
    QCOMPARE(rig.held("gnss_offset_y"), ParamTable::value(rig.session.intended(), field("gnss_offset_y")));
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
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QSignalSpy completed(&rig.session, &Session::transferCompleted);

    QVERIFY(rig.edit("imu_offset_z", QStringLiteral("77")));
    const quint8 phase = phaseMessage == MsgId::ParameterBlock ? FlashSequence::UploadDue
                         : phaseMessage == MsgId::Command      ? FlashSequence::SaveDue
                                                               : FlashSequence::DownloadDue;
    // Run the first sequence into the phase, with its frame on the wire.
    QVERIFY(rig.runUntil([&] {
        const SentFrame &last = rig.link.sent.last();
        if (phaseMessage == MsgId::Command)
            return isStoreCommand(last);
        return rig.session.flashStep() == phase && last.msgId == phaseMessage
               && (phaseMessage != MsgId::Request || last.requestedId() != MsgId::GimbalState);
    }));
    QVERIFY(rig.edit("gnss_offset_z", QStringLiteral("-9")));
    // The read-back that follows never takes back the edit made meanwhile.
    bool editKept = true;
    QVERIFY(rig.runUntil([&] {
        editKept = editKept && ParamTable::value(rig.session.intended(), field("gnss_offset_z")) == -9;
        return !checked.isEmpty();
    }));
    QVERIFY(editKept);
    QCOMPARE(checked.size(), 1);
    QVERIFY(checked.first().first().value<QList<ParamFile::Difference>>().isEmpty());
    QVERIFY(rig.idle());
    QCOMPARE(rig.held("imu_offset_z"), qint64(77));
    QCOMPARE(rig.held("gnss_offset_z"), qint64(-9));
    // Two sequences: the second edit had its own store.
    QCOMPARE(rig.stores(), 2);
    QVERIFY(completed.size() >= 4);
}

void TestSession::fileLoadDuringReadBackGoesOutWhole()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QVERIFY(rig.edit("service1_source_port", QStringLiteral("5000")));
    QVERIFY(rig.runUntil([&] { return rig.session.flashStep() == FlashSequence::DownloadDue; }));

    // A file of values everywhere, none of them the controller's.
    DeviceData file = rig.session.intended();
    for (const ParamTable::Field &f : ParamTable::fields()) {
        if (f.kind == ParamTable::Kind::Offset || f.kind == ParamTable::Kind::Port)
            ParamTable::setValue(file, f, 1234);
        if (f.kind == ParamTable::Kind::Channel)
            ParamTable::setValue(file, f, 3);
    }
    ParamTable::setStreamText(file, "rtsp://file/one\nrtsp://file/two");
    QVERIFY(rig.session.loadParameters(file));

    QVERIFY(rig.runUntil([&] { return !checked.isEmpty() && rig.idle(); }));
    QCOMPARE(checked.size(), 1);
    QVERIFY(checked.last().first().value<QList<ParamFile::Difference>>().isEmpty());
    for (const ParamTable::Field &f : ParamTable::fields())
        QCOMPARE(rig.held(qPrintable(f.key)), ParamTable::value(file, f));
    QCOMPARE(rig.controller.streamBlock().mid(ParamTable::StreamHeaderSize), QByteArray("rtsp://file/one\nrtsp://file/two"));
}

void TestSession::refusedStoreEndsTheSequence()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    const qint64 before = rig.held("gateway");
    rig.answerFilter = [](const SentFrame &sent, QList<SimMessage> replies) {
        if (isStoreCommand(sent))
            return QList<SimMessage>{acknowledgement(AckCode::Failure, CommandCode::SaveParameters)};
        return replies;
    };
    QSignalSpy refused(&rig.session, &Session::storeRefused);
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QVERIFY(rig.edit("gateway", QStringLiteral("10.1.2.3")));

    QVERIFY(rig.runUntil([&] { return !refused.isEmpty(); }));
    const int storesAtRefusal = rig.count(MsgId::Command);
    QCOMPARE(rig.stores(), 1);
    for (int i = 0; i < 60; ++i)
        rig.tick();
    QCOMPARE(refused.size(), 1);
    QVERIFY(checked.isEmpty());
    // The store is not asked for again.
    QCOMPARE(rig.count(MsgId::Command), storesAtRefusal);
    QVERIFY(rig.idle());
    // The form shows what the controller holds: it read it afresh. (The
    // simulated controller keeps an upload in its working copy.)
    QCOMPARE(ParamTable::value(rig.session.intended(), field("gateway")), rig.held("gateway"));
    Q_UNUSED(before);
}

void TestSession::unansweredStoreIsRetransmittedNotRequeued()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    rig.answerFilter = [](const SentFrame &sent, QList<SimMessage> replies) {
        return isStoreCommand(sent) ? QList<SimMessage>{} : replies;
    };
    QSignalSpy lost(&rig.session, &Session::linkLost);
    QVERIFY(rig.edit("dhcp", QStringLiteral("1")));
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
    // The edit went out but was never stored: dropped, and told.
    QCOMPARE(lost.first().first().toBool(), true);
}

void TestSession::lateReplyCompletesNoUnsentUpload()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    // The controller stays silent while the upload is queued, so only a
    // stale message 21 arrives: an old answer to the download.
    rig.answerFilter = [](const SentFrame &, QList<SimMessage>) { return QList<SimMessage>{}; };
    QVERIFY(rig.session.uploadParameters());
    rig.tick(); // queues 20 and 21 and sends 20
    QCOMPARE(rig.link.sent.last().msgId, quint16(MsgId::ParameterBlock));
    QSignalSpy completed(&rig.session, &Session::transferCompleted);
    const SimMessage stale{MsgId::StreamBlock, rig.controller.streamBlock()};
    const QByteArray frame = buildFrame(LinkForm::Serial, 900, stale.id,
                                        reinterpret_cast<const uchar *>(stale.payload.constData()),
                                        quint16(stale.payload.size()));
    rig.session.receiveFrame(frame);
    QVERIFY(completed.isEmpty());
    QCOMPARE(rig.session.queue().size(), 2);
    // An echo of 20 that came after it went out retires it; 21 still waits
    // until it has gone out and is answered.
    QByteArray block(ParamTable::ParameterBlockSize, '\0');
    ParamTable::writeBlock(MsgId::ParameterBlock, rig.session.intended(), reinterpret_cast<uchar *>(block.data()));
    rig.session.receiveFrame(buildFrame(LinkForm::Serial, 901, MsgId::ParameterBlock,
                                        reinterpret_cast<const uchar *>(block.constData()), quint16(block.size())));
    rig.session.receiveFrame(frame);
    QVERIFY(completed.isEmpty());
    QCOMPARE(rig.session.queue().size(), 1);
    rig.answerFilter = nullptr;
    QVERIFY(rig.runUntil([&] { return !completed.isEmpty(); }, 3));
    QCOMPARE(completed.first().first().toBool(), true);
}

void TestSession::nothingWrittenBeforeParametersAreRead()
{
    SessionRig rig;
    QSignalSpy notRead(&rig.session, &Session::notReadYet);
    DeviceData file;
    QVERIFY(!rig.edit("address", QStringLiteral("10.0.0.9")));
    QVERIFY(!rig.session.uploadParameters());
    QVERIFY(!rig.session.storeParameters());
    QVERIFY(!rig.session.loadParameters(file));
    QCOMPARE(notRead.size(), 4);
    for (int i = 0; i < 30; ++i)
        rig.tick();
    QCOMPARE(rig.count(MsgId::ParameterBlock) + rig.count(MsgId::StreamBlock) + rig.count(MsgId::Command), 0);
}

void TestSession::restartForgetsTheController()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    QVERIFY(rig.edit("address", QStringLiteral("10.0.0.9")));
    QSignalSpy dropped(&rig.session, &Session::editsDropped);
    QSignalSpy notRead(&rig.session, &Session::notReadYet);
    // Another controller's tab: Upload before its values are read sends
    // nothing, least of all the previous controller's form.
    rig.session.restart();
    QCOMPARE(dropped.size(), 1);
    QVERIFY(!rig.session.uploadParameters());
    QCOMPARE(notRead.size(), 1);
    const int before = int(rig.link.sent.size());
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rig.tick().msgId, quint16(MsgId::Request));
    QVERIFY(rig.session.parametersShown());
    QVERIFY(rig.idle());
    QCOMPARE(rig.count(MsgId::ParameterBlock, before), 0);
    QVERIFY(rig.held("address") != qint64(0x0A000009));
}

void TestSession::linkLossDropsPendingEdits()
{
    SessionRig rig;
    QVERIFY(rig.readParameters());
    rig.answerFilter = [](const SentFrame &, QList<SimMessage>) { return QList<SimMessage>{}; };
    QSignalSpy lost(&rig.session, &Session::linkLost);
    QVERIFY(rig.edit("camera_address", QStringLiteral("10.9.9.9")));
    QVERIFY(rig.runUntil([&] { return !lost.isEmpty(); }, 25));
    QCOMPARE(lost.first().first().toBool(), true);
    QVERIFY(!rig.session.parametersShown());
    // The controller answers again: it is read, and nothing is uploaded.
    rig.answerFilter = nullptr;
    const int before = int(rig.link.sent.size());
    QVERIFY(rig.runUntil([&] { return rig.session.parametersShown(); }));
    for (int i = 0; i < 10; ++i)
        rig.tick();
    QCOMPARE(rig.count(MsgId::ParameterBlock, before), 0);
    QVERIFY(rig.held("camera_address") != qint64(0x0A090909));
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
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    const QByteArray before20 = rig.controller.parameterBlock();
    const QByteArray before21 = rig.controller.streamBlock();

    ParameterEdit change;
    if (key.isEmpty())
        change.streams = QStringList{entry};
    else
        change.entries.insert(ParamTable::indexOf(*ParamTable::find(key)), entry);
    QVERIFY(rig.session.editParameters(change));

    if (problem == int(ParamTable::Problem::None)) {
        QVERIFY(rig.runUntil([&] { return !checked.isEmpty(); }));
        QCOMPARE(rig.held(qPrintable(key)), stored);
        QVERIFY(held.isEmpty());
        return;
    }
    for (int i = 0; i < 40; ++i)
        rig.tick();
    // Told once, naming the field; nothing written; nothing wrapped or
    // taken as 0.
    QCOMPARE(held.size(), 1);
    QCOMPARE(held.first().at(0).value<ParamTable::Problem>(), ParamTable::Problem(problem));
    const auto *named = held.first().at(1).value<const ParamTable::Field *>();
    QCOMPARE(named ? named->key : QString(), key);
    QCOMPARE(rig.count(MsgId::ParameterBlock) + rig.count(MsgId::Command), 0);
    QCOMPARE(rig.controller.parameterBlock(), before20);
    QCOMPARE(rig.controller.streamBlock(), before21);
    QVERIFY(!rig.session.uploadParameters());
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
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QVERIFY(rig.edit("function1_channel", QStringLiteral("5")));
    QVERIFY(rig.runUntil([&] { return !checked.isEmpty(); }));
    const QByteArray after = rig.controller.parameterBlock();
    QCOMPARE(quint8(after[14]), quint8(4));
    QCOMPARE(after.mid(15), block.mid(15));
}

// Message 0 tells the address in use (a DHCP lease, or a late answer of the
// unit that was on the line before). Arriving between the answers of a
// download, it must not become the address an upload writes, nor make the
// read-back find the address not stored.
void TestSession::addressInUseIsNotTakenForTheConfiguredOne()
{
    SessionRig rig;
    const qint64 configured = rig.held("address");
    int sentBetween = 0;
    rig.answerFilter = [&](const SentFrame &sent, QList<SimMessage> replies) {
        if (sent.msgId == MsgId::Request && sent.requestedId() == MsgId::StreamBlock) {
            QByteArray lease = rig.controller.deviceInfo().payload;
            lease[36] = char(quint8(lease[36]) + 1);
            replies.prepend({MsgId::DeviceInfo, lease});
            ++sentBetween;
        }
        return replies;
    };
    QVERIFY(rig.readParameters());
    QCOMPARE(sentBetween, 1);
    QCOMPARE(ParamTable::value(rig.session.intended(), field("address")), configured);

    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QVERIFY(rig.edit("function1_channel", QStringLiteral("5")));
    QVERIFY(rig.runUntil([&] { return !checked.isEmpty(); }));
    QVERIFY(sentBetween > 1);
    QCOMPARE(checked.first().first().value<QList<ParamFile::Difference>>().size(), 0);
    QCOMPARE(rig.held("address"), configured);
}

void TestSession::notStoredFieldsAreNamed()
{
    SessionRig rig;
    QVERIFY(rig.controller.refuseField(QStringLiteral("destPort2")));
    QVERIFY(rig.readParameters());
    QSignalSpy checked(&rig.session, &Session::sequenceChecked);
    QVERIFY(rig.edit("service2_destination_port", QStringLiteral("6000")));
    QVERIFY(rig.runUntil([&] { return !checked.isEmpty(); }));
    const auto notStored = checked.first().first().value<QList<ParamFile::Difference>>();
    QCOMPARE(notStored.size(), 1);
    QCOMPARE(notStored.first().field, QStringLiteral("service2_destination_port"));
    QCOMPARE(notStored.first().fileValue, QStringLiteral("6000"));
    // The form then shows what the controller holds.
    QCOMPARE(ParamTable::value(rig.session.intended(), field("service2_destination_port")), rig.held("service2_destination_port"));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
