/*
 * Opens serial ports on trial, lists them off the calling thread, and finds a device again after
 * it was unplugged. A SerialPortLister scan runs on the global thread pool and hands its result
 * back through a queued call. SerialDevice notes what identifies a port when it is built, and
 * presentPort compares that with the ports present now.
 */
#include "portprobe.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThreadPool>

void setControllerLine(QSerialPort &port, const QString &name)
{
    port.setPortName(name);
    port.setBaudRate(QSerialPort::Baud115200);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
}

// QSerialPort looks for a plain relative name under /dev, so "serial/by-id/x" stays as it is when
// it exists there, while other relative paths are made absolute from the current directory.
QString serialPortName(const QString &nameOrPath)
{
    if (!nameOrPath.contains(QLatin1Char('/')) || QDir::isAbsolutePath(nameOrPath)
        || QFileInfo::exists(QStringLiteral("/dev/") + nameOrPath))
        return nameOrPath;
    return QFileInfo(nameOrPath).absoluteFilePath();
}

// error and code are written only on failure and must not be null.
bool canOpenSerialPort(const QString &name, QString *error, QSerialPort::SerialPortError *code)
{
    QSerialPort probe;
    probe.setPortName(name);
    if (!probe.open(QIODevice::ReadWrite)) {
        *error = probe.errorString();
        *code = probe.error();
        return false;
    }
    probe.close();
    return true;
}

QStringList listSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}

// Held through shared_ptr by the lister and by a running scan, so a scan may outlive the lister.
struct SerialPortLister::Shared
{
    QMutex mutex;
    // Cleared when the lister goes: a listing that ends later tells nobody.
    SerialPortLister *receiver = nullptr;
    QDateTime devChangedAt;
    std::optional<QStringList> lastListed;
};

SerialPortLister::SerialPortLister(QObject *parent) : QObject(parent), shared(std::make_shared<Shared>())
{
    shared->receiver = this;
}

SerialPortLister::~SerialPortLister()
{
    const QMutexLocker lock(&shared->mutex);
    shared->receiver = nullptr;
}

void SerialPortLister::rescan()
{
    // A request made during a scan is dropped, not queued.
    if (listing)
        return;
    listing = true;
    QThreadPool::globalInstance()->start([shared = shared] {
        std::optional<QStringList> ports;
#ifdef Q_OS_LINUX
        const int settleSeconds = 5;
        const QDateTime changedAt = QFileInfo(QStringLiteral("/dev")).lastModified();
        {
            const QMutexLocker lock(&shared->mutex);
            // If /dev changed at 12:00:00, a scan at 12:00:05 still lists the ports, and one at
            // 12:00:06 reuses the last list if the previous scan saw the same change time.
            const bool settled = changedAt.isValid() && changedAt == shared->devChangedAt
                                 && changedAt.secsTo(QDateTime::currentDateTime()) > settleSeconds;
            shared->devChangedAt = changedAt;
            if (settled)
                ports = shared->lastListed;
        }
#endif
        // Listed without the lock, so the lister's destructor need not wait for it.
        if (!ports)
            ports = listSerialPorts();
        const QMutexLocker lock(&shared->mutex);
        shared->lastListed = ports;
        if (SerialPortLister *lister = shared->receiver) {
            // Posted while the lister lives; should it go before the call
            // is delivered, the call goes with it.
            QMetaObject::invokeMethod(
                lister,
                [lister, ports = *ports] {
                    // Cleared before the signal, so a slot may call rescan at once.
                    lister->listing = false;
                    emit lister->listed(ports);
                },
                Qt::QueuedConnection);
        }
    });
}

SerialDevice::SerialDevice(const QString &openedAs) : openedAs(openedAs)
{
    QSerialPort named;
    named.setPortName(openedAs);
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        // QSerialPort reduces "/dev/ttyUSB0" to "ttyUSB0", the form the list uses.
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

// A stored serial number decides alone. Without one, vendor and product must match if known, and
// the port name too, so such an adapter returning as ttyUSB1 instead of ttyUSB0 counts as another
// device.
bool SerialDevice::isSameDevice(const QSerialPortInfo &info) const
{
    // A replugged adapter may get another name; its serial number stays.
    if (!serialNumber.isEmpty())
        return info.serialNumber() == serialNumber;
    if (vendorAndProduct) {
        if (!info.hasVendorIdentifier() || !info.hasProductIdentifier()
            || std::make_pair(info.vendorIdentifier(), info.productIdentifier()) != *vendorAndProduct)
            return false;
    }
    return info.portName() == portName;
}
