#include "fleet.h"

#include <QDate>
#include <QFile>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <algorithm>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "clicontext.h"
#include "journalwrite.h"
#include "messages.h"
#include "scheduler.h"

namespace {

// Each job's time without a sign of the controller at its write.
constexpr int patienceMs = 10000;
// No job runs longer, whatever the controller says.
constexpr qint64 longestJobMs = 60000;
// A controller that keeps falling silent during its write is written this
// often at most (each write has its journal entry).
constexpr int mostWrites = 3;
// The session counts its controller lost after LossThreshold unanswered
// ticks. Once heard, one quiet this long is ticked at the slower pace until
// it answers again: lost after about 7 s of silence instead of 1 s.
constexpr int quietMs = 300;
constexpr int quietTickMs = 500;

enum class Placement { Placed, Taken, Failed };

// Gives the file at `from` the name `to` unless a file of that name exists,
// in one step: a file made there a moment before is not replaced either.
Placement placeUnlessTaken(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return Placement::Placed;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return Placement::Taken;
    *error = qt_error_string(int(code));
    return Placement::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int placed = -1;
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    placed = ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // A file system that cannot rename without replacing (a network one)
    // may still link.
    if (placed != 0 && errno == EINVAL)
#endif
        placed = ::link(source.constData(), target.constData());
    if (placed == 0)
        return Placement::Placed;
    if (errno == EEXIST)
        return Placement::Taken;
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return Placement::Failed;
#endif
}

// A new backup: the path written, or the one it was to have and why not.
struct NewBackup
{
    QString path;
    QString error; // empty: written
};

// Writes `contents` into a new file in `directory`: `name`, or `name` with
// -2, -3, ... before its suffix, the first free one from `nextCopy` on
// (where this run's earlier backups of that name left off). It is written
// whole under a temporary name first and given its own only then, so a full
// disk leaves no empty or partial file behind to take a name, and no file
// is ever replaced.
NewBackup writeNewBackup(const QDir &directory, const QString &name, const ParamFile::Contents &contents,
                         int &nextCopy)
{
    const QFileInfo proposed(name);
    const QString suffix = proposed.suffix().isEmpty() ? QString() : QLatin1Char('.') + proposed.suffix();
    const auto copyPath = [&](int copy) {
        return directory.filePath(copy == 1 ? name
                                            : QStringLiteral("%1-%2%3")
                                                  .arg(proposed.completeBaseName())
                                                  .arg(copy)
                                                  .arg(suffix));
    };
    nextCopy = qMax(nextCopy, 1);
    NewBackup backup;
    // A hidden name of its own, removed whatever happens. Only the name of
    // the temporary file is used, and the file is made anew, so that the
    // backup gets a new file's permissions: a QTemporaryFile keeps its file
    // open until it goes, and Windows moves no open file.
    QString writtenPath;
    {
        QTemporaryFile probe(directory.filePath(QStringLiteral(".%1-XXXXXX.part").arg(name)));
        if (probe.open())
            writtenPath = probe.fileName();
        else
            backup.error = probe.errorString();
    }
    const auto removeWritten = qScopeGuard([&writtenPath] {
        if (!writtenPath.isEmpty())
            QFile::remove(writtenPath);
    });
    if (!writtenPath.isEmpty())
        ParamFile::writeFile(writtenPath, contents, &backup.error);
    for (;; ++nextCopy) {
        backup.path = copyPath(nextCopy);
        if (!backup.error.isEmpty()) {
            // Named after the first name not taken, which this run's next
            // backup of that name passes by, so each line names its own.
            if (QFileInfo::exists(backup.path) || QFileInfo(backup.path).isSymLink())
                continue;
            break;
        }
        const Placement placement = placeUnlessTaken(writtenPath, backup.path, &backup.error);
        if (placement != Placement::Taken)
            break;
    }
    ++nextCopy;
    return backup;
}

} // namespace

