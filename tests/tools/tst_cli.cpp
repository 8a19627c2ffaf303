#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "journal.h"
#include "paramcodec.h"
#include "paramfile.h"
#include "support/freeport.h"
#include "support/pseudoterminal.h"
#include "support/signals.h"
#include "support/simulator.h"
#include "support/tshark.h"
#include "telemetrycsv.h"

namespace {

// What an exit-code case makes before the run; FILE in its arguments and in
// the error it expects stands for the path made.
enum class Made {
    // The rows with Nothing name a path of their own or none, so FILE does not occur in them.
    Nothing,
    EditedCopy,    // the controller's parameters with a few values changed
    MovedAddress,  // the same with another network.address
    HugeSparseFile,
    Fifo,
    FullDisk,      // FILE holds an old dump on a file system with no room left
    StdoutFull,    // standard output goes to /dev/full
};

// A small tmpfs mounted for one test, where the test may mount one.
class SmallFileSystem
{
public:
    // Mounting needs rights the test may not have. A mount command that fails or cannot be started
    // leaves mounted false, and the caller then skips its row.
    explicit SmallFileSystem(const QString &path) : path(path)
    {
        QDir().mkpath(path);
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {"-t", "tmpfs", "-o", "size=64k", "tmpfs", path}) == 0;
    }
    ~SmallFileSystem()
    {
        // Without this check a failed mount would lead to an attempt to unmount a plain folder.
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {path});
    }
    bool isMounted() const { return mounted; }

    // Writes until the file system is full.
    bool fill() const
    {
        QFile filler(QDir(path).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        // With a size of 64k at most sixteen chunks of 4096 bytes fit, so filling is quick.
        const QByteArray chunk(4096, 'x');
        // QFile buffers what it is given, so write() alone can succeed on a full disk. The flush
        // after each chunk makes the error appear.
        while (filler.write(chunk) == chunk.size() && filler.flush()) {
        }
        // The loop ends only on a failed or short write, and the error confirms it. The filler
        // file stays behind, which keeps the space taken after this object is closed.
        return filler.error() != QFileDevice::NoError;
    }

private:
    QString path;
    bool mounted = false;
};

} // namespace

// Lets the test data table hold a Made. It has to stand outside the unnamed namespace and before
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Made)

// quorvex-cli as scripts run it, against simulated controllers over loopback
// UDP and a pseudo-terminal.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row.
    void init();

    void dumpThenLoadCopiesTheStoredParameters();
    void loadsInARowAreEachStored();
    void rollbackRestoresAnEarlierState();
    void oneJournalForTheWindowAndTheCli();
    void journalThatCannotRecordStopsTheWrite_data();
    void journalThatCannotRecordStopsTheWrite();
    void heldUdpPortIsRefused();
    void restoredDefaultsAreJournaledFieldByField();
    void diffExitCodes_data();
    void diffExitCodes();
    void loadNamesTheRefusedField();
    void writesAreJudgedByTheStore_data();
    void writesAreJudgedByTheStore();
    void loadReadsTheControllerFirst_data();
    void loadReadsTheControllerFirst();
    void silentControllerEndsWithClearError_data();
    void silentControllerEndsWithClearError();
    void discoverListsEveryController();
    void signalEndsWatchCleanly_data();
    void signalEndsWatchCleanly();
    void watchPrintsRowsOrLinkHealth_data();
    void watchPrintsRowsOrLinkHealth();
    void watchRidesOverALoss_data();
    void watchRidesOverALoss();
    void infoOverSerial();
    void captureRecordsTheSession_data();
    void captureRecordsTheSession();
    void badCommandLinesAreUsageErrors_data();
    void badCommandLinesAreUsageErrors();
    void exitCodes_data();
    void exitCodes();
    void fleetBacksUpAndLoadsEveryController();
    void fleetDumpNeverReplacesABackup_data();
    void fleetDumpNeverReplacesABackup();
    void fleetLoadWaitsForSlowStores();

private:
    struct Run
    {
        // Stays -1 when the program did not finish or crashed, a value that no test expects.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    Run cli(const QStringList &arguments);
    // Starts a simulator that announces itself to the CLI's UDP port.
    bool startSimulator(GimbalSimulator &sim, quint16 cliPort, const QStringList &more = {});
    // The same on a free port; returns the CLI's "--udp=PORT", or nothing.
    QString startSimulatorForCli(GimbalSimulator &sim, const QStringList &more = {});
    // The controller's parameters as a file, with a few values changed.
    QByteArray editedCopy(const QByteArray &file);
    // Starts `sim` for the CLI and writes edited.ini, its parameters with a
    // few values changed, into `edited`; the CLI's "--udp=PORT", or nothing.
    QString startWithEditedCopy(GimbalSimulator &sim, QString *edited);
    QString writeFile(const QString &name, const QByteArray &contents);
    QString journalPath() const { return dir.filePath(QStringLiteral("journal.db")); }
    // What the simulator stored in its flash; nothing while it stored nothing.
    static std::optional<DeviceData> stored(const GimbalSimulator &sim);

    // One folder for the whole test object: files of one test are still there in the next, and a
    // name used again is overwritten.
    QTemporaryDir dir;
};

// A skip in here skips the test about to run. The journal's variable is set afresh each time and
// is inherited by the child processes, so a test that pointed it elsewhere cannot mislead the next
// one.
void TestCli::init()
{
    REQUIRE_GIMBAL_SIM();
    if (qEnvironmentVariable("QC_CLI").isEmpty())
        QSKIP("QC_CLI does not name quorvex-cli");
    QVERIFY(dir.isValid());
    // The runs record their writes in a journal of the test's own.
    qputenv("QC_JOURNAL", QFile::encodeName(journalPath()));
}

TestCli::Run TestCli::cli(const QStringList &arguments)
{
    QProcess process;
    // Relative paths in the arguments and in the output, such as backups/..., are therefore inside
    // the scratch folder.
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("QC_CLI"), arguments);
    Run run;
    // Also false when the program could not be started at all, so a wrong QC_CLI ends up in the
    // same branch.
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    // The exit code of a crashed process means nothing, so a crash is reported as -1 and cannot
    // pass for an expected failure.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

bool TestCli::startSimulator(GimbalSimulator &sim, quint16 cliPort, const QStringList &more)
{
    const bool started = sim.start(QStringList{"--console-port", QString::number(cliPort)} + more);
    // The caller learns only true or false, so the simulator's own reason is put in the test log
    // here.
    if (!started)
        qWarning("%s", qPrintable(sim.errorText()));
    return started;
}

QString TestCli::startSimulatorForCli(GimbalSimulator &sim, const QStringList &more)
{
    // Each simulator started this way announces itself to a port of its own. Two of them in one
    // test are therefore heard by separate runs and need no --peer to tell them apart.
    const quint16 port = freeUdpPort();
    // An empty string stands for failure, which each caller checks before it runs the program.
    return startSimulator(sim, port, more) ? QStringLiteral("--udp=%1").arg(port) : QString();
}

QByteArray TestCli::editedCopy(const QByteArray &file)
{
    ParamFile::Contents contents;
    ParamFile::Error error;
    // An empty result makes the program refuse the file later, so a parse failure here still shows
    // up in the test.
    if (!ParamFile::read(file, &contents, &error))
        return QByteArray();
    DeviceData &p = contents.parameters;
    // The changes cover a signed number, an unsigned one, a bit mask and a text. The header is
    // written back as it was read, so the file keeps its model.
    p.gpsOffsetX = qint16(p.gpsOffsetX + 7);
    p.destPort2 = quint16(p.destPort2 + 1);
    // Flips the highest and the lowest bit, so the value changes whatever it was: 0 becomes
    // 2147483649, which would not survive being treated as a signed 32-bit number.
    p.sbusInverseMask ^= 0x80000001u;
    // A blank line and spaces at both ends of a line, which a careless file format would lose.
    // qstrcpy checks no length: the text takes 48 bytes with its terminator and has to fit the
    // field.
    qstrcpy(p.streamText, "rtsp://10.0.0.9/a\n\n  spaced  \nrtsp://10.0.0.9/b");
    return ParamFile::write(contents);
}

QString TestCli::startWithEditedCopy(GimbalSimulator &sim, QString *edited)
{
    const QString udp = startSimulatorForCli(sim);
    if (udp.isEmpty())
        return udp;
    const Run dump = cli({udp, "dump"});
    *edited = dump.exitCode == 0 ? writeFile("edited.ini", editedCopy(dump.out)) : QString();
    return edited->isEmpty() ? QString() : udp;
}

QString TestCli::writeFile(const QString &name, const QByteArray &contents)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return QString();
    return file.fileName();
}

