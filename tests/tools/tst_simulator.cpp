/*
 * Runs the simulated gimbal controller and checks, message by message, what a console sees of it.
 * ConsoleEnd plays the console: it frames and sends requests, commands and blocks over UDP and
 * gathers the frames that come back in a list the tests read. The controller is either the
 * separate program, driven through GimbalSimulator, or a SimulatedLink in the test's own event
 * loop, held by InProcessSimulator. Tests call greet() before relying on exchange(), because
 * unasked announcements would otherwise count as answers. After a restart the port has changed and
 * the greeting has to be made again.
 */
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>
// For the console's end of the pseudo-terminal.
#ifdef QC_HAVE_PTY
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include "bytes.h"
#include "commanditem.h"
#include "frame.h"
#include "framecutter.h"
#include "simulatedlink.h"
#include "support/freeport.h"
#include "support/simulator.h"

// The simulated controller on its own, talked to by a test socket that
// plays the console on a port of its own.
class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() ahead of each test function and each data row, so the requirement is
    // checked before any simulator is started.
    void init() { REQUIRE_GIMBAL_SIM(); }

    void announcesItselfUntilHeard();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
    // Both names have to change together, or the rows are no longer found.
    void answersRequests_data();
    void answersRequests();
    void acknowledgesCommandOnceCarriedOut();
    void functionStateFollowsCommands();
    void storedParametersSurviveRestart();
    void restoreDefaultsIsStored();
    void announcesAgainOnceTheConsoleFallsQuiet();
    void dropsTheNextReplies();
    void refusedFieldIsEchoedButKept();
    void storeFaults_data();
    void storeFaults();
    void restartsOnANewPort();
    void restartsByOption();
    void serialLinkFollowsThePowerCycle();
    void quitsCleanlyOnTerminate();
    void runsManyControllers_data();
    void runsManyControllers();
#ifdef QC_WITH_CAMERA
    void cameraIsTheFirstStream();
#endif
    void rejectsBadOptions_data();
    void rejectsBadOptions();
};

