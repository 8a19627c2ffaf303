#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <memory>

#include "clioptions.h"
#include "controllerlink.h"
#include "journal.h"
#include "modelrecord.h"
#include "paramfile.h"
#include "writeservice.h"

// What every command of a run shares: its options, the link, the capture,
// the model names, and how the run prints and ends.
class CliContext : public QObject
{
    Q_OBJECT

public:
    explicit CliContext(const CliOptions &options, QObject *parent = nullptr);

    // Ends the run with `code` and `error` as one line on standard error;
    // only the first call counts.
    void finish(int code, const QString &error = QString());
    bool isFinished() const { return finished; }
    // One line on standard error, named as the program's.
    void tell(const QString &text) const;
    // A line for a person at a terminal, not for a script's log.
    void progress(const QString &text) const;
    // Standard output; a failed write ends the run with CliExit::Output.
    void print(const QString &text);
    void printJson(const QJsonObject &object);

    QString modelName(quint8 model) const;
    // --timeout, or `fallback` without it.
    double timeoutSeconds(double fallback) const;
    // How long discover, and fleet without --peer, listen for controllers.
    int listeningMs() const;
    // Reads and checks a parameter file; one that will not do ends the run.
    bool readParameterFile(const QString &path, ParamFile::Contents &contents);

    // The journal of writes, opened on first use. Null with --no-journal, or
    // when it cannot be opened: then the run has ended with the reason.
    Journal *journal();
    // How this run's writes go where a check objects, by the options: over
    // the lock-out guard with --allow-unreachable, into another model with
    // --any-model; journaled unless --no-journal. What cannot be recorded
    // ends the run as an output failure.
    WriteService::Face writeFace();
    // The sentence for what a write could not record in entry `id`.
    static QString notRecordedText(const Journal &journal, qint64 id, std::optional<JournalOutcome> outcome,
                                   const QString &reason);

    const CliOptions options;
    // Declared before the link, which records through it until it is gone.
    std::unique_ptr<TrafficTap> trafficTap;
    ControllerLink link;

signals:
    // The run ends: what still talks to a controller stops.
    void finishing();

private:
    QList<ModelRecord> models;
    std::unique_ptr<Journal> openedJournal;
    bool finished = false;
};
