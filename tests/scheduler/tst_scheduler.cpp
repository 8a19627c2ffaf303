/*
 * Runs the four test classes in turn under one QApplication and returns their summed results.
 */
#include <QApplication>

#include "schedulertests.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto run : {runSchedulerLogicTests, runLiveDisplayLogicTests, runSchedulerWindowTests,
                     runLiveDisplayWindowTests})
        failed += run(argc, argv);
    return failed;
}
