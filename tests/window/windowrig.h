#pragma once

// A main window whose system timer is stopped, so that tests run its ticks
// one by one, with helpers to open its links to loopback ends and to answer
// what it sends with the simulated controller's frames.

#include <QFile>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "controllermodel.h"
#include "paramcodec.h"

#include "support/testwindow.h"
#include "support/wire.h"

// setting.ini of a console in the service mode: the service pages, which
// hold most of the buttons, are open in their own window.
inline const QByteArray serviceModeSettings("[General]\nservice_mode=true\n");
// A ModelMap.ini line by which model 1 offers every function, so every
// command button is enabled once its parameters are read.
inline const QString everyFunctionOfModel1 = QStringLiteral("1,Every,2,3,4,5,6,7,8,9,10,11,12,13");

class WindowRig
{
public:
    // Replies of a test's own to a frame the console sent, in place of the
    // simulated controller's; none: the controller answers.
    using ReplyOverride = std::function<std::optional<QList<SimMessage>>(const SentFrame &)>;

    // The window starts in a working directory of its own, with these lines
    // as its ModelMap.ini and this content as its setting.ini (none where
    // empty).
    explicit WindowRig(const QStringList &modelMap = {}, const QByteArray &settings = {})
        : window(makeWindow(modelMap, settings, freeUdpPort())), form(std::make_unique<Form>(*window))
    {
        recordStatusTexts();
    }

    MainWindow &w() { return *window; }
    quint16 udpPort() const { return window->udpPort(); }
    Form &ui() { return *form; }
    ControllerLink &link() { return window->linkPanel().link(); }
    // The session of the controller shown; the window must show one.
    Session &session()
    {
        Session *current = window->currentSession();
        if (!current)
            qFatal("the window shows no controller");
        return *current;
    }
    Session::State state() { return session().state(); }
    // What the window read of the controller shown: its parameters (none
    // before they are read), its identity (message 0) and its telemetry.
    const std::optional<DeviceData> &parameters() { return session().parameters(); }
    const std::optional<ControllerIdentity> &identity() { return session().identity(); }
    Telemetry telemetry() { return session().telemetry(); }
    QString statusText() { return window->statusBar()->currentMessage(); }
    // Every text the status bar showed, oldest first.
    const QStringList &statusHistory() const { return statusTexts; }

    // The operator clicks the form's button of that name; false (the test
    // failed) when it is disabled or hidden.
    bool press(const QString &buttonName) { return ::press(*window, buttonName); }
    // The operator has finished an entry (left it, or paused in a stream
    // editor): the form's edit goes to the session.
    void finishEditing() { window->parameterEditor().markEdited(); }

    // The window closes and starts again in the same working directory, on
    // the same UDP port, with the settings it wrote.
    void restartWindow()
    {
        const quint16 port = window->udpPort();
        form.reset();
        window.reset();
        statusTexts.clear();
        window = makeWindow({}, {}, port);
        form = std::make_unique<Form>(*window);
        recordStatusTexts();
    }

