// The journal of the window's writes, the History window and the question
// asked before a write that would lock the console out of a UDP controller.
#include "mainwindow.h"

#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QStatusBar>

#include "functionavailability.h"
#include "historywindow.h"
#include "journalwrite.h"
#include "lockoutguard.h"
#include "peer.h"
#include "parametereditor.h"
#include "paramfile.h"
#include "windowlog.h"
#include "windowtexts.h"

namespace {

// QT_TRANSLATE_NOOP marks a text for translation but leaves the English literal in place; tr looks
// it up when the text is shown, so a language switch needs no change here. This one also serves
// when the journal cannot be opened or an entry cannot be read, both before any write.
constexpr const char *journalRefusedText =
    QT_TRANSLATE_NOOP("MainWindow", "The journal cannot be written (%1); nothing was written to the controller");
constexpr const char *journalNotFinishedText =
    QT_TRANSLATE_NOOP("MainWindow", "The journal could not record an outcome: %1");
constexpr const char *noControllerText = QT_TRANSLATE_NOOP("MainWindow", "No controller is shown");
// Filled with the entry's number, the model it was taken from and the model of the controller
// shown, in that order.
constexpr const char *otherModelText =
    QT_TRANSLATE_NOOP("MainWindow", "Entry %1 was taken from model %2; this controller is model %3; nothing written");
constexpr const char *noValuesText =
    QT_TRANSLATE_NOOP("MainWindow", "Entry %1 holds no readable parameters; nothing written");
constexpr const char *restoringText = QT_TRANSLATE_NOOP("MainWindow", "Restoring the values before entry %1");
constexpr const char *otherControllerText =
    QT_TRANSLATE_NOOP("MainWindow", "Entry %1 was written to %2, not to the controller shown (%3); nothing written");
// Titles are given to confirmWrite untranslated; questionTitle then adds the controller's name.
constexpr const char *defaultsTitle = QT_TRANSLATE_NOOP("MainWindow", "Restore the defaults");
constexpr const char *defaultsQuestionText =
    QT_TRANSLATE_NOOP("MainWindow", "The controller on %1 replaces every parameter with its defaults and stores "
                                    "them; the journal lists what changed. Restore the defaults?");
constexpr const char *rollbackTitle = QT_TRANSLATE_NOOP("MainWindow", "Restore earlier values");
// The third placeholder receives the whole list of changes, one per line.
constexpr const char *rollbackQuestionText =
    QT_TRANSLATE_NOOP("MainWindow", "Write the values before entry %1 back into %2? (now → then)\n%3");
// Placeholders are filled by number, not by position: with entry 12 and controller A this reads "A
// holds the values before entry 12 already".
constexpr const char *rollbackNothingText =
    QT_TRANSLATE_NOOP("MainWindow", "%2 holds the values before entry %1 already. Store them again?");
constexpr const char *lockoutTitle = QT_TRANSLATE_NOOP("MainWindow", "The controller may become unreachable");
// From here to the factory settings text, one question for each verdict that confirmUnreachable
// asks about. All are worded so that Yes means going ahead, and translations must keep that sense.
constexpr const char *outsideText =
    QT_TRANSLATE_NOOP("MainWindow", "The new address %1 is outside the local network %2: the console could no "
                                    "longer reach the controller. Write it anyway?");
constexpr const char *dhcpText =
    QT_TRANSLATE_NOOP("MainWindow", "DHCP is switched on: the controller's new address is unknown (local network "
                                    "%1) and the console may no longer reach it. Write it anyway?");
constexpr const char *networkAddressText =
    QT_TRANSLATE_NOOP("MainWindow", "The new address %1 is the network address of its subnet %2: the controller could "
                                    "not be reached on it. Write it anyway?");
constexpr const char *broadcastAddressText =
    QT_TRANSLATE_NOOP("MainWindow", "The new address %1 is the broadcast address of its subnet %2: the controller "
                                    "could not be reached on it. Write it anyway?");
constexpr const char *consoleAddressText =
    QT_TRANSLATE_NOOP("MainWindow", "The new address %1 is this computer's own: the two would clash. Write it anyway?");
constexpr const char *gatewayOutsideText =
    QT_TRANSLATE_NOOP("MainWindow", "The gateway %1 is outside the controller's new network %2: the controller could "
                                    "not send through it. Write it anyway?");
constexpr const char *gatewayOwnAddressText =
    QT_TRANSLATE_NOOP("MainWindow", "The gateway %1 is the controller's own new address: the controller could not "
                                    "send through it. Write it anyway?");
constexpr const char *factorySettingsText =
    QT_TRANSLATE_NOOP("MainWindow", "The defaults bring the factory's network settings, which the console does not "
                                    "know: it may no longer reach the controller. Restore them anyway?");
constexpr const char *lockoutDeclinedText = QT_TRANSLATE_NOOP("MainWindow", "The network settings were not written");
constexpr const char *askedControllerGoneText =
    QT_TRANSLATE_NOOP("MainWindow", "The controller asked about is no longer the one shown; nothing was written");
constexpr const char *storedAddressUnknownText =
    QT_TRANSLATE_NOOP("MainWindow", "The network settings the controller has stored are not known for sure (%1); "
                                    "nothing written");

} // namespace

