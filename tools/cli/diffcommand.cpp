/*
 * Compares the downloaded parameters with the file's, prints one line for each differing field and
 * lets the exit code tell whether there were differences.
 */
#include "diffcommand.h"

void DiffCommand::run()
{
    whenDownloaded([this] {
        const DeviceData &controller = *session->parameters();
        // Done before comparing, so the address is not reported.
        if (cli.options.keepAddress)
            ParamFile::keepAddress(controller, file.parameters);
        const QList<ParamFile::Difference> found = ParamFile::differences(controller, file.parameters);
        for (const ParamFile::Difference &d : found)
            cli.print(tr("%1: controller %2, file %3\n").arg(d.field, d.controllerValue, d.fileValue));
        cli.finish(found.isEmpty() ? CliExit::Ok : CliExit::Differences);
    });
}