// Runs `run` once: a load run twice is a second write.
#define QVERIFY_RUN(run, code)                                                                     \
    do {                                                                                           \
        const Run done_ = (run);                                                                   \
        QVERIFY2(done_.exitCode == (code), qPrintable(QStringLiteral("exit %1, stderr: %2")       \
                                                          .arg(done_.exitCode)                     \
                                                          .arg(QString::fromUtf8(done_.err))));    \
    } while (false)

void TestCli::dumpThenLoadCopiesTheStoredParameters()
{
    GimbalSimulator first;
    GimbalSimulator second;
    const QString udpA = startSimulatorForCli(first);
    const QString udpB = startSimulatorForCli(second);
    QVERIFY(!udpA.isEmpty() && !udpB.isEmpty());

    // The first controller stores values of its own, edge cases included.
    const Run original = cli({udpA, "dump"});
    // Without a file name the dump goes to standard output, so the parameters are taken from the
    // run's output.
    QVERIFY_RUN(original, 0);
    const QString edited = writeFile("edited.ini", editedCopy(original.out));
    QVERIFY(!edited.isEmpty());
    QVERIFY_RUN(cli({udpA, "load", edited}), 0);
    // A simulator reports empty bytes until something has been stored. Without this check two
    // controllers that stored nothing would compare as equal below.
    QVERIFY(!first.storedParameters().isEmpty());

    const QString dumped = dir.filePath("first.ini");
    // This dump is written to a file by the program itself, so both ways of saving are used in the
    // test.
    QVERIFY_RUN(cli({udpA, "dump", dumped}), 0);
    QVERIFY_RUN(cli({udpB, "load", dumped}), 0);
    QCOMPARE(second.storedParameters(), first.storedParameters());
}

// Each run of the command line is a new session with the same controller:
// its store command must not be taken for a repeat of the last run's, which
// the controller would acknowledge again without storing. Judged by what
// the controller stored, not by what it holds in its memory.
void TestCli::loadsInARowAreEachStored()
{
    GimbalSimulator sim;
    const QString udp = startSimulatorForCli(sim);
    QVERIFY(!udp.isEmpty());
    const Run dump = cli({udp, "dump"});
    QVERIFY_RUN(dump, 0);
    ParamFile::Contents contents;
    ParamFile::Error error;
    QVERIFY(ParamFile::read(dump.out, &contents, &error));
    // The value differs in each run, 101 to 104, since a load of values the controller already
    // holds is not written at all.
    for (int run = 1; run <= 4; ++run) {
        contents.parameters.gpsOffsetX = qint16(100 + run);
        const QString file = writeFile(QStringLiteral("run%1.ini").arg(run), ParamFile::write(contents));
        QVERIFY_RUN(cli({udp, "load", file}), 0);
        DeviceData stored;
        const QByteArray flash = sim.storedParameters();
        // readParameterBlock() gets a bare pointer and no length, so the size has to be checked
        // before it reads.
        QVERIFY(flash.size() > ParamCodec::ParameterBlockSize);
        ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(flash.constData()), stored);
        // A store command taken for a repeat would leave the previous run's value here, for
        // example 101 in the second run.
        QCOMPARE(stored.gpsOffsetX, qint16(100 + run));
    }
}

// Two fields changed by a load, then rolled back from the journal: the
// controller holds what it held before, and the rollback is a write of its
// own. A controller of another model is not written.
void TestCli::rollbackRestoresAnEarlierState()
{
    GimbalSimulator sim;
    GimbalSimulator otherModel;
    const QString udp = startSimulatorForCli(sim);
    // The first simulator keeps the default model, which the refusal below reports as 1, so the
    // two differ.
    const QString udpOther = startSimulatorForCli(otherModel, {"--model", "4"});
    QVERIFY(!udp.isEmpty() && !udpOther.isEmpty());
    const Run original = cli({udp, "dump"});
    QVERIFY_RUN(original, 0);
    const QString backup = writeFile("backup.ini", original.out);
    // The test refers to entries by number, so numbering has to start at 1. The database's side
    // files go too, or an old log could be left beside a new journal.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(journalPath() + suffix);
    // This load becomes entry 1, which holds what the controller had before it.
    QVERIFY_RUN(cli({udp, "load", writeFile("edited.ini", editedCopy(original.out))}), 0);
    // Exit code 1 means that differences were found: the edit has arrived, so the later return to
    // 0 proves something.
    QVERIFY_RUN(cli({udp, "diff", backup}), 1);

    const Run first = cli({"history"});
    QVERIFY_RUN(first, 0);
    // An entry is one line with tabs between its columns, number first. Here it carries the
    // outcome and the names of the changed fields.
    QVERIFY2(first.out.startsWith("1\t") && first.out.contains("\tverified\t")
                 && first.out.contains("gnss_offset_x: "),
             first.out);
    const QString otherPeer = QStringLiteral("127.0.0.1:%1").arg(otherModel.udpPort());
    const Run refused = cli({udpOther, "--peer", otherPeer, "rollback", "1"});
    // Exit code 2 says that the program refused before it wrote anything, which the empty store
    // below confirms.
    QVERIFY_RUN(refused, 2);
    QVERIFY2(refused.err.contains("refused: entry 1 was taken from model 1, the controller is model 4"), refused.err);
    QVERIFY(otherModel.storedParameters().isEmpty());

    QVERIFY_RUN(cli({udp, "rollback", "1"}), 0);
    QVERIFY_RUN(cli({udp, "diff", backup}), 0);
    const Run after = cli({"history"});
    // The newest entry comes first. Two lines in all show that the rollback was recorded as a
    // write and that the refused one left no entry.
    QVERIFY2(after.out.startsWith("2\t") && after.out.count('\n') == 2, after.out);
    // The export gives the state before entry 1. The controller is back in that state, so the diff
    // that follows must find nothing.
    const Run exported = cli({"history", "export", "1", dir.filePath(QStringLiteral("before.ini"))});
    QVERIFY_RUN(exported, 0);
    QVERIFY_RUN(cli({udp, "diff", dir.filePath(QStringLiteral("before.ini"))}), 0);
}

// A write the journal cannot record is not made, and says why; --no-journal
// makes it without.
// Without QC_JOURNAL the command line records its writes in the journal the
// window keeps, and lists the window's.
void TestCli::oneJournalForTheWindowAndTheCli()
{
#ifdef Q_OS_WIN
    QSKIP("the data folder is not taken from XDG_DATA_HOME there");
#endif
    GimbalSimulator sim;
    QString edited;
    const QString udp = startWithEditedCopy(sim, &edited);
    QVERIFY(!udp.isEmpty());

    const QString dataHome = dir.filePath(QStringLiteral("data"));
    {
        QString error;
        const std::unique_ptr<Journal> window =
            Journal::open(dataHome + QStringLiteral("/quorvex-config/journal.db"), &error);
        QVERIFY2(window, qPrintable(error));
        JournalEntry entry;
        entry.face = JournalFace::Window;
        entry.user = QStringLiteral("operator");
        entry.action = QStringLiteral("edit");
        entry.controller.link = QStringLiteral("127.0.0.1:9");
        const std::optional<qint64> id = window->begin(entry, &error);
        QVERIFY2(id, qPrintable(error));
        QVERIFY(window->finish(*id, JournalOutcome::Verified));
    }
    qunsetenv("QC_JOURNAL");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const Run load = cli({udp, "load", edited});
    const Run history = cli({"history", "--json"});
    qputenv("XDG_DATA_HOME", oldDataHome);
    qputenv("QC_JOURNAL", QFile::encodeName(journalPath()));
    QVERIFY_RUN(load, 0);
    QVERIFY_RUN(history, 0);
    QCOMPARE(history.out.count('\n'), 2);
    QVERIFY2(history.out.contains("\"face\":\"window\"") && history.out.contains("\"face\":\"cli\""), history.out);
}

void TestCli::journalThatCannotRecordStopsTheWrite_data()
{
    QTest::addColumn<QStringList>("write"); // FILE: the controller's parameters with a few values changed
    QTest::newRow("load") << QStringList{"load", "FILE"};
    QTest::newRow("restore defaults") << QStringList{"--allow-unreachable", "command", "reset-defaults"};
}

void TestCli::journalThatCannotRecordStopsTheWrite()
{
    QFETCH(QStringList, write);
    GimbalSimulator sim;
    QString edited;
    const QString udp = startWithEditedCopy(sim, &edited);
    QVERIFY(!udp.isEmpty());
    write.replaceInStrings(QStringLiteral("FILE"), edited);
    // A folder where a file stands: the journal's folder cannot be made.
    QVERIFY(!writeFile("not-a-folder", "x").isEmpty());
    qputenv("QC_JOURNAL", QFile::encodeName(dir.filePath(QStringLiteral("not-a-folder/journal.db"))));
    const Run refused = cli(QStringList{udp} + write);
    qputenv("QC_JOURNAL", QFile::encodeName(journalPath()));
    QVERIFY_RUN(refused, 4);
    QVERIFY2(refused.err.contains("journal") && refused.err.contains("--no-journal"), refused.err);
    QVERIFY(sim.storedParameters().isEmpty());
    QVERIFY_RUN(cli(QStringList{udp, "--no-journal"} + write), 0);
    QVERIFY(!sim.storedParameters().isEmpty());
}

