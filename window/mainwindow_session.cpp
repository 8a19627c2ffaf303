// The session shown: what the window hands it and how it tells what the
// session reports.
#include "mainwindow.h"

#include <QStatusBar>

#include "commandpad.h"
#include "functionavailability.h"
#include "historywindow.h"
#include "linkpanel.h"
#include "liveview.h"
#include "messages.h"
#include "monitorcontrol.h"
#include "parametereditor.h"
#include "paramtable.h"
#include "windowlog.h"
#include "windowtexts.h"

namespace {

// What an acknowledgement says, by its ack code.
constexpr const char *ackTexts[] = {
    QT_TRANSLATE_NOOP("WindowTexts", "Command %1 has sended"),
    QT_TRANSLATE_NOOP("WindowTexts", "Command %1 is processing"),
    QT_TRANSLATE_NOOP("WindowTexts", "Command %1 success"),
    QT_TRANSLATE_NOOP("WindowTexts", "Command %1 fail"),
};
// QT_TRANSLATE_NOOP only marks these texts for translation. They are translated at each use
// through WindowTexts::tr, so a message follows the language set at that moment.
constexpr const char *unknownAckText = QT_TRANSLATE_NOOP("WindowTexts", "Command %1 unknow ack_code %2");
constexpr const char *strayAckText = QT_TRANSLATE_NOOP("WindowTexts", "ack %1");
constexpr const char *uploadDoneText = QT_TRANSLATE_NOOP("WindowTexts", "Upload parameter success");
constexpr const char *downloadDoneText = QT_TRANSLATE_NOOP("WindowTexts", "Download parameter success");
constexpr const char *chipResetText = QT_TRANSLATE_NOOP("WindowTexts", "Chip Reset command sending");

// How a sequence ended: refused, or what its read-back found.
constexpr const char *refusedText = QT_TRANSLATE_NOOP("WindowTexts", "Controller refused to store the parameters");
constexpr const char *verifiedText = QT_TRANSLATE_NOOP("WindowTexts", "Parameters stored and verified");
constexpr const char *notStoredText = QT_TRANSLATE_NOOP("WindowTexts", "Controller did not store: %1");
// Added to those, or told when an upload alone goes out.
constexpr const char *streamTextCutText = QT_TRANSLATE_NOOP("WindowTexts", "Stream text too long, cut to 384 bytes");
// The fresh read before an upload found the operator's fields changed.
constexpr const char *changedElsewhereText =
    QT_TRANSLATE_NOOP("WindowTexts", "Changed by another console since they were read, written with your values: %1");

} // namespace

// Turns a parameter key into a name for the operator: the table comes first, then the numbered
// stream lines, and an unknown key is returned unchanged so that the message still names
// something.
QString parameterName(const QString &key)
{
    if (const ParamTable::Field *field = ParamTable::find(key))
        return field->name(translated);
    if (key.startsWith(QLatin1String("stream")))
        return ParamTable::streamLineName(key.mid(6).toInt(), translated);
    return key;
}

QString statusText(const StatusReport &status)
{
    using Kind = StatusReport::Kind;
    const QString command = QString::number(status.commandCode);
    switch (status.kind) {
    case Kind::Acknowledged:
        // Codes 0 to 3 index the table. A higher one falls through to the unknown text: command 20
        // with code 7 gives "Command 20 unknow ack_code 7" before translation.
        if (status.ackCode < std::size(ackTexts))
            return WindowTexts::tr(ackTexts[status.ackCode]).arg(command);
        Q_FALLTHROUGH();
    case Kind::UnknownAck:
        return WindowTexts::tr(unknownAckText).arg(command, QString::number(status.ackCode));
    case Kind::StrayAck:
        return WindowTexts::tr(strayAckText).arg(status.ackCode);
    case Kind::UploadDone:
        return WindowTexts::tr(uploadDoneText);
    case Kind::DownloadDone:
        return WindowTexts::tr(downloadDoneText);
    case Kind::ChipResetSending:
        return WindowTexts::tr(chipResetText);
    case Kind::None:
        break;
    }
    // An empty text passed to showMessage clears the status bar.
    return QString();
}

QString unsavedText(const QString &controller, Session::Unsaved what)
{
    switch (what) {
    case Session::Unsaved::Edits:
        return WindowTexts::editsDropped();
    case Session::Unsaved::UploadedUnstored:
        return WindowTexts::unstored().arg(controller);
    case Session::Unsaved::Nothing:
        break;
    }
    return QString();
}

void MainWindow::runCommand(quint8 code)
{
    if (session)
        session->runCommand(code);
}

void MainWindow::report(const Translation::Words &words)
{
    statusBar()->showMessage(words());
    qCDebug(lcWindow).noquote() << Translation::inEnglish(words);
}

void MainWindow::reportOutcome(const Translation::Words &words)
{
    keptOutcome = words;
    report(words);
}

void MainWindow::showNews(const QString &text)
{
    // The link's news may tell what was left unsaved itself.
    const QString kept = keptOutcome ? keptOutcome() : QString();
    statusBar()->showMessage(kept.isEmpty() || text.contains(kept) ? text : text + QStringLiteral("; ") + kept);
}

