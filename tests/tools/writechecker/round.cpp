/*
 * Carries out one planned round against a running simulator and counts where the writes, stores
 * and journal differ from what was expected. run() logs the plan, writes the files, starts the
 * simulator and takes the steps in turn until one fails or the journal turns unreadable. runStep()
 * reads the stores, lets runTogether() drive the writers, then passes the stores and new journal
 * entries to the judge. The steps share the simulator, its ports, the entries already seen and the
 * values each store may hold. A failure means the round could not be carried out and is kept apart
 * from disagreements.
 */
#include "round.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "judge.h"
#include "support/freeport.h"

namespace {

// How long past its limit a run is left before it counts as hung.
constexpr double hangSeconds = 30;
// Long enough for the simulator to handle a datagram the writer sent just
// before it ended (a repeated store command, say).
constexpr int settleMs = 200;

// One quorvex-cli run of a step.
struct Launch
{
    WriterPlan writer;
    QString label;
    QString path;
    QStringList arguments;
    // Owning the process makes a Launch movable but not copyable, which is why launches live in a
    // std::vector and are moved into it.
    std::unique_ptr<QProcess> process;
    // Started together with the process, so the stop time and the run's length do not include the
    // start delay.
    QElapsedTimer clock;
    bool started = false;
    bool finished = false;
    RunRecord record;
};

QString shownOutput(const QByteArray &bytes)
{
    // Escaping keeps output of several lines on a single line of the log.
    return escaped(bytes.trimmed());
}

// Good for a single run(): ports, seen entries, possible values and the result build up and are
// not reset. The plan and the output stream are held by reference and must outlive the object.
class Round
{
public:
    Round(const RoundPlan &plan, const QString &directory, QTextStream &out)
        : plan(plan)
        , directory(directory)
        , out(out)
        , prefix(QStringLiteral("round %1").arg(plan.number))
    {
    }

    RoundResult run(bool showFiles)
    {
        out << QStringLiteral("%1: %2, %3 controller(s) of model %4, faults: %5\n")
                   .arg(prefix, plan.kind)
                   .arg(plan.controllers)
                   .arg(plan.model)
                   .arg(plan.faults.text());
        for (int controller = 0; controller < plan.controllers; ++controller) {
            const std::optional<StoreImage> &store = plan.stores.at(controller);
            out << QStringLiteral("%1 store %2 before: %3\n")
                       .arg(prefix)
                       .arg(controller + 1)
                       .arg(store ? plan.storeChanges.at(controller) : QStringLiteral("none (the defaults)"));
            // Makes one list per controller, in order, before the first step. runStep() adds to
            // these lists by index, so the entries have to exist by then.
            possible.append({store.value_or(StoreImage::defaults())});
        }
        for (int file = 0; file < plan.files.size(); ++file) {
            const PlannedFile &planned = plan.files.at(file);
            QString text = planned.changes;
            if (planned.header.model != plan.model)
                text += QStringLiteral("; for model %1").arg(planned.header.model);
            // The text is cut to 40 bytes because a flawed stream line is longer than the whole
            // stream capacity.
            if (planned.flaw)
                text += QStringLiteral("; flawed: %1=%2").arg(planned.flaw->key, escaped(planned.flaw->text.left(40)));
            out << QStringLiteral("%1 file %2: %3\n").arg(prefix).arg(file + 1).arg(text);
        }
        if (showFiles)
            tellFiles();
        // Flushed before anything is started, so the log shows what the round was about to do even
        // if it gets stuck.
        out.flush();

        // The order counts: the store files have to be there when the simulator starts, and it is
        // not started at all if writing them failed.
        if (prepare() && startSimulator()) {
            for (int step = 0; step < plan.steps.size() && result.failure.isEmpty() && judgeable; ++step)
                runStep(step, plan.steps.at(step));
        }
        // Comes before the summary because it gathers the last of the simulator's messages, which
        // are printed there. It does nothing if the simulator is not running.
        stopSimulator();

        // A failure takes the place of the verdict line, but disagreements found before it stay
        // counted in the result.
        if (!result.failure.isEmpty()) {
            out << QStringLiteral("%1: could not be carried out: %2\n").arg(prefix, result.failure);
        } else {
            if (result.disagreements > 0) {
                // The file texts are printed once: at the start if asked for, otherwise only when
                // there is a disagreement to explain.
                if (!showFiles)
                    tellFiles();
                out << QStringLiteral("%1: simulator's messages: %2\n").arg(prefix, shownOutput(simulatorErrors));
            }
            out << QStringLiteral("%1: %2, %3 write(s): %4\n")
                       .arg(prefix, result.disagreements == 0
                                        ? QStringLiteral("ok")
                                        : QStringLiteral("%1 DISAGREEMENT(S)").arg(result.disagreements))
                       .arg(result.outcomes.size())
                       .arg(result.outcomes.join(QStringLiteral(", ")));
        }
        out.flush();
        return result;
    }

private:
    void tellFiles()
    {
        for (int file = 0; file < plan.files.size(); ++file) {
            out << QStringLiteral("%1 file %2 text:\n").arg(prefix).arg(file + 1);
            // A file with Windows line ends is split at the line feed alone, so the carriage
            // return shows as an escape at the end of each line.
            for (const QByteArray &line : plan.files.at(file).text.split('\n'))
                out << "  " << escaped(line) << '\n';
        }
    }

