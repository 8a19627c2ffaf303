#include "linkpanel.h"

#include <QComboBox>
#include <QEvent>
#include <QInputDialog>
#include <QSettings>
#include <QSignalBlocker>

#include "scheduler.h"
#include "udpport.h"
#include "windowlog.h"
#include "windowtexts.h"
#include "ui_mainwindow.h"

namespace {

const QString udpItem = QStringLiteral("UDP");
// Marks "By path…" among the selector's items (its item data).
const QVariant byPathMark = true;
const QString serialDeviceKey = QStringLiteral("serial_device");

constexpr const char *udpPortTakenText = QT_TRANSLATE_NOOP("LinkPanel", "UDP port %1 is in use by another program");
constexpr const char *udpPortHeldText = QT_TRANSLATE_NOOP("LinkPanel", "UDP port %1 is in use by %2");
constexpr const char *udpPortWayOutText =
    QT_TRANSLATE_NOOP("LinkPanel", "; close it, or start the console on another port (--udp-port)");
constexpr const char *serialOpenFailedText = QT_TRANSLATE_NOOP("LinkPanel", "Cannot open serial port %1: %2");
constexpr const char *dialoutGroupText = QT_TRANSLATE_NOOP("LinkPanel", " (the user must be in the dialout group)");
constexpr const char *serialLostText = QT_TRANSLATE_NOOP("LinkPanel", "Serial port %1 lost, waiting for it to return");
constexpr const char *serialBackText = QT_TRANSLATE_NOOP("LinkPanel", "Serial port %1 is back");
constexpr const char *controllerBackText = QT_TRANSLATE_NOOP("LinkPanel", "Controller %1 is back");
constexpr const char *byPathText = QT_TRANSLATE_NOOP("LinkPanel", "By path…");
constexpr const char *deviceQuestionTitle = QT_TRANSLATE_NOOP("LinkPanel", "Serial device");
constexpr const char *deviceQuestionText =
    QT_TRANSLATE_NOOP("LinkPanel", "Path of the device (a serial port, a pseudo-terminal or a symbolic link to one):");

// The port's name and the system's reason, with the usual remedy where the
// reason is a missing permission.
QString serialOpenFailure(const QString &name, const QString &reason, QSerialPort::SerialPortError code)
{
    QString text = LinkPanel::tr(serialOpenFailedText).arg(name, reason);
#ifdef Q_OS_LINUX
    if (code == QSerialPort::PermissionError)
        text += LinkPanel::tr(dialoutGroupText);
#else
    Q_UNUSED(code);
#endif
    return text;
}

} // namespace

LinkPanel::LinkPanel(Ui::MainWindow &form, QSettings &settings, quint16 udpPort, QObject *parent)
    : QObject(parent), form(form), settings(settings), udpLocalPort(udpPort)
{
    const QString remembered = settings.value(serialDeviceKey).toString();
    if (!remembered.isEmpty())
        devicePaths << remembered;
    deviceQuestion = [this](const QString &proposal) {
        bool answered = false;
        const QString path =
            QInputDialog::getText(this->form.comboBox_Net_Serial->window(), tr(deviceQuestionTitle),
                                  tr(deviceQuestionText), QLineEdit::Normal, proposal, &answered);
        return answered ? path : QString();
    };
    // The system's ports join the selector once listed; the window does not
    // wait for them.
    fillSelector({});
    connect(&lister, &SerialPortLister::listed, this, &LinkPanel::portsListed);
    lister.rescan();

    bindUdp();

    form.tabWidget->clear();
    form.tabWidget->hide();
    controllers.setAwaitingLostSerial(true);
    // The switch hears of a change of language after the form has set its
    // own texts anew.
    form.pushButton_DebugSwitch->installEventFilter(this);
    connect(&controllers, &ControllerLink::peerHeard, this, &LinkPanel::addPeerPage);
    connect(&controllers, &ControllerLink::serialLost, this, &LinkPanel::serialPortLost);
    connect(&controllers, &ControllerLink::serialBack, this, &LinkPanel::serialPortBack);
    connect(&controllers, &ControllerLink::peerReturned, this, &LinkPanel::controllerReturned);
}

