#pragma once

#include <QObject>
#include <QSerialPort>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

class QSerialPortInfo;

// Sets `port` to the controller's line, 115200 baud 8N1, on the named device.
void setControllerLine(QSerialPort &port, const QString &name);

// The name to open the serial port `nameOrPath` by, as the operator gave
// it. The serial port takes a relative name for one under /dev (ttyUSB0,
// pts/3), so a relative path that names nothing there is made absolute
// from the working folder (build/run/gimbal-serial).
QString serialPortName(const QString &nameOrPath);

// Whether the serial port `name` (a name or a path) can be opened right
// now; false with the system's reason in `error` and the port's error code
// in `code`. A file that is no terminal fails, as does a folder. Only for the
// port the operator chose: opening a port toggles its DTR line, which resets
// some boards.
bool canOpenSerialPort(const QString &name, QString *error, QSerialPort::SerialPortError *code);

// Names of the serial ports the system lists, in its order, from what it
// reports of them alone: none is opened, so none has its DTR line toggled
// and none whose driver blocks an open (a Bluetooth port looking for its
// device) holds the listing up. A port another program holds is listed too;
// opening it says so.
QStringList listSerialPorts();

// Lists the serial ports on a thread of the pool, so that the window never
// waits for the system's device tables (tens of milliseconds on Linux). On
// Linux a port comes or goes with its node in /dev, so the ports are listed
// again only while /dev has changed in the last few seconds (the device
// manager may still be registering a new port); otherwise the last list
// stands.
class SerialPortLister : public QObject
{
    Q_OBJECT

public:
    explicit SerialPortLister(QObject *parent = nullptr);
    ~SerialPortLister() override;

    // Lists the ports again unless a listing is under way; listed() follows.
    void rescan();
    // Whether a listing is under way, its listed() still to come.
    bool isListing() const { return listing; }

signals:
    void listed(const QStringList &ports);

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    bool listing = false;
};

// Which device an open serial port is, to find it again once it went away:
// by the serial number the system reports for it, otherwise by its vendor
// and product ids and its name, otherwise by its name. A port the system
// does not list (a pseudo-terminal, a symbolic link) is known by the name or
// path it was opened by alone.
class SerialDevice
{
public:
    SerialDevice() = default;
    // Taken while the port `openedAs` is open.
    explicit SerialDevice(const QString &openedAs);

    // The name to open the device by now; empty while it is away.
    QString presentPort() const;
    bool isPresent() const { return !presentPort().isEmpty(); }

private:
    bool isSameDevice(const QSerialPortInfo &info) const;

    QString openedAs;
    bool listed = false;
    QString portName;
    QString serialNumber;
    std::optional<std::pair<quint16, quint16>> vendorAndProduct;
};
