#include "loadcommand.h"

void LoadCommand::run()
{
    // The controller is read first: a file of another model is not loaded
    // unasked, and the network settings to keep are the controller's.
    cli.progress(tr("reading the controller's parameters"));
    reached = tr("before anything was written");
    session->readParameters()->whenFinished(this, [this](SessionReply *reply) {
        if (reply->result() == SessionReply::Result::Done)
            writeFile();
    });
}

void LoadCommand::writeFile()
{
    const DeviceData &controller = *session->parameters();
    if (file.header.model != controller.systemType && !cli.options.anyModel) {
        cli.finish(CliExit::Usage, tr("the file is for model %1, the controller is model %2 %3 (--any-model loads "
                                      "it all the same)")
                                       .arg(file.header.model)
                                       .arg(controller.systemType)
                                       .arg(cli.modelName(controller.systemType))
                                       .simplified());
        return;
    }
    if (cli.options.keepAddress) {
        if (!storedAddressKnown(tr("load a file with the settings it should have, without --keep-address")))
            return;
        ParamFile::keepAddress(controller, file.parameters);
    }
    // Values its memory holds already are stored all the same: its flash
    // may hold others after a write that failed.
    write(file.parameters, QStringLiteral("load %1").arg(cli.options.arguments.first()));
}