FleetJob::FleetJob(const Peer &peer, Session &session, FleetTask &task, QObject *parent)
    : QObject(parent)
    , controller(peer)
    , session(session)
    , task(task)
    , writeService(
          [this, &task] {
              // What cannot be recorded ends this controller's line, not the run.
              WriteService::Face face = task.writeFace;
              face.notRecorded = [this](const Journal &journal, qint64 id, std::optional<JournalOutcome> outcome,
                                        const QString &reason) {
                  end(Outcome::Failed, CliContext::notRecordedText(journal, id, outcome, reason));
              };
              return face;
          }(),
          this)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, [this] {
        if (storing)
            end(Outcome::Failed, tr("store not finished"));
        else
            end(Outcome::NoAnswer, journalOutcomeName(JournalOutcome::NoAnswer));
    });
    connect(&session, &Session::status, this, &FleetJob::noteStatus);
    quiet.setSingleShot(true);
    quiet.setInterval(quietMs);
    connect(&quiet, &QTimer::timeout, this, &FleetJob::slowDown);
    connect(&session, &Session::frameReceived, this, &FleetJob::heard);
}

void FleetJob::slowDown()
{
    if (result != Outcome::Pending)
        return;
    slowed = true;
    session.start(quietTickMs);
}

void FleetJob::heard()
{
    if (result != Outcome::Pending)
        return;
    heardFrom = true;
    quiet.start();
    if (!slowed)
        return;
    slowed = false;
    // Not from within the session's handling of the frame: start() ticks.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (result == Outcome::Pending && !slowed)
                session.start(scheduler::NormalTickMs);
        },
        Qt::QueuedConnection);
}

void FleetJob::start()
{
    running.start();
    deadline.start(patienceMs);
    read();
    session.start(scheduler::NormalTickMs);
}

void FleetJob::read()
{
    session.readParameters()->whenFinished(this, [this](SessionReply *reply) { downloaded(*reply); });
}

void FleetJob::readLater()
{
    // Not while the session ends its replies for the loss.
    QMetaObject::invokeMethod(this, &FleetJob::read, Qt::QueuedConnection);
}

void FleetJob::downloaded(const SessionReply &reply)
{
    if (result != Outcome::Pending)
        return;
    if (reply.result() == SessionReply::Result::NoAnswer && heardFrom) {
        // It was heard: it is waited for, within the deadline.
        readLater();
        return;
    }
    if (reply.result() != SessionReply::Result::Done) {
        end(Outcome::NoAnswer, journalOutcomeName(JournalOutcome::NoAnswer));
        return;
    }
    if (valuesToWrite) {
        extendPatience();
        ParamFile::Contents again = task.file;
        again.parameters = *valuesToWrite;
        write(again, false);
    } else if (task.kind == FleetTask::Dump) {
        save();
    } else {
        load();
    }
}

void FleetJob::extendPatience()
{
    const qint64 left = longestJobMs - running.elapsed();
    deadline.start(int(std::clamp<qint64>(left, 0, patienceMs)));
}

void FleetJob::noteStatus(const StatusReport &report)
{
    if (result != Outcome::Pending || !valuesToWrite || report.kind != StatusReport::Kind::Acknowledged
        || report.commandCode != CommandCode::SaveParameters)
        return;
    storing = report.ackCode == AckCode::Processing;
    extendPatience();
}

void FleetJob::written(const SessionReply &reply)
{
    storing = false;
    // The journal's names of the outcomes, as history lists them.
    const QString named = journalOutcomeName(JournalWrite::outcomeOf(reply.result()));
    switch (reply.result()) {
    case SessionReply::Result::Verified:
        end(Outcome::Done, named);
        break;
    case SessionReply::Result::NotStored:
        for (const ParamFile::Difference &difference : reply.notStored())
            notStored << difference.field;
        end(Outcome::Failed, QStringLiteral("%1: %2").arg(named, notStored.join(QLatin1Char(','))));
        break;
    case SessionReply::Result::Refused:
        end(Outcome::Failed, named);
        break;
    case SessionReply::Result::NoAnswer:
        // The link was lost: the controller may have stored or not. Read
        // afresh once it answers, then written again.
        if (writes < mostWrites) {
            readLater();
            break;
        }
        end(Outcome::NoAnswer, journalOutcomeName(JournalOutcome::NoAnswer));
        break;
    default:
        end(Outcome::NoAnswer, journalOutcomeName(JournalOutcome::NoAnswer));
        break;
    }
}

