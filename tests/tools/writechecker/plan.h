#pragma once

// What one round of the write checker does, drawn up front from the seed
// and the round's number alone, so that `--seed S --round N` does it again:
// the simulator's faults, the controllers' stores before it, the parameter
// files and the writes made with them.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "parameterfile.h"
#include "storeimage.h"

struct Faults
{
    double loss = 0;
    double corrupt = 0;
    bool refuseStore = false;
    QStringList refusedFields;
    double slowStore = 0;
    int dropReplies = 0;
    double restartAfter = -1;
    double silentAfter = -1;

    // The simulator's options for these faults; "none" for none.
    QStringList arguments() const;
    QString text() const;
};

enum class Stop { None, Term, Kill };

struct PlannedFile
{
    StoreImage values;
    FileHeader header;
    std::optional<FileFlaw> flaw;
    QByteArray text;
    // What it changes in the store it was made from, for the log.
    QString changes;
};

// One run of quorvex-cli: `load` of one file, or `fleet load` to them all.
struct WriterPlan
{
    int file = 0; // index into RoundPlan::files
    int copy = 0; // two writers at once each load a copy of their own
    bool keepAddress = false;
    bool allowUnreachable = false;
    bool anyModel = false;
    double timeout = 0; // 0: the default
    Stop stop = Stop::None;
    double stopAfter = 0;  // seconds after its start
    double startDelay = 0; // seconds after the step's start
};

struct StepPlan
{
    bool fleet = false;
    QList<WriterPlan> writers;
};

struct RoundPlan
{
    int number = 0;
    // "load", "retry" (of the same file), "two writers" or "fleet".
    QString kind;
    int controllers = 1;
    int model = 1;
    quint32 simulatorSeed = 0;
    Faults faults;
    // Each controller's store file before the round; nothing for none.
    QList<std::optional<StoreImage>> stores;
    // What each store holds apart from the defaults, for the log.
    QStringList storeChanges;
    QList<PlannedFile> files;
    QList<StepPlan> steps;
};

RoundPlan planRound(quint64 seed, int number);

// The writer's options for quorvex-cli, before its command.
QStringList writerOptions(const WriterPlan &writer);
QString describe(const WriterPlan &writer, bool fleet);