// The UDP port is one program's: held by another (here this test), the run
// is refused, naming the holder where the system tells.
void TestCli::heldUdpPortIsRefused()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::Any, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    const Run run = cli({QStringLiteral("--udp=%1").arg(holder.localPort()), "info"});
    QVERIFY_RUN(run, 3);
    QVERIFY2(run.err.contains(QStringLiteral("UDP port %1").arg(holder.localPort()).toUtf8()), run.err);
#ifdef Q_OS_LINUX
    QVERIFY2(run.err.contains(QStringLiteral("(process %1) holds it").arg(QCoreApplication::applicationPid()).toUtf8()),
             run.err);
#endif
}

// Restoring the defaults is journaled with what the controller chose: the
// fields the defaults changed, as read after the restore.
void TestCli::restoredDefaultsAreJournaledFieldByField()
{
    GimbalSimulator sim;
    QString edited;
    const QString udp = startWithEditedCopy(sim, &edited);
    QVERIFY(!udp.isEmpty());
    QVERIFY_RUN(cli({udp, "load", edited}), 0);
    QVERIFY_RUN(cli({udp, "--allow-unreachable", "command", "reset-defaults"}), 0);
    const Run history = cli({"history", "--json"});
    QVERIFY_RUN(history, 0);
    const QByteArray restore = history.out.split('\n').first();
    QVERIFY2(restore.contains("\"restore defaults\"") && restore.contains("gnss_offset_x"), restore);
}

void TestCli::diffExitCodes_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("damage");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named");

    // The three outcomes scripts rely on: 0 for equal, 1 for different, 2 for a file that cannot
    // be used.
    QTest::newRow("same values") << false << false << 0 << QString();
    QTest::newRow("edited values") << true << false << 1 << QStringLiteral("gnss_offset_x");
    QTest::newRow("bad file") << false << true << 2 << QStringLiteral("bad.ini");
}

void TestCli::diffExitCodes()
{
    QFETCH(bool, edit);
    QFETCH(bool, damage);
    QFETCH(int, exitCode);
    QFETCH(QString, named);

    GimbalSimulator sim;
    const QString udp = startSimulatorForCli(sim);
    QVERIFY(!udp.isEmpty());
    const Run dump = cli({udp, "dump"});
    QVERIFY_RUN(dump, 0);

    QByteArray file = edit ? editedCopy(dump.out) : dump.out;
    // The word is put in front of the number, so gnss_offset_x=12 becomes gnss_offset_x=lots12 and
    // no longer reads as a value.
    if (damage)
        file.replace("gnss_offset_x=", "gnss_offset_x=lots");
    // The file has this name in all three rows, but only the damaged one expects to see it in the
    // output.
    const Run diff = cli({udp, "diff", writeFile("bad.ini", file)});
    QVERIFY_RUN(diff, exitCode);
    // Equal values print nothing. Otherwise both streams are searched together, as the field or
    // file name may be on either.
    if (exitCode == 0)
        QVERIFY(diff.out.isEmpty());
    else
        QVERIFY2((diff.out + diff.err).contains(named.toUtf8()), diff.out + diff.err);
}

std::optional<DeviceData> TestCli::stored(const GimbalSimulator &sim)
{
    const QByteArray flash = sim.storedParameters();
    if (flash.size() < ParamCodec::ParameterBlockSize + ParamCodec::StreamHeaderSize)
        return std::nullopt;
    DeviceData record;
    const auto *bytes = reinterpret_cast<const uchar *>(flash.constData());
    ParamCodec::readParameterBlock(bytes, record);
    ParamCodec::readStreamBlock(bytes + ParamCodec::ParameterBlockSize,
                                int(flash.size()) - ParamCodec::ParameterBlockSize, record);
    return record;
}

// Runs of the command line one after the other against one simulator; FILE
// stands for the controller's parameters with a few values changed, MOVED
// for the same on another address in reach (127.0.0.60/8).
struct CliStep
{
    QStringList arguments;
    int exitCode;
};
using CliSteps = QList<CliStep>;
Q_DECLARE_METATYPE(CliSteps)

// What counts is what the controller stored in its flash, not what its
// memory holds: after a refused, interrupted or timed-out store they differ,
// and a retry must put the file into flash or fail, never say it did.
void TestCli::writesAreJudgedByTheStore_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<CliSteps>("steps");
    QTest::addColumn<bool>("fileStored"); // else the flash holds what it held at the start

    const QStringList load{"--timeout", "30", "load", "FILE"};
    const QStringList loadTimingOut{"--timeout", "1", "load", "FILE"};
    QTest::newRow("a refused store, tried again") << QStringList{"--refuse-store"} << CliSteps{{load, 1}, {load, 1}}
                                                   << false;
    QTest::newRow("a store that timed out, tried again")
        << QStringList{"--slow-store", "2"} << CliSteps{{loadTimingOut, 3}, {load, 0}} << true;
    // The address the aborted load left in memory is not kept as stored;
    // a load of a file with the address to keep is the way out (on
    // loopback, where the guard takes the simulator's address for a
    // remote one, with --allow-unreachable).
    QTest::newRow("--keep-address after a load that timed out")
        << QStringList{"--slow-store", "2"}
        << CliSteps{{{"--timeout", "1", "load", "MOVED"}, 3},
                    {QStringList{"--keep-address"} + load, 2},
                    {QStringList{"--allow-unreachable"} + load, 0}}
        << true;
}

void TestCli::writesAreJudgedByTheStore()
{
    QFETCH(QStringList, faults);
    QFETCH(CliSteps, steps);
    QFETCH(bool, fileStored);
    GimbalSimulator sim;
    const QString udp = startSimulatorForCli(sim, faults);
    QVERIFY(!udp.isEmpty());
    const Run dump = cli({udp, "dump"});
    QVERIFY_RUN(dump, 0);
    ParamFile::Contents original;
    ParamFile::Error error;
    QVERIFY(ParamFile::read(dump.out, &original, &error));
    ParamFile::Contents edited;
    QVERIFY(ParamFile::read(editedCopy(dump.out), &edited, &error));
    ParamFile::Contents moved = edited;
    const quint8 inReach[4] = {127, 0, 0, 60};
    std::memcpy(moved.parameters.selfIp, inReach, 4);
    moved.parameters.subnetPrefixLength = 8;
    const quint8 gateway[4] = {127, 0, 0, 1};
    std::memcpy(moved.parameters.gatewayIp, gateway, 4);
    const QString file = writeFile("edited.ini", ParamFile::write(edited));
    const QString movedFile = writeFile("moved.ini", ParamFile::write(moved));

    const auto flashHolds = [&sim](const ParamFile::Contents &contents) {
        const std::optional<DeviceData> flash = stored(sim);
        QStringList differing;
        for (const ParamFile::Difference &difference : ParamFile::differences(*flash, contents.parameters))
            differing << difference.field;
        if (!differing.isEmpty())
            qWarning("the store differs in %s", qPrintable(differing.join(QStringLiteral(", "))));
        return flash && differing.isEmpty();
    };
    for (const CliStep &step : steps) {
        // Named, so that a run does not wait for the announcements the
        // controller leaves off for a second after the last one.
        QStringList arguments{udp, "--peer", QStringLiteral("127.0.0.1:%1").arg(sim.udpPort())};
        for (const QString &argument : step.arguments)
            arguments << (argument == QLatin1String("FILE") ? file : argument == QLatin1String("MOVED") ? movedFile : argument);
        const Run run = cli(arguments);
        QVERIFY2(run.exitCode == step.exitCode, qPrintable(QStringLiteral("%1: exit %2, stderr: %3")
                                                               .arg(arguments.join(QLatin1Char(' ')))
                                                               .arg(run.exitCode)
                                                               .arg(QString::fromUtf8(run.err))));
        // A run that says it stored the file did.
        if (run.exitCode == 0)
            QVERIFY2(flashHolds(edited), qPrintable(arguments.join(QLatin1Char(' '))));
    }
    QVERIFY(fileStored ? flashHolds(edited) : !stored(sim) || flashHolds(original));
}

void TestCli::loadNamesTheRefusedField()
{
    GimbalSimulator sim;
    // The simulator takes the field by its name in the code, while the program reports it by its
    // name in the file, gnss_offset_x.
    const QString udp = startSimulatorForCli(sim, {"--refuse-field", "gpsOffsetX"});
    QVERIFY(!udp.isEmpty());
    const Run dump = cli({udp, "dump"});
    QVERIFY_RUN(dump, 0);

    const Run load = cli({udp, "load", writeFile("edited.ini", editedCopy(dump.out))});
    // The exit code is 1 and not 0 although the edited file changes four fields and three of them
    // were taken.
    QVERIFY_RUN(load, 1);
    QVERIFY2(load.out.contains("gnss_offset_x"), load.out);
    // Only the refused field is reported.
    QCOMPARE(load.out.count('\n'), 1);
    QVERIFY(!load.err.isEmpty());
}