namespace {

// One frame as it came back, reduced to its message id and its payload without the frame header.
struct Message
{
    quint16 id = 0;
    QByteArray payload;
};

// Upper limit for a single wait. The waits end as soon as their condition holds, so a generous
// limit costs time only when a test is failing.
const int waitMs = 10000;

// The console's end, on loopback.
class ConsoleEnd
{
public:
    // The cutter calls the lambda for each frame it cuts out of the fed bytes. The payload is
    // copied into a QByteArray of its own, so a stored Message does not depend on the cutter's
    // buffer. Both lambdas capture this, so the object has to stay where it was built.
    ConsoleEnd()
        : cutter(LinkForm::Udp, [this](const uchar *frame, int) {
              const quint16 length = le::u16(frame + frame::LengthOffset);
              received.append({le::u16(frame + frame::MsgIdOffset),
                               QByteArray(reinterpret_cast<const char *>(frame + frame::HeaderSize), length)});
          })
    {
        // Port 0 lets the system choose a free port. The simulator has to be told which one it
        // was, through options() or SimOptions::consolePort.
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            // One readyRead can stand for several datagrams, and Qt does not signal again while
            // some are left unread. The loop therefore empties the socket each time.
            while (socket.hasPendingDatagrams())
                cutter.feed(socket.receiveDatagram().data());
        });
    }

    quint16 port() const { return socket.localPort(); }
    QStringList options() const { return {QStringLiteral("--console-port"), QString::number(port())}; }

    // The port is passed on each call because a restart moves the simulator to another one. The
    // frame sequence counts up per frame sent and wraps after 65535; it is separate from the
    // sequence byte inside a command payload.
    void send(quint16 simulatorPort, quint16 msgId, const QByteArray &payload)
    {
        socket.writeDatagram(buildFrame(LinkForm::Udp, sequence++, msgId,
                                        reinterpret_cast<const uchar *>(payload.constData()),
                                        quint16(payload.size())),
                             simulatorAddress, simulatorPort);
    }

    // Sends and waits for `count` answers; the answers, oldest first.
    QList<Message> exchange(quint16 simulatorPort, quint16 msgId, const QByteArray &payload, int count = 1)
    {
        // Clearing first keeps leftovers of an earlier exchange out of this one. An answer still
        // on its way would land after the clearing and be counted here, so callers pass a count of
        // 2 for commands that are acknowledged twice.
        received.clear();
        send(simulatorPort, msgId, payload);
        // The wait runs the event loop, which is what lets the socket deliver frames, and an
        // in-process simulator work at all. On a timeout the caller gets whatever came, possibly
        // an empty list, so first() relies on at least one answer.
        if (!QTest::qWaitFor([&] { return received.size() >= count; }, waitMs))
            qWarning("%d answers of %d came", int(received.size()), count);
        return received;
    }

    // The first exchange: once message 10 is answered, the announcements
    // have stopped and everything after is an answer.
    bool greet(quint16 simulatorPort)
    {
        received.clear();
        send(simulatorPort, MsgId::Request, request(MsgId::CarrierState));
        // Announcements may still arrive ahead of the answer, so the last message is looked at and
        // not the first.
        return QTest::qWaitFor([&] { return !received.isEmpty() && received.constLast().id == MsgId::CarrierState; },
                               waitMs);
    }

    // A request is nine bytes: the wanted message id in the first two, the rest zero.
    static QByteArray request(quint16 wanted)
    {
        QByteArray payload(9, '\0');
        le::put16(reinterpret_cast<uchar *>(payload.data()), wanted);
        return payload;
    }

    // A command is sixteen bytes: code, sequence and argument, then zeros. The sequence tells a
    // new command from a repeat: sending the same code and sequence again gets the outcome of the
    // first one and does not carry the command out anew.
    static QByteArray command(quint8 code, quint8 sequence, quint8 argument = 0)
    {
        QByteArray payload(16, '\0');
        payload[0] = char(code);
        payload[1] = char(sequence);
        payload[2] = char(argument);
        return payload;
    }

    // Frames gathered since the last clearing, oldest first. Both exchange() and greet() clear it,
    // so a test that needs earlier messages must look at them before calling either.
    QList<Message> received;
    // Where the simulator listens: loopback's first address unless it was
    // put on another.
    QHostAddress simulatorAddress{QHostAddress::LocalHost};

private:
    QUdpSocket socket;
    FrameCutter cutter;
    quint16 sequence = 0;
};

// Builds the expected acknowledgement: two zero bytes, the state, the command code. The states
// used here are 1 for processing, 2 for success and 3 for failure; command 0 is answered with 0.
// Tests sending a nonzero sequence compare from byte 2 on, while storeFaults sends sequence 0 and
// compares all four bytes.
QByteArray acknowledgement(quint8 ack, quint8 code)
{
    return QByteArray().append(char(0)).append(char(0)).append(char(ack)).append(char(code));
}

// A simulator inside the test, announcing itself to the console end.
struct InProcessSimulator
{
    explicit InProcessSimulator(const ConsoleEnd &console, const SimOptions &options = {})
        : link(towards(console, options))
    {
    }
    // Fills in the console's port and a store file inside the temporary folder. The options are
    // taken by value, so the caller's own stay as they were. It runs while link is being
    // initialised and may use only members declared before link.
    SimOptions towards(const ConsoleEnd &console, SimOptions options) const
    {
        options.consolePort = console.port();
        options.storePath = store.filePath(QStringLiteral("params"));
        return options;
    }
    // Prints the link's error text on failure, since the tests only check the returned flag.
    bool start()
    {
        QString error;
        const bool started = link.start(&error);
        if (!started)
            qWarning("%s", qPrintable(error));
        return started;
    }

    // Has to stay above link. Members are built in the order of declaration and link's options
    // need the folder's path; on the way out link goes first, while its folder still exists.
    QTemporaryDir store;
    SimulatedLink link;
};

