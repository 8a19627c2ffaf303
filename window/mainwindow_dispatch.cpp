/*
 * Joins the window to the session it shows: received frames go in through RecvPkgDeal, and the
 * session's signals come back as status bar messages, log lines and slot calls. showSession
 * switches to another session, or to none, and rewires those signals each time. With no session
 * shown, frames are dropped and device() answers with default data, so the live display needs no
 * check of its own.
 */
#include "mainwindow.h"

#include <QStatusBar>

#include "paramtable.h"
#include "translate.h"
#include "windowlog.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

namespace {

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
    // The parameter table is asked first; only a key it does not know is tried as a stream line.
    if (const ParamTable::Field *field = ParamTable::find(key))
        return field->name(english);
    // The digits after the six letters of "stream" give the line: "stream2" yields 2. A rest that
    // is no number yields 0.
    if (key.startsWith(QLatin1String("stream")))
        return ParamTable::streamLineName(key.mid(6).toInt(), english);
    // An unknown key is shown as it stands, so the message still names something.
    return key;
}

} // namespace

void MainWindow::RecvPkgDeal(QByteArray recvba)
{
    if (session)
        session->receiveFrame(recvba);
}

const DeviceData &MainWindow::device() const
{
    // Static, because a reference is returned and must outlive the call.
    static const DeviceData none;
    return session ? session->device() : none;
}

void MainWindow::report(const QString &text)
{
    statusBar()->showMessage(text);
    qCDebug(lcWindow).noquote() << text;
}

// Passing nullptr shows no controller. Passing the session already shown is allowed and starts it
// afresh.
void MainWindow::showSession(Session *next)
{
    // What the operator set on the controller shown before goes with it,
    // and the window says so.
    if (session) {
        // Restarted while still connected, so that what it reports about dropped edits can reach
        // the window.
        session->restart();
        // Drops every connection from this session to the window; without it, showing the same
        // session again would deliver each signal twice.
        session->disconnect(this);
    }
    // Not done when the same session is shown again or when none follows.
    if (next && next != session)
        restartMonitor();
    session = next;
    // Whatever the form held belongs to no controller now.
    textEditTimer.stop();
    shownEntries.clear();
    shownStreams.clear();
    if (session) {
        // These notes go to the status bar only, while report() also writes to the debug log.
        connect(session, &Session::status, this, [this](const Note &note) { statusBar()->showMessage(note.pick(englishUi)); });
        connect(session, &Session::transferCompleted, this, &MainWindow::ShowParameterBlock);
        connect(session, &Session::uploadSent, this, [this](bool alone, bool textCut) {
            // The sequence tells it with its final message.
            if (alone && textCut)
                report(streamTextCutText.pick(englishUi));
        });
        connect(session, &Session::writeHeldBy, this, [this](ParamTable::Problem problem, const ParamTable::Field *field) {
            report(ParamTable::problemText(problem, field, englishUi));
        });
        connect(session, &Session::sequenceChecked, this, &MainWindow::reportStoredParameters);
        connect(session, &Session::storeRefused, this, [this] { report(refusedText.pick(englishUi)); });
        connect(session, &Session::notReadYet, this, [this] { report(notReadYetText.pick(englishUi)); });
        connect(session, &Session::editsDropped, this, [this] { report(editsDroppedText.pick(englishUi)); });
        connect(session, &Session::linkLost, this, &MainWindow::handleLinkLoss);
        // Runs after the connections are made, so that signals it raises are not missed.
        session->restart();
    }
    // Also needed without a session: the labels then fall back to the default data of device().
    RefreshLiveDisplay();
}

void MainWindow::reportStoredParameters(const QList<ParamFile::Difference> &notStored, bool textCut)
{
    QStringList names;
    for (const ParamFile::Difference &difference : notStored)
        names << fieldName(difference.field, englishUi);
    // An empty list means that the read-back found no difference; otherwise the captions are
    // joined with commas into one message.
    QString text = notStored.isEmpty() ? verifiedText.pick(englishUi)
                                       : notStoredText.pick(englishUi).arg(names.join(QStringLiteral(", ")));
    if (textCut)
        text += QStringLiteral("; ") + streamTextCutText.pick(englishUi);
    statusBar()->showMessage(text);
    // The log line goes further than the status bar: for each difference it adds the raw key, the
    // controller's value and the file's value, in that order.
    QString line = text;
    for (const ParamFile::Difference &difference : notStored)
        line += QStringLiteral("; %1: %2 / %3").arg(difference.field, difference.controllerValue, difference.fileValue);
    qCDebug(lcWindow).noquote() << line;
}
