/*
 * Runs four groups of tests in turn under one QApplication and returns the sum of their results.
 */
#include <QApplication>

#include "paramtestsupport.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int failures = 0;
    failures += runParamCodecTests(argc, argv);
    failures += runParamWindowTests(argc, argv);
    failures += runActionTests(argc, argv);
    failures += runEndToEndTests(argc, argv);
    return failures;
}