// Asks for the gimbal state and reads the 32 function bits at offset 38, the last four bytes of
// the 42-byte payload. All ones stands for no answer, which keeps first() from being called on an
// empty list.
quint32 functionState(ConsoleEnd &console, quint16 port)
{
    const QList<Message> answers = console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::GimbalState));
    return answers.isEmpty() ? 0xFFFFFFFF : le::u32(reinterpret_cast<const uchar *>(answers.first().payload.constData()) + 38);
}

} // namespace

void TestSimulator::announcesItselfUntilHeard()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options() << QStringLiteral("--model") << QStringLiteral("12")),
             qPrintable(simulator.errorText()));

    // Nothing has been sent yet, so these messages are unasked. Waiting for two shows that the
    // announcement is repeated and not sent just once at the start.
    QTRY_VERIFY_WITH_TIMEOUT(console.received.size() >= 2, waitMs);
    for (const Message &message : console.received) {
        QCOMPARE(message.id, quint16(MsgId::DeviceInfo));
        QCOMPARE(message.payload.size(), 38);
        // Byte 16 carries the model number given with --model.
        QCOMPARE(quint8(message.payload[16]), quint8(12));
    }
    QVERIFY(console.greet(simulator.udpPort()));
}

void TestSimulator::answersRequests_data()
{
    QTest::addColumn<quint16>("wanted");
    QTest::addColumn<int>("length");
    // Each row names a message to ask for and the payload length its answer must have.
    QTest::newRow("device information") << quint16(MsgId::DeviceInfo) << 38;
    QTest::newRow("gimbal state") << quint16(MsgId::GimbalState) << 42;
    QTest::newRow("carrier state") << quint16(MsgId::CarrierState) << 67;
    QTest::newRow("parameter block") << quint16(MsgId::ParameterBlock) << 64;
    QTest::newRow("stream block") << quint16(MsgId::StreamBlock) << 75;
}

void TestSimulator::answersRequests()
{
    QFETCH(quint16, wanted);
    QFETCH(int, length);
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options()), qPrintable(simulator.errorText()));
    QVERIFY(console.greet(simulator.udpPort()));

    const QList<Message> answers = console.exchange(simulator.udpPort(), MsgId::Request, ConsoleEnd::request(wanted));
    // After the greeting no announcement should be mixed in, so the one message has to be the
    // answer, carrying the id that was asked for.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().id, wanted);
    QCOMPARE(answers.first().payload.size(), length);
}

void TestSimulator::acknowledgesCommandOnceCarriedOut()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options()), qPrintable(simulator.errorText()));
    const quint16 port = simulator.udpPort();
    QVERIFY(console.greet(port));

    // Two answers are expected for one command: state 1 while it is being carried out, then state
    // 2. Bit 8 of the function state then shows that the command took effect.
    QList<Message> answers = console.exchange(port, MsgId::Command, ConsoleEnd::command(2, 40, 1), 2);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).payload.mid(2), acknowledgement(1, 2).mid(2));
    QCOMPARE(answers.at(1).payload.mid(2), acknowledgement(2, 2).mid(2));
    QVERIFY(functionState(console, port) & (1u << 8));

    // The console repeats until it sees success: only that comes back, and
    // the toggle is not carried out twice.
    answers = console.exchange(port, MsgId::Command, ConsoleEnd::command(2, 40, 0));
    // The repeat keeps sequence 40 but carries argument 0. Were it carried out as a new command,
    // bit 8 would be cleared; the check below finds it still set.
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().payload.mid(2), acknowledgement(2, 2).mid(2));
    QVERIFY(functionState(console, port) & (1u << 8));

    // Command 0 gets a single answer, so waiting for a second would run into the time limit.
    answers = console.exchange(port, MsgId::Command, ConsoleEnd::command(0, 41));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().payload.mid(2), acknowledgement(0, 0).mid(2));

    // Code 99 is not a known command. It is still answered twice, and the second answer is state
    // 3, failure.
    answers = console.exchange(port, MsgId::Command, ConsoleEnd::command(99, 42), 2);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(1).payload.mid(2), acknowledgement(3, 99).mid(2));
}

