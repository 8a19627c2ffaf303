#include "portprobe.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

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
