#pragma once

// Carries out one planned round: starts the simulator with the round's
// faults on the round's stores, runs quorvex-cli as the plan says (found
// through QC_CLI and QC_GIMBAL_SIM, as the other tests find them), and
// judges each write by the stores and the journal afterwards.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include "plan.h"

struct RoundResult
{
    // How each write ended, one entry per write.
    QStringList outcomes;
    int disagreements = 0;
    // The round could not be carried out (no simulator, say); why.
    QString failure;
};

// In `directory`, which it fills with the stores, the files and the journal.
// The files' text is told when `showFiles`, and when the round disagrees.
RoundResult runRound(const RoundPlan &plan, const QString &directory, QTextStream &out, bool showFiles);
