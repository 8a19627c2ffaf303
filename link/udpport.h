#pragma once

#include <QtGlobal>

// Whether no other socket holds the UDP port on any local address: only then
// does an exclusive bind succeed. The console's own bind shares the port, so
// it would not notice another program there; this is asked before it.
bool udpPortIsFree(quint16 port);
