#include "journal.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <limits>
#include <vector>

#include "applog.h"

namespace {

const QString fileName = QStringLiteral("journal.db");
// Every program keeps the window's journal, so each lists the others' writes.
const QString consoleFolder = QStringLiteral("quorvex-config");
// Where quorvex-cli kept a journal of its own before.
const QString formerCliFolder = QStringLiteral("quorvex-cli");
const QString mergedSuffix = QStringLiteral(".merged-into-quorvex-config");
const QString rollbackPrefix = QStringLiteral("rollback of ");
// Long enough for fifty processes recording at once to take their turns.
constexpr int busyTimeoutMs = 10000;
constexpr int busyRetryMs = 20;
const QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);

// The layout, one step per version: a database of version n gets the steps
// from n on. Never change a step once released; add one.
const char *const upgradeSteps[] = {
    // 1: the writes.
    "CREATE TABLE writes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time_ms INTEGER NOT NULL,"
    " face TEXT NOT NULL,"
    " user TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " model INTEGER NOT NULL,"
    " model_name TEXT NOT NULL,"
    " controller_firmware INTEGER NOT NULL,"
    " gimbal_firmware INTEGER NOT NULL,"
    " link TEXT NOT NULL,"
    " configured_address TEXT NOT NULL,"
    " before TEXT NOT NULL,"
    " sent TEXT NOT NULL,"
    " changes TEXT NOT NULL,"
    " outcome TEXT,"
    " not_stored TEXT)",
    // 2: the history of one controller is listed without reading every entry.
    "CREATE INDEX writes_by_link ON writes (link, id)",
};
static_assert(std::size(upgradeSteps) == Journal::SchemaVersion, "one upgrade step per layout version");
// Every layout so far holds the same columns: a reader needs no upgrade of an
// older one. Raise it with a step that adds or changes columns.
constexpr int oldestReadableVersion = 1;

// How outcomes are stored; a NULL outcome is "outcome unknown".
struct OutcomeCode
{
    JournalOutcome outcome;
    // Stored in the outcome column, so it must stay as it is: rows holding a code no longer in the
    // table would read back as "outcome unknown".
    const char *code;
    // Only for display through journalOutcomeName(), so it can be reworded without touching stored
    // rows.
    const char *name;
};
// The names are the ones the command line prints and a window translates
// (context "JournalOutcome").
constexpr OutcomeCode outcomeCodes[] = {
    {JournalOutcome::Verified, "verified", QT_TRANSLATE_NOOP("JournalOutcome", "verified")},
    {JournalOutcome::NotStored, "not-stored", QT_TRANSLATE_NOOP("JournalOutcome", "not stored")},
    {JournalOutcome::Refused, "refused", QT_TRANSLATE_NOOP("JournalOutcome", "refused")},
    {JournalOutcome::NoAnswer, "no-answer", QT_TRANSLATE_NOOP("JournalOutcome", "no answer")},
    {JournalOutcome::Interrupted, "interrupted", QT_TRANSLATE_NOOP("JournalOutcome", "interrupted")},
    {JournalOutcome::Cancelled, "cancelled", QT_TRANSLATE_NOOP("JournalOutcome", "cancelled")},
    {JournalOutcome::Done, "done", QT_TRANSLATE_NOOP("JournalOutcome", "done, not read back")},
};
constexpr const char *unknownOutcomeName = QT_TRANSLATE_NOOP("JournalOutcome", "outcome unknown");

// Every enumerator needs a row in outcomeCodes. A missing one reaches Q_UNREACHABLE(), which is
// undefined behaviour and not an error that can be handled.
const OutcomeCode &codeOf(JournalOutcome outcome)
{
    for (const OutcomeCode &code : outcomeCodes) {
        if (code.outcome == outcome)
            return code;
    }
    Q_UNREACHABLE();
}

// The text comes from a database, so unlike codeOf() this has to expect a code it does not know;
// the entry then counts as having no outcome.
std::optional<JournalOutcome> outcomeFromCode(const QString &text)
{
    for (const OutcomeCode &code : outcomeCodes) {
        if (text == QLatin1String(code.code))
            return code.outcome;
    }
    return std::nullopt;
}