void TestCli::loadReadsTheControllerFirst_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("fileModel"); // -1: the controller's
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("written");

    QTest::newRow("values held already") << false << -1 << QStringList{} << 0 << true;
    QTest::newRow("another model") << true << 5 << QStringList{} << 2 << false;
    QTest::newRow("another model, --any-model") << true << 5 << QStringList{"--any-model"} << 0 << true;
}

// A file the controller's memory holds already is stored all the same (its
// flash may differ); a file saved from another model is loaded only when
// asked for.
void TestCli::loadReadsTheControllerFirst()
{
    QFETCH(bool, edit);
    QFETCH(int, fileModel);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(bool, written);

    GimbalSimulator sim;
    // The model is set so that it is known to differ from the 5 written into the file.
    const QString udp = startSimulatorForCli(sim, {"--model", "2"});
    QVERIFY(!udp.isEmpty());
    const Run dump = cli({udp, "dump"});
    QVERIFY_RUN(dump, 0);
    ParamFile::Contents contents;
    ParamFile::Error error;
    QVERIFY(ParamFile::read(edit ? editedCopy(dump.out) : dump.out, &contents, &error));
    // With -1 the model stays as the dump gave it, which is the controller's own.
    if (fileModel >= 0)
        contents.header.model = quint8(fileModel);

    const Run load = cli(QStringList{udp} + options + QStringList{"load", writeFile("load.ini", ParamFile::write(contents))});
    QVERIFY_RUN(load, exitCode);
    // The simulator starts with an empty store, so any content in it comes from this load.
    QCOMPARE(!sim.storedParameters().isEmpty(), written);
    if (exitCode == 2)
        QVERIFY2(load.err.contains("model 5") && load.err.contains("model 2"), load.err);
}

void TestCli::silentControllerEndsWithClearError_data()
{
    QTest::addColumn<bool>("namePeer");
    QTest::addColumn<QString>("reason");

    // Without --peer the program waits for an announcement that does not come; with it, the
    // program asks an address where no controller answers. The two need different messages.
    QTest::newRow("nobody heard") << false << QStringLiteral("no controller heard");
    QTest::newRow("named peer silent") << true << QStringLiteral("no answer");
}

void TestCli::silentControllerEndsWithClearError()
{
    QFETCH(bool, namePeer);
    QFETCH(QString, reason);

    // The short timeout keeps the test quick, since both rows run until it expires.
    QStringList arguments{QStringLiteral("--udp=%1").arg(freeUdpPort()), "--timeout", "2"};
    if (namePeer)
        arguments << "--peer" << QStringLiteral("127.0.0.1:%1").arg(freeUdpPort());
    const Run run = cli(arguments << "info");
    // Exit code 3 stands for a controller that was not heard or did not answer.
    QVERIFY_RUN(run, 3);
    QVERIFY(run.out.isEmpty());
    // One line and no more, and nothing on standard output, so a script that reads the output does
    // not take an error for data.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains(reason.toUtf8()), run.err);
}

void TestCli::discoverListsEveryController()
{
    const quint16 port = freeUdpPort();
    GimbalSimulator sims[3];
    const QStringList models{"1", "2", "3"};
    // All three announce themselves to the same port, so one run has to tell them apart by their
    // source ports.
    for (int i = 0; i < 3; ++i)
        QVERIFY(startSimulator(sims[i], port, {"--model", models[i]}));
    // Lies in the working directory, where the program picks it up. It names model 2 only, so the
    // rows of models 1 and 3 must have an empty name column.
    writeFile("ModelMap.ini", "2,Twin Eye,1,2\n");

    const Run run = cli({QStringLiteral("--udp=%1").arg(port), "--timeout", "2", "discover"});
    QVERIFY_RUN(run, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QStringList seenPorts;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> columns = line.split('\t');
        QCOMPARE(columns.size(), 5);
        // The first column is address:port; the part after the last colon is the port.
        seenPorts << QString::fromUtf8(columns[0].mid(columns[0].lastIndexOf(':') + 1));
        QVERIFY(models.contains(QString::fromUtf8(columns[1])));
        QCOMPARE(columns[2], columns[1] == "2" ? QByteArray("Twin Eye") : QByteArray());
        QVERIFY(!columns[3].isEmpty());
    }
    // The controllers are listed in no fixed order, so both lists are sorted. Equal lists then
    // mean that each controller appears exactly once.
    seenPorts.sort();
    QStringList expected;
    for (const GimbalSimulator &sim : sims)
        expected << QString::number(sim.udpPort());
    expected.sort();
    QCOMPARE(seenPorts, expected);
}

// `watch` runs until it is stopped: Ctrl+C or a SIGTERM ends it through its
// event loop with exit code 0, not by the signal.
void TestCli::signalEndsWatchCleanly_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void TestCli::signalEndsWatchCleanly()
{
    REQUIRE_SIGNALS();
    QFETCH(int, signalNumber);
    GimbalSimulator sim;
    const QString udp = startSimulatorForCli(sim);
    QVERIFY(!udp.isEmpty());
    // Started directly, because cli() waits for the end of a program that here ends only when told
    // to.
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("QC_CLI"), {udp, "watch"});
    QVERIFY(process.waitForStarted());
    // The first line shows that watch is at work. A signal sent during start-up could arrive
    // before the program is ready to handle it.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 20000);
    QVERIFY(sendSignal(process, signalNumber));
    QVERIFY(process.waitForFinished(20000));
    // A process that a signal kills is reported as CrashExit on Unix, so this tells a handled
    // signal from a fatal one.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestCli::watchPrintsRowsOrLinkHealth_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("firstLine"); // empty: every line matches `line`
    QTest::addColumn<QString>("line");
    const QString number = QStringLiteral("-?\\d+\\.\\d+");
    // The pattern asks for a number and then as many further fields as there are telemetry
    // columns: with 12 columns a row has 13 fields.
    QTest::newRow("csv") << QStringList{"--csv"} << telemetrycsv::headerLine()
                         << QStringLiteral("^%1(,[^,]*){%2}$").arg(number).arg(telemetrycsv::columns().size());
    // A single arg() fills all three places marked %1. A dash is accepted for the round-trip times
    // and for the time since the controller was heard.
    QTest::newRow("stats")
        << QStringList{"--stats"} << QString()
        << QStringLiteral("^frames_per_s=\\d+ retransmitted_pct=%1 checksum_drops=\\d+ length_drops=\\d+ "
                          "rtt_median_ms=(%1|-) rtt_worst_ms=(%1|-) since_heard_ms=(\\d+|-)$")
               .arg(number);
    QTest::newRow("stats as JSON") << QStringList{"--stats", "--json"} << QString()
                                   << QStringLiteral("^\\{.*\"retransmitted_pct\":.*\"since_heard_ms\":.*\\}$");
}

// --csv: the recording's header, then its rows; --stats: the link health,
// once a second.
void TestCli::watchPrintsRowsOrLinkHealth()
{
    REQUIRE_SIGNALS();
    QFETCH(QStringList, options);
    QFETCH(QString, firstLine);
    QFETCH(QString, line);
    GimbalSimulator sim;
    const QString udp = startSimulatorForCli(sim);
    QVERIFY(!udp.isEmpty());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("QC_CLI"), QStringList{udp, "watch"} + options);
    QVERIFY(process.waitForStarted());
    QByteArray out;
    // Each poll appends what has arrived and then counts. Three lines give the header and two
    // rows, or three seconds of link health.
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAll(), out.count('\n') >= 3), 20000);
    QVERIFY(sendSignal(process, SIGTERM));
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    // Takes what was printed between the last poll and the end of the program.
    out += process.readAll();
    // Each line is written whole.
    QVERIFY(out.endsWith('\n'));
    QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    // The header is taken off the list, so that the remaining lines can all be held against one
    // pattern.
    if (!firstLine.isEmpty())
        QCOMPARE(lines.takeFirst(), firstLine);
    const QRegularExpression pattern(line);
    for (const QString &printed : lines)
        QVERIFY2(pattern.match(printed).hasMatch(), qPrintable(printed));
}

void TestCli::watchRidesOverALoss_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial port replugged") << true;
    QTest::newRow("UDP controller rebooted on a new port") << false;
}

