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

// A parameter-file key's name in messages: its row's caption, or the stream
// line's.
QString fieldName(const QString &key, bool english)
{
    if (const ParamTable::Field *field = ParamTable::find(key))
        return field->name(english);
    if (key.startsWith(QLatin1String("stream")))
        return ParamTable::streamLineName(key.mid(6).toInt(), english);
    return key;
}

} // namespace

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

const DeviceData &MainWindow::device() const
{
    static const DeviceData none;
    return session ? session->device() : none;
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
    editor->setSession(next);
    pad->setSession(next);
    if (session) {
        connect(session, &Session::status, this,
                [this](const StatusReport &status) { statusBar()->showMessage(statusText(status, englishUi)); });
        connect(session, &Session::transferCompleted, this, &MainWindow::ShowParameterBlock);
        connect(session, &Session::uploadSent, this, [this](bool alone, bool textCut) {
            // The sequence tells it with its final message.
            if (alone && textCut)
                report(streamTextCutText.pick(englishUi));
        });
        connect(session, &Session::writeHeldBy, this, [this](ParamTable::Problem problem, const ParamTable::Field *field) {
            report(ParameterEditor::problemText(problem, field, englishUi));
        });
        connect(session, &Session::sequenceChecked, this, &MainWindow::reportStoredParameters);
        connect(session, &Session::storeRefused, this, [this] { report(refusedText.pick(englishUi)); });
        connect(session, &Session::notReadYet, this, [this] { report(notReadYetText.pick(englishUi)); });
        connect(session, &Session::editsDropped, this, [this] { report(editsDroppedText.pick(englishUi)); });
        connect(session, &Session::linkLost, links.get(), &LinkPanel::controllerLost);
        session->restart();
    }
    RefreshLiveDisplay();
}

void MainWindow::RefreshLiveDisplay()
{
    liveView->show(device(), englishUi);
    pad->showFunctionState(device().functionStateBits);
}

void MainWindow::ShowParameterBlock()
{
    if (!session)
        return;
    const quint8 model = session->device().systemType;
    PushBtnEnableSwitch(model);
    editor->showParameters(FunctionAvailability::modelName(modelTable, model));
}

void MainWindow::reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut)
{
    QStringList names;
    for (const ParamFile::Difference &difference : notStored)
        names << fieldName(difference.field, englishUi);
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