// Each change becomes an array of three strings, for example [["x","1","2"]] for a field x going
// from 1 to 2. No changes give "[]", never a null string, which the NOT NULL column needs.
QString encodeChanges(const QList<ParamFile::Difference> &changes)
{
    QJsonArray rows;
    for (const ParamFile::Difference &change : changes)
        rows.append(QJsonArray{change.field, change.controllerValue, change.fileValue});
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list, and a missing or non-string element becomes
// an empty string, so an odd row does not make the whole listing fail.
QList<ParamFile::Difference> decodeChanges(const QString &text)
{
    QList<ParamFile::Difference> changes;
    const QJsonArray rows = QJsonDocument::fromJson(text.toUtf8()).array();
    for (const QJsonValue &row : rows) {
        const QJsonArray fields = row.toArray();
        changes.append({fields.at(0).toString(), fields.at(1).toString(), fields.at(2).toString()});
    }
    return changes;
}

// Qt binds a null string as NULL; the text columns hold '' instead.
QVariant textValue(const QString &text)
{
    // The text columns begin() fills are declared NOT NULL, so a NULL bound for an unset user or
    // model name would make the whole insert fail.
    return QVariant(text.isNull() ? QStringLiteral("") : text);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// SQLite's primary result codes for a file that is no database or is damaged.
bool isDamage(const QSqlError &sqlError)
{
    // SQLite's extended codes carry the primary code in their low byte: 267 & 0xff is 11, so that
    // form of corruption counts as well. An error without a native code becomes 0 and is not taken
    // for damage.
    const int code = sqlError.nativeErrorCode().toInt() & 0xff;
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

// Qt keeps connections in one registry for the whole process, and adding a name again replaces the
// earlier connection. The counter gives every Journal its own, and is atomic because several
// threads may each open one.
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("quorvex-journal-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString timeSuffix()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Moves the database and its log files to `aside`; false when it stays.
bool setAside(const QString &path, const QString &aside)
{
    if (!QFile::rename(path, aside))
        return false;
    for (const char *suffix : {"-wal", "-shm"})
        QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    return true;
}

// journal.db in `program`'s data folder.
QString journalOf(const QString &program)
{
#ifdef Q_OS_WIN
    // setting.ini lives in the configuration folder there.
    const auto location = QStandardPaths::GenericConfigLocation;
#else
    const auto location = QStandardPaths::GenericDataLocation;
#endif
    return QDir(QStandardPaths::writableLocation(location)).filePath(program + QLatin1Char('/') + fileName);
}

// A name SQLite opens without creating or writing a thing: a reader in a
// folder it cannot write cannot make the write-ahead log's shared-memory
// file. Only used when there is none, so no log holds entries the file lacks.
QString immutableName(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?immutable=1");
}

// SQLite's primary result codes for a read-only connection that could not
// set up the write-ahead log's shared memory.
// Another connection holds a lock the busy timeout does not wait for: one
// creating the file or switching it to the write-ahead log, or recovering
// the log.
bool isBusy(const QSqlError &sqlError)
{
    const int code = sqlError.nativeErrorCode().toInt() & 0xff;
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

bool isUnwritableLog(const QSqlError &sqlError)
{
    const int code = sqlError.nativeErrorCode().toInt() & 0xff;
    return code == 8 /* SQLITE_READONLY */ || code == 14 /* SQLITE_CANTOPEN */;
}

QString joined(const QString &first, const QString &second)
{
    return first.isEmpty() ? second : second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

} // namespace

QString journalOutcomeName(const std::optional<JournalOutcome> &outcome)
{
    return QString::fromLatin1(outcome ? codeOf(*outcome).name : unknownOutcomeName);
}

QString journalOutcomeText(const std::optional<JournalOutcome> &outcome)
{
    return QCoreApplication::translate("JournalOutcome", outcome ? codeOf(*outcome).name : unknownOutcomeName);
}

QString journalFaceName(JournalFace face)
{
    // entryAt() compares the stored text with "cli" and reads anything else as the window, so a
    // new face needs a change in both places.
    return face == JournalFace::Cli ? QStringLiteral("cli") : QStringLiteral("window");
}

QString journalRollbackAction(qint64 id)
{
    return rollbackPrefix + QString::number(id);
}

std::optional<qint64> journalEntryNumber(const QString &text)
{
    // toLongLong() alone takes a sign and blanks around the digits.
    const bool digitsOnly = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool inRange = false;
    const qint64 number = digitsOnly ? text.toLongLong(&inRange) : 0;
    if (!inRange || number <= 0)
        return std::nullopt;
    return number;
}

QString journalShownValue(const QString &value)
{
    QString shown;
    shown.reserve(value.size());
    for (const uint code : value.toUcs4()) {
        switch (code) {
        case '\\':
            shown += QLatin1String("\\\\");
            continue;
        case '\n':
            shown += QLatin1String("\\n");
            continue;
        case '\r':
            shown += QLatin1String("\\r");
            continue;
        case '\t':
            shown += QLatin1String("\\t");
            continue;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += code < 0x100     ? QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'))
                     : code < 0x10000 ? QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'))
                                      : QStringLiteral("\\U%1").arg(code, 8, 16, QLatin1Char('0'));
            break;
        default: {
            const char32_t character = code;
            shown += QString::fromUcs4(&character, 1);
        }
        }
    }
    const bool quoted = !value.isEmpty()
                        && (value.front().isSpace() || value.back().isSpace() || value.front() == QLatin1Char('"'));
    if (!quoted)
        return shown;
    shown.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString Journal::standardPath()
{
    const QString chosen = qEnvironmentVariable("QC_JOURNAL");
    return chosen.isEmpty() ? journalOf(consoleFolder) : chosen;
}

namespace {

// Sets a former journal aside once merged; what the operator should know of
// the merge.
QString concludeMerge(const QString &former, const QString &path, const std::optional<int> &merged,
                      const QString &reason)
{
    const QString formerName = QDir::toNativeSeparators(former);
    const QString pathName = QDir::toNativeSeparators(path);
    if (!merged)
        return QStringLiteral("The journal %1 of an earlier quorvex-cli could not be merged into %2 (%3); it was "
                              "left where it is")
            .arg(formerName, pathName, reason);
    QString aside = former + mergedSuffix;
    if (QFileInfo::exists(aside))
        aside += QLatin1Char('-') + timeSuffix();
    // Left there, it is merged again next time: its entries are not added twice.
    if (!setAside(former, aside))
        return QStringLiteral("The journal %1 of an earlier quorvex-cli was merged into %2 (%3 entries added) but "
                              "could not be renamed")
            .arg(formerName, pathName)
            .arg(*merged);
    return QStringLiteral("The journal %1 of an earlier quorvex-cli was merged into %2 (%3 entries added) and set "
                          "aside as %4")
        .arg(formerName, pathName)
        .arg(*merged)
        .arg(QDir::toNativeSeparators(aside));
}

} // namespace

std::unique_ptr<Journal> Journal::openStandard(QString *error, Mode mode)
{
    const QString path = standardPath();
    const QString former = journalOf(formerCliFolder);
    if (!qEnvironmentVariableIsEmpty("QC_JOURNAL") || !QFileInfo::exists(former))
        return open(path, error, mode);
    // Merged by a reader too, so that the first history after the move lists
    // everything; where it cannot write, it reads what is there.
    QString reason;
    std::unique_ptr<Journal> writer = open(path, &reason);
    const QString merge =
        concludeMerge(former, path, writer ? writer->mergeFrom(former, &reason) : std::nullopt, reason);
    if (writer && mode == Mode::ReadWrite) {
        writer->openNotice = joined(writer->openNotice, merge);
        return writer;
    }
    const QString notice = joined(writer ? writer->notice() : QString(), merge);
    writer.reset();
    std::unique_ptr<Journal> journal = open(path, error, mode);
    if (journal)
        journal->openNotice = joined(notice, journal->openNotice);
    else
        setError(error, QStringLiteral("%1; %2").arg(error ? *error : QString(), notice));
    return journal;
}

Journal::Journal(const QString &connection, const QString &path) : connectionName(connection), databasePath(path) {}

Journal::~Journal()
{
    // The handle returned here is a temporary that is gone before the next line. removeDatabase()
    // needs that: while a QSqlDatabase or query still uses the connection, Qt warns and the
    // connection stops working.
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

std::unique_ptr<Journal> Journal::open(const QString &path, QString *error, Mode mode)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        setError(error, QStringLiteral("Qt's SQLite driver (QSQLITE) is not installed"));
        return nullptr;
    }
    const QFileInfo file(path);
    if (mode == Mode::ReadOnly && !file.exists()) {
        setError(error, QStringLiteral("%1: no journal there").arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
    if (mode == Mode::ReadWrite && !QDir().mkpath(file.absolutePath())) {
        setError(error, QStringLiteral("%1: cannot create the folder").arg(QDir::toNativeSeparators(file.absolutePath())));
        return nullptr;
    }
    QString notice;
    bool immutable = false;
    // A second attempt: a damaged file set aside, or a reader's log that
    // could not be set up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<Journal> journal(new Journal(nextConnectionName(), path));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), journal->connectionName);
        db.setDatabaseName(immutable ? immutableName(path) : path);
        QString options = connectOptions;
        if (mode == Mode::ReadOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        if (immutable)
            options += QStringLiteral(";QSQLITE_OPEN_URI");
        db.setConnectOptions(options);
        QString reason;
        Prepared prepared = journal->prepare(mode, &reason);
        QElapsedTimer busy;
        busy.start();
        while (prepared == Prepared::Busy && busy.elapsed() < busyTimeoutMs) {
            db.close();
            QThread::msleep(busyRetryMs);
            prepared = journal->prepare(mode, &reason);
        }
        if (prepared == Prepared::Ready) {
            journal->openNotice = notice;
            return journal;
        }
        db.close();
        db = QSqlDatabase();
        journal.reset();
        if (mode == Mode::ReadOnly && prepared == Prepared::LogUnwritable && !immutable) {
            immutable = true;
            continue;
        }
        if (prepared != Prepared::Damaged || mode == Mode::ReadOnly || attempt > 0) {
            setError(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
            return nullptr;
        }
        // Never emptied: the damaged file stays for whoever can mend it.
        const QString aside = path + QStringLiteral(".damaged-") + timeSuffix();
        if (!setAside(path, aside)) {
            setError(error, QStringLiteral("%1 is damaged (%2) and cannot be set aside")
                                .arg(QDir::toNativeSeparators(path), reason));
            return nullptr;
        }
        notice = QStringLiteral("The journal %1 was damaged (%2); it was set aside as %3 and a new one started")
                     .arg(QDir::toNativeSeparators(path), reason, QDir::toNativeSeparators(aside));
        qCWarning(lcApp).noquote() << notice;
    }
    return nullptr;
}

Journal::Prepared Journal::prepare(Mode mode, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError &sqlError) {
        setError(error, sqlError.text());
        query.finish();
        db.rollback();
        if (isDamage(sqlError))
            return Prepared::Damaged;
        if (isBusy(sqlError))
            return Prepared::Busy;
        return mode == Mode::ReadOnly && isUnwritableLog(sqlError) ? Prepared::LogUnwritable : Prepared::Failed;
    };
    const auto refused = [&](const QString &reason) {
        setError(error, reason);
        query.finish();
        db.rollback();
        return Prepared::Failed;
    };
    // The layout version, and whether the file holds anything at all: an
    // unversioned file with tables is another program's, not to be touched.
    int version = 0;
    bool holdsTables = false;
    const auto readLayout = [&] {
        // One statement, one snapshot: read apart, another process's
        // creation could commit between the two and its tables pass for a
        // stranger's.
        if (!query.exec(QStringLiteral("SELECT user_version, (SELECT count(*) FROM sqlite_master) FROM pragma_user_version"))
            || !query.next())
            return false;
        version = query.value(0).toInt();
        holdsTables = query.value(1).toInt() > 0;
        return true;
    };
    const auto layoutProblem = [&] {
        if (version == 0 && holdsTables)
            return QStringLiteral("another program's database, not a journal; left unchanged");
        if (version > SchemaVersion)
            return QStringLiteral("made by a newer version of the program (layout %1, this one knows %2); "
                                  "left unchanged")
                .arg(version)
                .arg(SchemaVersion);
        // A file no write has given its layout yet (its first writer was
        // stopped while making it) lists nothing, as no file does.
        unstarted = mode == Mode::ReadOnly && version < oldestReadableVersion;
        return QString();
    };
    const auto checkLayout = [&] {
        if (!readLayout())
            return failed(query.lastError());
        const QString problem = layoutProblem();
        return problem.isEmpty() ? Prepared::Ready : refused(problem);
    };
    if (!db.open())
        return failed(db.lastError());
    // Checked before the switch to the write-ahead log, which would change
    // another program's file.
    if (const Prepared layout = checkLayout(); layout != Prepared::Ready || mode == Mode::ReadOnly)
        return layout;
    // Readers do not block the writer, nor it them; each commit is one
    // append to the log.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failed(query.lastError());
    // Another process may be creating or upgrading it right now: the check
    // and the upgrade hold the write lock together.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    if (const Prepared layout = checkLayout(); layout != Prepared::Ready)
        return layout;
    for (int step = version; step < SchemaVersion; ++step) {
        if (!query.exec(QString::fromLatin1(upgradeSteps[step])))
            return failed(query.lastError());
    }
    if (version != SchemaVersion && !query.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)))
        return failed(query.lastError());
    if (!db.commit())
        return failed(db.lastError());
    if (version != 0 && version != SchemaVersion)
        qCDebug(lcApp).noquote() << QStringLiteral("Journal %1 upgraded from layout %2 to %3")
                                        .arg(databasePath)
                                        .arg(version)
                                        .arg(SchemaVersion);
    return Prepared::Ready;
}

namespace {

// The columns of a write as a merge copies them: all but its number.
const QString copiedColumns = QStringLiteral(
    "time_ms, face, user, action, model, model_name, controller_firmware, gimbal_firmware, link,"
    " configured_address, before, sent, changes, outcome, not_stored");

// Appends the writes of the attached journal "former" that `db` lacks, in
// time order; how many, or nothing with the reason in `error`.
std::optional<int> copyFormer(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    const auto failed = [&](const QSqlError &sqlError) -> std::optional<int> {
        setError(error, sqlError.text());
        db.rollback();
        return std::nullopt;
    };
    if (!query.exec(QStringLiteral("PRAGMA former.user_version")) || !query.next())
        return failed(query.lastError());
    const int version = query.value(0).toInt();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM former.sqlite_master WHERE type = 'table' AND name = 'writes'"))
        || !query.next())
        return failed(query.lastError());
    if (query.value(0).toInt() == 0 || version < oldestReadableVersion || version > Journal::SchemaVersion) {
        setError(error, QStringLiteral("it is no journal of layout %1 to %2")
                            .arg(oldestReadableVersion)
                            .arg(Journal::SchemaVersion));
        return std::nullopt;
    }
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    // The times already held: an entry merged before (when the file could not
    // be renamed) is not added again.
    QMultiHash<qint64, qint64> heldAt;
    if (!query.exec(QStringLiteral("SELECT time_ms, id FROM main.writes")))
        return failed(query.lastError());
    while (query.next())
        heldAt.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    if (!query.exec(QStringLiteral("SELECT id, %1 FROM former.writes ORDER BY time_ms, id").arg(copiedColumns)))
        return failed(query.lastError());
    std::vector<QSqlRecord> rows;
    while (query.next())
        rows.push_back(query.record());
    query.finish();

    QSqlQuery held(db);
    held.prepare(QStringLiteral("SELECT 1 FROM main.writes WHERE id = ? AND face = ? AND user = ? AND link = ?"
                                " AND before = ? AND sent = ?"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO main.writes (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(copiedColumns));
    QHash<qint64, qint64> numberHere; // by the former number
    std::vector<std::pair<qint64, qint64>> rollbacks; // the number here, the former number it rolled back
    int added = 0;
    for (const QSqlRecord &row : rows) {
        std::optional<qint64> number;
        for (const qint64 candidate : heldAt.values(row.value(QStringLiteral("time_ms")).toLongLong())) {
            held.addBindValue(candidate);
            for (const char *column : {"face", "user", "link", "before", "sent"})
                held.addBindValue(row.value(QLatin1String(column)));
            if (!held.exec())
                return failed(held.lastError());
            if (held.next())
                number = candidate;
            held.finish();
        }
        if (!number) {
            for (int column = 1; column < row.count(); ++column)
                insert.addBindValue(row.value(column));
            if (!insert.exec())
                return failed(insert.lastError());
            number = insert.lastInsertId().toLongLong();
            ++added;
            const QString action = row.value(QStringLiteral("action")).toString();
            if (action.startsWith(rollbackPrefix)) {
                if (const std::optional<qint64> rolledBack = journalEntryNumber(action.mid(rollbackPrefix.size())))
                    rollbacks.emplace_back(*number, *rolledBack);
            }
        }
        numberHere.insert(row.value(QStringLiteral("id")).toLongLong(), *number);
    }
    // A rollback names the entry it wrote back by that entry's number here.
    QSqlQuery renamed(db);
    renamed.prepare(QStringLiteral("UPDATE main.writes SET action = ? WHERE id = ?"));
    for (const auto &[rollback, rolledBack] : rollbacks) {
        if (!numberHere.contains(rolledBack))
            continue;
        renamed.addBindValue(journalRollbackAction(numberHere.value(rolledBack)));
        renamed.addBindValue(rollback);
        if (!renamed.exec())
            return failed(renamed.lastError());
    }
    if (!db.commit())
        return failed(db.lastError());
    return added;
}

} // namespace

std::optional<int> Journal::mergeFrom(const QString &formerPath, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    {
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS former"));
        attach.addBindValue(formerPath);
        if (!attach.exec()) {
            setError(error, attach.lastError().text());
            return std::nullopt;
        }
    }
    const std::optional<int> added = copyFormer(db, error);
    // Closes the former file, so that it can be renamed.
    QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE former"));
    return added;
}

// The INSERT runs outside any explicit transaction, so SQLite commits it before exec() returns.
// The outcome and not_stored columns are left out and stay NULL until finish(), so an entry cut
// short reads as "outcome unknown".
std::optional<qint64> Journal::begin(const JournalEntry &entry, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral(
        "INSERT INTO writes (time_ms, face, user, action, model, model_name, controller_firmware, gimbal_firmware,"
        " link, configured_address, before, sent, changes)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QDateTime when = entry.when.isValid() ? entry.when : QDateTime::currentDateTimeUtc();
    const JournalController &controller = entry.controller;
    // Bound by position: these thirteen values must keep the order of the columns named in the
    // INSERT. The changes are worked out here, so whatever the caller put in entry.changes is
    // ignored.
    for (const QVariant &value :
         {QVariant(when.toMSecsSinceEpoch()), textValue(journalFaceName(entry.face)), textValue(entry.user),
          textValue(entry.action), QVariant(int(controller.model)), textValue(controller.modelName),
          QVariant(int(controller.controllerVersion)), QVariant(int(controller.gimbalVersion)),
          textValue(controller.link), textValue(controller.configuredAddress),
          textValue(QString::fromUtf8(entry.before)), textValue(QString::fromUtf8(entry.sent)),
          textValue(encodeChanges(changes(entry.before, entry.sent)))})
        query.addBindValue(value);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return std::nullopt;
    }
    // The key is AUTOINCREMENT, so an id is not given out again even after its row is deleted, and
    // a text such as "rollback of 12" keeps its meaning.
    return query.lastInsertId().toLongLong();
}

bool Journal::updateValues(qint64 id, const QByteArray &before, const QByteArray &sent, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("UPDATE writes SET before = ?, sent = ?, changes = ? WHERE id = ?"));
    query.addBindValue(textValue(QString::fromUtf8(before)));
    query.addBindValue(textValue(QString::fromUtf8(sent)));
    query.addBindValue(encodeChanges(changes(before, sent)));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return false;
    }
    if (query.numRowsAffected() == 0) {
        setError(error, QStringLiteral("no entry %1").arg(id));
        return false;
    }
    return true;
}

bool Journal::finish(qint64 id, JournalOutcome outcome, const QStringList &notStoredFields, QString *error)
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("UPDATE writes SET outcome = ?, not_stored = ? WHERE id = ?"));
    query.addBindValue(QString::fromLatin1(codeOf(outcome).code));
    // An empty list is stored as "[]"; NULL remains only in rows that were never finished.
    query.addBindValue(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(notStoredFields)).toJson(QJsonDocument::Compact)));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return false;
    }
    // An UPDATE that matches no row is no error to SQL, so only the row count shows that the id
    // does not exist.
    if (query.numRowsAffected() != 1) {
        setError(error, QStringLiteral("no entry %1").arg(id));
        return false;
    }
    return true;
}