// The simulator power cycles: watch says so on standard error, once for the
// loss and once for the return, and its rows go on.
void TestCli::watchRidesOverALoss()
{
    REQUIRE_SIGNALS();
    QFETCH(bool, serial);
    if (serial)
        REQUIRE_SERIAL_SIM();
    GimbalSimulator sim;
    const QStringList powerCycle{"--restart-after", "2"};
    // The program opens this link and names it in its messages, so the expected lines do not
    // depend on which terminal device the simulator gets.
    const QString linkPath = dir.filePath(QStringLiteral("gimbal"));
    QStringList link;
    QString lostLine;
    if (serial) {
        QVERIFY2(sim.start(QStringList{"--serial", "--serial-link", linkPath} + powerCycle), qPrintable(sim.errorText()));
        link = QStringList{"--serial", linkPath};
        lostLine = QStringLiteral("quorvex-cli: serial port %1 lost, waiting for it to return").arg(linkPath);
    } else {
        link = QStringList{startSimulatorForCli(sim, powerCycle)};
        QVERIFY(!link.first().isEmpty());
        // Built now because the port belongs to the first boot. After readAddressLine() below,
        // udpPort() gives the port of the second.
        lostLine = QStringLiteral("quorvex-cli: controller 127.0.0.1:%1 lost, waiting for it to return").arg(sim.udpPort());
    }
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(qEnvironmentVariable("QC_CLI"), link + QStringList{"watch"});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    // Output is collected from the start, so that the loss line is still in err when the return is
    // found.
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError(), err.contains(" is back\n")), 30000);
    // The restarted simulator prints its address again. Reading that line brings udpPort() up to
    // date for the message about the return.
    QVERIFY2(sim.readAddressLine(20000), qPrintable(sim.errorText()));
    const QString backLine = serial ? QStringLiteral("quorvex-cli: serial port %1 is back").arg(linkPath)
                                    : QStringLiteral("quorvex-cli: controller 127.0.0.1:%1 is back").arg(sim.udpPort());
    // Exactly two lines: the loss is not repeated while the program waits.
    QCOMPARE(QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts), (QStringList{lostLine, backLine}));

    // Throws away rows printed up to now, so that the three counted next were printed after the
    // return.
    process.readAllStandardOutput();
    QByteArray rowsSinceBack;
    QTRY_VERIFY_WITH_TIMEOUT((rowsSinceBack += process.readAllStandardOutput(), rowsSinceBack.count('\n') >= 3), 20000);
    // The same process is still running, so the rows come from a recovered link and not from a new
    // start.
    QCOMPARE(process.state(), QProcess::Running);
    QVERIFY(sendSignal(process, SIGTERM));
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
}

void TestCli::infoOverSerial()
{
    REQUIRE_SERIAL_SIM();
    GimbalSimulator sim;
    // The model is set so that the output can be checked for a known value.
    QVERIFY2(sim.start({"--serial", "--model", "2"}), qPrintable(sim.errorText()));
    const Run run = cli({"--serial", sim.serialPath(), "info"});
    QVERIFY_RUN(run, 0);
    QVERIFY2(run.out.contains("model: 2"), run.out);
}

void TestCli::captureRecordsTheSession_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("udp") << false;
    QTest::newRow("serial") << true;
}

// A dump from a controller whose replies are sometimes damaged, captured:
// tshark reads the file through the dissector without a fault; every packet
// is a frame the program sent, one it received or one it dropped with its
// reason, on the controller's link; what it sent is numbered without a gap;
// and the parameter block it received last is what it wrote to the file.
void TestCli::captureRecordsTheSession()
{
    QFETCH(bool, serial);
    if (serial)
        REQUIRE_SERIAL_SIM();
    if (tsharkPath().isEmpty())
        QSKIP("tshark is not installed");
    // The row's name goes into the file names, so the UDP and the serial row do not share a
    // capture.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QString capture = dir.filePath(name + QStringLiteral(".pcapng"));
    const QString dumped = dir.filePath(name + QStringLiteral(".ini"));
    // The rate has to be high enough to damage at least one reply, which is demanded at the end,
    // and low enough for the dump to get through by asking again.
    const QStringList faults{"--corrupt", "0.3", "--seed", "11"};
    GimbalSimulator sim;
    QStringList link;
    QString linkName;
    // Stays 0 in the serial row, where packets are told apart by the kind of record instead.
    quint16 cliPort = 0;
    if (serial) {
        QVERIFY2(sim.start(QStringList{"--serial"} + faults), qPrintable(sim.errorText()));
        link = QStringList{"--serial", sim.serialPath()};
        // The capture names a terminal without its folder: /dev/pts/3 is recorded as pts/3.
        linkName = sim.serialPath().mid(sim.serialPath().indexOf(QLatin1String("pts/")));
    } else {
        cliPort = freeUdpPort();
        QVERIFY(startSimulator(sim, cliPort, faults));
        link = QStringList{QStringLiteral("--udp=%1").arg(cliPort)};
        linkName = QStringLiteral("udp 127.0.0.1:%1").arg(sim.udpPort());
    }
    QVERIFY_RUN(cli(link + QStringList{"--capture", capture, "dump", dumped}), 0);
    QFile file(dumped);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ParamFile::Contents contents;
    ParamFile::Error error;
    // What the program wrote to the file is kept for the last comparison, with what it received
    // according to the capture.
    QVERIFY(ParamFile::read(file.readAll(), &contents, &error));

    const QString fault = tsharkDecodingFault(capture, dir.path());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    const TsharkFields table = tsharkFields(
        capture,
        {"quorvex_capture.kind", "quorvex_capture.link", "quorvex_capture.reason", "ip.src", "ip.dst", "udp.srcport",
         "udp.dstport", "quorvex.msgid", "quorvex.seq", "quorvex.crc.status", "quorvex.param.self_ip"},
        dir.path());
    QVERIFY2(table.result.ok(), qPrintable(table.result.problems.join('\n')));

    const QString cliSide = QString::number(cliPort);
    const QString controllerSide = QString::number(sim.udpPort());
    // -1 means that no sent frame has been seen yet, so the first one sets the start of the
    // numbering.
    int lastSequence = -1;
    int received = 0;
    int dropped = 0;
    QString lastSelfIp;
    for (int i = 0; i < table.packets.size(); ++i) {
        const auto &packet = table.packets[i];
        const QString kind = packet.value("quorvex_capture.kind");
        const bool good = packet.value("quorvex.crc.status") == QLatin1String("1");
        // Kind 2 is a dropped frame. On the serial link 0 is a sent one and 1 a received one; sent
        // and received datagrams are told apart by their ports.
        if (kind == QLatin1String("2")) {
            ++dropped;
            QCOMPARE(packet.value("quorvex_capture.link"), linkName);
            // A datagram is followed by what was dropped of it.
            if (!serial && i > 0) {
                // A damaged datagram appears twice, first as it came and then as dropped. The
                // packet just before must therefore have gone to the program and carry the same
                // sequence number.
                QCOMPARE(table.packets[i - 1].value("udp.dstport"), cliSide);
                QCOMPARE(table.packets[i - 1].value("quorvex.seq"), packet.value("quorvex.seq"));
            }
            const QString reason = packet.value("quorvex_capture.reason");
            // The damage may hit the length as well as the contents, so any of these reasons is
            // accepted.
            QVERIFY2(reason == QLatin1String("crc16 error") || reason == QLatin1String("length error")
                         || reason.contains(QLatin1String("too short")),
                     qPrintable(reason));
        } else if (serial ? kind == QLatin1String("0") : packet.value("udp.srcport") == cliSide) {
            // The damage is in the replies only, so each frame the program sent has to check out.
            QVERIFY(good);
            if (!serial)
                QCOMPARE(packet.value("udp.dstport"), controllerSide);
            else
                QCOMPARE(packet.value("quorvex_capture.link"), linkName);
            const int sequence = packet.value("quorvex.seq").toInt();
            // The sequence number has 16 bits and wraps: 65535 is followed by 0.
            if (lastSequence >= 0)
                QCOMPARE(sequence, (lastSequence + 1) % 65536);
            lastSequence = sequence;
        } else {
            QVERIFY2(serial ? kind == QLatin1String("1") : packet.value("udp.dstport") == cliSide,
                     qPrintable(QStringList(packet.values()).join(' ')));
            // Serial frames are recorded once checked; datagrams as they came.
            QVERIFY(!serial || good);
            // In the UDP row damaged datagrams are counted here too, since they are recorded
            // before they are checked.
            ++received;
            // Message 20 is the parameter block. A later good one replaces an earlier one, which
            // leaves the block that the dump was made from.
            if (good && packet.value("quorvex.msgid") == QLatin1String("20"))
                lastSelfIp = packet.value("quorvex.param.self_ip");
        }
    }
    // These three checks keep the loop from passing on a capture that lacks one of the kinds it
    // examines.
    QVERIFY(lastSequence >= 0);
    QVERIFY(received > 0);
    QVERIFY2(dropped > 0, "no damaged reply was recorded as dropped");
    QCOMPARE(lastSelfIp, ParamCodec::ipv4Text(contents.parameters.selfIp));
}

