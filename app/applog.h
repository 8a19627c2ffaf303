#pragma once

#include <QLoggingCategory>

// Debug lines about the start-up files and the language.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
