// The journal of writes: an entry per outcome, several writers at once, a
// journal that cannot be written, a damaged, older or foreign database, one
// journal for every program and the former command-line one merged in, how
// an entry's values are shown, and what a rollback writes back.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "journal.h"
#include "journalwrite.h"
#include "paramfile.h"

// Test columns carry their values in a QVariant, so an enum used as a column type has to be a
// known metatype. SessionReply::Result is one through its Q_ENUM.
Q_DECLARE_METATYPE(JournalWrite::RollbackRefusal)
Q_DECLARE_METATYPE(Journal::Mode)

namespace {

// Builds a record in which the three arguments are the varying part and the rest is fixed. Two
// records made with the same model and octet therefore differ in the channel alone, which the
// tests below count on when they expect a single change.
DeviceData controllerRecord(quint8 model, quint8 lastOctet, quint8 channel)
{
    DeviceData record;
    record.systemType = model;
    record.controllerVersion = 123;
    record.gimbalVersion = 45;
    const quint8 address[4] = {192, 168, 7, lastOctet};
    std::copy(std::begin(address), std::end(address), record.selfIp);
    record.subnetPrefixLength = 24;
    // Index 0 is function 1, the field that the journal's changes name function1_channel.
    record.sbusMap[0] = channel;
    return record;
}

// A write of model 1 at 192.168.7.10 that moves function 1 from channel 1
// to channel 5.
JournalEntry sampleEntry(const QString &link = QStringLiteral("127.0.0.1:4000"))
{
    // The time and the outcome are not set here. A test that needs a certain time sets `when`
    // itself before begin().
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
    // Opens a connection of its own, so it can run beside a journal the caller holds open. The
    // result serves as the child's exit code: 0 when all entries went in, 1 at the first failure,
    // with the reason printed as a warning.
    QString error;
    const std::unique_ptr<Journal> journal = Journal::open(path, &error);
    if (!journal) {
        qWarning("%s", qPrintable(error));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // Beginning and finishing are two separate calls, so other writers can get in between
        // them. The id from begin() is what ties the outcome to its own entry.
        const std::optional<qint64> id = journal->begin(sampleEntry(), &error);
        if (!id || !journal->finish(*id, JournalOutcome::Verified, {}, &error)) {
            qWarning("%s", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// The test program starts itself with this option to get its writer processes; main() looks for it
// before the test framework sees the arguments.
const char writerOption[] = "--write-entries";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets an environment variable for one test, as it was afterwards.
class ScopedEnvironment
{
public:
    // The old state is taken in the initializers, before the body changes the variable. `wasSet`
    // is kept beside the value so that a variable that was set to nothing is put back as set, not
    // removed. The name is kept as a pointer and must outlive the object; the callers pass
    // literals.
    ScopedEnvironment(const char *name, const QByteArray &value)
        : name(name), wasSet(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        // A null array asks for the variable to be unset, while an empty one that is not null sets
        // it to nothing. QByteArray() is null, so StandardFolders removes QC_JOURNAL with it.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (wasSet)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    // Not copyable: each copy would restore the variable at its own end, the first of them while
    // the test still relies on the changed value.
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *const name;
    const bool wasSet;
    const QByteArray old;
};

// The standard folders in `scratch` for one test: XDG_DATA_HOME there and
// no $QC_JOURNAL.
class StandardFolders
{
public:
    // Keeps a reference to the folder, so the folder must outlive this object. The two variables
    // are put back when it goes out of scope, also when a failed check or a skip leaves the test
    // early.
    explicit StandardFolders(const QTemporaryDir &scratch)
        : scratch(scratch), data("XDG_DATA_HOME", QFile::encodeName(scratch.path())), chosen("QC_JOURNAL", QByteArray())
    {
    }
    // Whether the system takes the folders from there (not so on Windows).
    bool inScratch() const
    {
        // Asks Qt where it would put data now. The tests skip themselves when this is false, since
        // openStandard() would otherwise work on the user's real data folder.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) == scratch.path();
    }

private:
    const QTemporaryDir &scratch;
    const ScopedEnvironment data;
    const ScopedEnvironment chosen;
};

} // namespace

// Each slot is a test of its own, run once for each row that the slot of the same name ending in
// _data adds. init() and cleanup() run around each row, so no row sees the files of another.
class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        scratch = std::make_unique<QTemporaryDir>();
        // The folder "data" is not made here, so a test that opens the journal first also checks
        // that open() creates it. Tests that put a file there by hand have to make the folder
        // themselves.
        path = scratch->filePath(QStringLiteral("data/journal.db"));
    }
    void cleanup()
    {
        scratch.reset();
        // oneJournalForEveryProgram() renames the application; without this the name would carry
        // over into the tests that follow.
        QCoreApplication::setApplicationName(QStringLiteral("tst_journal"));
    }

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
        // A request that never went out is listed as cancelled, whatever held it back: this row
        // and the one above it share one name.
        QTest::newRow("nothing went out: not read") << SessionReply::Result::NotReadYet << true << "cancelled"
                                                   << QStringList();
        QTest::newRow("upload alone") << SessionReply::Result::Done << true << "done, not read back" << QStringList();
        // Pending maps to no outcome, so finish() is not called for this row and the entry stays
        // as begin() left it.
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
        // One sample: its parameter texts carry the time they were made.
        const JournalEntry written = sampleEntry();
        const std::optional<qint64> id = journal->begin(written, &error);
        QVERIFY2(id, qPrintable(error));
        // Both directions are checked: a final result must give an outcome, and a pending one must
        // give none.
        const std::optional<JournalOutcome> outcome = JournalWrite::outcomeOf(result);
        QCOMPARE(outcome.has_value(), finished);
        if (outcome)
            QVERIFY2(journal->finish(*id, *outcome, notStored, &error), qPrintable(error));
        // Closes the writer first, so that what is read below comes from the file and not from the
        // connection that wrote it.
        journal.reset();

        // As another process reads it later.
        journal = Journal::open(path, &error, Journal::Mode::ReadOnly);
        QVERIFY2(journal, qPrintable(error));
        // The filter is a link and an earliest time; the empty second part sets no time limit.
        const QList<JournalEntry> listed = journal->list({QStringLiteral("127.0.0.1:4000"), {}});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(journalOutcomeName(listed.first().outcome), shownAs);
        QCOMPARE(listed.first().notStoredFields, notStored);
        // The two sample texts differ in function 1's channel, 1 before and 5 sent, so exactly one
        // change is expected.
        QCOMPARE(listed.first().changes.size(), 1);
        QCOMPARE(listed.first().changes.first().field, QStringLiteral("function1_channel"));
        // A listed entry comes without its parameter texts; entry() below fetches them for a
        // single id.
        QVERIFY(listed.first().before.isEmpty());

        const std::optional<JournalEntry> whole = journal->entry(*id);
        QVERIFY(whole);
        QCOMPARE(whole->before, written.before);
        QCOMPARE(whole->sent, written.sent);
        QCOMPARE(whole->face, JournalFace::Cli);
        QCOMPARE(whole->user, written.user);
        QCOMPARE(whole->controller.configuredAddress, written.controller.configuredAddress);
        // The sample set no time, so a time near now shows that the entry was stamped when it was
        // made. The minute leaves room for a slow machine.
        QVERIFY(qAbs(whole->when.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }

    void listFilters()
    {
        QString error;
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        JournalEntry old = sampleEntry(QStringLiteral("/dev/ttyUSB0"));
        // Ten days back puts this entry outside the one-day limit used in the last check, while
        // the two others are stamped with the present.
        old.when = QDateTime::currentDateTimeUtc().addDays(-10);
        QVERIFY(journal->begin(old));
        const std::optional<qint64> newer = journal->begin(sampleEntry(QStringLiteral("/dev/ttyUSB0")));
        QVERIFY(journal->begin(sampleEntry(QStringLiteral("10.0.0.2:2342"))));

        // Of the three entries two share the serial link, and of those two one is recent: the
        // counts go 3, 2, 1 as the filter narrows.
        QCOMPARE(journal->list().size(), 3);
        const QList<JournalEntry> serial = journal->list({QStringLiteral("/dev/ttyUSB0"), {}});
        QCOMPARE(serial.size(), 2);
        QCOMPARE(serial.first().id, *newer); // newest first
        QCOMPARE(journal->list({QStringLiteral("/dev/ttyUSB0"), QDateTime::currentDateTimeUtc().addDays(-1)}).size(), 1);
    }

    // Several processes record at once, as a fleet load does: each waits its
    // turn and no entry is lost.
    void writersAtOnce()
    {
        constexpr int writers = 4;
        constexpr int entriesEach = 40;
        QString error;
        // Opened before the children start, so the file and its tables exist by the time they open
        // it. The same connection later counts what they wrote.
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        // A QProcess can be neither copied nor moved, so the vector holds pointers to them.
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < writers; ++i) {
            children.push_back(std::make_unique<QProcess>());
            // Lets a child's warnings appear in the test's own output; otherwise a failed writer
            // would show as no more than an exit code of 1.
            children.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            children.back()->start(QCoreApplication::applicationFilePath(),
                                   {QLatin1String(writerOption), path, QString::number(entriesEach)});
        }
        // This process writes meanwhile, through a connection of its own.
        QCOMPARE(writeEntries(path, entriesEach), 0);
        for (const std::unique_ptr<QProcess> &child : children) {
            // Waits up to a minute for each child. The exit status is checked apart from the exit
            // code, because the code of a crashed process means nothing.
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitStatus(), QProcess::NormalExit);
            QCOMPARE(child->exitCode(), 0);
        }
        const QList<JournalEntry> entries = journal->list();
        // Four children and this process with 40 entries each make 200. A lower count would mean
        // that an entry was lost while another writer held the database.
        QCOMPARE(entries.size(), (writers + 1) * entriesEach);
        // An entry without an outcome would show that begin() got through but the finish()
        // belonging to it did not.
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
            // The file is named "data", exactly where the journal's folder would have to be.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            QVERIFY(!Journal::open(path, &error));
            QVERIFY(error.contains(QStringLiteral("cannot create")));
            return;
        }
        // This journal is closed again at the end of the statement. It leaves a valid, empty file
        // behind for the read-only opening that follows.
        QVERIFY(Journal::open(path, &error));
        const std::unique_ptr<Journal> journal = Journal::open(path, &error, Journal::Mode::ReadOnly);
        QVERIFY2(journal, qPrintable(error));
        // Cleared so that a text found after the failed begin() can come from that call alone.
        error.clear();
        QVERIFY(!journal->begin(sampleEntry(), &error));
        QVERIFY(!error.isEmpty());
        // The refused entry must not have left a partial row behind.
        QVERIFY(journal->list().isEmpty());
    }

    void damagedSetAside()
    {
        // The damaged file is written before any journal is opened, so its folder has to be made
        // here.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Nothing but the letter x: the file lacks the header that an SQLite database starts with,
        // so it cannot be read as one.
        const QByteArray garbage(8192, 'x');
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        file.close();

        QString error;
        const std::unique_ptr<Journal> journal = Journal::open(path, &error);
        QVERIFY2(journal, qPrintable(error));
        QVERIFY(journal->notice().contains(QStringLiteral("set aside")));
        const QStringList aside =
            QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("journal.db.damaged-*")}, QDir::Files);
        // The file set aside gets a suffix after its old name, hence the pattern. Exactly one is
        // expected: a single opening must not leave several.
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(path).absoluteDir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), garbage); // never emptied
        // The journal that replaced the damaged one has to be usable at once, and the count of 1
        // shows that it started empty.
        QVERIFY(journal->begin(sampleEntry()));
        QCOMPARE(journal->list().size(), 1);
    }

    void olderLayout_data()
    {
        QTest::addColumn<Journal::Mode>("mode");
        QTest::newRow("upgraded by a writer") << Journal::Mode::ReadWrite;
        QTest::newRow("read as it is") << Journal::Mode::ReadOnly;
    }
    void olderLayout()
    {
        QFETCH(Journal::Mode, mode);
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
            // The entry has number 7 and not 1, so that a kept number can be told from a newly
            // given one. Its changes are a JSON list of field, old value and new value; the check
            // on fileValue below reads the third of them, "yes".
            QVERIFY(query.exec(QStringLiteral(
                "INSERT INTO writes VALUES (7, 0, 'window', 'old', 'edit', 1, '', 0, 0, 'COM3', '10.0.0.9', '', '',"
                " '[[\"dhcp\",\"no\",\"yes\"]]', 'refused', '[]')")));
            // The layout number lives in SQLite's user_version, which a new database has at 0.
            // Setting it to 1 makes this an older journal rather than a foreign database.
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version=1")));
            db.close();
        }
        // A connection may be removed only after the QSqlDatabase and QSqlQuery objects using it
        // are gone, which is why they live in the block above. Qt warns about a connection still
        // in use otherwise.
        QSqlDatabase::removeDatabase(QStringLiteral("layout1"));

        QString error;
        std::unique_ptr<Journal> journal = Journal::open(path, &error, mode);
        QVERIFY2(journal, qPrintable(error));
        const QList<JournalEntry> entries = journal->list({QStringLiteral("COM3"), {}});
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().id, 7);
        QCOMPARE(entries.first().outcome, std::optional<JournalOutcome>(JournalOutcome::Refused));
        QCOMPARE(entries.first().changes.first().fileValue, QStringLiteral("yes"));
        // A reader shows the old entries but must leave the file at layout 1. The journal is
        // closed before userVersion() opens the same file over its own connection.
        if (mode == Journal::Mode::ReadOnly) {
            journal.reset();
            QCOMPARE(userVersion(), 1);
            return;
        }
        // The number 8 follows the old entry's 7, so the upgrade kept both the row and the
        // numbering.
        const std::optional<qint64> next = journal->begin(sampleEntry());
        QCOMPARE(next, std::optional<qint64>(8));
        QCOMPARE(userVersion(), Journal::SchemaVersion);
    }

    void newerLayoutLeftAlone()
    {
        QString error;
        QVERIFY(Journal::open(path, &error));
        // One above the layout this program knows stands for a journal written by a later program.
        setUserVersion(Journal::SchemaVersion + 1);
        QVERIFY(!Journal::open(path, &error));
        QVERIFY(error.contains(QStringLiteral("newer version")));
        // The refused opening must not have put its own, lower number into the file, or the later
        // program would misread its journal.
        QCOMPARE(userVersion(), Journal::SchemaVersion + 1);
    }

    // The window and the command line keep one journal: each lists the
    // other's writes.
    void oneJournalForEveryProgram_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("reader");
        QTest::newRow("the command line reads the window's") << "quorvex-config" << "quorvex-cli";
        QTest::newRow("the window reads the command line's") << "quorvex-cli" << "quorvex-config";
    }
    void oneJournalForEveryProgram()
    {
        QFETCH(QString, writer);
        QFETCH(QString, reader);
        const StandardFolders folders(*scratch);
        if (!folders.inScratch())
            QSKIP("the data folder does not follow XDG_DATA_HOME here");
        // The folder is the same for both programs: the expected path does not change with the
        // application name set below.
        const QString expected = scratch->filePath(QStringLiteral("quorvex-config/journal.db"));

        QCoreApplication::setApplicationName(writer);
        QCOMPARE(Journal::standardPath(), expected);
        QString error;
        std::unique_ptr<Journal> journal = Journal::openStandard(&error);
        QVERIFY2(journal, qPrintable(error));
        QCOMPARE(journal->path(), expected);
        QVERIFY(journal->begin(sampleEntry()));
        // Closed before the other program's turn, so that the reader depends on the file alone.
        journal.reset();

        QCoreApplication::setApplicationName(reader);
        QCOMPARE(Journal::standardPath(), expected);
        // Read-only, since listing the other program's writes must work without being a writer.
        journal = Journal::openStandard(&error, Journal::Mode::ReadOnly);
        QVERIFY2(journal, qPrintable(error));
        QCOMPARE(journal->list().size(), 1);
    }

    // The journal quorvex-cli kept in a folder of its own is merged into the
    // one journal: every entry kept, numbered after the journal's own, in
    // time order, a rollback naming its entry's new number; the old file set
    // aside, not deleted. A file merged already (it could not be renamed)
    // adds nothing.
    void formerCliJournalMerged()
    {
        // The numbers to follow: the former file holds 1 (at the start) and 2 (30 s later, a
        // rollback of 1), the journal holds 1 (10 s after the start). Merged, the former 1 becomes
        // 2 and the former 2 becomes 3, whose action must then name 2. By time, newest first, the
        // list reads 3, 1, 2.
        const StandardFolders folders(*scratch);
        if (!folders.inScratch())
            QSKIP("the data folder does not follow XDG_DATA_HOME here");
        const QString former = scratch->filePath(QStringLiteral("quorvex-cli/journal.db"));
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-1);
        QString error;
        {
            const std::unique_ptr<Journal> journal = Journal::open(former, &error);
            QVERIFY2(journal, qPrintable(error));
            JournalEntry first = sampleEntry();
            first.when = start;
            const std::optional<qint64> id = journal->begin(first);
            QVERIFY(id && journal->finish(*id, JournalOutcome::NotStored, {QStringLiteral("function1_channel")}));
            JournalEntry rollback = sampleEntry();
            rollback.when = start.addSecs(30);
            // Names the number in the former file, which is 1 here. The merge has to rewrite it,
            // because 1 is the window's entry in the common journal.
            rollback.action = JournalWrite::rollbackAction(*id);
            QVERIFY(journal->begin(rollback)); // never finished
        }
        {
            // open() with the standard path makes the common journal without merging.
            // openStandard() would already take in the former file at this point.
            const std::unique_ptr<Journal> journal = Journal::open(Journal::standardPath(), &error);
            QVERIFY2(journal, qPrintable(error));
            JournalEntry window = sampleEntry();
            window.face = JournalFace::Window;
            window.when = start.addSecs(10);
            QVERIFY(journal->begin(window));
        }
        // Taken before the merge, so that the files set aside can be compared with the original at
        // the end.
        const QByteArray formerContents = contentsOf(former);

        // The first pass merges; before the second the former file is put back, and its entries
        // must be recognized. All checks on the entries are the same in both passes, so duplicates
        // or new numbers would show.
        for (const bool again : {false, true}) {
            std::unique_ptr<Journal> journal = Journal::openStandard(&error);
            QVERIFY2(journal, qPrintable(error));
            QVERIFY2(journal->notice().contains(again ? QStringLiteral("(0 entries added)")
                                                      : QStringLiteral("(2 entries added)")),
                     qPrintable(journal->notice()));
            // The former file leaves its place in the second pass too, although it added nothing.
            QVERIFY(!QFile::exists(former));
            const QList<JournalEntry> entries = journal->list();
            QCOMPARE(entries.size(), 3);
            // Newest first: the rollback, the window's write, the first.
            QCOMPARE(entries.at(0).id, 3);
            QCOMPARE(entries.at(0).action, JournalWrite::rollbackAction(2));
            // The rollback was never finished, and the merge must not invent an outcome for it.
            QVERIFY(!entries.at(0).outcome);
            QCOMPARE(entries.at(1).id, 1);
            QCOMPARE(entries.at(1).face, JournalFace::Window);
            QCOMPARE(entries.at(2).id, 2);
            QCOMPARE(entries.at(2).when, start);
            QCOMPARE(entries.at(2).notStoredFields, QStringList{QStringLiteral("function1_channel")});
            QCOMPARE(journal->entry(2)->before, sampleEntry().before);
            journal.reset();

            // Opened once more: nothing left to merge.
            journal = Journal::openStandard(&error);
            // The notice belongs to one opening: with the former file gone, it is empty again.
            QVERIFY2(journal, qPrintable(error));
            QCOMPARE(journal->notice(), QString());
            QCOMPARE(journal->list().size(), 3);
            // As if it could not be renamed: the same file again.
            if (!again)
                QVERIFY(QFile::copy(former + QStringLiteral(".merged-into-quorvex-config"), former));
        }
        const QDir folder = QFileInfo(former).absoluteDir();
        const QStringList aside =
            folder.entryList({QStringLiteral("journal.db.merged-into-quorvex-config*")}, QDir::Files);
        // One file for each pass. The first name was taken when the second was set aside, so the
        // pattern allows for something after it; neither file may replace the other.
        QCOMPARE(aside.size(), 2);
        for (const QString &name : aside)
            QCOMPARE(contentsOf(folder.filePath(name)), formerContents);
    }

    // Another program's database where the journal should be is refused,
    // byte for byte as it was.
    void foreignDatabaseLeftAlone_data()
    {
        QTest::addColumn<Journal::Mode>("mode");
        QTest::newRow("writer") << Journal::Mode::ReadWrite;
        QTest::newRow("reader") << Journal::Mode::ReadOnly;
    }
    void foreignDatabaseLeftAlone()
    {
        QFETCH(Journal::Mode, mode);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // A table of another name and no layout number: it is a sound database, so it must be
            // told apart from a damaged one and must not be set aside.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE contacts (name TEXT)")));
            QVERIFY(query.exec(QStringLiteral("INSERT INTO contacts VALUES ('Ada')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
        // The reference for the comparison below, taken once the connection that made the file is
        // closed.
        const QByteArray before = contentsOf(path);

        QString error;
        QVERIFY(!Journal::open(path, &error, mode));
        QVERIFY2(error.contains(QStringLiteral("another program's database")), qPrintable(error));
        QCOMPARE(contentsOf(path), before);
        // SQLite keeps its write-ahead log in a file of this name beside the database. Finding one
        // would mean that the refused opening had begun to work on it.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        // 0 is what SQLite gives a database nobody has numbered, so no layout number was written
        // either.
        QCOMPARE(userVersion(), 0);
    }

    // A reader changes nothing and needs no write access; a reader in a
    // folder it cannot write (not so for root) opens the file immutable.
    void readerInReadOnlyFolder()
    {
        QString error;
        {
            const std::unique_ptr<Journal> journal = Journal::open(path, &error);
            // The journal is tested first, so begin() is not reached through a null pointer. Both
            // calls report into the same text.
            QVERIFY2(journal && journal->begin(sampleEntry(), &error), qPrintable(error));
        }
        const QString folder = QFileInfo(path).absolutePath();
        const QByteArray before = contentsOf(path);
        // A folder needs its execute permission to be entered; without it even reading the file
        // would fail. Only the write permission is left out.
        const auto readOnly = QFile::ReadOwner | QFile::ReadUser | QFile::ExeOwner | QFile::ExeUser;
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
        QVERIFY(QFile::setPermissions(folder, readOnly));
        const std::unique_ptr<Journal> journal = Journal::open(path, &error, Journal::Mode::ReadOnly);
        // Taken without a check, even when the journal did not open: a failing check returns from
        // the test at once, and the folder would stay unwritable.
        const QList<JournalEntry> entries = journal ? journal->list() : QList<JournalEntry>();
        // Write permission comes back before the first check that can fail, since the temporary
        // folder could not be emptied without it.
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner | QFile::WriteUser);
        QVERIFY2(journal, qPrintable(error));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(contentsOf(path), before);
    }

    void entryNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number"); // 0: none

        QTest::newRow("plain") << "12" << qint64(12);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        // Zero is no entry's number, so it is refused like text that is not a number.
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("hexadecimal") << "0x10" << qint64(0);
        QTest::newRow("a sign") << "+5" << qint64(0);
        QTest::newRow("negative") << "-1" << qint64(0);
        QTest::newRow("a blank before") << " 5" << qint64(0);
        QTest::newRow("a blank after") << "5 " << qint64(0);
        QTest::newRow("exponent") << "1e3" << qint64(0);
        // A decimal digit of another script. QChar counts it as a digit, so a check by
        // QChar::isDigit() alone would let it through.
        QTest::newRow("other digits") << QString::fromUtf8("\u0663") << qint64(0);
        // Above 9223372036854775807, the largest qint64: it has to be refused, not wrapped round
        // or cut.
        QTest::newRow("too large") << "99999999999999999999" << qint64(0);
    }
    void entryNumber()
    {
        QFETCH(QString, text);
        QFETCH(qint64, number);
        // The column's 0 is turned into an empty optional here, so a function that returned the
        // number 0 would fail these rows.
        QCOMPARE(journalEntryNumber(text), number ? std::optional<qint64>(number) : std::nullopt);
    }

    // The rows fix how a value is kept to one line and one column: control characters and line
    // separators become escapes and a backslash is doubled. Quotes go round the whole when it
    // begins or ends with a blank or begins with a quote.
    void shownValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");

        QTest::newRow("plain") << "file load: pan.ini" << "file load: pan.ini";
        QTest::newRow("empty") << "" << "";
        // Shown raw, the line break would let an action add a line that looks like the entry's own
        // outcome.
        QTest::newRow("a forged line") << "edit\noutcome: verified" << "edit\\noutcome: verified";
        QTest::newRow("carriage return") << "a\rb" << "a\\rb";
        QTest::newRow("a forged column") << "a\tb" << "a\\tb";
        QTest::newRow("terminal escape") << "\x1b[2Jx" << "\\x1b[2Jx";
        QTest::newRow("delete") << "a\x7f" << "a\\x7f";
        QTest::newRow("next line (C1)") << "a" + QString(QChar(0x85)) + "b" << "a\\x85b";
        QTest::newRow("line separator") << "a" + QString(QChar(0x2028)) + "b" << "a\\u2028b";
        // At the end the separator counts as a blank, so the value is quoted as well as escaped;
        // in the middle, as in the row above, the escape is enough.
        QTest::newRow("a line separator after") << "a" + QString(QChar(0x2028)) << "\"a\\u2028\"";
        // This character would reverse the display of what follows it, so it is escaped although
        // it is neither a control character nor a blank.
        QTest::newRow("right-to-left override") << QString(QChar(0x202e)) + "lmth.exe" << "\\u202elmth.exe";
        // Undoubled, the text C:\new would read as "C:", an escaped line break and "ew".
        QTest::newRow("a backslash") << "C:\\new" << "C:\\\\new";
        QTest::newRow("a blank before") << " edit" << "\" edit\"";
        QTest::newRow("a blank after") << "edit\t" << "\"edit\\t\"";
        QTest::newRow("quotes inside") << "say \"hi\"" << "say \"hi\"";
        // A leading quote would look like the start of a quoted value. The whole is therefore
        // quoted, and the quotes inside are escaped, which the row above does not need.
        QTest::newRow("starting with a quote") << "\"x\" y" << "\"\\\"x\\\" y\"";
        // The last character takes four bytes in UTF-8 and so two QChars in a QString. Both halves
        // must come through unescaped.
        QTest::newRow("other scripts") << QString::fromUtf8("\xe4\xb8\x8a\xe4\xbc\xa0 \xf0\x9f\x93\xb7")
                                       << QString::fromUtf8("\xe4\xb8\x8a\xe4\xbc\xa0 \xf0\x9f\x93\xb7");
    }
    void shownValue()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(journalShownValue(value), shown);
    }

    void userName_data()
    {
        QTest::addColumn<QByteArray>("environment"); // null: unset
        QTest::newRow("from the environment") << QByteArray("operator");
        QTest::newRow("from the system") << QByteArray();
    }
    void userName()
    {
        QFETCH(QByteArray, environment);
#ifdef Q_OS_WIN
        // The variable differs by system; each branch sets the one its system uses and restores it
        // when the test ends.
        const ScopedEnvironment user("USERNAME", environment);
#else
        const ScopedEnvironment user("USER", environment);
#endif
        if (!environment.isNull()) {
            QCOMPARE(JournalWrite::userName(), QString::fromLocal8Bit(environment));
            return;
        }
        QVERIFY(!JournalWrite::userName().isEmpty());
#ifndef Q_OS_WIN
        // An account without an entry in the system's user list gives null. The comparison is then
        // left out, and the check above for a name that is not empty stands alone.
        if (const passwd *account = getpwuid(getuid()))
            QCOMPARE(JournalWrite::userName(), QString::fromLocal8Bit(account->pw_name));
#endif
    }

    void rollback_data()
    {
        QTest::addColumn<quint8>("controllerModel");
        QTest::addColumn<bool>("withAddress");
        QTest::addColumn<JournalWrite::RollbackRefusal>("refusal");
        // The entry was taken at .10 and the controller is at .20, so this octet tells whose
        // address is written back.
        QTest::addColumn<quint8>("addressWritten"); // its last octet

        QTest::newRow("keeps the controller's address") << quint8(1) << false << JournalWrite::RollbackRefusal::None
                                                         << quint8(20);
        QTest::newRow("with the address") << quint8(1) << true << JournalWrite::RollbackRefusal::None << quint8(10);
        // The 0 is not looked at, because the test returns once the refusal is confirmed.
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
        // The rollback takes its values from the entry's text from before the write and compares
        // the model with the controller's present record.
        const JournalWrite::Rollback rollback = JournalWrite::rollbackOf(sampleEntry(), controller, withAddress);
        QCOMPARE(rollback.refusal, refusal);
        if (refusal != JournalWrite::RollbackRefusal::None)
            return;
        // The controller has channel 5 and so has the entry's sent text; 1 can come only from the
        // text before the write.
        QCOMPARE(rollback.values.sbusMap[0], quint8(1));
        QCOMPARE(rollback.values.selfIp[3], addressWritten);
    }

private:
    int userVersion() { return pragma(QStringLiteral("PRAGMA user_version")); }
    void setUserVersion(int version) { pragma(QStringLiteral("PRAGMA user_version=%1").arg(version)); }
    // Looks at the file over a connection of its own, apart from the Journal class, so a check
    // does not rest on the code it tests. The result is the first column of the first row, or -1
    // when there is none.
    int pragma(const QString &statement)
    {
        int value = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery query(db);
                // Setting the version returns no row, so next() is false there and -1 comes back,
                // which setUserVersion() ignores.
                if (query.exec(statement) && query.next())
                    value = query.value(0).toInt();
            }
            db.close();
        }
        // After the block, when the objects using the connection are gone; the name "inspect" is
        // then free for the next call.
        QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
        return value;
    }

    std::unique_ptr<QTemporaryDir> scratch;
    // Where the journal under test lies, set anew by init() for each row.
    QString path;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the option, the path and the count, as writersAtOnce()
    // passes them. The application object is made first because Qt loads its database drivers as
    // plugins and needs one for that.
    if (argc == 4 && qstrcmp(argv[1], writerOption) == 0)
        return writeEntries(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestJournal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journal.moc"