void TestSimulator::functionStateFollowsCommands()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options()), qPrintable(simulator.errorText()));
    const quint16 port = simulator.udpPort();
    QVERIFY(console.greet(port));
    QCOMPARE(functionState(console, port), 1u << 1); // follow

    // Each command has a sequence of its own, so none can pass for a repeat of another. Tracking
    // replaces follow: bit 1 goes out and bit 3 comes on, giving 8 + 512 + 2048 = 2568 with the
    // two switches.
    console.exchange(port, MsgId::Command, ConsoleEnd::command(7, 1, 3), 2); // track
    console.exchange(port, MsgId::Command, ConsoleEnd::command(4, 2, 1), 2); // night vision on
    console.exchange(port, MsgId::Command, ConsoleEnd::command(6, 3, 1), 2); // range finder on
    QCOMPARE(functionState(console, port), (1u << 3) | (1u << 9) | (1u << 11));

    console.exchange(port, MsgId::Command, ConsoleEnd::command(4, 4, 0), 2); // night vision off
    // The argument is not the bit number: lock is argument 1 but sets bit 0. Bit 3 goes out with
    // the change of mode, while the range finder's bit 11 stays, giving 1 + 2048 = 2049.
    console.exchange(port, MsgId::Command, ConsoleEnd::command(7, 5, 1), 2); // lock
    QCOMPARE(functionState(console, port), (1u << 0) | (1u << 11));
}

void TestSimulator::storedParametersSurviveRestart()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options()), qPrintable(simulator.errorText()));
    quint16 port = simulator.udpPort();
    QVERIFY(console.greet(port));

    QByteArray block = console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload;
    // Changes one byte of the block the simulator itself sent, so the other 63 stay values it
    // already holds.
    block[37] = char(16);
    QList<Message> answers = console.exchange(port, MsgId::ParameterBlock, block);
    QCOMPARE(answers.first().id, quint16(MsgId::ParameterBlock));
    QCOMPARE(answers.first().payload, block);
    const QByteArray stream = QByteArray("\x0A\x00\x00\x05\x01", 5) + "rtsp://10.0.0.5/a";
    answers = console.exchange(port, MsgId::StreamBlock, stream);
    QCOMPARE(answers.first().payload, stream);
    // Writing a block changes only the running values. The store stays empty until command 200,
    // which then writes the 64-byte block followed directly by the stream block, here 64 + 22 = 86
    // bytes.
    QVERIFY(simulator.storedParameters().isEmpty());

    console.exchange(port, MsgId::Command, ConsoleEnd::command(200, 1), 2);
    QCOMPARE(simulator.storedParameters(), block + stream);

    // Command 201 restarts the controller. The new port is known only once the next address line
    // has been read, so that has to come before udpPort() is used again.
    console.exchange(port, MsgId::Command, ConsoleEnd::command(201, 2), 2);
    QVERIFY(simulator.readAddressLine(waitMs));
    QVERIFY(simulator.udpPort() != port);
    port = simulator.udpPort();
    QVERIFY(console.greet(port));
    QCOMPARE(console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload, block);
    QCOMPARE(console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::StreamBlock)).first().payload, stream);
}

void TestSimulator::restoreDefaultsIsStored()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options()), qPrintable(simulator.errorText()));
    const quint16 port = simulator.udpPort();
    QVERIFY(console.greet(port));
    const QByteArray defaults =
        console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload;
    QByteArray changed = defaults;
    changed[0] = char(2);
    console.exchange(port, MsgId::ParameterBlock, changed);

    // Command 207 brings back the defaults and stores them by itself: no command 200 is sent, yet
    // the first 64 bytes of the store are the defaults. The stream block behind them is not
    // compared.
    console.exchange(port, MsgId::Command, ConsoleEnd::command(207, 1), 2);

    QCOMPARE(console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload,
             defaults);
    QCOMPARE(simulator.storedParameters().left(64), defaults);
}

