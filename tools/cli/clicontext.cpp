/*
 * Carries what the commands of a run share and turns their results into output, journal access and
 * an exit code. Messages go to standard error through tell() and progress(), results to standard
 * output through print(), and a failure to print, to read a parameter file or to open the journal
 * ends in finish(). writeFace() packs the journal and the options' answers into callbacks for the
 * write service; some of them hold this context, so it must outlive them.
 */
#include "clicontext.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include "functionavailability.h"
#include "startupsettings.h"

namespace {

bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

// Without --timeout, discover and fleet listen this long.
constexpr double listeningSeconds = 3;

} // namespace

CliContext::CliContext(const CliOptions &options, QObject *parent) : QObject(parent), options(options)
{
    // ModelMap.ini in the working folder, when there is one.
    models = StartupSettings::readModelMap();
}

void CliContext::finish(int code, const QString &error)
{
    if (finished)
        return;
    // Set before the signal, so a slot that calls finish() again while it stops its work returns
    // at once and cannot change the exit code.
    finished = true;
    emit finishing();
    if (!error.isEmpty())
        tell(error);
    if (trafficTap && trafficTap->sink().lostRecords() > 0) {
        tell(tr("the capture %1 lacks %2 frames: the disk did not keep up")
                 .arg(options.capturePath)
                 .arg(trafficTap->sink().lostRecords()));
    }
    // This only asks the running event loop to return. finish() comes back to its caller, which
    // must stop by itself.
    QCoreApplication::exit(code);
}

void CliContext::tell(const QString &text) const
{
    std::fprintf(stderr, "quorvex-cli: %s\n", qUtf8Printable(text));
}

void CliContext::progress(const QString &text) const
{
    if (stderrIsTerminal())
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

void CliContext::print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Standard output is buffered, so a full disk or a closed pipe may show only at the flush.
    // Flushing each time also lets a reader see a line as soon as it is printed.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size())
        || std::fflush(stdout) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        finish(CliExit::Output, tr("cannot write to standard output: %1").arg(reason));
    }
}

void CliContext::printJson(const QJsonObject &object)
{
    // The compact form has no line breaks, so each object takes exactly one line.
    print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
}

QString CliContext::modelName(quint8 model) const
{
    return FunctionAvailability::modelName(models, model);
}

double CliContext::timeoutSeconds(double fallback) const
{
    return options.timeoutSeconds.value_or(fallback);
}

int CliContext::listeningMs() const
{
    // The default 3 gives 3000 ms and --timeout 0.25 gives 250; parts of a millisecond are cut
    // off.
    return int(timeoutSeconds(listeningSeconds) * 1000);
}

bool CliContext::readParameterFile(const QString &path, ParamFile::Contents &contents)
{
    ParamFile::Error error;
    if (!ParamFile::readFile(path, &contents, &error)) {
        finish(CliExit::Usage, error.describe(path));
        return false;
    }
    return true;
}

Journal *CliContext::journal()
{
    // With --no-journal this returns null and the run goes on. A failed opening also leaves the
    // pointer null, so a later call tries again.
    if (options.noJournal || openedJournal)
        return openedJournal.get();
    const QString path = Journal::standardPath();
    QString error;
    openedJournal = Journal::openStandard(&error);
    if (!openedJournal) {
        finish(CliExit::Output, tr("the journal %1 cannot be opened: %2 (--no-journal writes without it)").arg(path, error));
        return nullptr;
    }
    if (!openedJournal->notice().isEmpty())
        tell(openedJournal->notice());
    return openedJournal.get();
}

WriteService::Face CliContext::writeFace()
{
    WriteService::Face face;
    face.face = JournalFace::Cli;
    if (!options.noJournal) {
        // The journal is opened when this is called, not when the face is built. By the time it
        // returns null, journal() has already ended the run with the full reason.
        face.journal = [this](QString *error) {
            Journal *open = journal();
            if (!open)
                *error = tr("it cannot be opened");
            return open;
        };
    }
    const bool allowUnreachable = options.allowUnreachable;
    // The option alone decides, whatever the verdict says.
    face.overruleGuard = [allowUnreachable](LockoutGuard::Verdict, const LockoutGuard::LocalNetwork &,
                                            const DeviceData &) { return allowUnreachable; };
    const bool anyModel = options.anyModel;
    face.overruleModel = [anyModel](const ParamFile::Header &, quint8) { return anyModel; };
    face.modelName = [this](quint8 model) { return modelName(model); };
    face.notRecorded = [this](const Journal &journal, qint64 id, std::optional<JournalOutcome> outcome,
                              const QString &reason) {
        finish(CliExit::Output, notRecordedText(journal, id, outcome, reason));
    };
    return face;
}

QString CliContext::notRecordedText(const Journal &journal, qint64 id, std::optional<JournalOutcome> outcome,
                                    const QString &reason)
{
    const QString what = outcome ? tr("the write's outcome (%1)").arg(journalOutcomeName(outcome))
                                 : tr("the values the write went out with");
    // Path and reason go in with one arg() call, so a path that contains %4 is not taken for the
    // place of the reason.
    return tr("%1 could not be recorded in entry %2 of the journal %3: %4")
        .arg(what)
        .arg(id)
        .arg(QDir::toNativeSeparators(journal.path()), reason);
}