// Empty while no controller is shown or its parameters have not been read, so callers need no
// check of their own.
QString MainWindow::shownModelName() const
{
    return session && session->parameters()
               ? FunctionAvailability::modelName(modelTable, session->parameters()->systemType)
               : QString();
}

// Opens the journal on first use and hands out the same one afterwards. The window keeps
// ownership. A failed opening leaves the member null, so the next call tries again; error is
// passed on only while opening.
Journal *MainWindow::openJournal(QString *error)
{
    if (!journal) {
        // Without a path from the start options, the standard journal is used.
        journal = journalPath.isEmpty() ? Journal::openStandard(error) : Journal::open(journalPath, error);
        if (journal && !journal->notice().isEmpty())
            qCWarning(lcWindow).noquote() << journal->notice();
    }
    return journal.get();
}

// Stores one step back in time, from the new name to the one before it. A controller that returns
// under the same name is left out, since it would point to itself. A name seen before gets its
// newest predecessor, as insert replaces the old value.
void MainWindow::noteReboot(const Peer &back, const Peer &earlier)
{
    if (!(back == earlier))
        earlierNames.insert(back.text(), earlier.text());
}

// Follows earlierNames backwards, newest name first. With C from B and B from A noted, a session
// named C yields C, B, A. restoreEntry relies on this to accept entries written before a reboot
// changed the name.
QStringList MainWindow::namesOf(const Session &shown) const
{
    QStringList names{shown.name()};
    // Each reboot is one step back; a few at most, should the names loop.
    for (QString name = shown.name(); names.size() < 8;) {
        // An unknown name gives an empty string, which ends the walk. A name already listed ends
        // it too: with A from B and B from A, the result is A, B. The limit of eight includes the
        // current name.
        name = earlierNames.value(name);
        if (name.isEmpty() || names.contains(name))
            break;
        names << name;
    }
    return names;
}

QString MainWindow::questionTitle(const QString &title) const
{
    // The controller the answer is for, as its tab names it.
    return session ? QStringLiteral("%1 – %2").arg(title, session->name()) : title;
}

// Gives the write service its way to ask and tell the operator. The callbacks capture the window
// and read its members when called, so they see the session, language and test answers of that
// moment, though this runs in the constructor while no session is shown.
WriteService::Face MainWindow::writeFace()
{
    WriteService::Face face;
    face.face = JournalFace::Window;
    face.journal = [this](QString *error) { return openJournal(error); };
    // Compares identity, not name. While a question is open its event loop runs on, so another tab
    // may be chosen or the session may end; the QPointer is then different or null, and the answer
    // no longer applies.
    face.stillAsked = [this](const Session &asked) { return &asked == session.data(); };
    face.overruleGuard = [this](LockoutGuard::Verdict verdict, const LockoutGuard::LocalNetwork &local,
                                const DeviceData &after) { return confirmUnreachable(verdict, local, after); };
    face.confirmDefaults = [this](const Session &asked) { return confirmDefaults(asked); };
    face.overruleModel = [this](const ParamFile::Header &file, quint8 controllerModel) {
        return confirmOtherModel(file, controllerModel);
    };
    face.confirmRollback = [this](const JournalEntry &entry, const QList<ParamFile::Difference> &changes) {
        return confirmRollback(entry, changes);
    };
    face.modelName = [this](quint8 model) { return FunctionAvailability::modelName(modelTable, model); };
    // Only the reason is told; the journal, entry number and outcome passed in are not used.
    face.notRecorded = [this](const Journal &, qint64, std::optional<JournalOutcome>, const QString &reason) {
        report([&] { return tr(journalNotFinishedText).arg(reason); });
    };
    return face;
}

