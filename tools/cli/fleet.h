#pragma once

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "journal.h"
#include "paramfile.h"
#include "peer.h"
#include "session.h"

// What a fleet command does with each controller.
struct FleetTask
{
    enum Kind { Dump, Load };
    Kind kind = Dump;
    QDir directory;          // dump: where the backups go
    ParamFile::Contents file; // load: what goes out
    bool keepAddress = false;
    bool anyModel = false;
    std::function<QString(quint8 model)> modelName;
    // load: records each write first; null: none is recorded (--no-journal).
    Journal *journal = nullptr;
    // dump: by backup name, where this run's names left off (-2, -3, ...).
    QHash<QString, int> nextCopy;
};

// One controller's part of a fleet command, over its own session: reads it,
// then backs it up into a file or loads a file into it and verifies it, each
// within its own deadline.
class FleetJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Pending, Done, Failed, NoAnswer };

    FleetJob(const Peer &peer, Session &session, FleetTask &task, QObject *parent = nullptr);

    void start(int deadlineMs);
    // The same controller heard before from another port, before a reboot:
    // its job stops, and this one's answer and backup take its place.
    void takeOver(FleetJob *earlierJob);
    // Whether its result is the controller's: the last of its jobs that got
    // a complete answer, or the last of them when none did.
    bool reported() const;
    const Peer &peer() const { return controller; }
    Outcome outcome() const { return result; }
    // What became of it: "verified", "not stored: <keys>", "refused",
    // "no answer", "saved <file>", ...
    QString resultText() const { return text; }
    QJsonObject resultJson() const;

signals:
    void finished();

private:
    void downloaded(const SessionReply &reply);
    // load: the write is through.
    void written(const SessionReply &reply);
    void save();
    void load();
    void end(Outcome outcome, const QString &resultText);
    bool answered() const { return result == Outcome::Done || result == Outcome::Failed; }
    // dump: the backup an earlier job of this controller wrote, if any.
    FleetJob *earlierBackup() const;

    const Peer controller;
    Session &session;
    FleetTask &task;
    QTimer deadline;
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
