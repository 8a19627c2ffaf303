// The session shown: what the window hands it and how it tells what the
// session reports.
#include "mainwindow.h"

#include <QStatusBar>

#include "commandpad.h"
#include "functionavailability.h"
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
constexpr TextPair ackTexts[] = {
    {"命令 %1 已发送", "Command %1 has sended"},
    {"命令 %1 正在进行处理", "Command %1 is processing"},
    {"命令 %1 成功", "Command %1 success"},
    {"命令 %1 失败", "Command %1 fail"},
};
constexpr TextPair unknownAckText{"命令 %1 unknow ack_code %2", "Command %1 unknow ack_code %2"};
constexpr TextPair strayAckText{"ack %1", "ack %1"};
constexpr TextPair uploadDoneText{"上传参数成功", "Upload parameter success"};
constexpr TextPair downloadDoneText{"下载参数成功", "Download parameter success"};
constexpr TextPair chipResetText{"芯片复位发送", "Chip Reset command sending"};

// How a sequence ended: refused, or what its read-back found.
constexpr TextPair refusedText{"控制器拒绝保存参数", "Controller refused to store the parameters"};
constexpr TextPair verifiedText{"参数已保存并校验", "Parameters stored and verified"};
constexpr TextPair notStoredText{"控制器未保存：%1", "Controller did not store: %1"};
// Added to those, or told when an upload alone goes out.
constexpr TextPair streamTextCutText{"码流地址过长，已截断为384字节", "Stream text too long, cut to 384 bytes"};

} // namespace

QString parameterName(const QString &key, bool english)
{
    if (const ParamTable::Field *field = ParamTable::find(key))
        return field->name(english);
    if (key.startsWith(QLatin1String("stream")))
        return ParamTable::streamLineName(key.mid(6).toInt(), english);
    return key;
}

QString statusText(const StatusReport &status, bool english)
{
    using Kind = StatusReport::Kind;
    const QString command = QString::number(status.commandCode);
    switch (status.kind) {
    case Kind::Acknowledged:
        if (status.ackCode < std::size(ackTexts))
            return ackTexts[status.ackCode].pick(english).arg(command);
        Q_FALLTHROUGH();
    case Kind::UnknownAck:
        return unknownAckText.pick(english).arg(command, QString::number(status.ackCode));
    case Kind::StrayAck:
        return strayAckText.pick(english).arg(status.ackCode);
    case Kind::UploadDone:
        return uploadDoneText.pick(english);
    case Kind::DownloadDone:
        return downloadDoneText.pick(english);
    case Kind::ChipResetSending:
        return chipResetText.pick(english);
    case Kind::None:
        break;
    }
    return QString();
}

QString unsavedText(const Session &left, Session::Unsaved what, bool english)
{
    switch (what) {
    case Session::Unsaved::Edits:
        return editsDroppedText.pick(english);
    case Session::Unsaved::UploadedUnstored:
        return unstoredText.pick(english).arg(left.name());
    case Session::Unsaved::Nothing:
        break;
    }
    return QString();
}

void MainWindow::requestOperation(quint8 code)
{
    if (session)
        session->requestOperation(code);
}

void MainWindow::report(const QString &text)
{
    statusBar()->showMessage(text);
    qCDebug(lcWindow).noquote() << text;
}

void MainWindow::showSession(Session *next)
{
    // What the operator set on the controller shown before goes with it,
    // and the window says so.
    if (session) {
        session->restart();
        session->disconnect(this);
    }
    if (next && next != session)
        monitor->restart();
    session = next;
    latestWrite.clear();
    editor->setSession(next);
    pad->setSession(next);
    if (session) {
        connect(session, &Session::status, this,
                [this](const StatusReport &status) { statusBar()->showMessage(statusText(status, englishUi)); });
        connect(session, &Session::parametersChanged, this, &MainWindow::ShowParameterBlock);
        connect(session, &Session::uploadTextCut, this, [this] { report(streamTextCutText.pick(englishUi)); });
        connect(session, &Session::writeHeldBy, this, [this](ParamTable::Problem problem, const ParamTable::Field *field) {
            report(ParameterEditor::problemText(problem, field, englishUi));
        });
        connect(session, &Session::leftUnsaved, this,
                [this, shown = session.data()](Session::Unsaved what) { reportUnsaved(*shown, what); });
        connect(session, &Session::linkLost, links.get(), [this, lost = session.data()](Session::Unsaved what) {
            links->controllerLost(unsavedText(*lost, what, englishUi));
        });
        session->restart();
    }
    RefreshLiveDisplay();
}

void MainWindow::RefreshLiveDisplay()
{
    const DeviceData values = session ? session->telemetry().values : DeviceData{};
    liveView->show(values, englishUi);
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
        Q_FALLTHROUGH();
    case Result::NotStored:
        reportStoredParameters(reply.notStored(), reply.textCut());
        break;
    case Result::Refused:
        // A store alone tells its refusal by its acknowledgement.
        if (reply.kind() == SessionReply::Kind::Write)
            report(refusedText.pick(englishUi));
        break;
    case Result::NotReadYet:
        report(notReadYetText.pick(englishUi));
        break;
    case Result::Held:
        report(ParameterEditor::problemText(reply.heldProblem(), reply.heldField(), englishUi));
        break;
    default:
        // Switched away, lost or retired: the session tells what it left.
        break;
    }
}

void MainWindow::reportUnsaved(const Session &left, Session::Unsaved what)
{
    report(unsavedText(left, what, englishUi));
}

void MainWindow::reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut)
{
    QStringList names;
    for (const ParamFile::Difference &difference : notStored)
        names << parameterName(difference.field, englishUi);
    QString text = notStored.isEmpty() ? verifiedText.pick(englishUi)
                                       : notStoredText.pick(englishUi).arg(names.join(QStringLiteral(", ")));
    if (textCut)
        text += QStringLiteral("; ") + streamTextCutText.pick(englishUi);
    statusBar()->showMessage(text);
    QString line = text;
    for (const ParamFile::Difference &difference : notStored)
        line += QStringLiteral("; %1: %2 / %3").arg(difference.field, difference.controllerValue, difference.fileValue);
    qCDebug(lcWindow).noquote() << line;
}
