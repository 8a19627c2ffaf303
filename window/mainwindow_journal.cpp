// The journal of the window's writes, the History window and the question
// asked before a write that would lock the console out of a UDP controller.
#include "mainwindow.h"

#include <QMessageBox>
#include <QStatusBar>

#include "functionavailability.h"
#include "historywindow.h"
#include "journalwrite.h"
#include "linkpanel.h"
#include "lockoutguard.h"
#include "parametereditor.h"
#include "paramfile.h"
#include "paramtable.h"
#include "peer.h"
#include "windowlog.h"
#include "windowtexts.h"

namespace {

constexpr const char *journalRefusedText =
    QT_TRANSLATE_NOOP("MainWindow", "The journal cannot be written (%1); nothing was written to the controller");
constexpr const char *journalNotFinishedText =
    QT_TRANSLATE_NOOP("MainWindow", "The journal could not record an outcome: %1");
constexpr const char *noControllerText = QT_TRANSLATE_NOOP("MainWindow", "No controller is shown");
constexpr const char *otherModelText =
    QT_TRANSLATE_NOOP("MainWindow", "Entry %1 was taken from model %2; this controller is model %3; nothing written");
constexpr const char *noValuesText =
    QT_TRANSLATE_NOOP("MainWindow", "Entry %1 holds no readable parameters; nothing written");
constexpr const char *restoringText = QT_TRANSLATE_NOOP("MainWindow", "Restoring the values before entry %1");
constexpr const char *lockoutTitle = QT_TRANSLATE_NOOP("MainWindow", "The controller may become unreachable");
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
constexpr const char *lockoutDeclinedText = QT_TRANSLATE_NOOP("MainWindow", "The network settings were not written");

const char *const networkKeys[] = {"dhcp", "address", "subnet_mask", "gateway"};

} // namespace

QString MainWindow::shownModelName() const
{
    return session && session->parameters()
               ? FunctionAvailability::modelName(modelTable, session->parameters()->systemType)
               : QString();
}

Journal *MainWindow::openJournal(QString *error)
{
    if (!journal) {
        journal = journalPath.isEmpty() ? Journal::openStandard(error) : Journal::open(journalPath, error);
        if (journal && !journal->notice().isEmpty())
            qCWarning(lcWindow).noquote() << journal->notice();
    }
    return journal.get();
}

bool MainWindow::journalReady()
{
    QString error;
    if (openJournal(&error))
        return true;
    report(tr(journalRefusedText).arg(error));
    return false;
}

bool MainWindow::journalWrite(SessionReply *reply, const QString &action, bool controllerChoosesValues)
{
    // Finished at once: nothing went out (not read, held, nothing to change).
    if (reply->isFinished() || !session || !session->parameters())
        return true;
    const std::optional<DeviceData> sent =
        controllerChoosesValues ? std::nullopt : std::optional<DeviceData>(session->intended());
    QString error;
    const auto known = journaledWrites.find(reply);
    if (known != journaledWrites.end()) {
        // An edit joined a write that has not gone out: it sends more.
        const QByteArray text = JournalWrite::parameterText(*sent, shownModelName());
        if (text == known->sent)
            return true;
        if (journal->updateSent(known->id, text, &error)) {
            known->sent = text;
            return true;
        }
    } else if (Journal *open = openJournal(&error)) {
        const JournalEntry entry =
            JournalWrite::entryFor(*session, JournalFace::Window, action, shownModelName(), sent);
        if (const std::optional<qint64> id = open->begin(entry, &error)) {
            journaledWrites.insert(reply, {*id, entry.sent});
            JournalWrite::finishWhenThrough(*open, *id, reply, this, [this](const QString &reason) {
                report(tr(journalNotFinishedText).arg(reason));
            });
            reply->whenFinished(this, [this](SessionReply *done) { journaledWrites.remove(done); });
            return true;
        }
    }
    // Nothing of it has gone out yet (frames leave on the next tick): it is
    // taken back, and what the session knows stays.
    session->withdraw(reply);
    report(tr(journalRefusedText).arg(error));
    return false;
}

