#include "portprobe.h"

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
    const bool settled = changedAt.isValid() && changedAt == devChangedAt
                         && changedAt.secsTo(QDateTime::currentDateTime()) > settleSeconds;
    devChangedAt = changedAt;
    if (settled && lastCount >= 0)
        return lastCount;
#endif
    lastCount = QSerialPortInfo::availablePorts().size();
    return lastCount;
}