// As a controller that streams to its remote address: the next console (or
// command-line tool) finds it without being told its port.
void TestSimulator::announcesAgainOnceTheConsoleFallsQuiet()
{
    ConsoleEnd console;
    InProcessSimulator simulator(console);
    QVERIFY(simulator.start());
    QVERIFY(console.greet(simulator.link.udpPort()));

    console.received.clear();
    // The test sends nothing after the greeting. The message that ends this wait is therefore an
    // announcement, as its id confirms.
    QTRY_VERIFY_WITH_TIMEOUT(!console.received.isEmpty(), waitMs);
    QCOMPARE(console.received.first().id, quint16(MsgId::DeviceInfo));
}

void TestSimulator::dropsTheNextReplies()
{
    ConsoleEnd console;
    InProcessSimulator simulator(console);
    QVERIFY(simulator.start());
    const quint16 port = simulator.link.udpPort();
    QVERIFY(console.greet(port));

    simulator.link.dropNextReplies(2);
    console.received.clear();
    // The requests go out with send(), because exchange() would wait out its full time on a
    // dropped answer. With two replies to drop, the first two requests stay unanswered and only
    // the parameter block arrives.
    for (quint16 wanted : {MsgId::GimbalState, MsgId::CarrierState, MsgId::ParameterBlock})
        console.send(port, MsgId::Request, ConsoleEnd::request(wanted));
    QTRY_VERIFY_WITH_TIMEOUT(!console.received.isEmpty(), waitMs);
    QCOMPARE(console.received.size(), 1);
    QCOMPARE(console.received.first().id, quint16(MsgId::ParameterBlock));
}

void TestSimulator::refusedFieldIsEchoedButKept()
{
    ConsoleEnd console;
    SimOptions options;
    options.refusedFields = QStringList{QStringLiteral("selfIp"), QStringLiteral("streamText")};
    InProcessSimulator simulator(console, options);
    QVERIFY(simulator.start());
    const quint16 port = simulator.link.udpPort();
    QVERIFY(console.greet(port));
    // Both blocks are read before the edit, since their old values are what the refused fields
    // must still hold afterwards.
    const QByteArray block = console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload;
    const QByteArray stream = console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::StreamBlock)).first().payload;

    QByteArray editedBlock = block;
    editedBlock[36] = char(77); // selfIp, refused
    editedBlock[37] = char(16); // subnetPrefixLength, taken
    const QByteArray editedStream = QByteArray("\x0A\x00\x00\x05\x01", 5) + "rtsp://10.0.0.5/a";
    // The echo repeats what was sent, refused fields included. Only reading the block back shows
    // what was kept.
    QCOMPARE(console.exchange(port, MsgId::ParameterBlock, editedBlock).first().payload, editedBlock);
    QCOMPARE(console.exchange(port, MsgId::StreamBlock, editedStream).first().payload, editedStream);
    console.exchange(port, MsgId::Command, ConsoleEnd::command(200, 1), 2);

    // Expected result: byte 36 is the old one, byte 37 the new 16. Of the stream block the five
    // header bytes are taken and the text after them stays as it was.
    QByteArray keptBlock = editedBlock;
    keptBlock[36] = block[36];
    const QByteArray keptStream = editedStream.left(5) + stream.mid(5);
    QCOMPARE(console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).first().payload,
             keptBlock);
    QCOMPARE(console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::StreamBlock)).first().payload,
             keptStream);
    QFile store(simulator.store.filePath("params"));
    QVERIFY(store.open(QIODevice::ReadOnly));
    // The store must hold the values in force and not the echoed ones.
    QCOMPARE(store.readAll(), keptBlock + keptStream);
}

void TestSimulator::storeFaults_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("storeSeconds");
    QTest::newRow("refused") << true << -1.0;
    QTest::newRow("slow") << false << 0.5;
}

