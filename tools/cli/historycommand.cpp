/*
 * Reads the journal of writes: lists its entries, shows one in full, or writes the parameters an
 * entry holds from before its write to a file. prepare() checks the form of the arguments and sets
 * entryId; start() opens the journal and goes by that number, 0 for the list and any other for one
 * entry, which it hands to show() or exportBefore(). Every path through start() ends in
 * cli.finish() with an exit code. Text output passes stored strings through journalShownValue(),
 * while JSON carries them as they are.
 */
#include "historycommand.h"

#include <QFileInfo>
#include <QJsonArray>

#include "journal.h"
#include "paramcodec.h"

namespace {

// The controller's value is the old one and the file's the new: a field going from 1 to 2 reads
// "field: 1 -> 2". The three texts go into one arg() call, so a "%2" within a value is not taken
// for a place to fill.
QString changeText(const ParamFile::Difference &change)
{
    return QStringLiteral("%1: %2 -> %3")
        .arg(journalShownValue(change.field), journalShownValue(change.controllerValue),
             journalShownValue(change.fileValue));
}

// No changes give an empty text, which leaves the last column of the list empty.
QString changesText(const QList<ParamFile::Difference> &changes)
{
    QStringList parts;
    for (const ParamFile::Difference &change : changes)
        parts << changeText(change);
    return parts.join(QStringLiteral("; "));
}

// A parameter-file text under its heading, each line indented: none can
// pass for a line of the entry, or for another entry.
QString indentedText(const QByteArray &text)
{
    QString whole = QString::fromUtf8(text);
    // The final line end would make split() yield one more, empty line. "a\n\nb\n" comes out as
    // two indented lines with a blank one between them.
    if (whole.endsWith(QLatin1Char('\n')))
        whole.chop(1);
    // split() gives one empty part for an empty text, which would print as a blank line.
    if (whole.isEmpty())
        return QString();
    QString indented;
    for (QString line : whole.split(QLatin1Char('\n'))) {
        // Windows line ends are no forgery.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            indented += QStringLiteral("  ") + journalShownValue(line);
        indented += QLatin1Char('\n');
    }
    return indented;
}

// Local time without its zone, for people to read; the JSON output formats the entry's time as ISO
// with milliseconds instead.
QString timeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The fields common to the list and to show(), which adds its own to the object. An entry without
// an outcome gets a JSON null here, not a name, so a script can tell it apart from a recorded one.
QJsonObject entryJson(const JournalEntry &entry)
{
    QJsonArray changes;
    for (const ParamFile::Difference &change : entry.changes)
        changes.append(QJsonObject{{QStringLiteral("field"), change.field},
                                   {QStringLiteral("old"), change.controllerValue},
                                   {QStringLiteral("new"), change.fileValue}});
    const JournalController &controller = entry.controller;
    return {{QStringLiteral("id"), entry.id},
            {QStringLiteral("time"), entry.when.toString(Qt::ISODateWithMs)},
            {QStringLiteral("face"), journalFaceName(entry.face)},
            {QStringLiteral("user"), entry.user},
            {QStringLiteral("action"), entry.action},
            {QStringLiteral("link"), controller.link},
            {QStringLiteral("model"), int(controller.model)},
            {QStringLiteral("model_name"), controller.modelName},
            {QStringLiteral("controller_firmware"), ParamCodec::versionText(controller.controllerVersion)},
            {QStringLiteral("gimbal_firmware"), ParamCodec::versionText(controller.gimbalVersion)},
            {QStringLiteral("address"), controller.configuredAddress},
            {QStringLiteral("outcome"), entry.outcome ? QJsonValue(journalOutcomeName(entry.outcome)) : QJsonValue()},
            {QStringLiteral("not_stored"), QJsonArray::fromStringList(entry.notStoredFields)},
            {QStringLiteral("changes"), changes}};
}

} // namespace

bool HistoryCommand::prepare()
{
    const QStringList &arguments = cli.options.arguments;
    if (cli.options.noJournal) {
        cli.finish(CliExit::Usage, tr("history reads the journal; --no-journal does not go with it"));
        return false;
    }
    // value(0) gives an empty string when there are no arguments, so the bare command needs no
    // case of its own here. The count must fit exactly: "show 12" and "export 12 FILE" pass, "show
    // 12 FILE" does not.
    const QString what = arguments.value(0);
    const bool wanted = (arguments.isEmpty()) || (what == QLatin1String("show") && arguments.size() == 2)
                        || (what == QLatin1String("export") && arguments.size() == 3);
    if (!wanted) {
        cli.finish(CliExit::Usage, tr("usage: quorvex-cli history [show ID | export ID FILE]"));
        return false;
    }
    // Without arguments entryId is not set, and start() takes 0 to mean the list.
    if (arguments.isEmpty())
        return true;
    // The check above leaves only the forms with an ID, so a second argument exists.
    const std::optional<qint64> number = journalEntryNumber(arguments.at(1));
    if (!number) {
        cli.finish(CliExit::Usage, tr("'%1' is no entry number").arg(journalShownValue(arguments.at(1))));
        return false;
    }
    entryId = *number;
    return true;
}