void TestCli::badCommandLinesAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("named"); // what the error line names; empty: not looked at

    QTest::newRow("no command") << QStringList{} << QByteArray();
    QTest::newRow("unknown command") << QStringList{"fly"} << QByteArray("fly");
    QTest::newRow("missing file") << QStringList{"load"} << QByteArray();
    QTest::newRow("port out of range") << QStringList{"--udp=70000", "info"} << QByteArray("'70000'");
    QTest::newRow("peer without port") << QStringList{"--peer", "127.0.0.1", "info"} << QByteArray("'127.0.0.1'");
    // The C library's legacy address forms would reach another unit.
    for (const char *peer : {"127.0.5:5", "0177.0.0.5:5", "0x7f.0.0.5:5", "2130706437:5", "192.168.5:5000",
                             "010.0.0.5:5", "127.0.0.5:05"}) {
        QTest::addRow("--peer %s", peer) << QStringList{"--peer", peer, "fleet", "dump", "backups"}
                                         << QByteArray("'") + peer + "'";
    }
    QTest::newRow("serial and peer") << QStringList{"--serial", "/dev/null", "--peer", "127.0.0.1:5", "info"}
                                     << QByteArray();
    QTest::newRow("unknown operator command") << QStringList{"--peer", "127.0.0.1:5", "--timeout", "5",
                                                            "command", "self-destruct"}
                                              << QByteArray("self-destruct");
    QTest::newRow("capture without a file") << QStringList{"--capture=", "info"} << QByteArray();
    QTest::newRow("csv as JSON") << QStringList{"--csv", "--json", "watch"} << QByteArray();
    // The folder does not exist, so the capture cannot be created. This has to be noticed before
    // the peer is written to.
    QTest::newRow("capture in a missing folder")
        << QStringList{"--capture", "no-such-folder/x.pcapng", "--peer", "127.0.0.1:5", "info"}
        << QByteArray("no-such-folder/x.pcapng");
}

// Nothing is sent: the run ends before the link opens (a --peer of these
// rows would be written to at once).
void TestCli::badCommandLinesAreUsageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, named);
    const Run run = cli(arguments);
    QVERIFY_RUN(run, 2);
    QCOMPARE(run.err.count('\n'), 1);
    // An empty name is contained in any text, so rows without one pass here.
    QVERIFY2(run.err.contains(named), run.err);
    // The fleet dump rows would have made this folder. A later test uses the same name in the same
    // scratch folder, so this one has to run before it, as the order of the slots ensures.
    QVERIFY(!QDir(dir.filePath("backups")).exists());
}

void TestCli::exitCodes_data()
{
    QTest::addColumn<bool>("controller");
    QTest::addColumn<QStringList>("faults"); // the simulator's
    QTest::addColumn<Made>("made");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("signalNumber"); // 0: none is sent
    QTest::addColumn<QByteArray>("signalAfter"); // the progress line it waits for
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said"); // the one error line, empty for none
    QTest::addColumn<QByteArray>("journaled"); // the outcome the journal records; empty: no write

    const QStringList none;
    const QStringList load{"--timeout", "60", "load", "FILE"};

    // Interrupted: the line tells how far the load got.
    QTest::newRow("load interrupted while listening (SIGINT)")
        << false << none << Made::EditedCopy << load << SIGINT << QByteArray("listening on UDP port") << 130
        << QByteArray("interrupted before a controller was heard") << QByteArray();
    QTest::newRow("load interrupted before the store was acknowledged (SIGTERM)")
        << true << QStringList{"--slow-store", "60"} << Made::EditedCopy << load << SIGTERM
        << QByteArray("uploaded; storing") << 143
        << QByteArray("interrupted after the upload: the controller may hold the file's values unstored")
        << QByteArray("interrupted");

    // What the controller does with a load.
    QTest::newRow("store refused") << true << QStringList{"--refuse-store"} << Made::EditedCopy << load << 0
                                   << QByteArray() << 1 << QByteArray("the controller refused to store")
                                   << QByteArray("refused");
    QTest::newRow("--keep-address, after the command's name")
        << true << none << Made::MovedAddress << QStringList{"load", "FILE", "--keep-address"} << 0 << QByteArray()
        << 0 << QByteArray() << QByteArray("verified");

    // Network settings that would put the controller out of this computer's
    // reach (loopback here) are not written unasked.
    QTest::newRow("load moving the address out of reach")
        << true << none << Made::MovedAddress << QStringList{"load", "FILE"} << 0 << QByteArray() << 2
        << QByteArray("nothing written: the new address 10.9.8.7/24 is outside this computer's network 127.0.0.1/8")
        << QByteArray();
    QTest::newRow("restoring the defaults over UDP")
        << true << none << Made::Nothing << QStringList{"command", "reset-defaults"} << 0 << QByteArray() << 2
        << QByteArray("nothing written: the defaults bring the factory's network settings") << QByteArray();
    QTest::newRow("restoring the defaults over UDP, --allow-unreachable")
        << true << none << Made::Nothing << QStringList{"--allow-unreachable", "command", "reset-defaults"} << 0
        << QByteArray() << 0 << QByteArray() << QByteArray("done, not read back");
    QTest::newRow("load moving the address out of reach, --allow-unreachable")
        << true << none << Made::MovedAddress << QStringList{"--allow-unreachable", "load", "FILE"} << 0
        << QByteArray() << 0 << QByteArray() << QByteArray("verified");

    // Output that cannot be written, or must not be replaced.
    QTest::newRow("dump into a full file system") << true << none << Made::FullDisk << QStringList{"dump", "FILE"}
                                                  << 0 << QByteArray() << 4
                                                  << QByteArray("cannot write FILE: No space left on device") << QByteArray();
    QTest::newRow("dump to standard output on /dev/full")
        << true << none << Made::StdoutFull << QStringList{"dump"} << 0 << QByteArray() << 4
        << QByteArray("cannot write to standard output: No space left on device") << QByteArray();
    QTest::newRow("dump onto a device") << false << none << Made::Nothing << QStringList{"dump", "/dev/null"} << 0
                                        << QByteArray() << 2 << QByteArray("/dev/null: not a regular file") << QByteArray();

    // Input refused before it is read.
    QTest::newRow("load a sparse file over the limit")
        << false << none << Made::HugeSparseFile << QStringList{"load", "FILE"} << 0 << QByteArray() << 2
        << QByteArray("FILE: larger than the limit of 1 MiB") << QByteArray();
    QTest::newRow("load a fifo") << false << none << Made::Fifo << QStringList{"load", "FILE"} << 0 << QByteArray()
                                 << 2 << QByteArray("FILE: not a regular file") << QByteArray();
    QTest::newRow("diff a directory") << false << none << Made::Nothing << QStringList{"diff", "."} << 0
                                      << QByteArray() << 2 << QByteArray(".: not a regular file") << QByteArray();
    for (const char *timeout : {"nan", "inf", "-1", "0", "1e9"}) {
        QTest::addRow("--timeout %s", timeout)
            << false << none << Made::Nothing << QStringList{"--timeout", timeout, "info"} << 0 << QByteArray() << 2
            << QByteArray("--timeout takes seconds above 0 and below a day") << QByteArray();
    }
}