namespace {

// The columns every read takes, in the order entryAt() reads them.
const QString summaryColumns = QStringLiteral(
    "id, time_ms, face, user, action, model, model_name, controller_firmware, gimbal_firmware, link,"
    " configured_address, changes, outcome, not_stored");

// Reads by position from the row the query stands on. A column inserted in the middle of
// summaryColumns shifts every index after it, as well as 14 and 15, which entry() uses for before
// and sent.
JournalEntry entryAt(const QSqlQuery &query)
{
    JournalEntry entry;
    entry.id = query.value(0).toLongLong();
    entry.when = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    entry.face = query.value(2).toString() == QLatin1String("cli") ? JournalFace::Cli : JournalFace::Window;
    entry.user = query.value(3).toString();
    entry.action = query.value(4).toString();
    entry.controller.model = quint8(query.value(5).toInt());
    entry.controller.modelName = query.value(6).toString();
    entry.controller.controllerVersion = quint16(query.value(7).toInt());
    entry.controller.gimbalVersion = quint16(query.value(8).toInt());
    entry.controller.link = query.value(9).toString();
    entry.controller.configuredAddress = query.value(10).toString();
    entry.changes = decodeChanges(query.value(11).toString());
    // Both NULL and an unknown code leave the outcome unset.
    if (!query.value(12).isNull())
        entry.outcome = outcomeFromCode(query.value(12).toString());
    // A NULL column becomes an empty string, which is not valid JSON and so yields no fields.
    for (const QJsonValue &field : QJsonDocument::fromJson(query.value(13).toString().toUtf8()).array())
        entry.notStoredFields << field.toString();
    return entry;
}

} // namespace

