/*
 * Runs the groups of application-shell tests one after another on a single shared QApplication and
 * returns the sum of their results as the exit code.
 */
#include <QApplication>

#include "apptests.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // scripts/screenshots.sh wants the pictures only.
    if (qEnvironmentVariableIsSet("QC_SCREENSHOT_DIR"))
        return runScreenshotTests(argc, argv);
    int failures = 0;
    failures += runShellTests(argc, argv);
    failures += runSettingsTests(argc, argv);
    failures += runLanguageTests(argc, argv);
    failures += runScreenshotTests(argc, argv);
    return failures;
}
