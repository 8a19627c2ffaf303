/*
 * Defines the logging category that the simulator's messages go through.
 */
#include "simlog.h"

Q_LOGGING_CATEGORY(lcSim, "qc.sim")
