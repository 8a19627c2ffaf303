#pragma once

// The test classes of this executable; main runs each in turn.
int runSchedulerLogicTests(int argc, char **argv);
int runLiveDisplayLogicTests(int argc, char **argv);
int runSchedulerWindowTests(int argc, char **argv);
int runLiveDisplayWindowTests(int argc, char **argv);
