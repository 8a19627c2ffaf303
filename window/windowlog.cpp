/*
 * Defines the logging category lcWindow, which filter rules address as qc.window.
 */
#include "windowlog.h"

Q_LOGGING_CATEGORY(lcWindow, "qc.window")
