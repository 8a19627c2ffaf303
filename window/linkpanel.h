#pragma once

#include <QObject>
#include <QSerialPort>
#include <functional>

#include "controllerlink.h"
#include "portprobe.h"
#include "translation.h"

class QSettings;

namespace Ui {
class MainWindow;
}

// The link controls of the form: the selector of UDP and the serial ports,
// the debug switch that opens and closes the link, and the tabs of the UDP
// controllers heard. It owns the link and says which controller's session
// is the one shown.
//
// Besides the ports the system lists, the selector holds serial devices
// given by name or path (a pseudo-terminal, a symbolic link to one): the one
// of the command line and the one the operator chose last through its last
// item, "By path…", which setting.ini remembers.
class LinkPanel : public QObject
{
    Q_OBJECT

public:
    // The question "By path…" asks: a device's path, empty when the
    // operator cancels. `proposal` is the path chosen last.
    using DeviceQuestion = std::function<QString(const QString &proposal)>;

    // Binds the UDP socket to `udpPort`, shared, so that another program
    // holding it is found out at start.
    LinkPanel(Ui::MainWindow &form, QSettings &settings, quint16 udpPort, QObject *parent);

    ControllerLink &link() { return controllers; }
    const ControllerLink &link() const { return controllers; }
    // A test answers the question itself.
    void setDeviceQuestion(DeviceQuestion question) { deviceQuestion = std::move(question); }
    // A test waits for the ports to be listed.
    const SerialPortLister &portLister() const { return lister; }

    // Selects the serial port `nameOrPath`, added to the selector when the
    // system does not list it, and opens it as the debug switch does.
    void openSerialPort(const QString &nameOrPath);

    // The debug switch: opens the link selected, or closes the open one.
    void toggle();
    // Another link was selected: an open one closes. "By path…" asks
    // for a device's path.
    void selectionChanged();
    // Tab `index` became current: its controller's session is shown afresh.
    void showPeer(int index);
    // The open serial port failed (not by its device going away, which is
    // waited for): the link closes, and the status bar gives the system's
    // reason.
    void serialFailed(QSerialPort::SerialPortError error);
    // The shown controller fell silent: the status bar says so, and on UDP
    // its tab goes, which makes another tab current. `unsaved` tells what
    // it left unsaved (empty: nothing).
    void controllerLost(const Translation::Words &unsaved);
    // Once per system-timer tick; while the link is closed the serial ports
    // are listed again about once a second, and the selector is rebuilt
    // when they changed.
    void tick();
    // Whether the shown controller can be sent to on this tick.
    bool canSend() const;
    // Says that another program holds the UDP port, if one did at start.
    void reportUdpPortTaken();

signals:
    // The session to show: the serial line's, the current tab's, or none.
    void sessionChosen(Session *session);
    // A text for the status bar.
    void message(const QString &text);
    // The controller lost from `earlier` is back from `peer` (a UDP reboot),
    // before its tab is shown.
    void controllerBack(const Peer &peer, const Peer &earlier);

protected:
    // Its texts anew in the language chosen, when the debug switch hears of it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    // Binds the UDP port, held by this program alone; false while another
    // holds it.
    bool bindUdp();
    // UDP, `ports`, the devices given by path and "By path…"; the
    // selection stays where it can.
    void fillSelector(const QStringList &ports);
    // Selects `port`, inserted before "By path…" when not there yet.
    void selectPort(const QString &port);
    // Asks for a device's path: one that opens is selected and remembered,
    // any other is refused with the system's reason and the selection goes
    // back to where it was.
    void askForDevice();
    void open();
    void close();
    void addPeerPage(const Peer &peer);
    void removePeerPages();
    void updateSwitchText();
    // The serial device went away, or came back; a rebooted UDP controller
    // talks again.
    void serialPortLost(const QString &port);
    void serialPortBack(const QString &port);
    void controllerReturned(const Peer &peer, const Peer &earlier);
    void portsListed(const QStringList &ports);
    // The status bar's text, and the debug log's in English.
    void tell(const Translation::Words &words);

    Ui::MainWindow &form;
    QSettings &settings;
    ControllerLink controllers;
    DeviceQuestion deviceQuestion;
    // Serial devices the system does not list: the command line's and the
    // operator's, kept across the rescans of the list.
    QStringList devicePaths;
    // The item selected before "By path…".
    QString lastSelected;
    const quint16 udpLocalPort;
    // Another program holds the UDP port: the UDP link does not open. The
    // program, when the system tells.
    bool udpPortTaken = false;
    QString udpPortHolder;
    int scanTickCounter = 0;
    SerialPortLister lister;
    // The system's ports in the selector.
    QStringList listedPorts;
};