// Turns the service's result into what the operator sees. A write that was made is watched and its
// reply returned; a refusal gives null, with a report unless it is told elsewhere or needs none.
// The switch has no default, so a compiler can warn when a new refusal is left out.
SessionReply *MainWindow::madeWrite(const WriteService::Write &write)
{
    using Refusal = WriteService::Refusal;
    switch (write.refusal) {
    case Refusal::None:
        // Only a write still under way clears the earlier outcome from the status bar. With no
        // refusal the reply must not be null, as it is used unchecked.
        if (!write.reply->isFinished())
            keptOutcome = {};
        watchWrite(write.reply);
        return write.reply;
    case Refusal::NotRead:
        report([&] { return WindowTexts::notReadYet(); });
        break;
    case Refusal::Unreachable:
        // The form shows the controller's settings again.
        ShowParameterBlock();
        report([&] { return tr(lockoutDeclinedText); });
        break;
    case Refusal::ControllerChanged:
        report([&] { return tr(askedControllerGoneText); });
        break;
    case Refusal::StoredAddressUnknown:
        report([&] { return tr(storedAddressUnknownText).arg(write.reason); });
        break;
    // Nothing reached the controller, so the form must not go on showing the edit as if it had.
    case Refusal::JournalUnavailable:
        ShowParameterBlock();
        report([&] { return tr(journalRefusedText).arg(write.reason); });
        break;
    case Refusal::NoValues:
    case Refusal::OtherModel:
    case Refusal::Declined:
    case Refusal::QuestionOpen:
        // Told by the caller, declined by the operator, or asked already.
        break;
    }
    return nullptr;
}

// Returns true to go ahead with the write. The addresses in the questions come from after, the
// settings as the write would leave them, not from those in force now.
bool MainWindow::confirmUnreachable(LockoutGuard::Verdict verdict, const LockoutGuard::LocalNetwork &local,
                                    const DeviceData &after)
{
    QString question;
    switch (verdict) {
    // Nothing to overrule, so no question is asked, not even of a test's confirmation.
    case LockoutGuard::Verdict::Reachable:
        return true;
    case LockoutGuard::Verdict::OutsideLocalNetwork:
        question = tr(outsideText).arg(LockoutGuard::addressText(after), local.text());
        break;
    // With DHCP no new address can be named, so the question shows the local network alone.
    case LockoutGuard::Verdict::DhcpOn:
        question = tr(dhcpText).arg(local.text());
        break;
    case LockoutGuard::Verdict::NetworkAddress:
        question = tr(networkAddressText).arg(ParamFile::dotted(after.selfIp), LockoutGuard::subnetText(after));
        break;
    case LockoutGuard::Verdict::BroadcastAddress:
        question = tr(broadcastAddressText).arg(ParamFile::dotted(after.selfIp), LockoutGuard::subnetText(after));
        break;
    case LockoutGuard::Verdict::ConsoleAddress:
        question = tr(consoleAddressText).arg(ParamFile::dotted(after.selfIp));
        break;
    // Here the gateway is at fault rather than the address, so it is shown against the subnet that
    // the new settings form.
    case LockoutGuard::Verdict::GatewayOutsideNetwork:
        question = tr(gatewayOutsideText).arg(ParamFile::dotted(after.gatewayIp), LockoutGuard::subnetText(after));
        break;
    case LockoutGuard::Verdict::GatewayIsOwnAddress:
        question = tr(gatewayOwnAddressText).arg(ParamFile::dotted(after.gatewayIp));
        break;
    case LockoutGuard::Verdict::FactorySettings:
        question = tr(factorySettingsText);
        break;
    }
    // The question's event loop ticks on: the write waits meanwhile.
    return lockoutConfirm ? lockoutConfirm(question)
                          : QMessageBox::question(this, questionTitle(tr(lockoutTitle)), question) == QMessageBox::Yes;
}

// Lists each change as now and then: a field holding 5 that held 3 before the entry appears as its
// name followed by "5 → 3". In these differences controllerValue is the present value and
// fileValue the journaled one.
bool MainWindow::confirmRollback(const JournalEntry &entry, const QList<ParamFile::Difference> &changes)
{
    QStringList lines;
    for (const ParamFile::Difference &change : changes)
        lines << QStringLiteral("%1: %2 → %3").arg(parameterName(change.field), change.controllerValue, change.fileValue);
    // Without differences the operator is still asked, because the same values can be stored
    // again. In the longer text, link and list go in with a single arg call, so a percent sign
    // followed by a digit in the link is not taken for a placeholder.
    const QString question = changes.isEmpty()
                                 ? tr(rollbackNothingText).arg(entry.id).arg(entry.controller.link)
                                 : tr(rollbackQuestionText).arg(entry.id).arg(entry.controller.link, lines.join(QLatin1Char('\n')));
    return confirmWrite(rollbackTitle, question);
}