// A refused store fails and writes nothing; a slow one is processing until
// its time is up, and only then written.
void TestSimulator::storeFaults()
{
    QFETCH(bool, refused);
    QFETCH(double, storeSeconds);
    ConsoleEnd console;
    SimOptions options;
    options.refuseStore = refused;
    options.storeSeconds = storeSeconds;
    InProcessSimulator simulator(console, options);
    QVERIFY(simulator.start());
    const quint16 port = simulator.link.udpPort();
    QVERIFY(console.greet(port));
    const QString storePath = simulator.store.filePath(QStringLiteral("params"));
    const QByteArray store = ConsoleEnd::command(200, 0);

    // Only the first acknowledgement is awaited, so the store file can be looked for while the
    // command is still processing.
    const QList<Message> first = console.exchange(port, MsgId::Command, store);
    QVERIFY(!first.isEmpty());
    QCOMPARE(first.first().payload, acknowledgement(1, 200));
    QVERIFY(!QFile::exists(storePath));
    // The console repeats the command until its outcome comes.
    QByteArray outcome;
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Each round repeats the command with the same sequence, so it asks for the outcome
            // and does not start another store. With no answer, value(0) gives an empty payload;
            // that ends the loop and fails the comparison below.
            outcome = console.exchange(port, MsgId::Command, store).value(0).payload;
            return outcome != acknowledgement(1, 200);
        },
        waitMs));
    QCOMPARE(outcome, acknowledgement(refused ? 3 : 2, 200));
    QCOMPARE(QFile::exists(storePath), !refused);
}

void TestSimulator::restartsOnANewPort()
{
    ConsoleEnd console;
    InProcessSimulator simulator(console);
    // The spy is set up before start() so that it counts the first listening as well. The restart
    // then brings the count to 2.
    QSignalSpy listening(&simulator.link, &SimulatedLink::listening);
    QVERIFY(simulator.start());
    const quint16 firstPort = simulator.link.udpPort();
    QVERIFY(console.greet(firstPort));

    simulator.link.restart();
    QTRY_COMPARE_WITH_TIMEOUT(listening.count(), 2, waitMs);
    QVERIFY(simulator.link.udpPort() != firstPort);
    QVERIFY(console.greet(simulator.link.udpPort()));
}

void TestSimulator::restartsByOption()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options() << QStringLiteral("--restart-after") << QStringLiteral("0.2")),
             qPrintable(simulator.errorText()));
    // The port must be read before the next address line, which replaces it with the one used
    // after the restart.
    const quint16 firstPort = simulator.udpPort();
    QVERIFY(simulator.readAddressLine(waitMs));
    QVERIFY(simulator.udpPort() != firstPort);
    QVERIFY(console.greet(simulator.udpPort()));
}

