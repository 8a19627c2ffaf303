/*
 * Defines the single logging category behind the application's debug and warning lines.
 */
#include "applog.h"

Q_LOGGING_CATEGORY(lcApp, "qc.app")
