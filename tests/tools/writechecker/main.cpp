// writechecker: quorvex-cli's writes against simulated controllers with
// random faults, each judged by what the simulator stored and what the
// journal recorded. Every round is drawn from the seed and its number, and
// runs in a process of its own (this program with --round), several at once.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "plan.h"
#include "round.h"

namespace {

// These are the process's exit codes and also the protocol between a round's process and the one
// that started it: runRounds reads them back from its children. Changing a number changes what
// calling scripts see.
enum Exit { Agreed = 0, Disagreed = 1, Failed = 2 };

// One shared stream for the whole program. It is buffered, so runRounds flushes it wherever the
// text should be visible at once.
QTextStream &output()
{
    static QTextStream out(stdout);
    return out;
}

// Writes to stderr directly and ends the process with the code for a failure, never the one for a
// disagreement. As it does not return, callers go on without an else.
[[noreturn]] void usage(const QString &message)
{
    std::fprintf(stderr, "writechecker: %s\n", qPrintable(message));
    std::exit(Failed);
}

// One round here and now.
int runOneRound(quint64 seed, int number, bool showFiles)
{
    // The folder is deleted when this object goes out of scope, which is what happens after an
    // agreeing round and after one that failed.
    QTemporaryDir directory;
    if (!directory.isValid())
        usage(QStringLiteral("cannot make a folder for the round: %1").arg(directory.errorString()));
    const RoundResult result = runRound(planRound(seed, number), directory.path(), output(), showFiles);
    // Checked before the disagreements: a round that could not be carried out proves nothing about
    // the writes, so it must not count as agreed or disagreed.
    if (!result.failure.isEmpty())
        return Failed;
    if (result.disagreements == 0)
        return Agreed;
    // What the round left behind, to look into.
    directory.setAutoRemove(false);
    output()
        << QStringLiteral("round %1: its stores, files and journal are kept in %2\n").arg(number).arg(directory.path());
    return Disagreed;
}

// What the rounds' last lines add up to.
struct Tally
{
    int rounds = 0;
    int writes = 0;
    // Both maps are sorted by key, so the summary lists outcomes and faults in the same order from
    // run to run.
    QMap<QString, int> outcomes;
    QMap<QString, int> faults;
    // Round numbers in the order the rounds ended, which with several jobs need not be ascending.
    QList<int> disagreeing;
    QList<int> failed;

    // Takes its counts from the text a round printed, so the two patterns here must be kept in
    // step with the lines a round writes. If a line is missing, the round is still counted, only
    // without its faults or writes.
    void add(int number, int exitCode, const QString &text)
    {
        ++rounds;
        if (exitCode == Disagreed)
            disagreeing << number;
        else if (exitCode != Agreed)
            failed << number;
        static const QRegularExpression faultsLine(QStringLiteral("^round \\d+: .*faults: (.*)$"),
                                                   QRegularExpression::MultilineOption);
        static const QRegularExpression lastLine(QStringLiteral("^round \\d+: [^,]+, \\d+ write\\(s\\): (.*)$"),
                                                 QRegularExpression::MultilineOption);
        const QRegularExpressionMatch faultMatch = faultsLine.match(text);
        // Only the words that begin with "--" are counted, not their values: "--a 5 --b" adds one
        // to --a and one to --b. Without a match the captured text is empty and the loop counts
        // nothing.
        for (const QString &word : faultMatch.captured(1).split(QLatin1Char(' '))) {
            if (word.startsWith(QLatin1String("--")))
                ++faults[word];
        }
        const QRegularExpressionMatch last = lastLine.match(text);
        // A round without writes has nothing after the colon. Splitting that would yield one empty
        // string and count a write that never was, hence the second condition.
        if (last.hasMatch() && !last.captured(1).isEmpty()) {
            // Writes are counted from the list, not from the number printed before it: "verified,
            // no answer" adds two writes.
            for (const QString &outcome : last.captured(1).split(QStringLiteral(", "))) {
                ++writes;
                ++outcomes[outcome];
            }
        }
    }

