/*
 * Runs three test suites in turn under one core application and returns the sum of their results
 * as exit status.
 */
#include <QCoreApplication>

int runCrcFrameTests(int argc, char **argv);
int runCutterTests(int argc, char **argv);
int runDataProcTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += runCrcFrameTests(argc, argv);
    failures += runCutterTests(argc, argv);
    failures += runDataProcTests(argc, argv);
    return failures;
}