// The console's end of the old pseudo-terminal hangs up; the link names the
// new one, and goes when the simulator quits.
void TestSimulator::serialLinkFollowsThePowerCycle()
{
    REQUIRE_SERIAL_SIM();
#ifdef QC_HAVE_PTY
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("gimbal"));
    GimbalSimulator simulator;
    // Half a second has to be enough for the test to open the first pseudo-terminal before the
    // restart closes it.
    QVERIFY2(simulator.start({QStringLiteral("--serial"), QStringLiteral("--serial-link"), linkPath,
                              QStringLiteral("--restart-after"), QStringLiteral("0.5")}),
             qPrintable(simulator.errorText()));
    QCOMPARE(simulator.serialPath(), linkPath);
    QVERIFY(QFileInfo(linkPath).symLinkTarget().startsWith(QLatin1String("/dev/")));
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting.
    const int consoleEnd = ::open(QFile::encodeName(linkPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(consoleEnd >= 0);
    pollfd hangUp{consoleEnd, POLLIN, 0};
    // POLLHUP is reported whether or not it was asked for. The result is kept in a variable and
    // checked after the close, because a failing QVERIFY returns at once and would leave the
    // descriptor open.
    const bool hungUp = ::poll(&hangUp, 1, waitMs) == 1 && (hangUp.revents & POLLHUP);
    ::close(consoleEnd);
    QVERIFY(hungUp);

    QVERIFY2(simulator.readAddressLine(waitMs), qPrintable(simulator.errorText()));
    QCOMPARE(simulator.serialPath(), linkPath);
    // exists() follows the link, so this also shows that the new pseudo-terminal is there.
    QVERIFY(QFileInfo::exists(linkPath));
    QVERIFY(simulator.stop());
    // isSymLink() looks at the link itself. exists() would be false for a link left behind with
    // its target gone, and would hide it.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
#endif
}

void TestSimulator::quitsCleanlyOnTerminate()
{
    REQUIRE_SERIAL_SIM();
    GimbalSimulator simulator;
    QVERIFY2(simulator.start({QStringLiteral("--serial")}), qPrintable(simulator.errorText()));
    QVERIFY(simulator.serialPath().startsWith(QLatin1String("/dev/")));
    QVERIFY(simulator.stop());
}

void TestSimulator::runsManyControllers_data()
{
    QTest::addColumn<bool>("addresses");
    QTest::newRow("consecutive ports") << false;
    QTest::newRow("consecutive loopback addresses") << true;
}

// One process, several controllers: each answers on its own port or address
// and keeps its own store.
void TestSimulator::runsManyControllers()
{
    QFETCH(bool, addresses);
    if (addresses)
        REQUIRE_OTHER_LOOPBACK_ADDRESSES();
    constexpr int count = 3;
    ConsoleEnd console;
    GimbalSimulator simulator;
    QStringList arguments = console.options() << QStringLiteral("--count") << QString::number(count);
    if (addresses)
        arguments << QStringLiteral("--addresses") << QStringLiteral("127.0.0.2");
    QVERIFY2(simulator.start(arguments, count), qPrintable(simulator.errorText()));
    const QStringList peers = simulator.udpPeers();
    QCOMPARE(peers.size(), count);

    for (int index = 0; index < count; ++index) {
        const int colon = peers.at(index).indexOf(QLatin1Char(':'));
        const QHostAddress address(peers.at(index).left(colon));
        const quint16 port = quint16(peers.at(index).mid(colon + 1).toUInt());
        if (addresses) {
            QCOMPARE(address, QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + index)));
            QCOMPARE(port, quint16(peers.first().mid(colon + 1).toUInt()));
        }
        // From here on the console sends to this controller; replies still arrive at the one
        // socket.
        console.simulatorAddress = address;
        QVERIFY(console.greet(port));
        QByteArray block =
            console.exchange(port, MsgId::Request, ConsoleEnd::request(MsgId::ParameterBlock)).value(0).payload;
        QCOMPARE(block.size(), 64);
        // The controllers get 8, 9 and 10, so a mixed-up store can be recognised by its value.
        block[37] = char(8 + index); // subnetPrefixLength, one of its own
        QCOMPARE(console.exchange(port, MsgId::ParameterBlock, block).value(0).payload, block);
        console.exchange(port, MsgId::Command, ConsoleEnd::command(200, 1), 2);
    }
    // The stores are compared only after all controllers have written, so one overwriting
    // another's file would show. Stores are numbered from 1, hence index + 1.
    for (int index = 0; index < count; ++index)
        QCOMPARE(simulator.storedParameters(index + 1).mid(37, 1), QByteArray(1, char(8 + index)));
}

