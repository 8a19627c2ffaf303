#pragma once

#include <QDateTime>
#include <QStringList>

class QSerialPort;

// Sets `port` to the controller's line, 115200 baud 8N1, on the named device.
void setControllerLine(QSerialPort &port, const QString &name);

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