// The text names the session the service asks about, while the title added by confirmWrite names
// the one shown.
bool MainWindow::confirmDefaults(const Session &asked)
{
    return confirmWrite(defaultsTitle, tr(defaultsQuestionText).arg(asked.name()));
}

// Shared by the defaults and rollback questions. A confirmation that was set replaces the message
// box and gets the question without its title. In the box only Yes counts; closing it by any other
// way declines.
bool MainWindow::confirmWrite(const char *title, const QString &question)
{
    return parameterFileConfirm ? parameterFileConfirm(question)
                                : QMessageBox::question(this, questionTitle(tr(title)), question) == QMessageBox::Yes;
}

// The parameter editor's writer, set in the constructor. With no controller shown the edit is
// dropped without a word. The reply can be ignored, since madeWrite already watches it.
void MainWindow::writeEdit(const ParameterEdit &edit)
{
    if (session)
        madeWrite(writes->edit(*session, edit));
}

// Checks for a controller first and the journal second, as the window needs both a name and a
// journal to list. Each failure is reported and gives null.
HistoryWindow *MainWindow::openHistory()
{
    if (!session) {
        report([&] { return tr(noControllerText); });
        return nullptr;
    }
    QString error;
    Journal *open = openJournal(&error);
    if (!open) {
        report([&] { return tr(journalRefusedText).arg(error); });
        return nullptr;
    }
    // One history window at a time: it is tied to the name of the controller shown when it was
    // made, so an open one is replaced rather than raised.
    if (historyWindow)
        historyWindow->close();
    // The file question is looked up when the history window asks, so one set later still applies.
    // True means a file to save.
    historyWindow = new HistoryWindow(*open, session->name(),
                                      [this](const QString &proposal) { return parameterFileDialog(true, proposal); },
                                      this);
    historyWindow->setAttribute(Qt::WA_DeleteOnClose);
    // The controller shown may have changed since the list was opened, so restoreEntry checks
    // again that the entry belongs to it.
    connect(historyWindow, &HistoryWindow::restoreRequested, this, &MainWindow::restoreEntry);
    // A write of any face, of this program or another, ends by changing the
    // database or its write-ahead log: the list follows without polling.
    auto *journalFiles = new QFileSystemWatcher({open->path(), open->path() + QStringLiteral("-wal")}, historyWindow);
    connect(journalFiles, &QFileSystemWatcher::fileChanged, historyWindow, &HistoryWindow::refresh);
    historyWindow->show();
    return historyWindow;
}

// Checks in turn that parameters were read, that the entry can be found and that it belongs to
// this controller, then leaves model, values and questions to the write service. Each failed check
// reports and returns before anything is written.
void MainWindow::restoreEntry(qint64 id, bool withAddress)
{
    if (!session || !session->parameters()) {
        report([&] { return WindowTexts::notReadYet(); });
        return;
    }
    QString error;
    Journal *open = openJournal(&error);
    // Empty both when the journal did not open and when the entry could not be read; either way
    // the reason is in error.
    const std::optional<JournalEntry> entry = open ? open->entry(id, &error) : std::nullopt;
    if (!entry) {
        report([&] { return tr(journalRefusedText).arg(error); });
        return;
    }
    // An entry's values go back into the controller it was written to.
    if (!namesOf(*session).contains(entry->controller.link)) {
        report([&] { return tr(otherControllerText).arg(id).arg(entry->controller.link, session->name()); });
        return;
    }
    const WriteService::Write write = writes->rollback(*session, *entry, withAddress);
    // These two refusals are told here, where the entry's number and model are at hand. madeWrite
    // keeps silent on them, so the operator gets one message, not two.
    if (write.refusal == WriteService::Refusal::NoValues)
        report([&] { return tr(noValuesText).arg(id); });
    else if (write.refusal == WriteService::Refusal::OtherModel)
        report([&] {
            return tr(otherModelText).arg(id).arg(entry->controller.model).arg(session->parameters()->systemType);
        });
    // Stops on a refusal, and also on a reply that is already finished, so that "Restoring" is not
    // announced for a write that is over.
    SessionReply *reply = madeWrite(write);
    if (!reply || reply->isFinished())
        return;
    ShowParameterBlock();
    report([&] { return tr(restoringText).arg(id); });
    // restoreEntry is public and can be called with no history window open; then there is no list
    // to refresh.
    if (historyWindow)
        reply->whenFinished(historyWindow, [this](SessionReply *) { historyWindow->refresh(); });
}