    QString storePath(int controller) const
    {
        // With --count the simulator names each store "store-<n>.params".
        return directory.filePath(plan.controllers == 1 ? QStringLiteral("store.params")
                                                        : QStringLiteral("store-%1.params").arg(controller + 1));
    }

    QString filePath(int file, int copy) const
    {
        // File 0 gives file1.ini and its copy 1 gives file1-copy2.ini. prepare() and runStep()
        // both build the path here, so the writer is given the file that was written.
        return directory.filePath(QStringLiteral("file%1%2.ini")
                                      .arg(file + 1)
                                      .arg(copy == 0 ? QString() : QStringLiteral("-copy%1").arg(copy + 1)));
    }

    bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A write of fewer bytes than asked counts as a failure too.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            return true;
        result.failure = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }

    bool prepare()
    {
        for (int controller = 0; controller < plan.controllers; ++controller) {
            const std::optional<StoreImage> &store = plan.stores.at(controller);
            // Without a planned store no file is made, the state that readStore() takes as the
            // defaults.
            if (store && !writeFile(storePath(controller), store->bytes()))
                return false;
        }
        for (const StepPlan &step : plan.steps) {
            for (const WriterPlan &writer : step.writers) {
                // The steps of a retry may name the same file again; it is then rewritten with the
                // same bytes.
                if (!writeFile(filePath(writer.file, writer.copy), plan.files.at(writer.file).text))
                    return false;
            }
        }
        return true;
    }

