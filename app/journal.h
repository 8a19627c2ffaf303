#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <optional>

#include "paramfile.h"

// Which program made a write.
enum class JournalFace { Window, Cli };

// How a write ended. An entry without one was never finished: the process
// died or the disk failed before the outcome was known ("outcome unknown").
enum class JournalOutcome {
    // The read-back equals everything sent.
    Verified,
    // The read-back differs in the entry's notStoredFields.
    NotStored,
    // The controller reported failure.
    Refused,
    // It went out and the controller fell silent.
    NoAnswer,
    // It went out and was ended before it was through (another controller
    // chosen, the link closed, the program stopped).
    Interrupted,
    // Nothing went out.
    Cancelled,
    // The controller took it and nothing was read back to compare: an
    // upload alone, restored defaults, or a write with nothing to change.
    Done,
};

// The controller a write went to, as the console knew it then.
struct JournalController
{
    quint8 model = 0;
    QString modelName;
    quint16 controllerVersion = 0; // tenths, as the controller reports them
    quint16 gimbalVersion = 0;
    // "address:port" or the serial port: what the history is filtered by.
    QString link;
    // The controller's configured address (its parameters), dotted.
    QString configuredAddress;
};

// One write to a controller.
struct JournalEntry
{
    qint64 id = 0;
    QDateTime when; // UTC, milliseconds
    JournalFace face = JournalFace::Window;
    QString user;
    // What the operator did, e.g. "edit", "upload", "restore defaults",
    // "file load", "rollback of 12"; shown as it is.
    QString action;
    JournalController controller;
    // The parameters as read just before the write, and the values sent,
    // each as a parameter file (ParamFile::write); `sent` is empty when the
    // controller chose the values (restored defaults).
    QByteArray before;
    QByteArray sent;
    // Filled by the journal: the fields `sent` changes, old -> new.
    QList<ParamFile::Difference> changes;
    std::optional<JournalOutcome> outcome;
    QStringList notStoredFields;
};

// What list() returns.
struct JournalFilter
{
    // Only the writes to this link (exact "address:port" or serial port);
    // empty: all.
    QString link;
    // Only the writes from this time on; invalid: all.
    QDateTime since;
    // At most this many, the newest; 0: all.
    int limit = 0;
};

// The record of every write the console and the command line make, kept in
// one SQLite database that several processes write at once (write-ahead
// log, a busy timeout). An entry is committed by begin() before its write
// goes out and completed by finish() once its outcome is known. Not
// thread-safe: one Journal per thread.
class Journal
{
public:
    enum class Mode { ReadWrite, ReadOnly };

    // The standard database: $QC_JOURNAL when set, otherwise journal.db in
    // the window's (quorvex-config's) data folder whichever program asks, so
    // that every program keeps the one journal (the XDG data folder on Linux,
    // beside the settings on Windows).
    static QString standardPath();
    // Opens the standard database as open() does. Without $QC_JOURNAL, a
    // journal an earlier quorvex-cli kept in a folder of its own is merged in
    // first: its entries appended in time order under new numbers, the file
    // then renamed "<its path>.merged-into-quorvex-config"; notice() says so,
    // or why it was left where it is.
    static std::unique_ptr<Journal> openStandard(QString *error, Mode mode = Mode::ReadWrite);

    // Opens the database at `path`, creating it (and its folder) when
    // missing and upgrading the layout of an older version in place. A file
    // that is no database, or a damaged one, is renamed aside
    // ("<path>.damaged-<time>") and a new one started: notice() says so.
    // Null, with the reason in `error`, when it cannot be opened, was made by
    // a newer version of the program, or is another program's database.
    // ReadOnly never changes the file, and reads one in a folder it cannot
    // write.
    static std::unique_ptr<Journal> open(const QString &path, QString *error, Mode mode = Mode::ReadWrite);
    ~Journal();
    Journal(const Journal &) = delete;
    Journal &operator=(const Journal &) = delete;

    const QString &path() const { return databasePath; }
    // What happened on opening that the operator should know; empty mostly.
    const QString &notice() const { return openNotice; }

    // Records a write about to be made: `entry` without its id, changes and
    // outcome (its time is now when invalid). Its id once committed; nothing,
    // with the reason in `error`, when the journal cannot be written: the
    // write must not be made then.
    std::optional<qint64> begin(const JournalEntry &entry, QString *error = nullptr);
    // The values a begun write was applied to and sends after all: more
    // edits joined it before it went out, or the controller's record was
    // read afresh before the upload.
    bool updateValues(qint64 id, const QByteArray &before, const QByteArray &sent, QString *error = nullptr);
    // Records how the write ended.
    bool finish(qint64 id, JournalOutcome outcome, const QStringList &notStoredFields = {}, QString *error = nullptr);

    // The entries `filter` selects, newest first (by time: merged entries
    // are numbered after newer ones), without their parameter texts (before,
    // sent) but with their changes.
    QList<JournalEntry> list(const JournalFilter &filter = {}, QString *error = nullptr) const;
    // One entry, whole.
    std::optional<JournalEntry> entry(qint64 id, QString *error = nullptr) const;

    // The fields `sent` changes from `before`, both parameter-file texts;
    // none when either is not a parameter file.
    static QList<ParamFile::Difference> changes(const QByteArray &before, const QByteArray &sent);
    // The layout version open() upgrades to (PRAGMA user_version).
    static constexpr int SchemaVersion = 2;

private:
    Journal(const QString &connection, const QString &path);
    enum class Prepared {
        Ready,
        Failed,
        // The file is no database, or a damaged one.
        Damaged,
        // A reader could not set up the write-ahead log (its folder is
        // read-only).
        LogUnwritable,
        // Another connection holds a lock for a moment: tried again.
        Busy,
    };
    // Opens the connection and brings the layout up to date.
    Prepared prepare(Mode mode, QString *error);
    // Appends the entries of the journal at `formerPath` that this one lacks;
    // how many, or nothing with the reason in `error`.
    std::optional<int> mergeFrom(const QString &formerPath, QString *error);

    const QString connectionName;
    const QString databasePath;
    QString openNotice;
    // Opened to read, a file without the journal's layout yet: it holds no
    // entry.
    bool unstarted = false;
};

// The outcome's name in English, for the command line and its JSON:
// "verified", "not stored", ...; "outcome unknown" for none.
QString journalOutcomeName(const std::optional<JournalOutcome> &outcome);
// The same name in the language chosen, for a window.
QString journalOutcomeText(const std::optional<JournalOutcome> &outcome);
// The face's name as stored: "window" or "cli".
QString journalFaceName(JournalFace face);
// The action a rollback of entry `id` is journaled as.
QString journalRollbackAction(qint64 id);
// An entry number typed by a person: plain decimal digits, above 0.
std::optional<qint64> journalEntryNumber(const QString &text);
// A value from an entry as one line for a terminal: backslashes, control
// characters, line and paragraph separators and invisible format characters
// (a bidirectional override) escaped as \\, \n, \r, \t, \xHH, \uHHHH or \UHHHHHHHH, and
// the whole quoted when it starts with a quote or has blanks at either end;
// so an entry's texts cannot pass for lines or columns of their own.
QString journalShownValue(const QString &value);
