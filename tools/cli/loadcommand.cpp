/*
 * Writes a parameter file to a controller only when the models fit and some value differs. run()
 * starts the download and returns at once; its reply handler calls uploadFileIfNeeded(), which
 * either finishes the run itself or hands the values to write().
 */
#include "loadcommand.h"

void LoadCommand::run()
{
    // The controller is read first: a file of another model is not loaded
    // unasked, and values it holds already are not written to its flash again.
    cli.progress(tr("reading the controller's parameters"));
    reached = tr("before anything was written");
    session->readParameters()->whenFinished(this, [this](SessionReply *reply) {
        // Any other result writes nothing, since there would be no current values to compare the
        // file with.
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
    // Has to come before the comparison: a file that differs from the controller only in its
    // address settings then counts as no change.
    if (cli.options.keepAddress)
        ParamFile::keepAddress(controller, file.parameters);
    if (ParamFile::differences(controller, file.parameters).isEmpty()) {
        cli.progress(tr("the controller already holds the file's values; nothing written"));
        cli.finish(CliExit::Ok);
        return;
    }
    write(file.parameters, QStringLiteral("load %1").arg(cli.options.arguments.first()));
}
