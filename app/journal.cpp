/*
 * Keeps one SQLite row per write to a controller, through a Qt connection that belongs to one
 * Journal. open() checks the layout and, when it may write, creates or upgrades it. begin() then
 * inserts a row without an outcome, updateSent() can replace its values, and finish() fills in the
 * outcome. list() and entry() turn rows back into entries through one shared column order.
 * Outcomes are stored as text codes and changed fields as JSON, so each writing helper has a
 * reading one that must change with it.
 */
#include "journal.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <iterator>
#include <limits>

#include "applog.h"

namespace {

const QString fileName = QStringLiteral("journal.db");
// Long enough for fifty processes recording at once to take their turns.
const QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");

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
// prepare() runs the steps by index up to SchemaVersion - 1. A step added without raising the
// version would never run, and a version raised without a step would read past the array.
static_assert(std::size(upgradeSteps) == Journal::SchemaVersion, "one upgrade step per layout version");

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
constexpr OutcomeCode outcomeCodes[] = {
    {JournalOutcome::Verified, "verified", "verified"},
    {JournalOutcome::NotStored, "not-stored", "not stored"},
    {JournalOutcome::Refused, "refused", "refused"},
    {JournalOutcome::NoAnswer, "no-answer", "no answer"},
    {JournalOutcome::Interrupted, "interrupted", "interrupted"},
    {JournalOutcome::Cancelled, "cancelled", "cancelled"},
    {JournalOutcome::Done, "done", "done, not read back"},
};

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

// Moves the database and its log files to "<path>.damaged-<time>...".
QString setAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // QFile::rename() does not overwrite, so a file already set aside within the same second is
    // kept and the caller gets an empty string.
    if (!QFile::rename(path, aside))
        return QString();
    // SQLite finds these files by the database's name. Left behind, they would lie beside the new
    // database, and the damaged one would lose the writes still in its log. They need not exist,
    // so the results are ignored.
    for (const char *suffix : {"-wal", "-shm"})
        QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    return aside;
}

} // namespace

QString journalOutcomeName(const std::optional<JournalOutcome> &outcome)
{
    return outcome ? QString::fromLatin1(codeOf(*outcome).name) : QStringLiteral("outcome unknown");
}

QString journalFaceName(JournalFace face)
{
    // entryAt() compares the stored text with "cli" and reads anything else as the window, so a
    // new face needs a change in both places.
    return face == JournalFace::Cli ? QStringLiteral("cli") : QStringLiteral("window");
}

