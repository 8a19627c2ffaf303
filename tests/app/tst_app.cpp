#include <QApplication>

#include "apptests.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int failures = 0;
    failures += runShellTests(argc, argv);
    failures += runSettingsTests(argc, argv);
    failures += runLanguageTests(argc, argv);
    failures += runScreenshotTests(argc, argv);
    return failures;
}
