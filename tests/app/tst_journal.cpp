// The journal of writes: an entry per outcome, several writers at once, a
// journal that cannot be written, a damaged or older database, and what a
// rollback writes back.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "journal.h"
#include "journalwrite.h"
#include "paramfile.h"

// Lets a test table carry this enum in a QVariant, which QTest::addColumn and QFETCH need.
Q_DECLARE_METATYPE(JournalWrite::RollbackRefusal)

namespace {

// Sets only what the tests depend on. Two records made with the same model and address differ in
// nothing but the channel of function 1, so a comparison of them yields a single change.
DeviceData controllerRecord(quint8 model, quint8 lastOctet, quint8 channel)
{
    DeviceData record;
    record.systemType = model;
    record.controllerVersion = 123;
    record.gimbalVersion = 45;
    const quint8 address[4] = {192, 168, 7, lastOctet};
    std::copy(std::begin(address), std::end(address), record.selfIp);
    record.subnetPrefixLength = 24;
    record.sbusMap[0] = channel;
    return record;
}

// A write of model 1 at 192.168.7.10 that moves function 1 from channel 1
// to channel 5.
JournalEntry sampleEntry(const QString &link = QStringLiteral("127.0.0.1:4000"))
{
    // The time is left unset here: entryPerOutcome expects the journal to fill in the current
    // time, while listFilters sets one of its own.
    JournalEntry entry;
    entry.face = JournalFace::Cli;
    entry.user = QStringLiteral("operator");
    entry.action = QStringLiteral("edit");
    entry.controller.model = 1;
    entry.controller.link = link;
    entry.controller.configuredAddress = QStringLiteral("192.168.7.10");
    entry.before = JournalWrite::parameterText(controllerRecord(1, 10, 1), QStringLiteral("Pan"));
    entry.sent = JournalWrite::parameterText(controllerRecord(1, 10, 5), QStringLiteral("Pan"));
    return entry;
}

// Run as a child: records `count` entries in the journal at `path`.
int writeEntries(const QString &path, int count)
{
    // The return value becomes the child's exit code: 1 at the first entry that fails, so the
    // parent notices a lost write, and 0 when all went in.
    QString error;
    const std::unique_ptr<Journal> journal = Journal::open(path, &error);
    if (!journal) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // begin() records the entry and yields its id, and finish() adds the outcome under that
        // id. Without an id the condition ends early, so an empty optional is not dereferenced.
        const std::optional<qint64> id = journal->begin(sampleEntry(), &error);
        if (!id || !journal->finish(*id, JournalOutcome::Verified, {}, &error)) {
            qWarning("%s", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// writersAtOnce passes this to a new run of the same executable, and main() looks for it there.
const char writerOption[] = "--write-entries";

} // namespace

// Exercises Journal and JournalWrite against real database files. Each test, and each row of a
// table, starts with an empty temporary folder, and several tests close the journal and open it
// again to see what really reached the file.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The data folder inside the scratch folder does not exist yet, so the first writable open
        // has to create it along with the database.
        scratch = std::make_unique<QTemporaryDir>();
        path = scratch->filePath(QStringLiteral("data/journal.db"));
    }
    // Destroying the QTemporaryDir deletes the folder, so no journal carries over into the next
    // row.
    void cleanup() { scratch.reset(); }

    void entryPerOutcome_data()
    {
        QTest::addColumn<SessionReply::Result>("result");
        QTest::addColumn<bool>("finished"); // false: the process died before the outcome
        QTest::addColumn<QString>("shownAs");
        QTest::addColumn<QStringList>("notStored");

        QTest::newRow("verified") << SessionReply::Result::Verified << true << "verified" << QStringList();
        QTest::newRow("not stored") << SessionReply::Result::NotStored << true << "not stored"
                                    << QStringList{QStringLiteral("function1_channel")};
        QTest::newRow("refused") << SessionReply::Result::Refused << true << "refused" << QStringList();
        QTest::newRow("no answer") << SessionReply::Result::NoAnswer << true << "no answer" << QStringList();
        QTest::newRow("interrupted") << SessionReply::Result::Interrupted << true << "interrupted" << QStringList();
        QTest::newRow("cancelled") << SessionReply::Result::Cancelled << true << "cancelled" << QStringList();
        QTest::newRow("nothing went out: not read") << SessionReply::Result::NotReadYet << true << "cancelled"
                                                   << QStringList();
        QTest::newRow("upload alone") << SessionReply::Result::Done << true << "done, not read back" << QStringList();
        // A pending result has no outcome, so finish() is not called and the entry stays as
        // begin() left it, like that of a process that died in between.
        QTest::newRow("never finished") << SessionReply::Result::Pending << false << "outcome unknown"
                                        << QStringList();
    }
    void entryPerOutcome()
    {
        QFETCH(SessionReply::Result, result);
        QFETCH(bool, finished);
        QFETCH(QString, shownAs);
        QFETCH(QStringList, notStored);

        QString error;
        std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->notice().isEmpty());
        const std::optional<qint64> id = journal->begin(sampleEntry(), &error);
        QVERIFY2(id, qPrintable(error));
        const std::optional<JournalOutcome> outcome = JournalWrite::outcomeOf(result);
        QCOMPARE(outcome.has_value(), finished);
        if (outcome)
            QVERIFY2(journal->finish(*id, *outcome, notStored, &error), qPrintable(error));
        // Closes the writer first, so that the read-only journal below can only show what was
        // stored in the file.
        journal.reset();

        // As another process reads it later.
        journal = Journal::open(path, &error, Journal::Mode::ReadOnly);
        QVERIFY2(journal, qPrintable(error));
        const QList<JournalEntry> listed = journal->list({QStringLiteral("127.0.0.1:4000"), {}});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(journalOutcomeName(listed.first().outcome), shownAs);
        QCOMPARE(listed.first().notStoredFields, notStored);
        QCOMPARE(listed.first().changes.size(), 1);
        QCOMPARE(listed.first().changes.first().field, QStringLiteral("function1_channel"));
        // The list leaves out the parameter texts but carries the changed fields; entry() returns
        // the texts too, as checked below.
        QVERIFY(listed.first().before.isEmpty());

        const std::optional<JournalEntry> whole = journal->entry(*id);
        QVERIFY(whole);
        // sampleEntry() gives the same texts on each call, so a fresh one can stand for what was
        // written.
        const JournalEntry written = sampleEntry();
        QCOMPARE(whole->before, written.before);
        QCOMPARE(whole->sent, written.sent);
        QCOMPARE(whole->face, JournalFace::Cli);
        QCOMPARE(whole->user, written.user);
        QCOMPARE(whole->controller.configuredAddress, written.controller.configuredAddress);
        // Allows a minute either way between recording and checking.
        QVERIFY(qAbs(whole->when.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void listFilters()
    {
        QString error;
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        JournalEntry old = sampleEntry(QStringLiteral("/dev/ttyUSB0"));
        // begin() keeps a time that is already set, which is how an entry ten days old comes
        // about.
        old.when = QDateTime::currentDateTimeUtc().addDays(-10);
        QVERIFY(journal->begin(old));
        const std::optional<qint64> newer = journal->begin(sampleEntry(QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(journal->begin(sampleEntry(QStringLiteral("10.0.0.2:2342"))));

        QCOMPARE(journal->list().size(), 3);
        const QList<JournalEntry> serial = journal->list({QStringLiteral("/dev/ttyUSB0"), {}});
        QCOMPARE(serial.size(), 2);
        QCOMPARE(serial.first().id, *newer); // newest first
        // The limit is one day back: of the two entries on this link the one from ten days ago
        // drops out and one is left.
        QCOMPARE(journal->list({QStringLiteral("/dev/ttyUSB0"), QDateTime::currentDateTimeUtc().addDays(-1)}).size(), 1);
    }

    // Several processes record at once, as a fleet load does: each waits its
    // turn and no entry is lost.
    void writersAtOnce()
    {
        constexpr int writers = 4;
        constexpr int entriesEach = 40;
        QString error;
        // Opened before the children start, so the database and its table exist before several
        // processes compete for them.
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < writers; ++i) {
            children.push_back(std::make_unique<QProcess>());
            // The children's warnings appear in this test's own output, where the reason for a
            // failed write can be read.
            children.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            // Starts this same test executable again; the option makes its main() call
            // writeEntries() instead of running the tests.
            children.back()->start(QCoreApplication::applicationFilePath(),
                                   {QLatin1String(writerOption), path, QString::number(entriesEach)});
        }
        // This process writes meanwhile, through a connection of its own.
        QCOMPARE(writeEntries(path, entriesEach), 0);
        for (const std::unique_ptr<QProcess> &child : children) {
            // Up to a minute for each child, as they hold each other up while waiting for their
            // turn.
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }
        const QList<JournalEntry> entries = journal->list();
        // Four children and this process with 40 entries each make 200. The loop below also checks
        // that each was finished and not merely begun.
        QCOMPARE(entries.size(), (writers + 1) * entriesEach);
        for (const JournalEntry &entry : entries)
            QCOMPARE(entry.outcome, std::optional<JournalOutcome>(JournalOutcome::Verified));
    }

    void cannotBeWritten_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("opened read-only") << false;
        QTest::newRow("its folder cannot be made") << true;
    }
    void cannotBeWritten()
    {
        QFETCH(bool, folderIsAFile);
        QString error;
        if (folderIsAFile) {
            // Not even root can make a folder where a file is.
            QFile blocker(scratch->filePath(QStringLiteral("data")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            QVERIFY(!Journal::open(path, &error));
            QVERIFY(error.contains(QStringLiteral("cannot create")));
            return;
        }
        // Creates the journal and closes it at once, since the returned pointer is a temporary.
        // The read-only open below then finds an existing file.
        QVERIFY(Journal::open(path, &error));
        const std::unique_ptr<Journal> journal = Journal::open(path, &error, Journal::Mode::ReadOnly);
        QVERIFY2(journal, qPrintable(error));
        // Emptied so that the check after begin() proves that begin() itself gave the reason.
        error.clear();
        QVERIFY(!journal->begin(sampleEntry(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(journal->list().isEmpty());
    }

    void damagedSetAside()
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // A run of 'x' lacks the header an SQLite file starts with, so it cannot be taken for a
        // database.
        const QByteArray garbage(8192, 'x');
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();

        QString error;
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->notice().contains(QStringLiteral("set aside")));
        // The damaged file stays in the same folder under a name with a changing ending, hence the
        // wildcard.
        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("journal.db.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(path).absoluteDir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage); // never emptied
        // The fresh journal put in its place must be usable straight away.
        QVERIFY(journal->begin(sampleEntry()));
        QCOMPARE(journal->list().size(), 1);
    }

    void olderLayoutUpgraded()
    {
        // This test writes the file without Journal, so it has to make the folder itself.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            // Layout 1, as the first version of the journal made it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layout1"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral(
                "CREATE TABLE writes (id INTEGER PRIMARY KEY AUTOINCREMENT, time_ms INTEGER NOT NULL,"
                " face TEXT NOT NULL, user TEXT NOT NULL, action TEXT NOT NULL, model INTEGER NOT NULL,"
                " model_name TEXT NOT NULL, controller_firmware INTEGER NOT NULL, gimbal_firmware INTEGER NOT NULL,"
                " link TEXT NOT NULL, configured_address TEXT NOT NULL, before TEXT NOT NULL, sent TEXT NOT NULL,"
                " changes TEXT NOT NULL, outcome TEXT, not_stored TEXT)")));
            // The entry has id 7 and one change, stored as field, old value and new value; the
            // third of these, 'yes', is what fileValue must return after the upgrade.
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO writes VALUES (7, 0, 'window', 'old', 'edit', 1, '', 0, 0, 'COM3', '10.0.0.9', '', '',"
                " '[[\"dhcp\",\"no\",\"yes\"]]', 'refused', '[]')")));
            // Marks the file as layout 1 in SQLite's user_version, the number that tells the
            // layouts apart.
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version=1")));
            db.close();
        }
        // Called after the block ends because Qt wants the QSqlDatabase and QSqlQuery objects of a
        // connection gone before the connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("layout1"));

        QString error;
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        const QList<JournalEntry> entries = journal->list({QStringLiteral("COM3"), {}});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().id, 7);
        QCOMPARE(entries.first().outcome, std::optional<JournalOutcome>(JournalOutcome::Refused));
        QCOMPARE(entries.first().changes.first().fileValue, QStringLiteral("yes"));
        const std::optional<qint64> next = journal->begin(sampleEntry());
        // AUTOINCREMENT goes on from the highest id used, so 8 shows that the upgrade kept the
        // numbering as well as the row.
        QCOMPARE(next, std::optional<qint64>(8));
        QCOMPARE(userVersion(), Journal::SchemaVersion);
    }

