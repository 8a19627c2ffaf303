#include "fleet.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>

#include "journaledwrite.h"
#include "keptaddress.h"
#include "scheduler.h"

FleetJob::FleetJob(const Peer &peer, Session &session, FleetTask &task, QObject *parent)
    : QObject(parent), controller(peer), session(session), task(task)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this] { end(Outcome::NoAnswer, tr("no answer")); });
}

void FleetJob::start(int deadlineMs)
{
    deadline.start(deadlineMs);
    session.readParameters()->whenFinished(this, [this](SessionReply *reply) { downloaded(*reply); });
    session.start(scheduler::NormalTickMs);
}

void FleetJob::downloaded(const SessionReply &reply)
{
    if (result != Outcome::Pending)
        return;
    if (reply.result() != SessionReply::Result::Done) {
        end(Outcome::NoAnswer, tr("no answer"));
        return;
    }
    if (task.kind == FleetTask::Dump)
        save();
    else
        load();
}

void FleetJob::written(const SessionReply &reply)
{
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        end(Outcome::Done, tr("verified"));
        break;
    case SessionReply::Result::NotStored:
        for (const ParamFile::Difference &difference : reply.notStored())
            notStored << difference.field;
        end(Outcome::Failed, tr("not stored: %1").arg(notStored.join(QLatin1Char(','))));
        break;
    case SessionReply::Result::Refused:
        end(Outcome::Failed, tr("refused"));
        break;
    default:
        end(Outcome::NoAnswer, tr("no answer"));
        break;
    }
}

void FleetJob::takeOver(FleetJob *earlierJob)
{
    earlier = earlierJob;
    earlier->later = this;
    // Its controller rebooted: nothing more will answer there.
    earlier->end(Outcome::NoAnswer, tr("no answer"));
}

bool FleetJob::reported() const
{
    for (const FleetJob *next = later; next; next = next->later) {
        if (next->answered() || !answered())
            return false;
    }
    if (answered())
        return true;
    for (const FleetJob *before = earlier; before; before = before->earlier) {
        if (before->answered())
            return false;
    }
    return true;
}

FleetJob *FleetJob::earlierBackup() const
{
    for (FleetJob *before = earlier; before; before = before->earlier) {
        if (!before->savedFile.isEmpty())
            return before;
    }
    return nullptr;
}

void FleetJob::save()
{
    const DeviceData &device = *session.parameters();
    const QString model = task.modelName(device.systemType);
    const ParamFile::Contents contents = ParamFile::contentsOf(device, model);
    // Named by the address the controller holds in its parameters.
    proposedName = ParamFile::proposedFileName(model.isEmpty() ? QString::number(device.systemType) : model,
                                               device.selfIp, QDate::currentDate());
    QString error;
    QString path;
    FleetJob *before = earlierBackup();
    if (before && before->proposedName == proposedName) {
        // This run's own backup of the controller, from before its reboot.
        path = before->savedFile;
        if (!ParamFile::writeFile(path, contents, &error))
            path.clear();
    } else {
        path = ParamFile::writeNewFile(task.directory, proposedName, contents, task.nextCopy, &error);
        if (before && !path.isEmpty())
            QFile::remove(before->savedFile);
    }
    if (path.isEmpty()) {
        end(Outcome::Failed, tr("cannot write %1: %2").arg(task.directory.filePath(proposedName), error));
        return;
    }
    if (before)
        before->savedFile.clear();
    savedFile = path;
    end(Outcome::Done, tr("saved %1").arg(path));
}

void FleetJob::load()
{
    const DeviceData &device = *session.parameters();
    if (task.file.header.model != device.systemType && !task.anyModel) {
        end(Outcome::Failed, tr("not loaded: the controller is model %1, the file is for model %2")
                                 .arg(device.systemType)
                                 .arg(task.file.header.model));
        return;
    }
    DeviceData values = task.file.parameters;
    if (task.keepAddress) {
        const QString doubt = storedAddressDoubt(task.journal, session);
        if (!doubt.isEmpty()) {
            end(Outcome::Failed, tr("not loaded: its stored network settings are not known for sure: %1 (load a "
                                    "file with its settings into it, without --keep-address)")
                                     .arg(doubt));
            return;
        }
        ParamFile::keepAddress(device, values);
    }
    // Values its memory holds already are stored all the same: its flash may
    // hold others after a write that failed.
    QString error;
    SessionReply *reply = journaledLoad(task.journal, session, QStringLiteral("fleet load"),
                                        task.modelName(device.systemType), values, this, &error,
                                        [this](const QString &message) { end(Outcome::Failed, message); });
    if (!reply) {
        end(Outcome::Failed, tr("not loaded: the journal cannot record it: %1").arg(error));
        return;
    }
    reply->whenFinished(this, [this](SessionReply *done) { written(*done); });
}

void FleetJob::end(Outcome outcome, const QString &resultText)
{
    if (result != Outcome::Pending)
        return;
    result = outcome;
    text = resultText;
    deadline.stop();
    session.stop();
    emit finished();
}

QJsonObject FleetJob::resultJson() const
{
    static const char *const names[] = {"pending", "done", "failed", "no answer"};
    QJsonObject object{{QStringLiteral("address"), controller.address.toString()},
                       {QStringLiteral("port"), int(controller.port)},
                       {QStringLiteral("outcome"), QLatin1String(names[int(result)])},
                       {QStringLiteral("result"), text}};
    if (!savedFile.isEmpty())
        object.insert(QStringLiteral("file"), savedFile);
    if (!notStored.isEmpty())
        object.insert(QStringLiteral("not_stored"), QJsonArray::fromStringList(notStored));
    return object;
}
