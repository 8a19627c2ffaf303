/*
 * Lists the controllers heard on UDP during the listening time. Each new peer gets a session that
 * asks for its identity, incoming frames are passed to the session of the peer that sent them, and
 * when the timer fires the collected entries are printed in the order they were heard.
 */
#include "discovercommand.h"

#include <QTimer>

#include "paramcodec.h"
#include "scheduler.h"

void DiscoverCommand::start()
{
    if (cli.options.serial) {
        cli.finish(CliExit::Usage, tr("discover works on UDP only"));
        return;
    }
    cli.progress(tr("listening on UDP port %1").arg(cli.options.udpPort));
    // Printing waits for the end of the listening time, so an interruption before that has listed
    // nothing.
    reached = tr("while listening; nothing was listed");
    // Each controller heard is asked through a session of its own until it
    // has said who it is.
    connect(&cli.link, &ControllerLink::peerHeard, this, [this](const Peer &peer) {
        Session *asked = cli.link.sessionOf(peer);
        heard.append({peer, asked});
        // Connected before the session starts, so that it stops asking as soon as the identity is
        // there.
        connect(asked, &Session::identityChanged, asked, &Session::stop);
        asked->start(scheduler::NormalTickMs);
    });
    connect(&cli.link, &ControllerLink::frameFrom, this, [this](const Peer &peer, const QByteArray &frame) {
        for (const Heard &h : std::as_const(heard)) {
            if (h.peer == peer)
                h.session->receiveFrame(frame);
        }
    });
    QTimer::singleShot(cli.listeningMs(), this, [this] {
        printDiscovered();
        // Finding no controller still counts as Ok. If printing failed, the run has already ended
        // with CliExit::Output and this call changes nothing.
        cli.finish(CliExit::Ok);
    });
}

void DiscoverCommand::printDiscovered()
{
    for (const Heard &h : std::as_const(heard)) {
        // A controller that never answered is still listed: its text line keeps the four tabs with
        // empty fields, and in JSON the model is null and the other three are empty strings.
        const std::optional<ControllerIdentity> &id = h.session->identity();
        const QString model = id ? QString::number(id->model) : QString();
        const QString name = id ? cli.modelName(id->model) : QString();
        const QString controller = id ? ParamCodec::versionText(id->controllerVersion) : QString();
        const QString gimbal = id ? ParamCodec::versionText(id->gimbalVersion) : QString();
        if (cli.options.json) {
            cli.printJson({{QStringLiteral("address"), h.peer.address.toString()},
                           {QStringLiteral("port"), int(h.peer.port)},
                           {QStringLiteral("model"), id ? QJsonValue(int(id->model)) : QJsonValue()},
                           {QStringLiteral("model_name"), name},
                           {QStringLiteral("controller_firmware"), controller},
                           {QStringLiteral("gimbal_firmware"), gimbal}});
        } else {
            cli.print(QStringList{h.peer.text(), model, name, controller, gimbal}.join(QLatin1Char('\t')) +
                      QLatin1Char('\n'));
        }
    }
}