// Each run's exit code and its one error line; its standard error is a
// terminal where the system has pseudo-terminals, so the progress lines tell
// when to send a signal. A run that failed stored nothing.
void TestCli::exitCodes()
{
    QFETCH(bool, controller);
    QFETCH(QStringList, faults);
    QFETCH(Made, made);
    QFETCH(QStringList, arguments);
    QFETCH(int, signalNumber);
    QFETCH(QByteArray, signalAfter);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    QFETCH(QByteArray, journaled);
    // The progress line to wait for is written to a terminal only.
    if (signalNumber) {
        // Both are asked for only in rows with a signal, so the others still run where these are
        // lacking.
        REQUIRE_SIGNALS();
        REQUIRE_PSEUDO_TERMINALS();
    }
#ifndef Q_OS_UNIX
    if (made == Made::Fifo || made == Made::StdoutFull || arguments.contains(QStringLiteral("/dev/null")))
        QSKIP("needs a FIFO, /dev/full or /dev/null; Windows has none of them");
#endif
    // Each run starts the journal afresh.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(journalPath() + suffix);

    GimbalSimulator sim;
    const QString udp = controller ? startSimulatorForCli(sim, faults) : QStringLiteral("--udp=%1").arg(freeUdpPort());
    QVERIFY(!udp.isEmpty());
    QByteArray controllerFile;
    if (controller) {
        const Run dump = cli({udp, "dump"});
        QVERIFY_RUN(dump, 0);
        controllerFile = dump.out;
    } else {
        // No controller is there to dump from, so default values with a save date make a file that
        // editedCopy() can read.
        ParamFile::Contents blank;
        blank.header.saved = QDateTime::currentDateTime();
        controllerFile = ParamFile::write(blank);
    }

    QString file = dir.filePath(QStringLiteral("made.ini"));
    // The rows share this name. A FIFO left by an earlier row would make mkfifo() fail, and
    // opening it for writing would wait for a reader.
    QFile::remove(file);
    const QByteArray oldDump("an older dump\n");
    // Declared outside the switch, so the mount lasts until the old dump has been read back. It is
    // released on each way out of the function, a failed check included.
    std::unique_ptr<SmallFileSystem> disk;
    switch (made) {
    case Made::Nothing:
    case Made::StdoutFull:
        break;
    case Made::EditedCopy:
        QVERIFY(!writeFile("made.ini", editedCopy(controllerFile)).isEmpty());
        break;
    case Made::MovedAddress: {
        ParamFile::Contents contents;
        ParamFile::Error error;
        QVERIFY(ParamFile::read(editedCopy(controllerFile), &contents, &error));
        const quint8 elsewhere[4] = {10, 9, 8, 7};
        std::memcpy(contents.parameters.selfIp, elsewhere, 4);
        QVERIFY(!writeFile("made.ini", ParamFile::write(contents)).isEmpty());
        break;
    }
    case Made::HugeSparseFile: {
        QFile huge(file);
        // The size is set without writing data, so 4 GiB take next to no space. The shift is done
        // in 64 bits because the result does not fit an int.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(4) << 30));
        break;
    }
    case Made::Fifo:
#ifdef Q_OS_UNIX
        // A program that simply opened the FIFO for reading would hang, as nobody writes to it.
        // The run can end only if the kind of file is looked at first.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
        break;
    case Made::FullDisk:
        disk = std::make_unique<SmallFileSystem>(dir.filePath(QStringLiteral("small")));
        if (!disk->isMounted())
            QSKIP("cannot mount a tmpfs here");
        // The path changes before FILE is replaced below, so the arguments and the expected error
        // name the file on the small disk.
        file = dir.filePath(QStringLiteral("small/backup.ini"));
        // The old dump has to be written first; once the disk is filled there is no room for it.
        QVERIFY(!writeFile("small/backup.ini", oldDump).isEmpty());
        QVERIFY(disk->fill());
        break;
    }
    // Done after the switch, when the final path is known.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("FILE"), file);
    said.replace("FILE", QFile::encodeName(file));

#ifdef QC_HAVE_PTY
    PseudoTerminal terminal;
    QVERIFY(!terminal.path().isEmpty());
    // Both branches define takeErr, so the code below reads standard error in the same way with or
    // without a terminal.
    const auto takeErr = [&terminal] { return terminal.takeText(); };
#endif
    QProcess process;
    process.setWorkingDirectory(dir.path());
#ifdef QC_HAVE_PTY
    // Has to be set before the start. With a terminal as its standard error the program prints the
    // progress lines that the signal rows wait for.
    process.setStandardErrorFile(terminal.path());
#else
    const auto takeErr = [&process] { return process.readAllStandardError(); };
#endif
    if (made == Made::StdoutFull)
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(qEnvironmentVariable("QC_CLI"), QStringList{udp} + arguments);
    QVERIFY(process.waitForStarted());
    QByteArray err;
    if (signalNumber) {
        // The text is kept while polling, since a progress line may arrive in pieces and the error
        // lines are picked out of the whole later.
        QVERIFY(QTest::qWaitFor([&] { return (err += takeErr()).contains(signalAfter); }, 20000));
        QVERIFY(sendSignal(process, signalNumber));
    }
    QVERIFY(process.waitForFinished(60000));
    err += takeErr();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QList<QByteArray> errorLines;
    for (const QByteArray &line : err.split('\n')) {
        // Progress lines do not begin with the program's name, so they are not counted as errors.
        // trimmed() also removes the carriage return that a terminal puts before a line end.
        if (line.startsWith("quorvex-cli: "))
            errorLines << line.trimmed();
    }
    QVERIFY2(process.exitCode() == exitCode, err);
    QCOMPARE(errorLines.size(), said.isEmpty() ? 0 : 1);
    if (!said.isEmpty())
        QVERIFY2(errorLines.first().contains(said), errorLines.first());

    // A load that succeeded must have stored something, and a run that failed must not have. The
    // dump made beforehand stores nothing.
    if (controller)
        QCOMPARE(!sim.storedParameters().isEmpty(), exitCode == 0);
    if (made == Made::FullDisk) {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // A failed dump must leave the file it was to replace complete, and not empty or cut
        // short.
        QCOMPARE(kept.readAll(), oldDump);
    }
    const Run history = cli({"history", "--json"});
    QVERIFY_RUN(history, 0);
    // The history has one line per write. The journal was removed at the start of the row, so an
    // entry can come only from the run under test.
    QCOMPARE(history.out.count('\n'), journaled.isEmpty() ? 0 : 1);
    if (!journaled.isEmpty())
        QVERIFY2(history.out.contains("\"outcome\":\"" + journaled + '"'), history.out);
    if (arguments.contains(QStringLiteral("--keep-address"))) {
        // Everything but the address was stored.
        QVERIFY_RUN(cli({udp, "--keep-address", "diff", file}), 0);
        // Without the option the same file differs in one line, the address, which shows that the
        // load left it alone.
        const Run diff = cli({udp, "diff", file});
        QVERIFY_RUN(diff, 1);
        QVERIFY2(diff.out.startsWith("address: ") && diff.out.count('\n') == 1, diff.out);
    }
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

// A dozen controllers at once: one keeps its old GNSS offset whatever it is
// sent, one never answers.
void TestCli::fleetBacksUpAndLoadsEveryController()
{
    const quint16 port = freeUdpPort();
    // With the silent peer this makes the 12 controllers that the summary counts. A constant, as
    // it sizes the array.
    constexpr int controllers = 11;
    GimbalSimulator sims[controllers];
    QStringList peers;
    for (int i = 0; i < controllers; ++i) {
        const QStringList faults = i == 0 ? QStringList{"--refuse-field", "gpsOffsetX"} : QStringList{};
        QVERIFY(startSimulator(sims[i], port, faults));
        peers << "--peer" << QStringLiteral("127.0.0.1:%1").arg(sims[i].udpPort());
    }
    // A bound socket that nobody reads takes the requests without a word. A closed port could be
    // reported as unreachable instead, which is a different failure.
    QUdpSocket silent;
    QVERIFY(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString silentPeer = QStringLiteral("127.0.0.1:%1").arg(silent.localPort());
    const QString udp = QStringLiteral("--udp=%1").arg(port);

    const Run dump = cli(QStringList{udp} + peers + QStringList{"--peer", silentPeer, "fleet", "dump", "backups"});
    // One controller without an answer decides the exit code, although the other eleven were
    // saved.
    QVERIFY_RUN(dump, 3);
    const QList<QByteArray> lines = dump.out.trimmed().split('\n');
    QCOMPARE(lines.size(), controllers + 1);
    for (int i = 0; i < controllers; ++i) {
        // The result lines follow the order of the --peer options, so line i belongs to simulator
        // i.
        const QList<QByteArray> columns = lines.at(i).split('\t');
        QCOMPARE(columns.at(0), QStringLiteral("127.0.0.1:%1").arg(sims[i].udpPort()).toUtf8());
        // The simulators all hold the same address, so the backup names would clash if they were
        // made of model, address and date alone.
        QVERIFY2(columns.at(1).startsWith("saved backups/1-192.168.144.108-"), lines.at(i).constData());
        // What was saved is what the controller holds.
        const QString backup = dir.filePath(QString::fromUtf8(columns.at(1).mid(6)));
        QVERIFY_RUN(cli({udp, "--peer", QString::fromUtf8(columns.at(0)), "diff", backup}), 0);
    }
    QCOMPARE(lines.last(), (silentPeer + QStringLiteral("\tno answer")).toUtf8());
    QVERIFY(dump.err.contains("12 controllers, 11 through, 0 failed, 1 did not answer"));

    // One reference file for all, each keeping its own address.
    const Run original = cli({udp, "--peer", QStringLiteral("127.0.0.1:%1").arg(sims[3].udpPort()), "dump"});
    QVERIFY_RUN(original, 0);
    ParamFile::Contents reference;
    ParamFile::Error error;
    QVERIFY(ParamFile::read(editedCopy(original.out), &reference, &error));
    const quint8 otherAddress[4] = {10, 1, 1, 1};
    std::copy(otherAddress, otherAddress + 4, reference.parameters.selfIp);
    const QString file = writeFile("reference.ini", ParamFile::write(reference));
    // The silent peer is left out, so the exit code 1 comes from the one controller that refuses a
    // field.
    const Run load = cli(QStringList{udp, "--keep-address"} + peers + QStringList{"fleet", "load", file});
    QVERIFY_RUN(load, 1);
    const QList<QByteArray> results = load.out.trimmed().split('\n');
    QCOMPARE(results.size(), controllers);
    // The line names the field that was refused; the three other changes went through.
    QCOMPARE(results.at(0).split('\t').at(1), QByteArray("not stored: gnss_offset_x"));
    for (int i = 1; i < controllers; ++i)
        QCOMPARE(results.at(i).split('\t').at(1), QByteArray("verified"));
    // Everything but the address reached every store.
    for (int i = 1; i < controllers; ++i)
        QCOMPARE(sims[i].storedParameters().mid(33, 4), QByteArray("\xC0\xA8\x90\x6C", 4));
}

void TestCli::fleetDumpNeverReplacesABackup_data()
{
    QTest::addColumn<QStringList>("simulator"); // one gimbal-sim process; every controller holds one address
    QTest::addColumn<int>("controllers");
    QTest::addColumn<bool>("listening");        // else each is named by --peer
    QTest::addColumn<int>("runs");              // into the same folder
    QTest::addColumn<bool>("rebooted");         // each comes back from a new port while listened to
    QTest::addColumn<bool>("fullDisk");         // the first run finds the folder's file system full

    const quint16 port = freeUdpPort();
    QTest::newRow("one source port on three addresses")
        << QStringList{"--count", "3", "--addresses", "127.0.0.2", "--port", QString::number(port)} << 3 << false
        << 1 << false << false;
    QTest::newRow("a second run into the same folder") << QStringList{} << 1 << false << 2 << false << false;
    QTest::newRow("a controller that reboots while listened to")
        << QStringList{"--count", "2", "--addresses", "127.0.0.5", "--restart-after", "1"} << 2 << true << 1 << true
        << false;
    QTest::newRow("a full disk, then a run with room") << QStringList{"--count", "3"} << 3 << false << 2 << false
                                                        << true;
}

// Each backup gets a name of its own: <model>-<address>-<date>.ini, then -2,
// -3, ... for names taken in the folder or by another controller of the run;
// a file already there is never replaced. A controller heard again from its
// address on another port is one controller, with one line and one backup.
// A backup that cannot be written leaves no file behind, and its line names
// the file it was to be.
void TestCli::fleetDumpNeverReplacesABackup()
{
    QFETCH(QStringList, simulator);
    QFETCH(int, controllers);
    QFETCH(bool, listening);
    QFETCH(int, runs);
    QFETCH(bool, rebooted);
    QFETCH(bool, fullDisk);
    if (simulator.contains(QStringLiteral("--addresses")))
        REQUIRE_OTHER_LOOPBACK_ADDRESSES();
    std::unique_ptr<SmallFileSystem> disk;
    const QString diskPath = dir.filePath(QStringLiteral("small"));
    if (fullDisk) {
        disk = std::make_unique<SmallFileSystem>(diskPath);
        if (!disk->isMounted())
            QSKIP("cannot mount a tmpfs here");
    }

    const quint16 cliPort = freeUdpPort();
    GimbalSimulator sim;
    QVERIFY(sim.start(QStringList{"--console-port", QString::number(cliPort)} + simulator, controllers));
    QStringList arguments{QStringLiteral("--udp=%1").arg(cliPort), "--timeout", "3"};
    if (!listening) {
        for (const QString &peer : sim.udpPeers())
            arguments << "--peer" << peer;
    }
    const QDir backups(QDir(fullDisk ? diskPath : dir.path()).filePath(QString::fromLatin1(QTest::currentDataTag())));
    arguments << "fleet" << "dump" << backups.path();
    if (fullDisk) {
        QVERIFY(backups.mkpath(QStringLiteral(".")));
        QVERIFY(disk->fill());
        const Run full = cli(arguments);
        QVERIFY_RUN(full, 1);
        const QList<QByteArray> lines = full.out.trimmed().split('\n');
        QCOMPARE(lines.size(), controllers);
        QSet<QByteArray> named;
        for (const QByteArray &line : lines) {
            const QByteArray result = line.split('\t').at(1);
            QVERIFY2(result.startsWith("cannot write " + QFile::encodeName(backups.path())), line.constData());
            named.insert(result.left(result.indexOf(": ")));
        }
        QCOMPARE(named.size(), controllers);
        QCOMPARE(backups.entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFile::remove(QDir(diskPath).filePath(QStringLiteral("filler"))));
        --runs;
    }

    QHash<QString, QByteArray> kept;
    for (int run = 0; run < runs; ++run) {
        // What an earlier run wrote is marked, and must stay as it is.
        for (const QString &name : backups.entryList(QDir::Files)) {
            QFile file(backups.filePath(name));
            QVERIFY(file.open(QIODevice::Append) && file.write("; kept\n") > 0);
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            kept.insert(name, file.readAll());
        }
        const Run dump = cli(arguments);
        QVERIFY_RUN(dump, 0);
        QVERIFY2(dump.err.contains(QStringLiteral("%1 controllers, %1 through").arg(controllers).toUtf8()), dump.err);
        const QList<QByteArray> lines = dump.out.trimmed().split('\n');
        QCOMPARE(lines.size(), controllers);
        QSet<QString> written;
        for (const QByteArray &line : lines) {
            const QList<QByteArray> columns = line.split('\t');
            QVERIFY2(columns.at(1).startsWith("saved "), line.constData());
            written.insert(QFileInfo(QString::fromUtf8(columns.at(1).mid(6))).fileName());
        }
        QCOMPARE(written.size(), controllers);
        for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
            QVERIFY(!written.contains(it.key()));
            QFile file(backups.filePath(it.key()));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value());
        }
        if (rebooted) {
            // The lines name the controllers as they came back.
            for (int controller = 0; controller < controllers; ++controller)
                QVERIFY(sim.readAddressLine());
            QStringList named;
            for (const QByteArray &line : lines)
                named << QString::fromUtf8(line.split('\t').first());
            named.sort();
            QStringList back = sim.udpPeers().mid(controllers);
            back.sort();
            QCOMPARE(named, back);
        }
    }

    // One name, then the same with -2, -3, ...
    QStringList names = backups.entryList(QDir::Files);
    QCOMPARE(names.size(), controllers * runs);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    const QString first = names.takeFirst();
    QVERIFY2(first.startsWith(QLatin1String("1-192.168.144.108-")) && first.endsWith(QLatin1String(".ini")),
             qPrintable(first));
    QStringList expected;
    for (int copy = 2; copy <= controllers * runs; ++copy)
        expected << first.chopped(4) + QStringLiteral("-%1.ini").arg(copy);
    QCOMPARE(names, expected);
}

