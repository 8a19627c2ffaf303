#pragma once

#include <QLoggingCategory>

// Debug lines of the main window: link control, operator actions and the
// form.
Q_DECLARE_LOGGING_CATEGORY(lcWindow)