    // One system-timer tick.
    void tick() { window->tick(); }
    void ticks(int count)
    {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // Opens the link the operator picked, as the button does.
    bool open(const QString &link)
    {
        selectLink(*window, link);
        ::press(ui().pushButton_DebugSwitch);
        return this->link().isOpen();
    }
    // The UDP link, open and still without peers.
    bool openUdp() { return open(QStringLiteral("UDP")); }
    // A controller is heard on the UDP link: it sends a datagram that is no
    // frame, so it only gets its tab.
    bool addPeer(LoopbackPeer &peer)
    {
        const int tabs = ui().tabWidget->count();
        peer.send(QByteArray("hello"));
        return QTest::qWaitFor([&] { return ui().tabWidget->count() == tabs + 1; }, 10000);
    }
    // The UDP link with `peer` as its one controller, whose parameters the
    // window has read and shows; the next tick polls.
    bool connect(LoopbackPeer &peer)
    {
        return openUdp() && addPeer(peer) && settle(peer) && session().parameters().has_value();
    }

    // Ticks, and has the controller answer each frame `peer` catches, until
    // the session is Ready and the frames last sent are a whole round of
    // polls (requests for messages 0, 1 and 10): nothing was asked, queued
    // or due meanwhile, and the next tick polls again.
    bool settle(LoopbackPeer &peer)
    {
        const int from = int(caughtFrames.size());
        return runUntil(peer, [this, from] {
            return session().state() == Session::State::Ready && endsWithPolls(caughtFrames.mid(from));
        });
    }
    static bool endsWithPolls(const QList<SentFrame> &frames)
    {
        const quint16 polled[] = {MsgId::DeviceInfo, MsgId::GimbalState, MsgId::CarrierState};
        const int count = int(std::size(polled));
        if (frames.size() < count)
            return false;
        for (int i = 0; i < count; ++i) {
            const SentFrame &frame = frames.at(frames.size() - count + i);
            if (frame.msgId != MsgId::Request || frame.requestedId() != polled[i])
                return false;
        }
        return true;
    }
    // Ticks, and has the controller answer each frame `peer` catches, until
    // `done` holds (asked before every tick); false when it did not within
    // `maxTicks`.
    bool runUntil(LoopbackPeer &peer, const std::function<bool()> &done, int maxTicks = 100)
    {
        for (int round = 0; round < maxTicks; ++round) {
            if (done())
                return true;
            tick();
            for (const SentFrame &sent : peer.takeFrames(1)) {
                caughtFrames.append(sent);
                answer(sent);
            }
        }
        return done();
    }
    // The frames runUntil and settle caught since the last call, oldest first.
    QList<SentFrame> takeCaught() { return std::exchange(caughtFrames, {}); }
    // The payloads of the frames of `msgId` among `frames`, in order.
    static QList<QByteArray> payloadsOf(const QList<SentFrame> &frames, quint16 msgId)
    {
        QList<QByteArray> payloads;
        for (const SentFrame &frame : frames) {
            if (frame.msgId == msgId)
                payloads.append(frame.payload);
        }
        return payloads;
    }

    // The simulated controller's answers to a frame the console sent, handed
    // to the window as the receiver hands over frames; those of the reply
    // override where it has some.
    void answer(const SentFrame &sent)
    {
        std::optional<QList<SimMessage>> replies = replyOverride ? replyOverride(sent) : std::nullopt;
        if (!replies)
            replies = controller->receive(sent.msgId, sent.payload).replies;
        for (SimMessage reply : *replies) {
            if (reply.id == MsgId::DeviceInfo && versions) {
                qToLittleEndian(versions->first, reply.payload.data() + 17);
                qToLittleEndian(versions->second, reply.payload.data() + 19);
            }
            deliver(reply.id, reply.payload);
        }
    }
    // A message from the controller, handed over as the link's receiver
    // hands over a checked frame.
    void deliver(quint16 msgId, const QByteArray &payload)
    {
        const QByteArray frame = buildFrame(LinkForm::Serial, replySequence++, msgId,
                                            reinterpret_cast<const uchar *>(payload.constData()),
                                            quint16(payload.size()));
        emit link().frameReceived(frame);
    }

    // The controller the rig plays from now on: of model `model`, holding
    // `parameters`' parameter fields as stored (as after power-on).
    void setController(quint8 model, const DeviceData &parameters)
    {
        QByteArray block(ParamCodec::ParameterBlockSize, '\0');
        QByteArray stream(ParamCodec::StreamBlockMaxSize, '\0');
        ParamCodec::writeParameterBlock(parameters, reinterpret_cast<uchar *>(block.data()));
        stream.truncate(ParamCodec::writeStreamBlock(parameters, reinterpret_cast<uchar *>(stream.data())));
        QFile store(storePath());
        if (!store.open(QIODevice::WriteOnly | QIODevice::Truncate) || store.write(block + stream) < 0)
            qFatal("cannot write the simulated controller's store");
        store.close();
        controller = std::make_unique<ControllerModel>(model, storePath());
    }
    // The versions (in tenths) message 0 reports from now on.
    void setVersions(quint16 controllerVersion, quint16 gimbalVersion)
    {
        versions = std::make_pair(controllerVersion, gimbalVersion);
    }
    ControllerModel &controllerModel() { return *controller; }
    // What the controller stored in its flash (command 200): message 20's
    // and 21's payloads as a power-on would load them.
    QByteArray storedParameterBlock() const { return stored().left(ParamCodec::ParameterBlockSize); }
    QByteArray storedStreamBlock() const { return stored().mid(ParamCodec::ParameterBlockSize); }
    ReplyOverride replyOverride;

private:
    static std::unique_ptr<TestWindow> makeWindow(const QStringList &modelMap, const QByteArray &settings,
                                                  quint16 port)
    {
        if (!modelMap.isEmpty()) {
            QFile file(QStringLiteral("ModelMap.ini"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                file.write(modelMap.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        if (!settings.isEmpty()) {
            QFile file(QStringLiteral("setting.ini"));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(settings);
        }
        auto made = std::make_unique<TestWindow>(port);
        made->setClockRunning(false);
        made->setEnglish(true);
        return made;
    }
    void recordStatusTexts()
    {
        QObject::connect(window->statusBar(), &QStatusBar::messageChanged, window.get(), [this](const QString &text) {
            if (!text.isEmpty())
                statusTexts.append(text);
        });
    }
    QString storePath() const { return controllerStore.filePath(QStringLiteral("params")); }
    QByteArray stored() const
    {
        QFile store(storePath());
        if (!store.exists())
            return ControllerModel::defaultParameterBlock() + ControllerModel::defaultStreamBlock();
        return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
    }

    // Declared before the window: the window reads its files from here.
    ScratchWorkingDir workingDir;
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Form> form;
    QStringList statusTexts;
    QTemporaryDir controllerStore;
    std::unique_ptr<ControllerModel> controller = std::make_unique<ControllerModel>(1, storePath());
    std::optional<std::pair<quint16, quint16>> versions;
    QList<SentFrame> caughtFrames;
    quint16 replySequence = 0;
};
