/*
 * Turns the traces of a write into a verdict: a short outcome name plus sentences for the
 * contradictions found. Both judges of a single write, for a plain load and for one controller of
 * a fleet, first compute where the store after the write differs from the expected image, then
 * pass the journal entries to judgeEntry, then hold the exit code or the result line against the
 * store and the last entry. The judge of a fleet run as a whole looks only at exit code, result
 * lines and time, and inventedValues looks only at store images. Nothing is kept between calls;
 * the helpers append to the disagreement list the caller passes in.
 */
#include "judge.h"

#include <QRegularExpression>
#include <QSet>

#include "parameterfile.h"

namespace {

// An empty list is spelled out, so that a message ends in "differs from the file in: nothing"
// rather than breaking off after the colon.
QString keysText(const QStringList &keys)
{
    return keys.isEmpty() ? QStringLiteral("nothing") : keys.join(QStringLiteral(", "));
}

// Compares regardless of order, since the lists come from different sources. The parameters are
// copies because sorting must not touch the caller's lists. Duplicates count: A, A is not the same
// as A.
bool sameKeys(QStringList a, QStringList b)
{
    a.sort();
    b.sort();
    return a == b;
}

// The fields a load printed as not stored, one line each:
// "not stored: KEY (controller VALUE, file VALUE)".
QStringList printedNotStored(const QByteArray &out)
{
    // With the multiline option ^ matches at the start of any line, not just of the output, so
    // other text around these lines does no harm. Only the key is captured: "not stored: KEY
    // (controller 1, file 2)" gives KEY. The values in the brackets are not compared.
    static const QRegularExpression line(QStringLiteral("^not stored: (\\S+) \\(controller "),
                                         QRegularExpression::MultilineOption);
    QStringList keys;
    for (auto match = line.globalMatch(QString::fromUtf8(out)); match.hasNext();)
        keys << match.next().captured(1);
    return keys;
}

QString entryName(const JournalRecord &entry)
{
    return QStringLiteral("journal entry %1").arg(entry.id);
}

// The controller's store was to stay as it was.
void requireUnchanged(const WriteContext &context, const QString &because, QStringList &disagreements)
{
    // When another writer was at the controller too, a change between the two images cannot be
    // pinned on this write, so the check is skipped.
    if (context.alone && context.after != context.before)
        disagreements << QStringLiteral("%1, but the store changed in: %2")
                             .arg(because, keysText(differingKeys(context.before, context.after)));
}

// What an entry itself says, against the store.
void judgeEntry(const JournalRecord &entry, const WriteContext &context, QStringList &disagreements)
{
    const QString name = entryName(entry);
    if (entry.shownOutcome != entry.outcome)
        disagreements << QStringLiteral("history lists %1 as \"%2\", history show as \"%3\"")
                             .arg(name, entry.outcome, entry.shownOutcome);
    // Both sides become key-to-value tables, so the order of the parameters in the text sent does
    // not matter.
    const QHash<QString, QString> sent = parameterValues(entry.sent);
    const QHash<QString, QString> file = canonicalValues(context.expected);
    QStringList differing;
    // Two passes are needed to see differences in both directions. With a file of A=1, B=2 and
    // A=1, C=3 sent, this pass finds B, which was not sent with the file's value.
    for (auto it = file.begin(); it != file.end(); ++it) {
        if (sent.value(it.key()) != it.value())
            differing << it.key();
    }
    // The second pass finds what was sent without being in the file, C in that example. Keys
    // present on both sides are left out here, as the first pass has compared their values
    // already.
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (!file.contains(it.key()))
            differing << it.key();
    }
    if (!differing.isEmpty())
        disagreements
            << QStringLiteral("%1's values sent differ from the file's in: %2").arg(name, keysText(differing));

