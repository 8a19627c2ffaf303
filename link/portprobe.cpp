#include "link/portprobe.h"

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