void HistoryCommand::start()
{
    // Reading only: a journal in a folder this user cannot write will do.
    QString error;
    const std::unique_ptr<Journal> journal = Journal::openStandard(&error, Journal::Mode::ReadOnly);
    if (!journal) {
        // Three cases: a journal that exists but does not open is an output error; with no
        // journal, asking for an entry is a usage error, while a plain list is merely empty and
        // succeeds.
        if (QFileInfo::exists(Journal::standardPath())) {
            cli.finish(CliExit::Output, tr("the journal cannot be opened: %1").arg(error));
        } else if (entryId != 0) {
            cli.finish(CliExit::Usage, error);
        } else {
            // No journal yet: no write to list.
            cli.tell(error);
            cli.finish(CliExit::Ok);
        }
        return;
    }
    if (!journal->notice().isEmpty())
        cli.tell(journal->notice());
    if (entryId == 0) {
        list(*journal);
        return;
    }
    const std::optional<JournalEntry> entry = journal->entry(entryId, &error);
    // An empty error means the journal was read and has no such entry; otherwise the error says
    // why the reading failed. Both exit with Usage.
    if (!entry) {
        cli.finish(CliExit::Usage, error.isEmpty() ? tr("the journal %1 holds no entry %2").arg(journal->path()).arg(entryId)
                                                   : error);
        return;
    }
    // prepare() lets only show and export through with a number, so what is not show is export and
    // has its FILE as third argument.
    if (cli.options.arguments.first() == QLatin1String("show"))
        show(*entry);
    else
        exportBefore(*entry, cli.options.arguments.at(2));
}

void HistoryCommand::list(const Journal &journal)
{
    // The serial device goes before the peers, and of several peers only the first filters. With
    // neither, the link is left out of the filter.
    JournalFilter filter;
    if (cli.options.serial)
        filter.link = cli.options.serialDevice;
    else if (!cli.options.peers.isEmpty())
        filter.link = cli.options.peers.first().text();
    filter.since = cli.options.since;
    QString error;
    const QList<JournalEntry> entries = journal.list(filter, &error);
    // Success is judged by the error, not by the list: a filter that matches nothing prints no
    // line and still exits with Ok.
    if (!error.isEmpty()) {
        cli.finish(CliExit::Output, tr("the journal %1 cannot be read: %2").arg(journal.path(), error));
        return;
    }
    for (const JournalEntry &entry : entries) {
        if (cli.options.json)
            cli.printJson(entryJson(entry));
        else
            cli.print(QStringList{QString::number(entry.id), timeText(entry.when),
                                  journalShownValue(entry.controller.link), journalOutcomeName(entry.outcome),
                                  changesText(entry.changes)}
                          .join(QLatin1Char('\t'))
                      + QLatin1Char('\n'));
    }
    cli.finish(CliExit::Ok);
}

void HistoryCommand::show(const JournalEntry &entry)
{
    // JSON has both parameter texts, before and sent; the text form below prints only the one from
    // before.
    if (cli.options.json) {
        QJsonObject object = entryJson(entry);
        object.insert(QStringLiteral("before"), QString::fromUtf8(entry.before));
        object.insert(QStringLiteral("sent"), QString::fromUtf8(entry.sent));
        cli.printJson(object);
        cli.finish(CliExit::Ok);
        return;
    }
    const JournalController &controller = entry.controller;
    // The number is filled in first and the four texts in a single call, so a "%3" in the action
    // stays as it is.
    QString text = tr("entry: %1\ntime: %2\nface: %3\nuser: %4\naction: %5\n")
                       .arg(entry.id)
                       .arg(timeText(entry.when), journalFaceName(entry.face), journalShownValue(entry.user),
                            journalShownValue(entry.action));
    text += tr("controller: %1, model %2 %3, controller firmware %4, gimbal firmware %5, address %6\n")
                .arg(journalShownValue(controller.link))
                .arg(controller.model)
                .arg(journalShownValue(controller.modelName), ParamCodec::versionText(controller.controllerVersion),
                     ParamCodec::versionText(controller.gimbalVersion), journalShownValue(controller.configuredAddress));
    text += tr("outcome: %1\n").arg(journalOutcomeName(entry.outcome));
    if (!entry.notStoredFields.isEmpty()) {
        QStringList fields;
        // Each field is made showable before the join, so the commas between them are this line's
        // own.
        for (const QString &field : entry.notStoredFields)
            fields << journalShownValue(field);
        text += tr("not stored: %1\n").arg(fields.join(QLatin1Char(',')));
    }
    text += tr("changes:\n");
    for (const ParamFile::Difference &change : entry.changes)
        text += QStringLiteral("  ") + changeText(change) + QLatin1Char('\n');
    text += tr("before:\n") + indentedText(entry.before);
    cli.print(text);
    cli.finish(CliExit::Ok);
}

// The stored text is parsed and written anew, not copied. An entry whose text does not parse is
// refused before the file at path is touched, as a usage error; a file that cannot be written is
// an output error.
void HistoryCommand::exportBefore(const JournalEntry &entry, const QString &path)
{
    ParamFile::Contents contents;
    ParamFile::Error readError;
    if (!ParamFile::read(entry.before, &contents, &readError)) {
        cli.finish(CliExit::Usage, tr("entry %1 holds no parameters to export").arg(entry.id));
        return;
    }
    QString error;
    if (!ParamFile::writeFile(path, contents, &error)) {
        cli.finish(CliExit::Output, tr("cannot write %1: %2").arg(path, error));
        return;
    }
    cli.progress(tr("the parameters before entry %1 written to %2").arg(entry.id).arg(path));
    cli.finish(CliExit::Ok);
}
