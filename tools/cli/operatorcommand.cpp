/*
 * Runs one named operator command on the controller and prints how it ended. A name is looked up
 * in a fixed table: prepare() turns away a name the table does not hold, so run() can look it up
 * again without a check. Restoring the defaults waits for a download and goes through the write
 * service, while the other commands go straight to the session. Both ways meet in report(), where
 * the command code carried along decides the final text and the moment the run ends.
 */
#include "operatorcommand.h"

#include "messages.h"

namespace {

struct NamedCommand
{
    const char *name;
    quint8 operation;
    quint8 commandCode;
};
constexpr NamedCommand namedCommands[] = {
    {"reset-defaults", Operation::ResetDefaults, CommandCode::RestoreDefaults},
    {"gyro-calibration", Operation::CalibrateGyro, CommandCode::CalibrateGyro},
    {"chip-reset", Operation::ChipReset, CommandCode::ChipReset},
};

// The result points into the constant table, so it stays valid for the whole run; null means that
// no row matched. The comparison is exact, including case.
const NamedCommand *namedCommand(const QString &name)
{
    for (const NamedCommand &c : namedCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString acknowledgementText(quint8 ackCode, quint8 commandCode)
{
    switch (ackCode) {
    case AckCode::SentOn:
        return OperatorCommand::tr("command %1 sent on to the gimbal").arg(commandCode);
    case AckCode::Processing:
        return OperatorCommand::tr("command %1 being processed").arg(commandCode);
    case AckCode::Success:
        return OperatorCommand::tr("command %1 succeeded").arg(commandCode);
    case AckCode::Failure:
        return OperatorCommand::tr("command %1 failed").arg(commandCode);
    default:
        return OperatorCommand::tr("command %1: unknown acknowledgement code %2").arg(commandCode).arg(ackCode);
    }
}

} // namespace

bool OperatorCommand::prepare()
{
    if (namedCommand(cli.options.arguments.first()))
        return true;
    cli.finish(CliExit::Usage,
               tr("unknown command '%1' (see quorvex-cli help command)").arg(cli.options.arguments.first()));
    return false;
}

void OperatorCommand::run()
{
    const NamedCommand *chosen = namedCommand(cli.options.arguments.first());
    // Copied out because the lambdas below run after this method has returned.
    const quint8 code = chosen->commandCode;
    // What the controller tells on the way.
    connect(session, &Session::status, this, [this, code](const StatusReport &status) {
        // Only the interim acknowledgements of this command are shown here. Success and failure
        // are left to report(), which would otherwise tell them a second time.
        if (status.kind == StatusReport::Kind::Acknowledged && status.commandCode == code
            && status.ackCode != AckCode::Success && status.ackCode != AckCode::Failure)
            cli.progress(acknowledgementText(status.ackCode, code));
    });
    if (chosen->operation != Operation::ResetDefaults) {
        reached = tr("before the command was acknowledged: the controller may have carried it out");
        report(code, session->runCommand(chosen->operation));
        return;
    }
    whenDownloaded([this, code] {
        SessionReply *reply = made(writes.restoreDefaults(*session));
        // made() has already ended the run with its reason when it gives null.
        if (!reply)
            return;
        reached = tr("before the command was acknowledged: the controller may have restored its defaults");
        report(code, reply);
    });
}

void OperatorCommand::report(quint8 code, SessionReply *reply)
{
    reply->whenFinished(this, [this, code](SessionReply *done) {
        switch (done->result()) {
        case SessionReply::Result::Done:
            if (code == CommandCode::RestoreDefaults) {
                // The journal lists the defaults once they are read.
                reached = tr("after the defaults were restored, before they were read");
                // The restore being done does not end the run: success is told at the next
                // DownloadDone status, when the defaults have been read.
                connect(session, &Session::status, this, [this, code](const StatusReport &status) {
                    if (status.kind == StatusReport::Kind::DownloadDone)
                        succeeded(code);
                });
                break;
            }
            succeeded(code);
            break;
        case SessionReply::Result::Refused:
            // A refusal prints the failure text and ends with Differences, not with Usage as an
            // unknown name does.
            cli.print(acknowledgementText(AckCode::Failure, code) + QLatin1Char('\n'));
            cli.finish(CliExit::Differences);
            break;
        default:
            break;
        }
    });
}

void OperatorCommand::succeeded(quint8 code)
{
    // A chip reset is not acknowledged: the controller restarts.
    cli.print((code == CommandCode::ChipReset ? tr("command %1 sent").arg(code)
                                              : acknowledgementText(AckCode::Success, code))
              + QLatin1Char('\n'));
    cli.finish(CliExit::Ok);
}
