// The one road of every write: what it refuses before anything goes out,
// what the journal records, and that the record follows the write as it
// goes out. Each case is judged by the simulated controller's store file
// and the journal.

#include <QtTest>
#include <memory>

#include "journal.h"
#include "paramfile.h"
#include "support/sessionrig.h"
#include "writeservice.h"

// Runs WriteService against a simulated controller and a real journal database in a temporary
// directory. A test takes callbacks from face(), adjusts them where it needs its own answers,
// builds a WriteService from them and calls edit(), load() or restoreDefaults() on the rig's
// session. Those calls return at once with either a reply or a refusal, and nothing moves on the
// simulated link until the rig is ticked or run. The journal, the rig and the list of unrecorded
// outcomes are shared members, which init() replaces or clears before every test row.
class TestWriteService : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<Journal> journal;
    std::unique_ptr<SessionRig> rig;
    QStringList notRecorded;

    WriteService::Face face()
    {
        WriteService::Face face;
        face.face = JournalFace::Cli;
        // The member is looked up when the service calls this, not when face() runs, so a test may
        // reset the journal afterwards and still get the "no journal" error. The pointer is
        // borrowed: the fixture keeps ownership.
        face.journal = [this](QString *error) {
            if (!journal)
                *error = QStringLiteral("no journal");
            return journal.get();
        };
        face.notRecorded = [this](const Journal &, qint64 id, std::optional<JournalOutcome>, const QString &reason) {
            notRecorded << QStringLiteral("%1: %2").arg(id).arg(reason);
        };
        return face;
    }

    QList<JournalEntry> entries() const { return journal->list(); }

    // Looks at the frames sent since link.sent was last cleared, so a caller clears it first.
    // Reads don't count: only parameter blocks, stream blocks and a Command whose first byte is
    // SaveParameters do.
    bool uploadsOrStoresSent() const
    {
        for (const SentFrame &sent : rig->link.sent) {
            if (sent.msgId == MsgId::ParameterBlock || sent.msgId == MsgId::StreamBlock
                || (sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::SaveParameters))
                return true;
        }
        return false;
    }

    // The controller's parameters, one field changed, as a parameter file.
    ParamFile::Contents fileWith(const char *key, qint64 value, quint8 model) const
    {
        // Dereferences the session's parameters, so they must have been read before this is
        // called.
        ParamFile::Contents file = ParamFile::contentsOf(*rig->session.parameters(), QString());
        file.header.model = model;
        ParamTable::setValue(file.parameters, field(key), value);
        return file;
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        QString error;
        // The name joins test function and row, as in "refusedWritesSendNothing-not read.db". The
        // directory outlives the single rows, so a shared name would let one row's entries into
        // the next row's counts.
        journal = Journal::open(
            dir.filePath(QStringLiteral("%1-%2.db").arg(QTest::currentTestFunction(), QTest::currentDataTag())), &error);
        QVERIFY2(journal, qPrintable(error));
        rig = std::make_unique<SessionRig>();
        notRecorded.clear();
    }

    // Another writer stored a field while this one's record grew old: the
    // write reads afresh, keeps the other's value, and the journal's
    // "before" is what the controller held then, so the entry lists only
    // the field this write changed.
    void entryFollowsTheFreshRead()
    {
        QVERIFY(rig->readParameters());
        for (int i = 0; i < 30; ++i)
            rig->tick();
        // Stored after the last tick, so the session's own record still has the earlier port when
        // edit() is called. The value 4242 can reach the journal only through a new read.
        rig->otherWriterStores("service1_destination_port", 4242);
        WriteService writes(face());
        ParameterEdit edit;
        edit.entries.insert(indexOf("service2_source_port"), QStringLiteral("1001"));
        const WriteService::Write write = writes.edit(rig->session, edit);
        QVERIFY(write.reply);
        QVERIFY(rig->runUntil([&] { return write.reply->isFinished(); }));
        QCOMPARE(write.reply->result(), SessionReply::Result::Verified);
        QCOMPARE(rig->stored("service1_destination_port"), 4242);
        QCOMPARE(rig->stored("service2_source_port"), 1001);

        const QList<JournalEntry> written = entries();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().outcome, std::optional<JournalOutcome>(JournalOutcome::Verified));
        QCOMPARE(written.first().changes.size(), 1);
        QCOMPARE(written.first().changes.first().field, QStringLiteral("service2_source_port"));
        const std::optional<JournalEntry> whole = journal->entry(written.first().id);
        QVERIFY(whole->before.contains("service1_destination_port=4242"));
        QVERIFY(notRecorded.isEmpty());
    }

    // Edits made before the write goes out join it: one entry, which sends
    // them all.
    void joinedEditsShareTheirEntry()
    {
        QVERIFY(rig->readParameters());
        WriteService writes(face());
        ParameterEdit first;
        first.entries.insert(indexOf("service2_source_port"), QStringLiteral("1001"));
        const WriteService::Write one = writes.edit(rig->session, first);
        // The second edit starts as a copy of the first and so holds both ports. No tick runs
        // between the two calls, which keeps the first write waiting and lets the second share its
        // reply.
        ParameterEdit second = first;
        second.entries.insert(indexOf("service2_destination_port"), QStringLiteral("2002"));
        const WriteService::Write two = writes.edit(rig->session, second);
        QCOMPARE(one.reply, two.reply);
        QVERIFY(rig->runUntil([&] { return two.reply->isFinished(); }));
        QCOMPARE(rig->stored("service2_destination_port"), 2002);
        const QList<JournalEntry> written = entries();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().changes.size(), 2);
    }

    // What is refused sends nothing, journals nothing and leaves the store
    // as it was.
    void refusedWritesSendNothing_data()
    {
        // The "why" text picks the set-up branch in the test body, while the row name is only a
        // label. The refusal travels as an int, so the enum needs no metatype.
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("refusal");
        using Refusal = WriteService::Refusal;
        QTest::newRow("not read") << "not read" << int(Refusal::NotRead);
        QTest::newRow("file of another model") << "other model" << int(Refusal::OtherModel);
        QTest::newRow("journal cannot be opened") << "no journal" << int(Refusal::JournalUnavailable);
        QTest::newRow("lock-out declined") << "unreachable" << int(Refusal::Unreachable);
        QTest::newRow("controller gone during the question") << "gone" << int(Refusal::ControllerChanged);
        QTest::newRow("kept address not known for sure") << "address unknown" << int(Refusal::StoredAddressUnknown);
    }
    void refusedWritesSendNothing()
    {
        QFETCH(QString, why);
        QFETCH(int, refusal);
        // Reached over UDP on loopback: the guard judges it.
        rig->session.setName(QStringLiteral("127.0.0.1:40000"));
        if (why != QLatin1String("not read"))
            QVERIFY(rig->readParameters());
        const qint64 storedPort = rig->stored("service2_source_port");
        WriteService::Face checks = face();
        // Returning true overrules the guard, false lets its refusal stand. The "gone" row says
        // yes but restarts the session while the question is open, so the service must look at the
        // session again after the answer.
        checks.overruleGuard = [&](LockoutGuard::Verdict, const LockoutGuard::LocalNetwork &, const DeviceData &) {
            if (why == QLatin1String("gone"))
                rig->session.restart();
            return why == QLatin1String("gone");
        };
        if (why == QLatin1String("no journal"))
            journal.reset();
        WriteService writes(checks);
        // Without a read there are no parameters for fileWith() to copy, so the "not read" row
        // passes empty contents.
        ParamFile::Contents file = rig->session.parameters()
                                       ? fileWith("service2_source_port", 1001, rig->session.parameters()->systemType)
                                       : ParamFile::Contents{};
        bool keepAddress = false;
        if (why == QLatin1String("other model")) {
            // The cast wraps 255 to 0, so the model differs from the controller's whatever its
            // value.
            file.header.model = quint8(file.header.model + 1);
        } else if (why == QLatin1String("unreachable") || why == QLatin1String("gone")) {
            const quint8 outside[4] = {10, 9, 8, 7};
            std::copy(std::begin(outside), std::end(outside), file.parameters.selfIp);
        } else if (why == QLatin1String("address unknown")) {
            // An earlier load on the same link that ended in NoAnswer leaves open which address
            // the controller has stored. Asking to keep the address then has no sure value to
            // keep.
            JournalEntry earlier;
            earlier.action = QStringLiteral("load");
            earlier.controller.link = rig->session.name();
            const std::optional<qint64> id = journal->begin(earlier);
            QVERIFY(id && journal->finish(*id, JournalOutcome::NoAnswer));
            keepAddress = true;
        }
        // Counted after the set-up, so the entry made for the "address unknown" row is part of the
        // baseline: 1 there, 0 in the other rows. The journal is null in the "no journal" row, and
        // entries() would dereference it.
        const int journaled = journal ? int(entries().size()) : 0;
        rig->link.sent.clear();

        const WriteService::Write write = writes.load(rig->session, file, QStringLiteral("load"), keepAddress);
        QCOMPARE(int(write.refusal), refusal);
        QVERIFY(!write.reply);
        // The refusal is already known here; the ticks give a frame that was wrongly queued time
        // to show up.
        for (int i = 0; i < 40; ++i)
            rig->tick();
        QVERIFY(!uploadsOrStoresSent());
        QCOMPARE(rig->stored("service2_source_port"), storedPort);
        if (journal)
            QCOMPARE(int(entries().size()), journaled);
    }

    // A restore of defaults is asked for once before it goes out: by the
    // lock-out guard over UDP (the factory's network settings are not
    // known), by the face's own question on a serial line.
    void defaultsAreAskedForOnce_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("yes");
        QTest::newRow("serial, yes") << "/dev/ttyUSB0" << true;
        QTest::newRow("serial, no") << "/dev/ttyUSB0" << false;
        QTest::newRow("UDP, yes") << "127.0.0.1:40000" << true;
        QTest::newRow("UDP, no") << "127.0.0.1:40000" << false;
    }
    void defaultsAreAskedForOnce()
    {
        QFETCH(QString, link);
        QFETCH(bool, yes);
        // Only the UDP name has a colon, before its port; "/dev/ttyUSB0" has none.
        const bool udp = link.contains(QLatin1Char(':'));
        rig->session.setName(link);
        QVERIFY(rig->readParameters());
        // Gives the port a known value to watch: it must still be 1001 after a no, and equal the
        // default block's value after a yes. The second read brings the session's record up to
        // date with it.
        rig->otherWriterStores("service2_source_port", 1001);
        QVERIFY(rig->readParameters());
        int guardAsked = 0;
        int defaultsAsked = 0;
        WriteService::Face asking = face();
        asking.overruleGuard = [&](LockoutGuard::Verdict verdict, const LockoutGuard::LocalNetwork &, const DeviceData &) {
            ++guardAsked;
            // A yes counts only for the FactorySettings verdict, so a guard that asks for another
            // reason makes the "UDP, yes" row fail.
            return verdict == LockoutGuard::Verdict::FactorySettings && yes;
        };
        asking.confirmDefaults = [&](const Session &asked) {
            ++defaultsAsked;
            return &asked == &rig->session && yes;
        };
        WriteService writes(asking);
        const int journaled = int(entries().size());
        rig->link.sent.clear();

        const WriteService::Write write = writes.restoreDefaults(rig->session);
        // Checked before any tick, so the question must be asked inside restoreDefaults() itself,
        // by one side and not by both.
        QCOMPARE(guardAsked, udp ? 1 : 0);
        QCOMPARE(defaultsAsked, udp ? 0 : 1);
        const auto restoreSent = [&] {
            return std::any_of(rig->link.sent.cbegin(), rig->link.sent.cend(), [](const SentFrame &sent) {
                return sent.msgId == MsgId::Command && sent.byte(0) == CommandCode::RestoreDefaults;
            });
        };
        if (!yes) {
            using Refusal = WriteService::Refusal;
            // The same no is reported differently: as the guard's Unreachable over UDP, as
            // Declined on the serial line.
            QCOMPARE(int(write.refusal), int(udp ? Refusal::Unreachable : Refusal::Declined));
            for (int i = 0; i < 40; ++i)
                rig->tick();
            QVERIFY(!restoreSent());
            QCOMPARE(rig->stored("service2_source_port"), qint64(1001));
            QCOMPARE(int(entries().size()), journaled);
            return;
        }
        QVERIFY(write.reply);
        // Waits for the rig to fall idle as well as for the reply, so the link and the store are
        // judged only once traffic has ended.
        QVERIFY(rig->runUntil([&] { return write.reply->isFinished() && rig->idle(); }));
        QVERIFY(restoreSent());
        // The expected port is read from the model's own default blocks, parameters followed by
        // streams, rather than written here as a number.
        QCOMPARE(rig->stored("service2_source_port"),
                 SessionRig::valueIn(ControllerModel::defaultParameterBlock() + ControllerModel::defaultStreamBlock(),
                                     "service2_source_port"));
        const QList<JournalEntry> after = entries();
        QCOMPARE(int(after.size()), journaled + 1);
        QVERIFY(std::any_of(after.cbegin(), after.cend(),
                            [](const JournalEntry &entry) { return entry.action == QLatin1String("restore defaults"); }));
    }
};

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWriteService)
#include "tst_writeservice.moc"
