#pragma once

#include "clicommand.h"

class Journal;
struct JournalEntry;

// history [show ID | export ID FILE]: the journal's writes, newest first
// (those to the controller --peer or --serial names, from --since on), one
// whole, or the parameters one found before it as a parameter file; the
// journal is only read. Every value from an entry is shown escaped
// (journalShownValue()).
class HistoryCommand : public CliCommand
{
    Q_OBJECT

public:
    using CliCommand::CliCommand;

    bool needsLink() const override { return false; }
    bool prepare() override;
    void start() override;

private:
    void list(const Journal &journal);
    void show(const JournalEntry &entry);
    void exportBefore(const JournalEntry &entry, const QString &path);

    qint64 entryId = 0;
};