    bool startSimulator()
    {
        // Its announcements go to a port of this program's own, which no
        // writer of another round can be listening on.
        if (!announcements.bind(QHostAddress(QHostAddress::LocalHost), 0)) {
            result.failure = QStringLiteral("no UDP port for the announcements: %1").arg(announcements.errorString());
            return false;
        }
        // The base name store.params is passed for a fleet too; storePath() knows the names that
        // come of it with --count.
        QStringList arguments = {QStringLiteral("--store"),        directory.filePath(QStringLiteral("store.params")),
                                 QStringLiteral("--console-port"), QString::number(announcements.localPort()),
                                 QStringLiteral("--model"),        QString::number(plan.model),
                                 QStringLiteral("--seed"),         QString::number(plan.simulatorSeed)};
        arguments += plan.faults.arguments();
        if (plan.controllers > 1)
            arguments << QStringLiteral("--count") << QString::number(plan.controllers);
        simulator.start(qEnvironmentVariable("QC_GIMBAL_SIM"), arguments);
        if (!simulator.waitForStarted(10000)) {
            result.failure = QStringLiteral("cannot start the simulator '%1': %2")
                                 .arg(qEnvironmentVariable("QC_GIMBAL_SIM"), simulator.errorString());
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        // A port for each controller is needed before peer() may be called. Each pass reads before
        // it checks, so when the simulator has ended early its messages are already in hand for
        // the failure text.
        while (ports.size() < plan.controllers) {
            readSimulatorLines();
            if (simulator.state() != QProcess::Running || waited.hasExpired(30000)) {
                result.failure = QStringLiteral("the simulator told no port: %1").arg(shownOutput(simulatorErrors));
                return false;
            }
            // Returns as soon as there is output; the 100 ms only bound how late an ended
            // simulator or the 30 second limit is noticed.
            simulator.waitForReadyRead(100);
        }
        return true;
    }

    // The simulator prints "udp: PORT" when it starts, and again from its
    // new port after a power cycle.
    void readSimulatorLines()
    {
        // Collected on each call, so the messages stay in order and can be shown at the end of the
        // round.
        simulatorErrors += simulator.readAllStandardError();
        // Takes whole lines only; a line that has arrived in part stays buffered for the next
        // call.
        while (simulator.canReadLine()) {
            const QString line = QString::fromLatin1(simulator.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("udp: ")))
                continue;
            const QString port = line.mid(5);
            // The first ports fill the list in the order printed, which is taken as the order of
            // the controllers. A later line does not say whose port it is, so it can replace an
            // entry only when there is one controller.
            if (ports.size() < plan.controllers)
                ports << port;
            else if (plan.controllers == 1)
                ports[0] = port;
        }
    }

    void stopSimulator()
    {
        if (simulator.state() == QProcess::NotRunning)
            return;
        // Asks the simulator to end first and kills it only if it is still there after five
        // seconds.
        simulator.terminate();
        if (!simulator.waitForFinished(5000)) {
            simulator.kill();
            simulator.waitForFinished(5000);
        }
        // Read after the process has ended, so that messages written while it was shutting down
        // are included.
        simulatorErrors += simulator.readAllStandardError();
    }

    // Asks for the port each time instead of keeping the address, because readSimulatorLines() may
    // have replaced it since the last step.
    QString peer(int controller) const { return QStringLiteral("127.0.0.1:%1").arg(ports.at(controller)); }

    // The store as the simulator holds it: its file, or its defaults while
    // it has none.
    std::optional<StoreImage> readStore(int controller)
    {
        QFile file(storePath(controller));
        // No file is a normal state here, not an error: the controller was planned without a store
        // and nothing has been stored yet.
        if (!file.exists())
            return StoreImage::defaults();
        if (!file.open(QIODevice::ReadOnly)) {
            // An unreadable file sets the failure and ends the round, whereas a file with unfit
            // content counts as a disagreement below. Both return nothing, and the caller gives up
            // the step.
            result.failure = QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
            return std::nullopt;
        }
        const QByteArray bytes = file.readAll();
        const std::optional<StoreImage> image = StoreImage::fromStore(bytes);
        if (!image)
            disagree(QStringLiteral("%1 store %2").arg(prefix).arg(controller + 1),
                     QStringLiteral("the store file is no parameter store (%1 bytes)").arg(bytes.size()));
        return image;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Gives the round a journal of its own, so what newJournalEntries() finds comes from this
        // round's writers.
        environment.insert(QStringLiteral("QC_JOURNAL"), directory.filePath(QStringLiteral("journal.db")));
        return environment;
    }

