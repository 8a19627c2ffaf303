#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

#include "journal.h"
#include "paramfile.h"
#include "peer.h"
#include "session.h"
#include "writeservice.h"

// What a fleet command does with each controller.
struct FleetTask
{
    enum Kind { Dump, Load };
    Kind kind = Dump;
    QDir directory;          // dump: where the backups go
    ParamFile::Contents file; // load: what goes out
    bool keepAddress = false;
    std::function<QString(quint8 model)> modelName;
    // load: how each write is journaled and checked.
    WriteService::Face writeFace;
    // dump: by backup name, where this run's names left off (-2, -3, ...).
    QHash<QString, int> nextCopy;
};

// One controller's part of a fleet command, over its own session: reads it,
// then backs it up into a file or loads a file into it and verifies it.
//
// Each job has 10 s. A controller at its write gets more, up to a minute
// from the job's start: each answer to its store ("processing" while it
// stores into slow flash, then done) gives it 10 s from that answer. Once
// heard, a controller quiet for 300 ms is ticked every 500 ms until it
// answers again, so that the session counts it lost only after about 7 s
// of silence (a controller held up by its store) instead of 1 s. A write
// the link lost all the same is made again once it answers, with 10 s from
// then, three writes at most: its parameters are read afresh, and the same
// values go out and are stored and read back (a store alone when its
// memory holds them already).
class FleetJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Pending, Done, Failed, NoAnswer };

    FleetJob(const Peer &peer, Session &session, FleetTask &task, QObject *parent = nullptr);

    void start();
    // The same controller heard before from another port, before a reboot:
    // its job stops, and this one's answer and backup take its place.
    void takeOver(FleetJob *earlierJob);
    // Whether its result is the controller's: the last of its jobs that got
    // a complete answer, or the last of them when none did.
    bool reported() const;
    const Peer &peer() const { return controller; }
    Outcome outcome() const { return result; }
    // What became of it: "verified", "not stored: <keys>", "refused",
    // "store not finished", "no answer", "saved <file>", ...
    QString resultText() const { return text; }
    QJsonObject resultJson() const;

signals:
    void finished();

private:
    void read();
    // After the link was lost: read once it answers again.
    void readLater();
    void downloaded(const SessionReply &reply);
    // load: the write is through.
    void written(const SessionReply &reply);
    void save();
    void load();
    // load: writes `file`, keeping the controller's stored network settings
    // when `keepAddress`.
    void write(const ParamFile::Contents &file, bool keepAddress);
    // The controller got on with the job: 10 s from now, within its minute.
    void extendPatience();
    void noteStatus(const StatusReport &report);
    // Heard before and quiet for a while: ticked at the slower pace.
    void slowDown();
    // A frame from the controller: back to the usual pace.
    void heard();
    void end(Outcome outcome, const QString &resultText);
    bool answered() const { return result == Outcome::Done || result == Outcome::Failed; }
    // dump: the backup an earlier job of this controller wrote, if any.
    FleetJob *earlierBackup() const;

    const Peer controller;
    Session &session;
    FleetTask &task;
    WriteService writeService;
    QTimer deadline;
    QElapsedTimer running;
    // load: what the write sends, kept for a write made again.
    std::optional<DeviceData> valuesToWrite;
    int writes = 0;
    // Its store's last answer was "processing".
    bool storing = false;
    // The controller was heard in this job; it has been quiet since `quiet`
    // started, and is ticked at the slower pace while slowed.
    bool heardFrom = false;
    QTimer quiet;
    bool slowed = false;
    Outcome result = Outcome::Pending;
    QString text;
    QString savedFile;
    // dump: the name the controller's parameters proposed for savedFile.
    QString proposedName;
    QStringList notStored;
    // The same controller's jobs before and after a reboot.
    FleetJob *earlier = nullptr;
    FleetJob *later = nullptr;
};