void LinkPanel::fillSelector(const QStringList &ports)
{
    QComboBox &selector = *form.comboBox_Net_Serial;
    const QString selected = selector.currentText();
    // Only while the link is closed: nobody needs to hear of the rebuild,
    // and "By path…" must not ask on the way.
    const QSignalBlocker quiet(&selector);
    selector.clear();
    selector.addItem(udpItem);
    selector.addItems(ports);
    for (const QString &path : std::as_const(devicePaths)) {
        if (selector.findText(path) < 0)
            selector.addItem(path);
    }
    selector.addItem(tr(byPathText), byPathMark);
    selector.setCurrentIndex(qMax(0, selector.findText(selected)));
    lastSelected = selector.currentText();
}

bool LinkPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QObject::eventFilter(watched, event);
}

void LinkPanel::retranslate()
{
    updateSwitchText();
    QComboBox &selector = *form.comboBox_Net_Serial;
    const int other = selector.findData(byPathMark);
    if (other >= 0)
        selector.setItemText(other, tr(byPathText));
}

void LinkPanel::selectPort(const QString &port)
{
    QComboBox &selector = *form.comboBox_Net_Serial;
    int index = selector.findText(port);
    if (index < 0) {
        if (!devicePaths.contains(port))
            devicePaths << port;
        index = qMax(0, selector.findData(byPathMark));
        // "By path…", current while it asks, moves down a place: no new choice.
        const QSignalBlocker quiet(&selector);
        selector.insertItem(index, port);
    }
    selector.setCurrentIndex(index);
}

void LinkPanel::openSerialPort(const QString &nameOrPath)
{
    selectPort(serialPortName(nameOrPath));
    open();
}

void LinkPanel::askForDevice()
{
    const QString answer = deviceQuestion(settings.value(serialDeviceKey).toString()).trimmed();
    const QString port = answer.isEmpty() ? QString() : serialPortName(answer);
    QString error;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    if (!port.isEmpty() && canOpenSerialPort(port, &error, &code)) {
        // Written at once, as the language is; an unwritable file only loses
        // it for the next start.
        settings.setValue(serialDeviceKey, port);
        settings.sync();
        selectPort(port);
        return;
    }
    if (!port.isEmpty())
        tell([&] { return serialOpenFailure(port, error, code); });
    QComboBox &selector = *form.comboBox_Net_Serial;
    selector.setCurrentIndex(qMax(0, selector.findText(lastSelected)));
}

void LinkPanel::toggle()
{
    if (controllers.isOpen())
        close();
    else
        open();
}

void LinkPanel::updateSwitchText()
{
    form.pushButton_DebugSwitch->setText(controllers.isOpen() ? tr("Close Debug") : tr("Open Debug"));
}

void LinkPanel::open()
{
    const QString selected = form.comboBox_Net_Serial->currentText();
    if (selected == udpItem) {
        // The other program may have let the port go since.
        if (udpPortTaken && !bindUdp()) {
            reportUdpPortTaken();
            return;
        }
        form.tabWidget->show();
        removePeerPages();
        controllers.openUdp();
        updateSwitchText();
        showPeer(0);
        return;
    }

    QString error;
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    if (!controllers.openSerial(selected, &error, &code)) {
        qCDebug(lcWindow).noquote() << QStringLiteral("Open Serial %1 failed").arg(selected);
        emit message(serialOpenFailure(selected, error, code));
        return;
    }
    updateSwitchText();
    emit sessionChosen(controllers.session());
}

void LinkPanel::close()
{
    emit sessionChosen(nullptr);
    controllers.close();
    removePeerPages();
    if (controllers.linkForm() == LinkForm::Udp)
        form.tabWidget->hide();
    updateSwitchText();
    emit message(WindowTexts::connectionLost());
}

bool LinkPanel::bindUdp()
{
    QString error;
    udpPortTaken = !controllers.bindUdp(udpLocalPort, &error);
    udpPortHolder = udpPortTaken ? ::udpPortHolder(udpLocalPort) : QString();
    return !udpPortTaken;
}

void LinkPanel::reportUdpPortTaken()
{
    if (!udpPortTaken)
        return;
    const auto text = [this](const auto &translate) {
        return (udpPortHolder.isEmpty() ? translate(udpPortTakenText).arg(udpLocalPort)
                                        : translate(udpPortHeldText).arg(udpLocalPort).arg(udpPortHolder))
               + translate(udpPortWayOutText);
    };
    // The debug log is English whatever the window speaks.
    qCDebug(lcWindow).noquote() << text([](const char *source) { return QString::fromUtf8(source); });
    emit message(text([](const char *source) { return tr(source); }));
}

