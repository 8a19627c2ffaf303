#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "commandline.h"
#include "controllerlink.h"
#include "fleet.h"
#include "devicedata.h"
#include "modelrecord.h"
#include "paramfile.h"
#include "session.h"
#include "terminationsignals.h"

// Exit codes of quorvex-cli.
namespace CliExit {
enum Code : int {
    Ok = 0,
    Differences = 1, // diff: fields differ; load: fields not stored; a command failed
    Usage = 2,       // bad command line, bad parameter file, or a file of another model
    NoAnswer = 3,    // no controller, no answer, link lost, link cannot be opened
    Output = 4,      // standard output or the dump's file cannot be written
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
    QString command;
    QStringList arguments;
};

// One run of the program: opens the link, runs the command through a Session
// and ends the event loop with the command's exit code.
class Cli : public QObject
{
    Q_OBJECT

public:
    explicit Cli(const CliOptions &options, QObject *parent = nullptr);

    // Starts the command; the event loop ends with its exit code.
    void start();

private:
    void finish(int code, const QString &error = QString());
    // One line on standard error, named as the program's.
    void tell(const QString &text) const;
    void interrupted(TerminationSignal which);
    // Standard output; a failed write ends the command with CliExit::Output.
    void print(const QString &text);
    void printJson(const QJsonObject &object);
    // Starts the capture; the link opens once its file is open.
    void startCapture();
    void openLink();
    void progress(const QString &text) const;
    void whenControllerChosen();
    // Attaches the current controller's session and runs the command on it.
    void startSession();
    // Takes the current controller's session and starts it.
    void attachSession();
    // The session's silent ticks ran out: the command fails, or watch waits
    // for the controller's return.
    void controllerLost();
    void finishLinkLost();

    // Downloads the parameters and calls `done` once they are in.
    void whenDownloaded(std::function<void()> done);

    void info();
    void watch();
    // watch: the rows of the session now attached.
    void watchSession();
    void dump();
    void diff();
    void load();
    // load, once the controller was read: uploads the file unless it is of
    // another model or holds nothing new.
    void uploadFileIfNeeded();
    // load, once the write is through: verified, the fields not stored, or
    // refused.
    void verifyLoad(const SessionReply &reply);
    void command();
    void discover();
    void fleet();
    // A job for the controller; for one that returned after a reboot, it
    // takes the place of its job from before.
    void addFleetJob(const Peer &peer, const std::optional<Peer> &returnedFrom = std::nullopt);
    // Once nothing is listened for and every controller is through: one
    // line each, a summary, the exit code.
    void finishFleetIfDone();

    void printWatchLine();
    void printLinkHealth();
    void printDiscovered();
    bool readParameterFile(const QString &path);
    QString modelName(quint8 model) const;
    double timeoutSeconds(double fallback) const;

    CliOptions options;
    QList<ModelRecord> models;
    // Declared before the link, which records through it until it is gone.
    std::unique_ptr<TrafficTap> trafficTap;
    ControllerLink link;
    // The controller's session, held by the link.
    Session *session = nullptr;
    QTimer deadline;
    // watch on UDP: a lost controller not back by then ends it.
    QTimer peerReturnDeadline;
    // Until then the first controller heard starts the command.
    QMetaObject::Connection firstHeard;
    bool finished = false;
    // How far the command got, for the line an interruption prints.
    QString reached;
    // watch: the time column of --csv; the clock of --stats.
    QElapsedTimer watchClock;
    QTimer statsTimer;
    // diff and load: the file, read and checked before the link is opened.
    ParamFile::Contents file;

    // discover: each controller heard and its session, held by the link.
    struct Heard
    {
        Peer peer;
        Session *session;
    };
    QList<Heard> heard;

    // fleet: what is done with each controller, and each one's job.
    FleetTask fleetTask;
    QList<FleetJob *> fleetJobs;
    bool fleetListening = false;
};
