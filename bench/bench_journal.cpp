// The journal's cost: recording a write (begin and finish, each a commit to
// the write-ahead log) and listing a controller's history of 10 000 entries.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "journal.h"
#include "journalwrite.h"

namespace {

// The two parameter texts come from records that differ in one value, sbusMap[0] going from 1 to
// 5, as after a single edit.
JournalEntry typicalEntry()
{
    DeviceData before;
    before.systemType = 1;
    before.sbusMap[0] = 1;
    DeviceData sent = before;
    sent.sbusMap[0] = 5;
    JournalEntry entry;
    entry.user = QStringLiteral("operator");
    entry.action = QStringLiteral("edit");
    entry.controller.model = 1;
    entry.controller.link = QStringLiteral("192.168.7.10:2342");
    entry.before = JournalWrite::parameterText(before, QStringLiteral("Pan"));
    entry.sent = JournalWrite::parameterText(sent, QStringLiteral("Pan"));
    return entry;
}

void recordWrite(benchmark::State &state)
{
    // Declared before the journal, so that the journal is destroyed first and the folder is
    // removed after it.
    QTemporaryDir folder;
    QString error;
    const std::unique_ptr<Journal> journal = Journal::open(folder.filePath(QStringLiteral("journal.db")), &error);
    const JournalEntry entry = typicalEntry();
    // Opening the journal and building the entry stay outside the timed loop. Each pass adds an
    // entry, so the journal grows as the benchmark runs.
    for (auto _ : state) {
        const std::optional<qint64> id = journal->begin(entry);
        journal->finish(*id, JournalOutcome::Verified);
    }
}
BENCHMARK(recordWrite)->Unit(benchmark::kMillisecond);

void listHistory(benchmark::State &state)
{
    QTemporaryDir folder;
    QString error;
    const std::unique_ptr<Journal> journal = Journal::open(folder.filePath(QStringLiteral("journal.db")), &error);
    const JournalEntry entry = typicalEntry();
    // Written through the journal itself, so that the copies have the form it stores. The
    // statement below picks this entry as id 1, which needs a fresh journal.
    journal->finish(*journal->begin(entry), JournalOutcome::Verified);
    {
        // Copies of that entry in one statement: one commit per entry would
        // take minutes.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(journal->path());
        db.open();
        // The recursion counts from 1 to the argument less one: for 10000 it makes 9999 copies,
        // which with the entry already there gives 10000. The id is left out of the columns, so
        // copies do not repeat it.
        QSqlQuery(db).exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
            " INSERT INTO writes (time_ms, face, user, action, model, model_name, controller_firmware,"
            " gimbal_firmware, link, configured_address, before, sent, changes, outcome, not_stored)"
            " SELECT time_ms, face, user, action, model, model_name, controller_firmware, gimbal_firmware, link,"
            " configured_address, before, sent, changes, outcome, not_stored FROM writes, n WHERE id = 1")
                               .arg(state.range(0) - 1));
        db.close();
    }
    // The connection's last handle must be gone by now, which is why the block above ends first.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    // The result of the fill is not looked at where it runs, so a wrong count shows up here, and
    // the timed loop is then skipped.
    if (journal->list({entry.controller.link, {}}).size() != state.range(0))
        state.SkipWithError("the journal was not filled");
    for (auto _ : state)
        benchmark::DoNotOptimize(journal->list({entry.controller.link, {}}).size());
}
BENCHMARK(listHistory)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    // Qt's SQL drivers are plugins and need an application object before the first database is
    // opened.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