bool MainWindow::confirmReachable(const DeviceData &after)
{
    if (!session || !session->parameters() || links->link().linkForm() != LinkForm::Udp)
        return true;
    const std::optional<Peer> peer = Peer::fromText(session->name());
    const std::optional<LockoutGuard::LocalNetwork> local =
        peer ? LockoutGuard::localNetworkTo(peer->address) : std::nullopt;
    if (!local)
        return true;
    QString question;
    switch (LockoutGuard::judge(*local, session->intended(), after)) {
    case LockoutGuard::Verdict::Reachable:
        return true;
    case LockoutGuard::Verdict::OutsideLocalNetwork:
        question = tr(outsideText).arg(LockoutGuard::addressText(after), local->text());
        break;
    case LockoutGuard::Verdict::DhcpOn:
        question = tr(dhcpText).arg(local->text());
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
    case LockoutGuard::Verdict::GatewayOutsideNetwork:
        question = tr(gatewayOutsideText).arg(ParamFile::dotted(after.gatewayIp), LockoutGuard::subnetText(after));
        break;
    case LockoutGuard::Verdict::GatewayIsOwnAddress:
        question = tr(gatewayOwnAddressText).arg(ParamFile::dotted(after.gatewayIp));
        break;
    }
    // The question's event loop ticks on: the write waits meanwhile.
    askingLockout = true;
    const bool confirmed = lockoutConfirm ? lockoutConfirm(question)
                                          : QMessageBox::question(this, tr(lockoutTitle), question)
                                                == QMessageBox::Yes;
    askingLockout = false;
    if (!confirmed)
        report(tr(lockoutDeclinedText));
    return confirmed;
}

bool MainWindow::mayWriteEdit(const ParameterEdit &edit)
{
    if (askingLockout)
        return false;
    if (!session || !session->parameters())
        return true;
    DeviceData after = session->intended();
    bool networkEdited = false;
    for (const char *key : networkKeys) {
        const ParamTable::Field &field = *ParamTable::find(QLatin1String(key));
        const auto entry = edit.entries.constFind(ParamTable::indexOf(field));
        if (entry == edit.entries.constEnd())
            continue;
        const ParamTable::Reading reading = ParamTable::read(field, *entry);
        if (reading.ok()) {
            ParamTable::setValue(after, field, reading.value);
            networkEdited = true;
        }
    }
    if (!networkEdited || confirmReachable(after))
        return true;
    // Declined: the form shows the controller's settings again.
    ShowParameterBlock();
    return false;
}

HistoryWindow *MainWindow::openHistory()
{
    if (!session) {
        report(tr(noControllerText));
        return nullptr;
    }
    QString error;
    Journal *open = openJournal(&error);
    if (!open) {
        report(tr(journalRefusedText).arg(error));
        return nullptr;
    }
    if (historyWindow)
        historyWindow->close();
    historyWindow = new HistoryWindow(*open, session->name(),
                                      [this](const QString &proposal) { return parameterFileDialog(true, proposal); },
                                      this);
    historyWindow->setAttribute(Qt::WA_DeleteOnClose);
    connect(historyWindow, &HistoryWindow::restoreRequested, this, &MainWindow::restoreEntry);
    historyWindow->show();
    return historyWindow;
}

void MainWindow::restoreEntry(qint64 id, bool withAddress)
{
    if (!session || !session->parameters()) {
        report(WindowTexts::notReadYet());
        return;
    }
    QString error;
    Journal *open = openJournal(&error);
    const std::optional<JournalEntry> entry = open ? open->entry(id, &error) : std::nullopt;
    if (!entry) {
        report(tr(journalRefusedText).arg(error));
        return;
    }
    const JournalWrite::Rollback rollback = JournalWrite::rollbackOf(*entry, *session->parameters(), withAddress);
    switch (rollback.refusal) {
    case JournalWrite::RollbackRefusal::NoValues:
        report(tr(noValuesText).arg(id));
        return;
    case JournalWrite::RollbackRefusal::OtherModel:
        report(tr(otherModelText).arg(id).arg(entry->controller.model).arg(session->parameters()->systemType));
        return;
    case JournalWrite::RollbackRefusal::None:
        break;
    }
    if (!confirmReachable(rollback.values))
        return;
    SessionReply *reply = session->loadParameters(rollback.values);
    if (!journalWrite(reply, JournalWrite::rollbackAction(id)))
        return;
    watchWrite(reply);
    if (reply->isFinished())
        return;
    ShowParameterBlock();
    report(tr(restoringText).arg(id));
    if (historyWindow)
        reply->whenFinished(historyWindow, [this](SessionReply *) { historyWindow->refresh(); });
}
