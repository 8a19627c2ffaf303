#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <optional>

#include "commandline.h"
#include "formfonts.h"
#include "mainwindow.h"
#include "startupsettings.h"

namespace {

// Help, version or what is wrong with the arguments. A Windows GUI program
// has no console to print to, so it shows a message box there.
int showAndExit(const CommandLine &commandLine)
{
#ifdef Q_OS_WIN
    if (commandLine.exitCode == 0)
        QMessageBox::information(nullptr, QCoreApplication::applicationName(), commandLine.message);
    else
        QMessageBox::warning(nullptr, QCoreApplication::applicationName(), commandLine.message);
#else
    std::FILE *out = commandLine.exitCode == 0 ? stdout : stderr;
    std::fputs(qPrintable(commandLine.message), out);
    if (!commandLine.message.endsWith(QLatin1Char('\n')))
        std::fputc('\n', out);
#endif
    return commandLine.exitCode;
}

#ifndef Q_OS_WIN
// --help or --version, read before the window system is touched, so that
// they need no display (an SSH shell, a packaging script). Qt's own options
// (-platform, -style ...) are still among the arguments here, so anything
// else is left to the reading after QApplication has taken them out.
std::optional<CommandLine> helpOrVersion(int &argc, char **argv)
{
    QCoreApplication core(argc, argv);
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (commandLine.exitNow && commandLine.exitCode == 0)
        return commandLine;
    return std::nullopt;
}
#endif

} // namespace

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales for high-DPI screens.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
#endif
    QCoreApplication::setApplicationVersion(QStringLiteral(QC_VERSION));
#ifndef Q_OS_WIN
    if (const std::optional<CommandLine> early = helpOrVersion(argc, argv))
        return showAndExit(*early);
#endif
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