QList<JournalEntry> Journal::list(const JournalFilter &filter, QString *error) const
{
    if (unstarted)
        return {};
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM writes WHERE time_ms >= ?").arg(summaryColumns);
    if (!filter.link.isEmpty())
        sql += QStringLiteral(" AND link = ?");
    sql += QStringLiteral(" ORDER BY time_ms DESC, id DESC");
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    query.prepare(sql);
    query.addBindValue(filter.since.isValid() ? filter.since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    if (!filter.link.isEmpty())
        query.addBindValue(filter.link);
    QList<JournalEntry> entries;
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return entries;
    }
    while (query.next())
        entries.append(entryAt(query));
    return entries;
}

std::optional<JournalEntry> Journal::entry(qint64 id, QString *error) const
{
    if (unstarted) {
        setError(error, QStringLiteral("no entry %1").arg(id));
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("SELECT %1, before, sent FROM writes WHERE id = ?").arg(summaryColumns));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(error, query.lastError().text());
        return std::nullopt;
    }
    if (!query.next()) {
        setError(error, QStringLiteral("no entry %1").arg(id));
        return std::nullopt;
    }
    JournalEntry found = entryAt(query);
    found.before = query.value(14).toString().toUtf8();
    found.sent = query.value(15).toString().toUtf8();
    return found;
}

QList<ParamFile::Difference> Journal::changes(const QByteArray &before, const QByteArray &sent)
{
    ParamFile::Contents old;
    ParamFile::Contents sentContents;
    ParamFile::Error ignored;
    // The reason is dropped because unreadable text is an ordinary case here: `sent` is empty when
    // the controller chose the values itself.
    if (!ParamFile::read(before, &old, &ignored) || !ParamFile::read(sent, &sentContents, &ignored))
        return {};
    return ParamFile::differences(old.parameters, sentContents.parameters);
}
