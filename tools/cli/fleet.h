#pragma once

#include <QDir>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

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
    // dump: a file name not yet taken in this run, the port added to one
    // that is.
    std::function<QString(const QString &name, quint16 port)> claimName;
};

// One controller's part of a fleet command, over its own session: reads it,
// then backs it up into a file or loads a file into it and verifies it, each
// within its own deadline.
class FleetJob : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Pending, Done, Failed, NoAnswer };

    FleetJob(const Peer &peer, Session &session, const FleetTask &task, QObject *parent = nullptr);

    void start(int deadlineMs);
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

    const Peer controller;
    Session &session;
    const FleetTask &task;
    QTimer deadline;
    Outcome result = Outcome::Pending;
    QString text;
    QString savedFile;
    QStringList notStored;
};
