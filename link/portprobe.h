#pragma once

#include <QDateTime>
#include <QSerialPort>
#include <QStringList>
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
// in `code`. A file that is no terminal fails, as does a folder.
bool canOpenSerialPort(const QString &name, QString *error, QSerialPort::SerialPortError *code);

// Names of the serial ports that can be opened right now, in the order the
// system lists them. Ports in use by another program are left out.
QStringList probeSerialPorts();

// The number of serial ports the system lists. Listing them walks the
// system's device tables and takes tens of milliseconds, too much to repeat
// every second on a laptop's battery. On Linux a port comes or goes with its
// node in /dev, so the ports are listed again only while /dev has changed in
// the last few seconds (the device manager may still be registering a new
// port) and otherwise the last count stands.
class SerialPortCounter
{
public:
    int count();

private:
    QDateTime devChangedAt;
    int lastCount = -1;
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
