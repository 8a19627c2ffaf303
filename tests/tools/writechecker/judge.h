#pragma once

// The judgement of a write: what quorvex-cli said and what the journal
// recorded, against what the simulator's store holds. Every honest outcome
// passes (a write under heavy loss may well end "no answer"); only one that
// says more than the store bears out, or that the store contradicts, is a
// disagreement.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "plan.h"
#include "storeimage.h"

// How long a run may take beyond its --timeout, or after a SIGTERM: room
// for starting the program and recording the outcome, not a measure of speed.
constexpr double marginSeconds = 3;
// A fleet's job for one controller ends within a minute of its start,
// whatever the controller answers.
constexpr double fleetLimitSeconds = 61;

struct JournalRecord
{
    qint64 id = 0;
    QString action;
    QString link;
    QString outcome; // "outcome unknown" for none
    QStringList notStored;
    // From `history show ID --json`.
    QString sent;
    QString shownOutcome;
};

// What the judge knows of one controller around one write.
struct WriteContext
{
    StoreImage before;   // the store when the write began
    StoreImage after;    // the store once every writer was through
    StoreImage expected; // what a verified write leaves in the store
    // The file is valid and of the controller's model (or --any-model).
    bool shouldWrite = true;
    // No other writer went to the controller at the same time.
    bool alone = true;
};

// One quorvex-cli run as it ended.
struct RunRecord
{
    bool hung = false;    // still running long after it should have ended
    bool crashed = false; // ended by a signal
    int exitCode = 0;
    double seconds = 0;
    Stop signal = Stop::None; // sent to it
    double signalledAt = -1;  // seconds after its start; < 0: not sent
    double timeout = 10;
    QByteArray out;
    QByteArray err;
};

struct Verdict
{
    QString outcome;
    QStringList disagreements;
};

// A `load`: its exit, output and journal entries (those with its action).
Verdict judgeLoad(const RunRecord &run, const QList<JournalRecord> &entries, const WriteContext &context);

// One controller of a `fleet load`: its line's result (empty: no line) and
// its journal entries, oldest first, in the fleet run.
Verdict judgeFleetController(const QString &result, const QList<JournalRecord> &entries, const WriteContext &context,
                             const RunRecord &run);
// The fleet run as a whole: its exit code against its lines, and its time.
QStringList judgeFleetRun(const RunRecord &run, const QStringList &results);

// Values in `store` that none of `possible` held (the stores before and the
// images written in the round): a write may leave old values or new ones,
// never others.
QStringList inventedValues(const StoreImage &store, const QList<StoreImage> &possible);
