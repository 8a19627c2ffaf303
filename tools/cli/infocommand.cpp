/*
 * Prints what the controller says of itself, as one JSON object or six text lines, and ends the
 * run. The session identifies the controller on its own once started, so run() only waits for that
 * signal and asks for nothing.
 */
#include "infocommand.h"

#include "paramcodec.h"

void InfoCommand::run()
{
    // Connected before the first frame leaves: attachSession() only queues the session's start, so
    // the identity cannot arrive unseen.
    connect(session, &Session::identityChanged, this, [this] {
        const ControllerIdentity &id = *session->identity();
        const QString address = cli.options.serial ? cli.options.serialDevice : cli.link.peer().text();
        // The address the controller uses now, which DHCP may have given it.
        const QString inUse = ParamFile::dotted(id.addressInUse);
        if (cli.options.json) {
            cli.printJson({{QStringLiteral("link"), address},
                           {QStringLiteral("model"), int(id.model)},
                           {QStringLiteral("model_name"), cli.modelName(id.model)},
                           {QStringLiteral("controller_firmware"), ParamCodec::versionText(id.controllerVersion)},
                           {QStringLiteral("gimbal_firmware"), ParamCodec::versionText(id.gimbalVersion)},
                           {QStringLiteral("address"), inUse}});
        } else {
            cli.print(tr("link: %1\nmodel: %2 %3\ncontroller firmware: %4\ngimbal firmware: %5\naddress: %6\n")
                          .arg(address)
                          .arg(id.model)
                          .arg(cli.modelName(id.model))
                          .arg(ParamCodec::versionText(id.controllerVersion))
                          .arg(ParamCodec::versionText(id.gimbalVersion))
                          .arg(inUse));
        }
        // Ends the run with success. Until then the deadline set in OneControllerCommand::start()
        // is running.
        cli.finish(CliExit::Ok);
    });
}
