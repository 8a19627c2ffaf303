#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "commandline.h"
#include "peer.h"

// Exit codes of quorvex-cli.
namespace CliExit {
enum Code : int {
    Ok = 0,
    Differences = 1, // diff: fields differ; load: fields not stored; a command failed
    Usage = 2,       // bad command line, bad parameter file, or a file of another model
    NoAnswer = 3,    // no controller, no answer, link lost, link cannot be opened
    Output = 4,      // standard output, the dump's file or the journal cannot be written
    // An interrupted command ends with 130 (SIGINT) or 143 (SIGTERM).
};
}

struct CliOptions
{
    bool serial = false;
    QString serialDevice;
    quint16 udpPort = ConsoleOptions::DefaultUdpPort;
    // UDP: the controllers named (fleet: any number; otherwise at most one).
    QList<Peer> peers;
    std::optional<double> timeoutSeconds;
    bool json = false;
    bool csv = false;   // watch: CSV rows under their header
    bool stats = false; // watch: the link health once a second instead
    bool anyModel = false; // load: a file of another model too
    bool keepAddress = false; // load, diff: the controller keeps its network settings
    QString capturePath; // empty: no capture
    bool noJournal = false;        // writes are not recorded in the journal
    bool allowUnreachable = false; // load: network settings that may lock this computer out too
    bool withAddress = false;      // rollback: the entry's network settings too
    QDateTime since;               // history: from then on; invalid: all
    QString command;
    QStringList arguments;
};