void MainWindow::showSession(Session *next)
{
    // What the operator set on the controller shown before goes with it,
    // and the window says so; what was kept of its writes goes too.
    keptOutcome = {};
    editor->markFields({});
    if (session) {
        session->restart();
        session->disconnect(this);
    }
    if (next && next != session)
        monitor->restart();
    session = next;
    latestWrite.clear();
    // An open History follows its controller back from a reboot.
    if (historyWindow && next && namesOf(*next).contains(historyWindow->links().first()))
        historyWindow->follow(next->name());
    editor->setSession(next);
    pad->setSession(next);
    if (session) {
        connect(session, &Session::status, this, [this](const StatusReport &status) { showNews(statusText(status)); });
        connect(session, &Session::parametersChanged, this, &MainWindow::ShowParameterBlock);
        connect(session, &Session::uploadTextCut, this,
                [this] { report([] { return WindowTexts::tr(streamTextCutText); }); });
        connect(session, &Session::editsChangedElsewhere, this, [this](const QStringList &keys) {
            report([&] { return WindowTexts::tr(changedElsewhereText).arg(ParameterEditor::namesOf(keys)); });
        });
        connect(session, &Session::writeHeldBy, this, [this](ParamTable::Problem problem, const ParamTable::Field *field) {
            reportOutcome([problem, field] { return ParameterEditor::problemText(problem, field); });
            editor->markFields(field ? QStringList{field->key} : QStringList());
        });
        connect(session, &Session::leftUnsaved, this,
                [this, shown = session.data()](Session::Unsaved what) { reportUnsaved(*shown, what); });
        connect(session, &Session::linkLost, links.get(), [this, lost = session.data()](Session::Unsaved what) {
            links->controllerLost([controller = lost->name(), what] { return unsavedText(controller, what); });
        });
        session->restart();
    }
    RefreshLiveDisplay();
}

void MainWindow::RefreshLiveDisplay()
{
    // Without a session a default record is shown, so that the last controller's readings do not
    // stay on screen.
    const DeviceData values = session ? session->telemetry().values : DeviceData{};
    liveView->show(values);
    pad->showFunctionState(values.functionStateBits);
}

void MainWindow::ShowParameterBlock()
{
    if (!session || !session->parameters())
        return;
    const quint8 model = session->parameters()->systemType;
    PushBtnEnableSwitch(model);
    editor->showParameters(FunctionAvailability::modelName(modelTable, model));
}

void MainWindow::watchWrite(SessionReply *reply)
{
    // Only an unfinished write of the shown session counts as the latest. A store alone, or a
    // reply already finished, must not hold back another write's verification. Every reply gets
    // the finish handler below, whatever its kind.
    if (reply->kind() == SessionReply::Kind::Write && reply->session() == session && !reply->isFinished())
        latestWrite = reply;
    reply->whenFinished(this, [this](SessionReply *done) { reportWrite(*done); });
}

void MainWindow::reportWrite(const SessionReply &reply)
{
    using Result = SessionReply::Result;
    switch (reply.result()) {
    case Result::Verified:
        // A later write waits: the verification comes with its own.
        if (latestWrite && latestWrite != &reply)
            return;
        keptOutcome = {};
        Q_FALLTHROUGH();
    case Result::NotStored:
        reportStoredParameters(reply.notStored(), reply.textCut());
        break;
    case Result::Refused:
        // A store alone tells its refusal by its acknowledgement.
        if (reply.kind() == SessionReply::Kind::Write)
            reportOutcome([] { return WindowTexts::tr(refusedText); });
        break;
    case Result::NotReadYet:
        report([&] { return WindowTexts::notReadYet(); });
        break;
    case Result::Held:
        report([&] { return ParameterEditor::problemText(reply.heldProblem(), reply.heldField()); });
        break;
    default:
        // Switched away, lost or retired: the session tells what it left.
        break;
    }
}

void MainWindow::reportUnsaved(const Session &left, Session::Unsaved what)
{
    if (what != Session::Unsaved::Nothing)
        reportOutcome([controller = left.name(), what] { return unsavedText(controller, what); });
}

void MainWindow::reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut)
{
    const Translation::Words words = [&] {
        QStringList names;
        for (const ParamFile::Difference &difference : notStored)
            names << parameterName(difference.field);
        QString text = notStored.isEmpty() ? WindowTexts::tr(verifiedText)
                                           : WindowTexts::tr(notStoredText).arg(names.join(QStringLiteral(", ")));
        if (textCut)
            text += QStringLiteral("; ") + WindowTexts::tr(streamTextCutText);
        return text;
    };
    if (!notStored.isEmpty())
        keptOutcome = words;
    QStringList fields;
    for (const ParamFile::Difference &difference : notStored)
        fields << difference.field;
    editor->markFields(fields);
    statusBar()->showMessage(words());
    QString line = Translation::inEnglish(words);
    for (const ParamFile::Difference &difference : notStored)
        line += QStringLiteral("; %1: %2 / %3").arg(difference.field, difference.controllerValue, difference.fileValue);
    qCDebug(lcWindow).noquote() << line;
}