    QString text(quint64 seed, double seconds) const
    {
        QStringList parts;
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        QStringList mix;
        for (auto it = faults.begin(); it != faults.end(); ++it)
            mix << QStringLiteral("%1 in %2").arg(it.key()).arg(it.value());
        // The two joined lists go in last and in a single call, so a percent sign within them is
        // not taken for a placeholder.
        QString summary = QStringLiteral("writechecker: seed %1: %2 rounds, %3 writes in %4 s: %5\n"
                                         "writechecker: faults (rounds): %6\n")
                              .arg(seed)
                              .arg(rounds)
                              .arg(writes)
                              .arg(seconds, 0, 'f', 0)
                              .arg(parts.join(QStringLiteral(", ")), mix.join(QStringLiteral(", ")));
        // One arg() call replaces every %1 in the text, so the round's number is given once though
        // it appears twice.
        for (int number : disagreeing)
            summary +=
                QStringLiteral(
                    "writechecker: DISAGREEMENT in round %1, replay it with: writechecker --seed %2 --round %1\n")
                    .arg(number)
                    .arg(seed);
        for (int number : failed)
            summary += QStringLiteral("writechecker: round %1 could not be carried out (--seed %2 --round %1)\n")
                           .arg(number)
                           .arg(seed);
        // A failed round also withholds this line, as it was never judged.
        if (disagreeing.isEmpty() && failed.isEmpty())
            summary += QStringLiteral("writechecker: no disagreement\n");
        return summary;
    }
};

// Rounds 1, 2, ... each in a process of its own, `jobs` at once: `rounds`
// of them, or as many as start within `minutes`.
int runRounds(quint64 seed, int rounds, double minutes, int jobs)
{
    // A round that takes this long has hung in the checker itself.
    constexpr int roundLimitMs = 10 * 60 * 1000;
    // Printed and flushed before the first round starts, so that a fresh seed is known even if
    // this run is cut short.
    output() << QStringLiteral("writechecker: seed %1 (one round again: writechecker --seed %1 --round N)\n").arg(seed);
    output().flush();
    QElapsedTimer clock;
    clock.start();
    Tally tally;
    struct Child
    {
        int number;
        // A QProcess can be neither copied nor moved, while the vector moves its elements when it
        // grows or erases; the pointer makes that possible.
        std::unique_ptr<QProcess> process;
        QElapsedTimer clock;
    };
    std::vector<Child> running;
    int next = 1;
    // Minutes, when given, replace the number of rounds. With 0.5, new rounds start during the
    // first 30000 ms; with 0, rounds start until next has passed `rounds`.
    const auto another = [&] { return minutes > 0 ? clock.elapsed() < qint64(minutes * 60000) : next <= rounds; };
    // Goes on until the last child is done, so a run limited by minutes ends later than that
    // limit.
    while (another() || !running.empty()) {
        while (int(running.size()) < jobs && another()) {
            Child child{next++, std::make_unique<QProcess>(), {}};
            // Error text joins the normal output, so a child's complaint about its arguments shows
            // up in the text read below.
            child.process->setProcessChannelMode(QProcess::MergedChannels);
            // The child is this same program, given the seed so that it plans the same round. It
            // inherits the environment, and with it the two variables main() asks for.
            child.process->start(QCoreApplication::applicationFilePath(),
                                 {QStringLiteral("--seed"), QString::number(seed), QStringLiteral("--round"),
                                  QString::number(child.number), QStringLiteral("--brief")});
            child.clock.start();
            running.push_back(std::move(child));
        }
        // Waits while running the event loop, through which QProcess learns of output and of
        // children that ended. A plain sleep would leave their state unchanged.
        QTest::qWait(20);
        for (auto it = running.begin(); it != running.end();) {
            QProcess &process = *it->process;
            // After the kill, a wait of up to 5 s lets the state catch up. If the child is still
            // not gone, it stays in the list and the next pass tries again.
            if (process.state() != QProcess::NotRunning && it->clock.elapsed() > roundLimitMs) {
                process.kill();
                process.waitForFinished(5000);
            }
            if (process.state() != QProcess::NotRunning) {
                ++it;
                continue;
            }
            // A child's output is read in one go after its end, so the texts of rounds running
            // side by side do not mix.
            const QString text = QString::fromUtf8(process.readAll());
            // The exit code means something only after a normal exit; a child ended by a signal,
            // or killed above, counts as failed.
            const int exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : Failed;
            output() << text;
            if (exitCode != Agreed && exitCode != Disagreed)
                output() << QStringLiteral("round %1: the checker ended with %2\n")
                                .arg(it->number)
                                .arg(process.exitStatus() == QProcess::NormalExit
                                         ? QStringLiteral("exit code %1").arg(exitCode)
                                         : process.errorString());
            output().flush();
            tally.add(it->number, exitCode, text);
            // erase() returns the element after the removed one, so the loop must not advance the
            // iterator here as well.
            it = running.erase(it);
        }
    }
    output() << tally.text(seed, double(clock.elapsed()) / 1000.0);
    output().flush();
    // A failed round outweighs a disagreement, as in runOneRound: with one of each, the exit code
    // is 2.
    if (!tally.failed.isEmpty())
        return Failed;
    return tally.disagreeing.isEmpty() ? Agreed : Disagreed;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("writechecker"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Loads random parameter files with quorvex-cli (QC_CLI) into simulated controllers (QC_GIMBAL_SIM)\n"
        "with random faults, and judges every write by the simulator's store and the journal."));
    parser.addHelpOption();
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("The rounds' seed (default: a fresh one)."), QStringLiteral("S"));
    const QCommandLineOption roundOption(QStringLiteral("round"),
                                         QStringLiteral("Run round N of the seed alone, here, and tell it in full."),
                                         QStringLiteral("N"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Run rounds 1 to N (default 20)."),
                                          QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"),
                                           QStringLiteral("Start rounds for M minutes instead of a number of them."),
                                           QStringLiteral("M"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QStringLiteral("Rounds at once (default 4)."),
                                        QStringLiteral("J"), QStringLiteral("4"));
    const QCommandLineOption briefOption(
        QStringLiteral("brief"), QStringLiteral("With --round: the files' text only when the round disagrees."));
    parser.addOptions({seedOption, roundOption, roundsOption, minutesOption, jobsOption, briefOption});
    parser.process(app);

    // Checked before the options are evaluated, as both ways of running need them. Only their
    // presence is tested here, not whether the programs exist.
    for (const char *variable : {"QC_CLI", "QC_GIMBAL_SIM"}) {
        if (qEnvironmentVariableIsEmpty(variable))
            usage(QStringLiteral("%1 does not name the program to run").arg(QLatin1String(variable)));
    }
    // Starts as true because a seed drawn here is never parsed and would leave it unset.
    bool ok = true;
    const quint64 seed =
        parser.isSet(seedOption) ? parser.value(seedOption).toULongLong(&ok) : QRandomGenerator::system()->generate();
    if (!ok)
        usage(QStringLiteral("--seed takes a number"));
    // The seed must be given too: with a fresh one the number would name an unrelated round. The
    // --rounds, --minutes and --jobs options are not looked at on this path.
    if (parser.isSet(roundOption)) {
        const int number = parser.value(roundOption).toInt(&ok);
        if (!ok || number < 1 || !parser.isSet(seedOption))
            usage(QStringLiteral("--round takes a round number from 1, with the --seed it was run with"));
        return runOneRound(seed, number, !parser.isSet(briefOption));
    }
    const int rounds = parser.value(roundsOption).toInt(&ok);
    if (!ok || rounds < 1)
        usage(QStringLiteral("--rounds takes a number from 1"));
    // Without the option the value is 0, which tells runRounds to go by the number of rounds; an
    // explicit 0 does the same. ok is still true from the check above if nothing is parsed here.
    const double minutes = parser.isSet(minutesOption) ? parser.value(minutesOption).toDouble(&ok) : 0;
    if (!ok || minutes < 0)
        usage(QStringLiteral("--minutes takes a number of minutes"));
    const int jobs = parser.value(jobsOption).toInt(&ok);
    if (!ok || jobs < 1)
        usage(QStringLiteral("--jobs takes a number from 1"));
    return runRounds(seed, rounds, minutes, jobs);
}
