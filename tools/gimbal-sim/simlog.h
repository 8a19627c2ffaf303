#pragma once

#include <QLoggingCategory>

// What the simulated controller has to say while it runs (a store it cannot
// use, a message a replayed capture holds no answer to). The program prints
// it on standard error; an in-process user may filter "qc.sim".
Q_DECLARE_LOGGING_CATEGORY(lcSim)