#ifdef QC_WITH_CAMERA
void TestSimulator::cameraIsTheFirstStream()
{
    ConsoleEnd console;
    GimbalSimulator simulator;
    QVERIFY2(simulator.start(console.options() << QStringLiteral("--camera")), qPrintable(simulator.errorText()));
    // The camera's address comes on a line of its own after the one start() has read.
    QVERIFY2(simulator.readAddressLine(), qPrintable(simulator.errorText()));
    const QUrl camera(simulator.cameraAddress());
    QCOMPARE(camera.scheme(), QStringLiteral("rtsp"));
    QCOMPARE(camera.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(camera.port() > 0);
    QVERIFY(console.greet(simulator.udpPort()));
    const QList<Message> answers =
        console.exchange(simulator.udpPort(), MsgId::Request, ConsoleEnd::request(MsgId::StreamBlock));
    QCOMPARE(answers.size(), 1);
    // Behind the header, the stream block must hold exactly the address the simulator printed.
    QCOMPARE(answers.first().payload.mid(ControllerModel::StreamHeaderSize), simulator.cameraAddress().toLatin1());
}
#endif

void TestSimulator::rejectsBadOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
#ifdef QC_WITH_CAMERA
    QTest::newRow("camera size odd") << QStringList{QStringLiteral("--camera"), QStringLiteral("--camera-size"),
                                                    QStringLiteral("641x360")};
    QTest::newRow("camera size not WxH") << QStringList{QStringLiteral("--camera-size"), QStringLiteral("640")};
    QTest::newRow("camera fps 0") << QStringList{QStringLiteral("--camera-fps"), QStringLiteral("0")};
    QTest::newRow("camera of a fleet") << QStringList{QStringLiteral("--camera"), QStringLiteral("--count"),
                                                      QStringLiteral("2")};
#endif
    // Each row has to be refused on its own, so it should contain a single mistake. Otherwise a
    // lost check could go unnoticed behind another.
    QTest::newRow("loss above 1") << QStringList{QStringLiteral("--loss"), QStringLiteral("1.5")};
    QTest::newRow("model above 255") << QStringList{QStringLiteral("--model"), QStringLiteral("256")};
    QTest::newRow("both links") << QStringList{QStringLiteral("--udp"), QStringLiteral("--serial")};
    QTest::newRow("host not an address") << QStringList{QStringLiteral("--console-host"), QStringLiteral("x")};
    QTest::newRow("host in a legacy form") << QStringList{QStringLiteral("--console-host"), QStringLiteral("127.1")};
    QTest::newRow("count 0") << QStringList{QStringLiteral("--count"), QStringLiteral("0")};
    // Ten ports from 65530 would end at 65539, beyond the highest port, 65535.
    QTest::newRow("ports past 65535")
        << QStringList{QStringLiteral("--count"), QStringLiteral("10"), QStringLiteral("--port"), QStringLiteral("65530")};
    QTest::newRow("addresses not plain") << QStringList{QStringLiteral("--count"), QStringLiteral("2"),
                                                        QStringLiteral("--addresses"), QStringLiteral("127.2")};
    QTest::newRow("count over serial")
        << QStringList{QStringLiteral("--serial"), QStringLiteral("--count"), QStringLiteral("2")};
    // Field names are case-sensitive: selfIp is the accepted spelling, as used in
    // refusedFieldIsEchoedButKept.
    QTest::newRow("unknown field") << QStringList{QStringLiteral("--refuse-field"), QStringLiteral("selfIP")};
    QTest::newRow("negative drop count") << QStringList{QStringLiteral("--drop-replies"), QStringLiteral("-1")};
    QTest::newRow("store time not a number") << QStringList{QStringLiteral("--slow-store"), QStringLiteral("long")};
    QTest::newRow("restart time not a number") << QStringList{QStringLiteral("--restart-after"), QStringLiteral("soon")};
    QTest::newRow("serial link without serial") << QStringList{QStringLiteral("--serial-link"), QStringLiteral("x")};
    // The test's own executable serves as a file sure to exist, which a link must not replace.
    QTest::newRow("serial link over a file")
        << QStringList{QStringLiteral("--serial"), QStringLiteral("--serial-link"), QCoreApplication::applicationFilePath()};
    QTest::newRow("replay of a missing capture")
        << QStringList{QStringLiteral("--replay"), QStringLiteral("no-such-folder/capture.pcapng")};
}

void TestSimulator::rejectsBadOptions()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    // The program is run directly, as GimbalSimulator expects a simulator that comes up. It has to
    // end by itself with exit code 2 and a message under its own name.
    process.start(GimbalSimulator::program(), arguments);
    QVERIFY(process.waitForFinished(waitMs));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().startsWith("gimbal-sim: "));
}

// Supplies main() with the application object that sockets and timers need. The moc file is
// included because a Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSimulator)

#include "tst_simulator.moc"
