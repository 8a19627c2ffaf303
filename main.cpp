#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <optional>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include "commandline.h"
#include "formfonts.h"
#include "mainwindow.h"
#include "startupsettings.h"

namespace {

#ifdef Q_OS_WIN
// A Windows GUI program has no console of its own: it prints where its
// output was sent (a pipe or a file), or to the console of the shell that
// started it; only without either does it show a message box.
bool canPrint(std::FILE *out)
{
    const HANDLE sent = GetStdHandle(out == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (sent && sent != INVALID_HANDLE_VALUE && GetFileType(sent) != FILE_TYPE_UNKNOWN)
        return true;
    return AttachConsole(ATTACH_PARENT_PROCESS) && std::freopen("CONOUT$", "w", out);
}
#else
bool canPrint(std::FILE *) { return true; }
#endif

std::FILE *outputFor(const CommandLine &commandLine) { return commandLine.exitCode == 0 ? stdout : stderr; }

// Help, version or what is wrong with the arguments.
int showAndExit(const CommandLine &commandLine)
{
    std::FILE *out = outputFor(commandLine);
    if (canPrint(out)) {
        std::fputs(qPrintable(commandLine.message), out);
        if (!commandLine.message.endsWith(QLatin1Char('\n')))
            std::fputc('\n', out);
        std::fflush(out);
        return commandLine.exitCode;
    }
#ifdef Q_OS_WIN
    if (commandLine.exitCode == 0)
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), commandLine.message);
    else
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), commandLine.message);
#endif
    return commandLine.exitCode;
}

// --help or --version, read before the window system is touched, so that
// they need no display (an SSH shell, a packaging script). Qt's own options
// (-platform, -style ...) are still among the arguments here, so anything
// else is left to the reading after QApplication has taken them out.
std::optional<CommandLine> helpOrVersion(int &argc, char **argv)
{
    QCoreApplication core(argc, argv);
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (commandLine.exitNow && commandLine.exitCode == 0 && canPrint(outputFor(commandLine)))
        return commandLine;
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales for high-DPI screens.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
#endif
    QCoreApplication::setApplicationVersion(QStringLiteral(QC_VERSION));
    if (const std::optional<CommandLine> early = helpOrVersion(argc, argv))
        return showAndExit(*early);
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style ...) out of these.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (commandLine.exitNow)
        return showAndExit(commandLine);

    FormFonts::substituteMissingFamilies();
    StartupSettings::useStandardFolder();
    MainWindow window(nullptr, commandLine.options);
    window.show();
    return app.exec();
}