QString Journal::standardPath()
{
    const QString chosen = qEnvironmentVariable("QC_JOURNAL");
    // A variable that is set but empty counts as not set.
    if (!chosen.isEmpty())
        return chosen;
#ifdef Q_OS_WIN
    // setting.ini lives in the configuration folder there.
    const auto location = QStandardPaths::AppConfigLocation;
#else
    const auto location = QStandardPaths::AppDataLocation;
#endif
    return QDir(QStandardPaths::writableLocation(location)).filePath(fileName);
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
    // Checked up front because a read-only open cannot create the file, and this message is
    // clearer than SQLite's own.
    if (mode == Mode::ReadOnly && !file.exists()) {
        setError(error, QStringLiteral("%1: no journal there").arg(QDir::toNativeSeparators(path)));
        return nullptr;
    }
    if (mode == Mode::ReadWrite && !QDir().mkpath(file.absolutePath())) {
        setError(error, QStringLiteral("%1: cannot create the folder").arg(QDir::toNativeSeparators(file.absolutePath())));
        return nullptr;
    }
    // Declared outside the loop because the first attempt writes it and the journal opened by the
    // second one carries it.
    QString notice;
    // The second attempt runs only after a damaged file was renamed, and then finds no file and
    // creates one. If that fails too, the function gives up instead of setting files aside without
    // end.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The constructor is private, so std::make_unique cannot be used.
        std::unique_ptr<Journal> journal(new Journal(nextConnectionName(), path));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), journal->connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(mode == Mode::ReadOnly ? connectOptions + QStringLiteral(";QSQLITE_OPEN_READONLY")
                                                    : connectOptions);
        QString reason;
        bool damaged = false;
        if (journal->prepare(mode, &reason, &damaged)) {
            journal->openNotice = notice;
            return journal;
        }
        // The order matters: the local handle has to be dropped before the Journal's destructor
        // removes the connection, and the file must be closed before setAside() renames it, which
        // Windows refuses for an open file.
        db.close();
        db = QSqlDatabase();
        journal.reset();
        // Only damage in read-write mode moves the file. A locked database, a missing permission
        // or a newer layout leaves it where it is.
        if (!damaged || mode == Mode::ReadOnly || attempt > 0) {
            setError(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason));
            return nullptr;
        }
        // Never emptied: the damaged file stays for whoever can mend it.
        const QString aside = setAside(path);
        if (aside.isEmpty()) {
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

// Sets `damaged` only from an SQLite error code. A layout version that does not fit returns false
// with `damaged` untouched, so open() reports it and does not set a healthy file aside.
bool Journal::prepare(Mode mode, QString *error, bool *damaged)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.open()) {
        *damaged = isDamage(db.lastError());
        setError(error, db.lastError().text());
        return false;
    }
    QSqlQuery query(db);
    // SQLite may notice a bad file only at the first statement and not in open(), so every failing
    // statement is tested for damage too. The query is finished first because an active statement
    // can get in the way of the rollback; before BEGIN the rollback has nothing to undo.
    const auto failed = [&](const QSqlError &sqlError) {
        *damaged = isDamage(sqlError);
        setError(error, sqlError.text());
        query.finish();
        db.rollback();
        return false;
    };
    if (mode == Mode::ReadOnly) {
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            return failed(query.lastError());
        // A reader cannot upgrade, so it needs the exact version: layout 1 is refused just as
        // layout 3 would be.
        if (query.value(0).toInt() != SchemaVersion) {
            setError(error, QStringLiteral("the journal has layout version %1, this program reads %2")
                                .arg(query.value(0).toInt())
                                .arg(SchemaVersion));
            return false;
        }
        return true;
    }
    // Readers do not block the writer, nor it them; each commit is one
    // append to the log.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failed(query.lastError());
    // Another process may be creating or upgrading it right now: the check
    // and the upgrade hold the write lock together.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query.lastError());
    // Read only once the lock is held: a process that waited while another one upgraded now sees
    // the new version and runs no step.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed(query.lastError());
    const int version = query.value(0).toInt();
    if (version > SchemaVersion) {
        setError(error, QStringLiteral("made by a newer version of the program (layout %1, this one knows %2); "
                                       "left unchanged")
                            .arg(version)
                            .arg(SchemaVersion));
        query.finish();
        db.rollback();
        return false;
    }
    // A new file has user_version 0 and gets both steps; a database of version 1 starts at index 1
    // and gets only the index on link and id.
    for (int step = version; step < SchemaVersion; ++step) {
        if (!query.exec(QString::fromLatin1(upgradeSteps[step])))
            return failed(query.lastError());
    }
    if (version != SchemaVersion && !query.exec(QStringLiteral("PRAGMA user_version=%1").arg(SchemaVersion)))
        return failed(query.lastError());
    // Ends the transaction begun with BEGIN IMMEDIATE above. db.transaction() would issue a plain
    // BEGIN, which takes the write lock only at the first write.
    if (!db.commit())
        return failed(db.lastError());
    // Version 0 is a database just created, not an upgrade.
    if (version != 0 && version != SchemaVersion)
        qCDebug(lcApp).noquote() << QStringLiteral("Journal %1 upgraded from layout %2 to %3")
                                        .arg(databasePath)
                                        .arg(version)
                                        .arg(SchemaVersion);
    return true;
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

bool Journal::updateSent(qint64 id, const QByteArray &sent, QString *error)
{
    // The stored `before` is needed to work out the changes again, so that both columns always
    // describe the same values. An unknown id already fails here, with the message from entry().
    const std::optional<JournalEntry> earlier = entry(id, error);
    if (!earlier)
        return false;
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    query.prepare(QStringLiteral("UPDATE writes SET sent = ?, changes = ? WHERE id = ?"));
    query.addBindValue(textValue(QString::fromUtf8(sent)));
    query.addBindValue(encodeChanges(changes(earlier->before, sent)));
    query.addBindValue(id);
    if (!query.exec()) {
        setError(error, query.lastError().text());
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

// A failed query also returns an empty list; only `error` tells it from a filter that matches
// nothing.
QList<JournalEntry> Journal::list(const JournalFilter &filter, QString *error) const
{
    QSqlQuery query(QSqlDatabase::database(connectionName, false));
    // The rows are read once from first to last, so Qt need not keep those already passed.
    query.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT %1 FROM writes WHERE time_ms >= ?").arg(summaryColumns);
    if (!filter.link.isEmpty())
        sql += QStringLiteral(" AND link = ?");
    // Ordered by id and not by time, so entries keep the order they were begun in even when the
    // clock was set back. With a link given, the index on link and id serves both the filter and
    // the order.
    query.prepare(sql + QStringLiteral(" ORDER BY id DESC"));
    // The time condition is always in the statement; without a valid start the smallest 64-bit
    // number lets every row through.
    query.addBindValue(filter.since.isValid() ? filter.since.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min());
    // Has to repeat the test made for the SQL text, or the number of bound values would not match
    // the placeholders.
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