// A controller that answers its store with "processing" for longer than a
// job's 10 s, or a fleet of them storing at once, is waited for: each ends
// verified, with the file in its store.
void TestCli::fleetLoadWaitsForSlowStores()
{
    const struct
    {
        const char *name;
        int controllers;
        QStringList faults;
    } fleets[] = {
        {"twenty stores of 2 s at once", 20, {"--slow-store", "2"}},
        {"stores longer than a job's 10 s, replies lost", 3, {"--slow-store", "12", "--loss", "0.2", "--seed", "7"}},
    };
    for (const auto &fleet : fleets) {
        const QString count = QString::number(fleet.controllers);
        const quint16 port = freeUdpPort();
        GimbalSimulator sim;
        QVERIFY(sim.start(QStringList{"--console-port", QString::number(port), "--count", count} + fleet.faults,
                          fleet.controllers));
        const QString udp = QStringLiteral("--udp=%1").arg(port);
        QStringList peers;
        for (const QString &peer : sim.udpPeers())
            peers << "--peer" << peer;

        const Run original = cli({udp, "--peer", sim.udpPeers().first(), "dump"});
        QVERIFY_RUN(original, 0);
        ParamFile::Contents reference;
        ParamFile::Error error;
        QVERIFY(ParamFile::read(editedCopy(original.out), &reference, &error));
        const QString file = writeFile("reference.ini", ParamFile::write(reference));
        const Run load = cli(QStringList{udp, "--keep-address"} + peers + QStringList{"fleet", "load", file});
        QVERIFY2(load.exitCode == 0, fleet.name);
        const QList<QByteArray> results = load.out.trimmed().split('\n');
        QCOMPARE(results.size(), fleet.controllers);
        for (const QByteArray &line : results)
            QVERIFY2(line.endsWith("\tverified"), line.constData());
        for (int controller = 1; controller <= fleet.controllers; ++controller) {
            const QByteArray flash = sim.storedParameters(controller);
            QVERIFY2(flash.size() >= ParamCodec::ParameterBlockSize, fleet.name);
            DeviceData storedRecord;
            ParamCodec::readParameterBlock(reinterpret_cast<const uchar *>(flash.constData()), storedRecord);
            QCOMPARE(storedRecord.gpsOffsetX, reference.parameters.gpsOffsetX);
        }
    }
}
