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
    // Values its memory holds already are stored all the same: its flash
    // may hold others after a write that failed.
    const WriteService::Write write =
        writes.load(*session, file, QStringLiteral("load %1").arg(cli.options.arguments.first()),
                    cli.options.keepAddress);
    if (write.refusal == WriteService::Refusal::OtherModel) {
        const quint8 model = session->parameters()->systemType;
        cli.finish(CliExit::Usage, tr("the file is for model %1, the controller is model %2 %3 (--any-model loads "
                                      "it all the same)")
                                       .arg(file.header.model)
                                       .arg(model)
                                       .arg(cli.modelName(model))
                                       .simplified());
        return;
    }
    follow(write, tr("load a file with the settings it should have, without --keep-address"));
}