    void newerLayoutLeftAlone()
    {
        QString error;
        QVERIFY(Journal::open(path, &error));
        setUserVersion(Journal::SchemaVersion + 1);
        // A file from a newer layout is refused instead of being set aside like a damaged one, and
        // its number must be unchanged afterwards.
        QVERIFY(!Journal::open(path, &error));
        QVERIFY(error.contains(QStringLiteral("newer version")));
        QCOMPARE(userVersion(), Journal::SchemaVersion + 1);
    }

    void rollback_data()
    {
        QTest::addColumn<quint8>("controllerModel");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<JournalWrite::RollbackRefusal>("refusal");
        QTest::addColumn<quint8>("addressWritten"); // its last octet

        QTest::newRow("keeps the controller's address") << quint8(1) << false << JournalWrite::RollbackRefusal::None
                                                         << quint8(20);
        QTest::newRow("with the address") << quint8(1) << true << JournalWrite::RollbackRefusal::None << quint8(10);
        // The 0 is only a filler: the test returns before it looks at the address when the
        // rollback is refused.
        QTest::newRow("another model") << quint8(2) << false << JournalWrite::RollbackRefusal::OtherModel << quint8(0);
    }
    void rollback()
    {
        QFETCH(quint8, controllerModel);
        QFETCH(bool, withAddress);
        QFETCH(JournalWrite::RollbackRefusal, refusal);
        QFETCH(quint8, addressWritten);

        // The controller moved to .20 since the entry (taken at .10, channel 1).
        const DeviceData controller = controllerRecord(controllerModel, 20, 5);
        // The entry's earlier state has channel 1 and address .10, while the controller now has
        // channel 5 and .20. Both accepted rows must bring back channel 1; withAddress decides
        // between .10 from the entry and the controller's own .20.
        const JournalWrite::Rollback rollback = JournalWrite::rollbackOf(sampleEntry(), controller, withAddress);
        QCOMPARE(rollback.refusal, refusal);
        if (refusal != JournalWrite::RollbackRefusal::None)
            return;
        QCOMPARE(rollback.values.sbusMap[0], quint8(1));
        QCOMPARE(rollback.values.selfIp[3], addressWritten);
    }

private:
    int userVersion() { return pragma(QStringLiteral("PRAGMA user_version")); }
    void setUserVersion(int version) { pragma(QStringLiteral("PRAGMA user_version=%1").arg(version)); }
    // Runs one statement on the file through a connection of its own, past Journal, and returns
    // the first value. The result is -1 if the file cannot be opened, the statement fails or no
    // row comes back.
    int pragma(const QString &statement)
    {
        int value = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(statement) && query.next())
                    value = query.value(0).toInt();
            }
            db.close();
        }
        // The inner block has to end first, so that no object still uses the connection. Removing
        // it frees the name "inspect" for the next call.
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return value;
    }

    std::unique_ptr<QTemporaryDir> scratch;
    QString path;
};

// Written out in place of a QTEST macro because the executable has two roles, test run and writing
// child.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the option, the path and the count. This comes before
    // qExec(), which would not know the option.
    if (argc == 4 && qstrcmp(argv[1], writerOption) == 0)
        return writeEntries(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journal.moc"