    // The outcome is held against the store as it stood at the end, not as it stood when this
    // entry was written. Outcomes that leave the result open, such as "no answer" or
    // "interrupted", therefore have no store check below.
    const QStringList differences = differingKeys(context.after, context.expected);
    if (entry.outcome == QLatin1String("verified") && !differences.isEmpty())
        disagreements << QStringLiteral("%1 is verified, but the store differs from the file in: %2")
                             .arg(name, keysText(differences));
    // The recorded keys must be exactly the differing ones. If the store differs in A and B, an
    // entry naming only A is reported, and so is one naming A, B and C.
    if (entry.outcome == QLatin1String("not stored") && !sameKeys(entry.notStored, differences))
        disagreements << QStringLiteral("%1 has not stored: %2, but the store differs from the file in: %3")
                             .arg(name, keysText(entry.notStored), keysText(differences));
    if (entry.outcome == QLatin1String("refused") && context.alone && context.after != context.before)
        disagreements << QStringLiteral("%1 is refused, but the store changed in: %2")
                             .arg(name, keysText(differingKeys(context.before, context.after)));
    if (entry.outcome == QLatin1String("cancelled"))
        requireUnchanged(context, QStringLiteral("%1 is cancelled (nothing went out)").arg(name), disagreements);
    // Reported whatever the store holds, even if it matches the file.
    if (entry.outcome == QLatin1String("done"))
        disagreements << QStringLiteral("%1 is \"done\", which no load ends with").arg(name);
}

