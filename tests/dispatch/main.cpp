/*
 * Runs two test suites in turn under one QApplication and returns their summed results.
 */
#include <QApplication>

int runDispatcherTests(int argc, char **argv);
int runRecvPkgDealTests(int argc, char **argv);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = runDispatcherTests(argc, argv);
    failures += runRecvPkgDealTests(argc, argv);
    return failures;
}
