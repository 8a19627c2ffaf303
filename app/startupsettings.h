#pragma once

#include <QList>
#include <QString>

#include "modelrecord.h"

class QSettings;
class QIODevice;

// Start-up configuration read from setting.ini and ModelMap.ini in the
// working directory. Each reader writes its debug-log lines as it goes.
namespace StartupSettings {

// Opens setting.ini (INI format, UTF-8) by its bare name; the caller owns it.
QSettings *open(const QString &fileName = QStringLiteral("setting.ini"));

QString readWindowTitle(QSettings &settings);
bool readEnglish(QSettings &settings);
bool readAdvancedMode(QSettings &settings);
// service_mode: show the two service pages in a window of their own.
bool readServiceMode(QSettings &settings);

// Reads ModelMap.ini: one ModelRecord per line, in file order.
QList<ModelRecord> readModelMap(const QString &fileName = QStringLiteral("ModelMap.ini"));
// The line parser behind readModelMap, for any text device.
QList<ModelRecord> parseModelMap(QIODevice &device);

} // namespace StartupSettings
