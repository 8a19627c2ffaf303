#include "loadcommand.h"

void LoadCommand::run()
{
    // The controller is read first: a file of another model is not loaded
    // unasked, and values it holds already are not written to its flash again.
    cli.progress(tr("reading the controller's parameters"));
    reached = tr("before anything was written");
    session->readParameters()->whenFinished(this, [this](SessionReply *reply) {
        if (reply->result() == SessionReply::Result::Done)
            uploadFileIfNeeded();
    });
}

void LoadCommand::uploadFileIfNeeded()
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
    if (cli.options.keepAddress)
        ParamFile::keepAddress(controller, file.parameters);
    if (ParamFile::differences(controller, file.parameters).isEmpty()) {
        cli.progress(tr("the controller already holds the file's values; nothing written"));
        cli.finish(CliExit::Ok);
        return;
    }
    cli.progress(tr("uploading the parameters"));
    reached = tr("after the upload: the controller may hold the file's values unstored");
    connect(session, &Session::stateChanged, this, [this](Session::State state) {
        if (state == Session::State::Storing) {
            cli.progress(tr("uploaded; storing"));
        } else if (state == Session::State::ReadingBack) {
            cli.progress(tr("stored; reading back"));
            reached = tr("after the store, before the read-back: the controller holds the file's values unverified");
        }
    });
    session->loadParameters(file.parameters)->whenFinished(this, [this](SessionReply *reply) { verifyLoad(*reply); });
}

void LoadCommand::verifyLoad(const SessionReply &reply)
{
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        cli.progress(tr("stored and verified"));
        cli.finish(CliExit::Ok);
        return;
    case SessionReply::Result::NotStored:
        for (const ParamFile::Difference &d : reply.notStored())
            cli.print(tr("not stored: %1 (controller %2, file %3)\n").arg(d.field, d.controllerValue, d.fileValue));
        cli.finish(CliExit::Differences,
                   tr("the controller did not store %n field(s)", nullptr, reply.notStored().size()));
        return;
    case SessionReply::Result::Refused:
        cli.finish(CliExit::Differences, tr("the controller refused to store the parameters"));
        return;
    default:
        // A lost link ends the command by itself.
        return;
    }
}
