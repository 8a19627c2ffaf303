#pragma once

#include <QStringList>

// Names of the serial ports that can be opened right now, in the order the
// system lists them. Ports in use by another program are left out.
QStringList probeSerialPorts();
