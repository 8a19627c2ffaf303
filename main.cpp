#include <QApplication>

#include "formfonts.h"
#include "mainwindow.h"
#include "startupsettings.h"

int main(int argc, char *argv[])
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 always scales for high-DPI screens.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
#endif
    QApplication app(argc, argv);
    FormFonts::substituteMissingFamilies();
    StartupSettings::useStandardFolder();
    MainWindow window;
    window.show();
    return app.exec();
}