// Matches whole strings, case included; "exit 1" does not match "exit".
bool isOneOf(const QString &outcome, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (outcome == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

// Judges in stages: the journal entries by themselves, then how the run ended, then rules that
// hold across endings, and the time last. The stages add to one list, so a single wrong write can
// be reported in several ways.
Verdict judgeLoad(const RunRecord &run, const QList<JournalRecord> &entries, const WriteContext &context)
{
    Verdict verdict;
    QStringList &disagreements = verdict.disagreements;
    const QStringList differences = differingKeys(context.after, context.expected);
    const QString err = QString::fromUtf8(run.err).trimmed();
    // A signal counts only if it was really sent. With signal set but signalledAt still at -1, the
    // run ended before its turn came, and is judged as one left alone.
    const bool killed = run.signal == Stop::Kill && run.signalledAt >= 0;
    const bool terminated = run.signal == Stop::Term && run.signalledAt >= 0;

    if (entries.size() > 1)
        disagreements << QStringLiteral("one load has %1 journal entries").arg(entries.size());
    // Done before looking at how the run ended, so that the entries of a hung or crashed run are
    // checked as well.
    for (const JournalRecord &entry : entries)
        judgeEntry(entry, context, disagreements);
    const JournalRecord *entry = entries.isEmpty() ? nullptr : &entries.last();
    const QString recorded = entry ? entry->outcome : QStringLiteral("no write");

    // Returns at once: there is no exit code to judge, and the time check at the end would only
    // report the same delay again.
    if (run.hung) {
        verdict.outcome = QStringLiteral("hung");
        disagreements << QStringLiteral("still running after %1 s (--timeout %2)").arg(run.seconds).arg(run.timeout);
        return verdict;
    }
    if (run.crashed) {
        // A SIGKILL cannot be caught, so dying from it is no disagreement, and the store may hold
        // old or new values. What the journal may say in this case is settled further down.
        if (killed) {
            verdict.outcome = QStringLiteral("killed");
        } else if (terminated) {
            // Caught only while it runs its command: before that nothing has
            // gone out, after it the entry holds its outcome.
            verdict.outcome = QStringLiteral("ended by SIGTERM");
            // Without an entry the run must not have reached the store. With one, judgeEntry has
            // already held it against the store.
            if (!entry)
                requireUnchanged(context, QStringLiteral("ended by SIGTERM before it wrote"), disagreements);
        } else {
            verdict.outcome = QStringLiteral("crashed");
            disagreements << QStringLiteral("crashed: %1").arg(err);
        }
    } else {
        switch (run.exitCode) {
        case 0:
            verdict.outcome = QStringLiteral("verified");
            // Success needs two witnesses: the store must equal the expected image, and the
            // journal must say "verified" too. Either can fail alone, and each gets its own
            // message.
            if (!differences.isEmpty())
                disagreements
                    << QStringLiteral("exit 0, but the store differs from the file in: %1").arg(keysText(differences));
            if (recorded != QLatin1String("verified"))
                disagreements << QStringLiteral("exit 0, but the journal records %1").arg(recorded);
            break;
        // This exit code covers two endings, told apart by the output. Lines about fields not
        // stored are looked for first, and only without them is the error text searched for a
        // refusal. With neither, the run gave no reason, which is itself a disagreement.
        case 1: {
            const QStringList printed = printedNotStored(run.out);
            if (!printed.isEmpty()) {
                verdict.outcome = QStringLiteral("not stored");
                if (!sameKeys(printed, differences))
                    disagreements << QStringLiteral("says not stored: %1, but the store differs from the file in: %2")
                                         .arg(keysText(printed), keysText(differences));
                // Three lists have to agree: the printed keys, the store's differences and the
                // journal's keys. The order of the || matters: entry->notStored is read only once
                // recorded is known to be "not stored", which needs an entry.
                if (recorded != QLatin1String("not stored") || !sameKeys(entry->notStored, printed))
                    disagreements << QStringLiteral("says not stored: %1, but the journal records %2 %3")
                                         .arg(keysText(printed), recorded,
                                              entry ? keysText(entry->notStored) : QString());
            } else if (err.contains(QLatin1String("refused to store"))) {
                verdict.outcome = QStringLiteral("refused");
                requireUnchanged(context, QStringLiteral("says the store was refused"), disagreements);
                if (recorded != QLatin1String("refused"))
                    disagreements
                        << QStringLiteral("says the store was refused, but the journal records %1").arg(recorded);
            } else {
                verdict.outcome = QStringLiteral("exit 1");
                disagreements << QStringLiteral("exit 1 without fields not stored or a refusal: %1").arg(err);
            }
            break;
        }
        case 2:
            verdict.outcome = QStringLiteral("refused before writing");
            if (entry)
                disagreements << QStringLiteral("exit 2, but the journal records a write (%1)").arg(entryName(*entry));
            requireUnchanged(context, QStringLiteral("exit 2"), disagreements);
            // Refusing a valid file is accepted only when the error text says that nothing was
            // written. The checks above still apply then, so this claim has to fit the journal and
            // the store.
            if (context.shouldWrite && !err.contains(QLatin1String("nothing written")))
                disagreements << QStringLiteral("refused a valid file: %1").arg(err);
            break;
        case 3:
            verdict.outcome = QStringLiteral("no answer");
            // The store is not compared here, because without an answer the write may have arrived
            // or not. A missing entry is accepted too; an entry with a definite outcome such as
            // "verified" is not, as the journal would then know more than the run admitted.
            if (entry && !isOneOf(recorded, {"no answer", "interrupted", "cancelled"}))
                disagreements << QStringLiteral("exit 3, but the journal records %1").arg(recorded);
            break;
        // Both codes are judged alike and need a SIGTERM that was really sent. The error text must
        // then say how far the run got.
        case 130:
        case 143:
            verdict.outcome = QStringLiteral("interrupted");
            if (!terminated)
                disagreements << QStringLiteral("exit %1 without a SIGTERM").arg(run.exitCode);
            if (!err.contains(QLatin1String("interrupted")))
                disagreements << QStringLiteral("exit %1 without saying how far it got: %2").arg(run.exitCode).arg(err);
            // The stronger claim can be tested: no entry may exist and the store must be as
            // before. An interruption that does not claim this leaves the store's content open.
            if (err.contains(QLatin1String("before anything was written"))) {
                if (entry)
                    disagreements << QStringLiteral(
                                         "interrupted before anything was written, but the journal records %1")
                                         .arg(entryName(*entry));
                requireUnchanged(context, QStringLiteral("interrupted before anything was written"), disagreements);
            }
            // Exit 3 also allows "no answer" here; an interrupted run does not.
            if (entry && !isOneOf(recorded, {"interrupted", "cancelled"}))
                disagreements << QStringLiteral("interrupted, but the journal records %1").arg(recorded);
            break;
        default:
            verdict.outcome = QStringLiteral("exit %1").arg(run.exitCode);
            disagreements << QStringLiteral("exit %1: %2").arg(run.exitCode).arg(err);
            break;
        }
    }

    // For a file that should have been refused, an entry alone proves a write, whatever its
    // outcome. The three outcome names cover a run that claims a store operation but left no
    // entry.
    if (!context.shouldWrite && (entry || isOneOf(verdict.outcome, {"verified", "not stored", "refused"})))
        disagreements << QStringLiteral("wrote a file it was to refuse (%1)").arg(verdict.outcome);
    // An entry without an outcome is excused only by a SIGKILL, which gives the program no chance
    // to complete it. After a SIGTERM it still has to record one.
    if (recorded == QLatin1String("outcome unknown") && !killed)
        disagreements << QStringLiteral("%1 is left \"outcome unknown\" without a SIGKILL").arg(entryName(*entry));
    // A run that ended in "no answer" is excepted because the exit 3 case accepts these two
    // outcomes without a signal.
    if (isOneOf(recorded, {"interrupted", "cancelled"}) && !terminated && !killed
        && verdict.outcome != QLatin1String("no answer"))
        disagreements << QStringLiteral("%1 is \"%2\" without a SIGTERM or a timeout").arg(entryName(*entry), recorded);

    // The earlier of two deadlines applies. With a timeout of 10 s and a margin of 3 s the limit
    // is 13 s; a signal at 2.5 s lowers it to 5.5 s, while one at 12 s leaves it at 13 s.
    double limit = run.timeout + marginSeconds;
    if (run.signalledAt >= 0)
        limit = qMin(limit, run.signalledAt + marginSeconds);
    if (run.seconds > limit)
        disagreements << QStringLiteral("took %1 s, more than %2 s").arg(run.seconds, 0, 'f', 2).arg(limit);
    return verdict;
}

// Works like judgeLoad, with the controller's result line in place of the exit code and several
// entries allowed. The run's duration and its other exit codes are left to judgeFleetRun, as they
// belong to no single controller.
Verdict judgeFleetController(const QString &result, const QList<JournalRecord> &entries, const WriteContext &context,
                             const RunRecord &run)
{
    // A write the link lost is made again, three at most.
    constexpr int mostWrites = 3;
    Verdict verdict;
    QStringList &disagreements = verdict.disagreements;
    const QStringList differences = differingKeys(context.after, context.expected);

    // The exit code is read only if the run was not ended by a signal. Returning here keeps the
    // missing line, which is right in this case, from being reported as "no line for it" below.
    if (!run.crashed && run.exitCode == 2) {
        // The file was refused before any controller was asked.
        verdict.outcome = QStringLiteral("refused before writing");
        if (!result.isEmpty())
            disagreements << QStringLiteral("exit 2, but a line for it: %1").arg(result);
        if (!entries.isEmpty())
            disagreements << QStringLiteral("exit 2, but the journal records a write");
        requireUnchanged(context, QStringLiteral("exit 2"), disagreements);
        if (context.shouldWrite)
            disagreements << QStringLiteral("refused a valid file: %1").arg(QString::fromUtf8(run.err).trimmed());
        return verdict;
    }

    if (entries.size() > mostWrites)
        disagreements << QStringLiteral("%1 journal entries for one controller").arg(entries.size());
    for (const JournalRecord &entry : entries) {
        judgeEntry(entry, context, disagreements);
        // Only an entry that left the result open may be followed by another. "no answer" then
        // "verified" passes; "refused" then "verified" reports the first. Comparing addresses
        // picks out the last element even if two entries have the same content.
        if (&entry != &entries.last() && !isOneOf(entry.outcome, {"no answer", "interrupted"}))
            disagreements << QStringLiteral("%1 is \"%2\" and was written again").arg(entryName(entry), entry.outcome);
        // Unlike in judgeLoad, no signal excuses this.
        if (entry.outcome == QLatin1String("outcome unknown"))
            disagreements << QStringLiteral("%1 is left \"outcome unknown\"").arg(entryName(entry));
    }
    // The result line is compared with the last attempt only, since earlier ones were superseded
    // by it.
    const QString recorded = entries.isEmpty() ? QStringLiteral("no write") : entries.last().outcome;
    const QStringList recordedNotStored = entries.isEmpty() ? QStringList() : entries.last().notStored;

    const QString notStored = QStringLiteral("not stored: ");
    if (result.isEmpty()) {
        verdict.outcome = QStringLiteral("no line");
        disagreements << QStringLiteral("no line for it");
    } else if (result == QLatin1String("verified")) {
        verdict.outcome = result;
        if (!differences.isEmpty())
            disagreements
                << QStringLiteral("verified, but the store differs from the file in: %1").arg(keysText(differences));
        if (recorded != result)
            disagreements << QStringLiteral("verified, but the journal records %1").arg(recorded);
    } else if (result.startsWith(notStored)) {
        verdict.outcome = QStringLiteral("not stored");
        // The keys are split at bare commas: "not stored: A,B" gives A and B. A blank after a
        // comma would stay part of the key and make the comparison fail.
        const QStringList keys = result.mid(notStored.size()).split(QLatin1Char(','));
        if (!sameKeys(keys, differences))
            disagreements
                << QStringLiteral("%1, but the store differs from the file in: %2").arg(result, keysText(differences));
        if (recorded != QLatin1String("not stored") || !sameKeys(recordedNotStored, keys))
            disagreements << QStringLiteral("%1, but the journal records %2 %3")
                                 .arg(result, recorded, keysText(recordedNotStored));
    } else if (result == QLatin1String("refused")) {
        verdict.outcome = result;
        requireUnchanged(context, QStringLiteral("refused"), disagreements);
        if (recorded != result)
            disagreements << QStringLiteral("refused, but the journal records %1").arg(recorded);
    } else if (result == QLatin1String("store not finished") || result == QLatin1String("no answer")) {
        verdict.outcome = result;
        if (!entries.isEmpty() && !isOneOf(recorded, {"no answer", "interrupted", "cancelled"}))
            disagreements << QStringLiteral("%1, but the journal records %2").arg(result, recorded);
    } else if (result.startsWith(QLatin1String("not loaded: "))) {
        // The reason after the prefix is not judged, only the claim behind it: no entry, and a
        // store left as it was.
        verdict.outcome = QStringLiteral("not loaded");
        if (!entries.isEmpty())
            disagreements << QStringLiteral("not loaded, but the journal records a write");
        requireUnchanged(context, QStringLiteral("not loaded"), disagreements);
    } else {
        verdict.outcome = QStringLiteral("unexpected line");
        disagreements << QStringLiteral("unexpected line: %1").arg(result);
    }
    if (!context.shouldWrite && (!entries.isEmpty() || isOneOf(verdict.outcome, {"verified", "not stored", "refused"})))
        disagreements << QStringLiteral("wrote a file it was to refuse (%1)").arg(verdict.outcome);
    return verdict;
}

// A hung or crashed run is reported with that alone, as its exit code and lines would mean
// nothing. Exit 2 returns an empty list because judgeFleetController judges that refusal for each
// controller.
QStringList judgeFleetRun(const RunRecord &run, const QStringList &results)
{
    QStringList disagreements;
    if (run.hung)
        return {QStringLiteral("still running after %1 s").arg(run.seconds)};
    if (run.crashed)
        return {QStringLiteral("crashed: %1").arg(QString::fromUtf8(run.err).trimmed())};
    if (run.exitCode == 2)
        return {};
    // The worst line decides. A missing line or "no answer" sets 3 and is never lowered again,
    // since 1 is set only over 0. So "refused", "no answer", "refused" goes 1, 3, 3, and the run
    // must exit with 3. "store not finished" counts as 1, and with no lines at all 0 is expected.
    int expected = 0;
    for (const QString &result : results) {
        if (result == QLatin1String("no answer") || result.isEmpty())
            expected = 3;
        else if (result != QLatin1String("verified") && expected == 0)
            expected = 1;
    }
    if (run.exitCode != expected)
        disagreements << QStringLiteral("exit %1 for the lines %2 (%3)")
                             .arg(run.exitCode)
                             .arg(results.join(QStringLiteral("; ")), QString::fromUtf8(run.err).trimmed());
    // The limit is 61 + 3 = 64 s for the whole run, however many controllers it has.
    if (run.seconds > fleetLimitSeconds + marginSeconds)
        disagreements << QStringLiteral("took %1 s, more than %2 s")
                             .arg(run.seconds, 0, 'f', 2)
                             .arg(fleetLimitSeconds + marginSeconds);
    return disagreements;
}

// Fields are checked one by one, so a store with A from one image and B from another passes. If
// the images hold 5 and 7 for a field, a 6 is reported. With an empty list of images everything in
// the store is reported.
QStringList inventedValues(const StoreImage &store, const QList<StoreImage> &possible)
{
    QStringList invented;
    for (const FileKey &key : fileKeys()) {
        const qint64 value = store.value(key);
        if (std::none_of(possible.begin(), possible.end(), [&](const StoreImage &p) { return p.value(key) == value; }))
            invented << QStringLiteral("%1=%2").arg(key.name, canonicalText(store, key));
    }
    // The stream text is compared as a whole, so half of an old text joined to half of a new one
    // counts as invented.
    const QByteArray text = store.streamText();
    if (std::none_of(possible.begin(), possible.end(), [&](const StoreImage &p) { return p.streamText() == text; }))
        invented << QStringLiteral("stream text \"%1\"").arg(escaped(text));
    return invented;
}
