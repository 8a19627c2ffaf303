/*
 * Finds, tests and identifies serial ports through Qt's port list and trial opens. The trial opens
 * use a local QSerialPort that is closed again, so the caller gets a result and holds no port. A
 * SerialDevice notes a port's identity from the list when it is built, and presentPort() later
 * searches a fresh list for that identity, which lets it follow a device whose name has changed.
 * The port counter keeps its last result between calls.
 */
#include "portprobe.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

void setControllerLine(QSerialPort &port, const QString &name)
{
    port.setPortName(name);
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
}

QString serialPortName(const QString &nameOrPath)
{
    // A relative path that exists under /dev wins over a file of the same relative path in the
    // working folder.
    if (!nameOrPath.contains(QLatin1Char('/')) || QDir::isAbsolutePath(nameOrPath)
        || QFileInfo::exists(QStringLiteral("/dev/") + nameOrPath))
        return nameOrPath;
    return QFileInfo(nameOrPath).absoluteFilePath();
}

bool canOpenSerialPort(const QString &name, QString *error, QSerialPort::SerialPortError *code)
{
    QSerialPort probe;
    probe.setPortName(name);
    // On success `error` and `code` keep whatever the caller had in them.
    if (!probe.open(QIODevice::ReadWrite)) {
        *error = probe.errorString();
        *code = probe.error();
        return false;
    }
    probe.close();
    return true;
}

QStringList probeSerialPorts()
{
    QStringList usable;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QSerialPort probe;
        probe.setPort(info);
        if (probe.open(QIODevice::ReadWrite)) {
            if (!probe.portName().isEmpty())
                usable.append(probe.portName());
            probe.close();
        }
    }
    return usable;
}

int SerialPortCounter::count()
{
#ifdef Q_OS_LINUX
    const int settleSeconds = 5;
    const QDateTime changedAt = QFileInfo(QStringLiteral("/dev")).lastModified();
    // Both tests must hold: the same time stamp as at the last call, and an age above 5 seconds. A
    // change 3 seconds old still leads to a new listing, one 6 seconds old does not. A clock set
    // back gives a negative age, which also lists again.
    const bool settled = changedAt.isValid() && changedAt == devChangedAt
                         && changedAt.secsTo(QDateTime::currentDateTime()) > settleSeconds;
    devChangedAt = changedAt;
    if (settled && lastCount >= 0)
        return lastCount;
#endif
    lastCount = QSerialPortInfo::availablePorts().size();
    return lastCount;
}

SerialDevice::SerialDevice(const QString &openedAs) : openedAs(openedAs)
{
    QSerialPort named;
    // Passing the name through QSerialPort brings "/dev/ttyUSB0" and "ttyUSB0" to the same short
    // form, the one the port list uses.
    named.setPortName(openedAs);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.portName() != named.portName())
            continue;
        listed = true;
        portName = info.portName();
        serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            vendorAndProduct = std::make_pair(info.vendorIdentifier(), info.productIdentifier());
        return;
    }
}

QString SerialDevice::presentPort() const
{
    if (!listed) {
        // A path is back once it exists again; a bare name can only be tried.
        const bool mayBeBack = !QDir::isAbsolutePath(openedAs) || QFileInfo::exists(openedAs);
        return mayBeBack ? openedAs : QString();
    }
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (isSameDevice(info))
            return info.portName();
    }
    return QString();
}

bool SerialDevice::isSameDevice(const QSerialPortInfo &info) const
{
    // A replugged adapter may get another name; its serial number stays.
    if (!serialNumber.isEmpty())
        return info.serialNumber() == serialNumber;
    // The ids alone do not settle it, since two adapters of one model share them; the name must
    // match as well.
    if (vendorAndProduct) {
        if (!info.hasVendorIdentifier() || !info.hasProductIdentifier()
            || std::make_pair(info.vendorIdentifier(), info.productIdentifier()) != *vendorAndProduct)
            return false;
    }
    return info.portName() == portName;
}