void FleetJob::takeOver(FleetJob *earlierJob)
{
    earlier = earlierJob;
    earlier->later = this;
    // Its controller rebooted: nothing more will answer there.
    earlier->end(Outcome::NoAnswer, journalOutcomeName(JournalOutcome::NoAnswer));
}

bool FleetJob::reported() const
{
    // With two jobs A then B: if A is Done and B had no answer, A is reported and B is not. If
    // both answered, or neither did, it is B.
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
    // Walks the whole chain, since the job just before may have ended without saving.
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
    NewBackup backup;
    FleetJob *before = earlierBackup();
    if (before && before->proposedName == proposedName) {
        // This run's own backup of the controller, from before its reboot.
        backup.path = before->savedFile;
        ParamFile::writeFile(backup.path, contents, &backup.error);
    } else {
        backup = writeNewBackup(task.directory, proposedName, contents, task.nextCopy[proposedName]);
        if (before && backup.error.isEmpty())
            QFile::remove(before->savedFile);
    }
    if (!backup.error.isEmpty()) {
        end(Outcome::Failed, tr("cannot write %1: %2").arg(backup.path, backup.error));
        return;
    }
    if (before)
        before->savedFile.clear();
    savedFile = backup.path;
    end(Outcome::Done, tr("saved %1").arg(backup.path));
}

void FleetJob::load()
{
    write(task.file, task.keepAddress);
}

void FleetJob::write(const ParamFile::Contents &file, bool keepAddress)
{
    ++writes;
    // Values its memory holds already are stored all the same: its flash may
    // hold others after a write that failed.
    const WriteService::Write write = writeService.load(session, file, QStringLiteral("fleet load"), keepAddress);
    using Refusal = WriteService::Refusal;
    switch (write.refusal) {
    case Refusal::None:
        break;
    case Refusal::OtherModel:
        end(Outcome::Failed, tr("not loaded: the controller is model %1, the file is for model %2")
                                 .arg(session.parameters()->systemType)
                                 .arg(file.header.model));
        return;
    case Refusal::StoredAddressUnknown:
        end(Outcome::Failed, tr("not loaded: its stored network settings are not known for sure: %1 (load a file "
                                "with its settings into it, without --keep-address)")
                                 .arg(write.reason));
        return;
    case Refusal::Unreachable:
        end(Outcome::Failed, tr("not loaded: %1 (--allow-unreachable writes it, --keep-address keeps the "
                                "controller's)")
                                 .arg(write.reason));
        return;
    case Refusal::JournalUnavailable:
        end(Outcome::Failed, tr("not loaded: the journal cannot record it: %1").arg(write.reason));
        return;
    default:
        end(Outcome::Failed, tr("not loaded: its parameters are not known"));
        return;
    }
    // What goes out, the controller's network settings kept where asked,
    // for a write made again.
    valuesToWrite = session.intended();
    write.reply->whenFinished(this, [this](SessionReply *done) { written(*done); });
}

void FleetJob::end(Outcome outcome, const QString &resultText)
{
    if (result != Outcome::Pending)
        return;
    result = outcome;
    text = resultText;
    deadline.stop();
    quiet.stop();
    session.stop();
    emit finished();
}

QJsonObject FleetJob::resultJson() const
{
    // Indexed by Outcome, so the order must match the enum: NoAnswer is 3, "no answer".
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
