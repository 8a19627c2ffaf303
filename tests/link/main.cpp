/*
 * Runs three test suites in turn under one QApplication; the exit status is the sum of what they
 * return.
 */
#include <QApplication>

int runLinkControlTests(int argc, char **argv);
int runSimulatorTests(int argc, char **argv);
int runEndToEndTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = runLinkControlTests(argc, argv);
    failures += runSimulatorTests(argc, argv);
    failures += runEndToEndTests(argc, argv);
    return failures;
}