    std::unique_ptr<QProcess> cliProcess() const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(directory.path());
        return process;
    }

    // A quorvex-cli run that only reads the journal. The journal is the
    // writers' to keep readable: when it cannot be read, unreadableJournal
    // says why, for the step to report as a disagreement.
    std::optional<QJsonObject> readJson(const QStringList &arguments, QList<QJsonObject> *lines = nullptr)
    {
        const std::unique_ptr<QProcess> process = cliProcess();
        process->start(qEnvironmentVariable("QC_CLI"), arguments);
        // Covers a run that did not start or finish within 30 seconds, one that crashed and one
        // that reported an error.
        if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit
            || process->exitCode() != 0) {
            unreadableJournal = QStringLiteral("quorvex-cli %1 cannot read the journal (exit %2): %3")
                                    .arg(arguments.join(QLatin1Char(' ')))
                                    .arg(process->exitCode())
                                    .arg(shownOutput(process->readAllStandardError()));
            return std::nullopt;
        }
        QJsonObject last;
        for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // The output holds one JSON object per line. The last is returned, which suits a
            // command that prints a single one; pass lines to get them all.
            last = QJsonDocument::fromJson(line).object();
            if (lines)
                lines->append(last);
        }
        return last;
    }

    static QString outcomeOf(const QJsonObject &entry)
    {
        const QJsonValue outcome = entry.value(QStringLiteral("outcome"));
        // A JSON null is spelled out as unknown, while an entry that lacks the key gives an empty
        // text, so the two stay apart.
        return outcome.isNull() ? QStringLiteral("outcome unknown") : outcome.toString();
    }

    // The entries added since the last look, oldest first, each also read
    // whole with `history show`.
    std::optional<QList<JournalRecord>> newJournalEntries()
    {
        QList<QJsonObject> listed;
        // Lists the whole history each time; seenEntries picks out what is new since the step
        // before.
        if (!readJson({QStringLiteral("history"), QStringLiteral("--json")}, &listed))
            return std::nullopt;
        QList<JournalRecord> records;
        for (const QJsonObject &entry : listed) {
            JournalRecord record;
            // JSON numbers are read as doubles, which hold whole numbers exactly up to 2 to the
            // power of 53.
            record.id = qint64(entry.value(QStringLiteral("id")).toDouble());
            if (seenEntries.contains(record.id))
                continue;
            seenEntries.insert(record.id);
            record.action = entry.value(QStringLiteral("action")).toString();
            record.link = entry.value(QStringLiteral("link")).toString();
            record.outcome = outcomeOf(entry);
            for (const QJsonValue &field : entry.value(QStringLiteral("not_stored")).toArray())
                record.notStored << field.toString();
            // The second reading gives the values sent and the outcome once more, kept apart as
            // shownOutcome, so that the list and the single view can be held against each other.
            const std::optional<QJsonObject> shown = readJson({QStringLiteral("history"), QStringLiteral("show"),
                                                               QString::number(record.id), QStringLiteral("--json")});
            if (!shown)
                return std::nullopt;
            record.sent = shown->value(QStringLiteral("sent")).toString();
            record.shownOutcome = outcomeOf(*shown);
            records << record;
        }
        // Sorted by id, whatever order the list came in, so that the last of a writer's entries is
        // its newest.
        std::sort(records.begin(), records.end(),
                  [](const JournalRecord &a, const JournalRecord &b) { return a.id < b.id; });
        return records;
    }

    // Runs the writers side by side, each started, signalled and given up
    // on at its time.
    void runTogether(std::vector<Launch> &launches, double limitSeconds)
    {
        QElapsedTimer step;
        step.start();
        // A polling loop: each pass looks at each unfinished launch once and takes at most one
        // action for it. It ends after a pass that finds them all finished.
        for (;;) {
            bool pending = false;
            for (Launch &launch : launches) {
                if (launch.finished)
                    continue;
                pending = true;
                if (!launch.started) {
                    // Measured from the start of the step: a delay of 0.25 starts the writer on
                    // the first pass at or after 250 ms.
                    if (step.elapsed() >= qint64(launch.writer.startDelay * 1000)) {
                        launch.process->start(qEnvironmentVariable("QC_CLI"), launch.arguments);
                        launch.clock.start();
                        launch.started = true;
                    }
                    continue;
                }
                RunRecord &record = launch.record;
                const double seconds = double(launch.clock.elapsed()) / 1000.0;
                // Checked before the signal and the limit, so a writer that ended by itself just
                // before its stop time is recorded with no signal sent.
                if (launch.process->state() == QProcess::NotRunning) {
                    launch.finished = true;
                    record.seconds = seconds;
                    if (launch.process->error() == QProcess::FailedToStart)
                        result.failure =
                            QStringLiteral("cannot start quorvex-cli: %1").arg(launch.process->errorString());
                    record.crashed = launch.process->exitStatus() == QProcess::CrashExit;
                    record.exitCode = launch.process->exitCode();
                    record.out = launch.process->readAllStandardOutput();
                    record.err = launch.process->readAllStandardError();
                } else if (record.signal != Stop::None && record.signalledAt < 0
                           && seconds >= launch.writer.stopAfter) {
                    // A negative signalledAt marks a signal not yet sent. Setting it here keeps
                    // later passes from sending a second one, and it holds the actual moment,
                    // which may be a little after stopAfter.
                    record.signalledAt = seconds;
                    if (record.signal == Stop::Term)
                        launch.process->terminate();
                    else
                        launch.process->kill();
                } else if (seconds > limitSeconds + hangSeconds) {
                    // Only marks and kills the run; the next pass finds the process ended and
                    // collects its output and exit status like any other's.
                    record.hung = true;
                    launch.process->kill();
                    launch.process->waitForFinished(5000);
                }
            }
            if (!pending)
                break;
            // Waits by running the event loop, which QProcess needs to notice output and the end
            // of a process. A plain sleep would leave the states above unchanged.
            QTest::qWait(5);
        }
        QTest::qWait(settleMs);
        // Picks up a new port printed during the step and keeps the simulator's messages up to
        // date.
        readSimulatorLines();
    }

    void disagree(const QString &where, const QString &what)
    {
        // Printed when found, so a disagreement stands in the log next to the step it belongs to.
        ++result.disagreements;
        out << QStringLiteral("%1: DISAGREEMENT: %2\n").arg(where, what);
    }

    void reportRun(const QString &where, const Launch &launch, const Verdict &verdict)
    {
        for (const QString &disagreement : verdict.disagreements)
            disagree(where, disagreement);
        // The command line and the full output are added only when something is wrong, to keep a
        // good round short.
        if (!verdict.disagreements.isEmpty()) {
            out << QStringLiteral("%1: its arguments: %2\n").arg(where, launch.arguments.join(QLatin1Char(' ')));
            out << QStringLiteral("%1: its output: %2\n").arg(where, shownOutput(launch.record.out));
            out << QStringLiteral("%1: its errors: %2\n").arg(where, shownOutput(launch.record.err));
        }
    }

    static QString runText(const Launch &launch, bool fleet)
    {
        return QStringLiteral("%1: %2 in %3 s")
            .arg(describe(launch.writer, fleet))
            .arg(launch.record.crashed ? QStringLiteral("ended by a signal")
                                       : QStringLiteral("exit %1").arg(launch.record.exitCode))
            .arg(launch.record.seconds, 0, 'f', 2);
    }

    static QString errorsText(const Launch &launch)
    {
        return launch.record.err.isEmpty() ? QString() : QStringLiteral(": ") + shownOutput(launch.record.err);
    }

    void runStep(int index, const StepPlan &step)
    {
        const QString where = QStringLiteral("%1 step %2").arg(prefix).arg(index + 1);
        // The simulator may have restarted since the last step, and the peer addresses below have
        // to name its current port.
        readSimulatorLines();
        // Taken before any writer starts: the stores as they are now, after earlier steps, are
        // what keepAddress and the judge refer to.
        QList<StoreImage> before;
        for (int controller = 0; controller < plan.controllers; ++controller) {
            const std::optional<StoreImage> store = readStore(controller);
            if (!store)
                return;
            before << *store;
        }

        std::vector<Launch> launches;
        double limit = 0;
        for (int w = 0; w < step.writers.size(); ++w) {
            Launch launch;
            launch.writer = step.writers.at(w);
            // A lone writer goes by the step's name; two are numbered from 1.
            launch.label = step.writers.size() == 1 ? where : QStringLiteral("%1 writer %2").arg(where).arg(w + 1);
            launch.path = filePath(launch.writer.file, launch.writer.copy);
            // Asked for anew for each writer, since two of them may run at the same time.
            launch.arguments << QStringLiteral("--udp=%1").arg(freeUdpPort());
            for (int controller = 0; controller < plan.controllers; ++controller)
                launch.arguments << QStringLiteral("--peer") << peer(controller);
            // The writer's options go before the command words, which are added next.
            launch.arguments += writerOptions(launch.writer);
            if (step.fleet)
                launch.arguments << QStringLiteral("fleet");
            launch.arguments << QStringLiteral("load") << launch.path;
            // A planned timeout of 0 passes no option, so the 10 here has to match the default
            // that the command line program uses.
            launch.record.timeout = launch.writer.timeout > 0 ? launch.writer.timeout : 10;
            launch.record.signal = launch.writer.stop;
            launch.process = cliProcess();
            // One limit serves the whole step, the largest any writer needs: with timeouts of 3
            // and 10 seconds it is 10 plus the margin. It is applied to each writer's own clock.
            limit = qMax(limit, step.fleet ? fleetLimitSeconds : launch.record.timeout + marginSeconds);
            launches.push_back(std::move(launch));
        }
        runTogether(launches, limit);
        // A writer that could not be started leaves nothing to judge, and the failure ends the
        // round.
        if (!result.failure.isEmpty())
            return;

        // Read once all writers have ended and the settling time is over, so that a store command
        // still on its way is counted.
        QList<StoreImage> after;
        for (int controller = 0; controller < plan.controllers; ++controller) {
            const std::optional<StoreImage> store = readStore(controller);
            if (!store)
                return;
            after << *store;
        }
        const std::optional<QList<JournalRecord>> journal = newJournalEntries();
        if (!journal) {
            // Without the journal the runs cannot be judged, but they are still logged, and each
            // gets an entry in the outcomes so the count of writes stays right.
            for (const Launch &launch : launches) {
                out << QStringLiteral("%1: %2, not judged%3\n")
                           .arg(launch.label, runText(launch, step.fleet), errorsText(launch));
                result.outcomes << QStringLiteral("not judged");
            }
            disagree(where, unreadableJournal);
            // Ends the round after this step without calling it a failure; the unreadable journal
            // has just been counted as a disagreement.
            judgeable = false;
            return;
        }
        QList<JournalRecord> entries = *journal;

        for (const Launch &launch : launches) {
            const PlannedFile &file = plan.files.at(launch.writer.file);
            // A flawed file must not be written whatever the options, while one for another model
            // may be if the writer was told to take any.
            const bool shouldWrite = !file.flaw && (file.header.model == plan.model || launch.writer.anyModel);
            // Has to equal the journal's text, path included, because mine() finds a writer's
            // entries by it.
            const QString action =
                step.fleet ? QStringLiteral("fleet load") : QStringLiteral("load %1").arg(launch.path);
            QList<WriteContext> contexts;
            for (int controller = 0; controller < plan.controllers; ++controller) {
                // With keepAddress the network values come from what this controller held before
                // the step, so a fleet's controllers can each expect a different image from one
                // file.
                const StoreImage expected =
                    launch.writer.keepAddress ? file.values.withNetworkOf(before.at(controller)) : file.values;
                // The last value tells the judge whether this writer was alone; with two, the
                // store afterwards may be the work of the other.
                contexts << WriteContext{before.at(controller), after.at(controller), expected, shouldWrite,
                                         launches.size() == 1};
                // Added before the check for invented values below, and kept for later steps,
                // since values of an earlier file may still be in the store then.
                possible[controller] << expected;
            }
            // The entries of this writer, taken from the list.
            auto mine = [&](const QString &link) {
                // Entries taken are removed from the shared list, so none can be credited to two
                // writers, and what is left at the end belongs to no write.
                QList<JournalRecord> taken;
                for (auto it = entries.begin(); it != entries.end();) {
                    // An empty link matches any. A single load is known by its path alone, while
                    // all entries of a fleet load share one action and need the link to tell the
                    // controllers apart.
                    if (it->action == action && (link.isEmpty() || it->link == link)) {
                        taken << *it;
                        // erase() returns the next position, so the iterator moves on by itself
                        // here and is advanced by hand only in the other branch.
                        it = entries.erase(it);
                    } else {
                        ++it;
                    }
                }
                return taken;
            };
            const QString run = runText(launch, step.fleet);
            if (!step.fleet) {
                // An empty link is enough, as a plain load has one controller.
                const QList<JournalRecord> own = mine(QString());
                const Verdict verdict = judgeLoad(launch.record, own, contexts.first());
                out << QStringLiteral("%1: %2, %3 (journal: %4)%5\n")
                           .arg(launch.label, run, verdict.outcome,
                                own.isEmpty() ? QStringLiteral("no write") : own.last().outcome, errorsText(launch));
                reportRun(launch.label, launch, verdict);
                result.outcomes << verdict.outcome;
                continue;
            }
            out << QStringLiteral("%1: %2\n").arg(launch.label, run);
            QHash<QString, QString> results;
            for (const QByteArray &line : launch.record.out.split('\n')) {
                const int tab = line.indexOf('\t');
                // Lines without a tab, or with nothing before it, are passed over.
                if (tab > 0)
                    results.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1)));
            }
            QStringList lines;
            for (int controller = 0; controller < plan.controllers; ++controller) {
                const QString label = QStringLiteral("%1 controller %2").arg(where).arg(controller + 1);
                // A controller the run did not mention gives an empty text, which is logged as no
                // line and passed to the judge as it is.
                const QString line = results.value(peer(controller));
                const QList<JournalRecord> own = mine(peer(controller));
                const Verdict verdict = judgeFleetController(line, own, contexts.at(controller), launch.record);
                out << QStringLiteral("%1: %2 (journal: %3)\n")
                           .arg(label, line.isEmpty() ? QStringLiteral("no line") : line,
                                own.isEmpty() ? QStringLiteral("no write") : own.last().outcome);
                for (const QString &disagreement : verdict.disagreements)
                    disagree(label, disagreement);
                result.outcomes << verdict.outcome;
                lines << line;
            }
            // The run as a whole is judged after its controllers, from its record and their lines.
            // The verdict's outcome is left empty because the outcomes were already added one per
            // controller.
            reportRun(where, launch, Verdict{QString(), judgeFleetRun(launch.record, lines)});
        }
        // Whatever no writer has claimed by now is an entry the step cannot account for.
        for (const JournalRecord &entry : entries)
            disagree(where, QStringLiteral("journal entry %1 (%2, %3) is of no write made")
                                .arg(entry.id)
                                .arg(entry.action, entry.link));
        for (int controller = 0; controller < plan.controllers; ++controller) {
            // Looks at the store after the step against all that may be in it, whichever writer
            // succeeded, so this check holds for two writers at once as well.
            const QStringList invented = inventedValues(after.at(controller), possible.at(controller));
            if (!invented.isEmpty())
                disagree(QStringLiteral("%1 controller %2").arg(where).arg(controller + 1),
                         QStringLiteral("the store holds values neither it nor any file of the round held: %1")
                             .arg(invented.join(QStringLiteral(", "))));
        }
        out.flush();
    }

    const RoundPlan &plan;
    const QDir directory;
    QTextStream &out;
    const QString prefix;
    // Stays bound for as long as the round lives, which keeps the port from being given to another
    // program.
    QUdpSocket announcements;
    QProcess simulator;
    QByteArray simulatorErrors;
    // Indexed by controller and kept as text, since the ports are only put into addresses.
    QStringList ports;
    QSet<qint64> seenEntries;
    // False once the journal could not be read, and why.
    bool judgeable = true;
    QString unreadableJournal;
    // Per controller, every value its store may hold: what it held before
    // the round, and what was written into it.
    QList<QList<StoreImage>> possible;
    RoundResult result;
};

} // namespace

RoundResult runRound(const RoundPlan &plan, const QString &directory, QTextStream &out, bool showFiles)
{
    // The Round is a temporary that lives until run() has returned, so its socket and processes
    // are gone when the caller gets the result.
    return Round(plan, directory, out).run(showFiles);
}
