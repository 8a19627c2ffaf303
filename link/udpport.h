#pragma once

#include <QString>
#include <QtGlobal>

// The program that holds UDP port `port`, as "name (process N)", when the
// system tells (on Linux: a process of this user's, from /proc); empty
// otherwise. Asked after a bind failed, to name the other program.
QString udpPortHolder(quint16 port);
