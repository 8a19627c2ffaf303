#pragma once

#include <QLoggingCategory>

// Debug lines about frames, transfers and the parameter block, whichever
// layer writes them out.
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)