void LinkPanel::removePeerPages()
{
    // Emptied without a page change reaching the tab handler.
    const QSignalBlocker quiet(form.tabWidget);
    while (form.tabWidget->count() > 0) {
        QWidget *page = form.tabWidget->widget(0);
        form.tabWidget->removeTab(0);
        page->deleteLater();
    }
}

void LinkPanel::addPeerPage(const Peer &peer)
{
    // The first page becomes current and so shows its controller before the
    // peer's datagram is looked at further.
    form.tabWidget->addTab(new QWidget, peer.text());
}

void LinkPanel::selectionChanged()
{
    if (controllers.isOpen())
        toggle();
    const QComboBox &selector = *form.comboBox_Net_Serial;
    if (selector.currentData() == byPathMark)
        askForDevice();
    else
        lastSelected = selector.currentText();
}

void LinkPanel::serialFailed(QSerialPort::SerialPortError error)
{
    if (controllers.isOpen() && controllers.linkForm() == LinkForm::Serial) {
        qCDebug(lcWindow).noquote() << QStringLiteral("Serial error:%1,Close Debug").arg(int(error));
        const QString reason = controllers.serialErrorText();
        close();
        tell([&] { return WindowTexts::connectionLost() + QStringLiteral("; ") + reason; });
    } else {
        qCDebug(lcWindow).noquote() << QStringLiteral("Serial Unexpected error:%1").arg(int(error));
    }
}

void LinkPanel::tick()
{
    const bool rescanDue = scheduler::advanceScanTick(scanTickCounter);
    if (controllers.isOpen() || !rescanDue)
        return;
    lister.rescan();
}

void LinkPanel::portsListed(const QStringList &ports)
{
    // Rebuilt only while the link is closed and only when ports came or
    // went, so that a port the operator picked stays picked. A list that
    // comes while the link is open is dropped: closing starts the rescans
    // again.
    if (controllers.isOpen() || ports == listedPorts)
        return;
    listedPorts = ports;
    fillSelector(ports);
}

bool LinkPanel::canSend() const
{
    return controllers.linkForm() == LinkForm::Udp ? form.tabWidget->count() > 0 : controllers.serialIsOpen();
}

void LinkPanel::showPeer(int index)
{
    // Another peer: its session starts afresh, the zeroed values show at
    // once and its parameters are read.
    const QList<Peer> &peers = controllers.peers();
    if (controllers.isOpen() && index >= 0 && index < peers.size()) {
        controllers.choosePeer(peers.at(index));
        emit sessionChosen(controllers.session());
    } else {
        emit sessionChosen(nullptr);
    }
}

void LinkPanel::tell(const Translation::Words &words)
{
    qCDebug(lcWindow).noquote() << Translation::inEnglish(words);
    emit message(words());
}

void LinkPanel::serialPortLost(const QString &port)
{
    Session *line = controllers.session();
    const Session::Unsaved left = line ? line->unsaved() : Session::Unsaved::Nothing;
    // The unit that comes back may be another: the line's session starts
    // afresh now, and what the operator set and did not upload goes.
    emit sessionChosen(line);
    tell([&] {
        const QString unsaved = line ? unsavedText(line->name(), left) : QString();
        return tr(serialLostText).arg(port) + (unsaved.isEmpty() ? QString() : QStringLiteral("; ") + unsaved);
    });
}

void LinkPanel::serialPortBack(const QString &port)
{
    emit sessionChosen(controllers.session());
    tell([&] { return tr(serialBackText).arg(port); });
}

void LinkPanel::controllerReturned(const Peer &peer, const Peer &earlier)
{
    const int index = int(controllers.peers().indexOf(peer));
    if (index < 0 || index >= form.tabWidget->count())
        return;
    emit controllerBack(peer, earlier);
    // Its tab shows it afresh (or already does).
    form.tabWidget->setCurrentIndex(index);
    tell([&] { return tr(controllerBackText).arg(peer.text()); });
}

void LinkPanel::controllerLost(const Translation::Words &unsaved)
{
    tell([&] {
        const QString left = unsaved();
        return WindowTexts::connectionLost() + (left.isEmpty() ? QString() : QStringLiteral("; ") + left);
    });

    if (controllers.linkForm() != LinkForm::Udp || form.tabWidget->count() == 0)
        return;
    const int current = form.tabWidget->currentIndex();
    if (current >= 0 && current < controllers.peers().size())
        controllers.forgetPeer(controllers.peers().at(current));
    // Selects another tab, whose handler shows that peer afresh.
    QWidget *page = form.tabWidget->widget(current);
    form.tabWidget->removeTab(current);
    page->deleteLater();
}
