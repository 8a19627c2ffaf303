#pragma once

// Runs the simulated controller (gimbal-sim, found through the environment
// variable QC_GIMBAL_SIM that CTest sets) for a test: starts it, reads where
// it listens, stops or kills it, and reads its parameter store.

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include "support/pseudoterminal.h"

class GimbalSimulator
{
public:
    GimbalSimulator() = default;
    GimbalSimulator(const GimbalSimulator &) = delete;
    GimbalSimulator &operator=(const GimbalSimulator &) = delete;
    ~GimbalSimulator() { stop(); }

    // The simulator's path, empty when the environment does not name one.
    static QString program() { return qEnvironmentVariable("QC_GIMBAL_SIM"); }

    // Starts it with the given options (its store goes to a file of this
    // fixture unless --store is among them) and waits for the line that
    // tells its UDP port or pseudo-terminal (with --count, one line for each
    // of `controllers`).
    bool start(const QStringList &arguments = {}, int controllers = 1)
    {
        QStringList all = arguments;
        if (!arguments.contains(QStringLiteral("--store")))
            all << QStringLiteral("--store") << storePath();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program(), all);
        if (!process.waitForStarted(5000)) {
            failure = QStringLiteral("cannot start '%1': %2").arg(program(), process.errorString());
            return false;
        }
        for (int line = 0; line < controllers; ++line) {
            if (!readAddressLine())
                return false;
        }
        return true;
    }

    // Waits for the next line telling where it listens, as printed again
    // after a reboot (chip reset).
    // The wait only bounds a hang: a program started under Wine beside
    // other tests can take seconds before its first line.
    bool readAddressLine(int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!process.canReadLine()) {
            if (process.state() != QProcess::Running) {
                failure = QStringLiteral("the simulator ended (exit code %1) before printing its address line")
                              .arg(process.exitCode());
                return false;
            }
            if (deadline.hasExpired()) {
                failure = QStringLiteral("the simulator printed no address line within %1 s").arg(timeoutMs / 1000);
                return false;
            }
            QTest::qWait(5);
        }
        const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
        const int colon = line.indexOf(QLatin1String(": "));
        const QString kind = line.left(colon);
        const QString where = line.mid(colon + 2);
        if (kind == QLatin1String("serial"))
            serial = where;
        else if (kind == QLatin1String("camera"))
            camera = where;
        else if (kind == QLatin1String("udp")) {
            // "PORT" when bound to every address, else "ADDRESS:PORT".
            port = quint16(where.mid(where.indexOf(QLatin1Char(':')) + 1).toUInt());
            peers << (where.contains(QLatin1Char(':')) ? where : QStringLiteral("127.0.0.1:%1").arg(port));
        } else
            failure = QStringLiteral("unexpected line '%1'").arg(line);
        return kind == QLatin1String("serial") || kind == QLatin1String("udp") || kind == QLatin1String("camera");
    }

    QString serialPath() const { return serial; }
    // With --camera: its stream's address, from the line after the others.
    QString cameraAddress() const { return camera; }
    quint16 udpPort() const { return port; }
    // "ADDRESS:PORT" of every UDP address line read, oldest first.
    QStringList udpPeers() const { return peers; }
    QString errorText() const { return failure; }
    bool isRunning() const { return process.state() == QProcess::Running; }

    // Ends it at once, like a pulled plug.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }

    // Asks it to quit (SIGTERM) and waits; true when it quit cleanly.
    bool stop()
    {
        if (process.state() == QProcess::NotRunning)
            return process.exitStatus() == QProcess::NormalExit;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            kill();
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString storePath() const { return storeDir.filePath(QStringLiteral("gimbal-sim.params")); }

    // The parameter store: the message 20 payload (64 bytes), then the
    // message 21 payload. Empty while nothing has been stored. With --count,
    // `controller` 1 to N names one's store.
    QByteArray storedParameters(int controller = 0) const
    {
        QFile file(controller == 0 ? storePath()
                                   : storeDir.filePath(QStringLiteral("gimbal-sim-%1.params").arg(controller)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir storeDir;
    QProcess process;
    QString camera;
    QString serial;
    quint16 port = 0;
    QStringList peers;
    QString failure;
};

// Skips the test when no simulator is available (run outside CTest).
#define REQUIRE_GIMBAL_SIM()                                                                       \
    do {                                                                                           \
        if (GimbalSimulator::program().isEmpty())                                                  \
            QSKIP("QC_GIMBAL_SIM does not name the simulator");                                    \
    } while (false)

// Skips the test also where there are no pseudo-terminals: the simulator's
// serial end is one.
#define REQUIRE_SERIAL_SIM()                                                                       \
    do {                                                                                           \
        REQUIRE_PSEUDO_TERMINALS();                                                                \
        REQUIRE_GIMBAL_SIM();                                                                      \
    } while (false)
