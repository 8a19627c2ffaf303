/*
 * Downloads the controller's parameters and writes them as a parameter file, either to the named
 * path or to the output.
 */
#include "dumpcommand.h"

#include <QFileInfo>

bool DumpCommand::prepare()
{
    if (cli.options.arguments.isEmpty())
        return true;
    const QFileInfo target(cli.options.arguments.first());
    // A path that does not exist yet passes, as does a regular file, which the dump then replaces;
    // a directory is turned down.
    if (target.exists() && !target.isFile()) {
        cli.finish(CliExit::Usage, tr("will not replace %1: not a regular file").arg(target.filePath()));
        return false;
    }
    return true;
}

void DumpCommand::run()
{
    whenDownloaded([this] {
        const DeviceData &d = *session->parameters();
        const ParamFile::Contents contents = ParamFile::contentsOf(d, cli.modelName(d.systemType));
        // No progress message here: the parameter text is the whole result.
        if (cli.options.arguments.isEmpty()) {
            cli.print(QString::fromUtf8(ParamFile::write(contents)));
            cli.finish(CliExit::Ok);
            return;
        }
        const QString &path = cli.options.arguments.first();
        QString error;
        if (!ParamFile::writeFile(path, contents, &error)) {
            cli.finish(CliExit::Output, tr("cannot write %1: %2").arg(path, error));
            return;
        }
        cli.progress(tr("parameters written to %1").arg(path));
        cli.finish(CliExit::Ok);
    });
}
