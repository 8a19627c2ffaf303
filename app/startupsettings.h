#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "modelrecord.h"

class QSettings;
class QIODevice;

// Start-up configuration read from setting.ini and ModelMap.ini in the
// start-up folder. Each reader writes its debug-log lines as it goes.
namespace StartupSettings {

// The start-up folder, where both files are read and setting.ini is written.
// Empty, the default, is the working directory: the files are opened by
// their bare names.
void setFolder(const QString &folder);

// The folder an installed program uses: the working directory when it holds
// setting.ini or ModelMap.ini (a copy run from its own folder), otherwise
// `userFolder`, created when missing; a ModelMap.ini missing there is copied
// from the first of `samples` that can be read. Returns the folder, empty
// for the working directory (also when `userFolder` cannot be created).
QString chooseFolder(const QString &userFolder, const QStringList &samples);

// For program entry: chooseFolder() with the user's configuration folder and
// the sample model map installed with the program or else the one compiled
// in, then setFolder().
void useStandardFolder();

// Opens setting.ini (INI format, UTF-8) in the start-up folder, or the given
// file; the caller owns it.
QSettings *open(const QString &fileName = QString());

QString readWindowTitle(QSettings &settings);
bool readEnglish(QSettings &settings);
bool readAdvancedMode(QSettings &settings);
// service_mode: show the two service pages in a window of their own.
bool readServiceMode(QSettings &settings);

// Reads ModelMap.ini in the start-up folder, or the given file: one
// ModelRecord per line, in file order.
QList<ModelRecord> readModelMap(const QString &fileName = QString());
// The line parser behind readModelMap, for any text device.
QList<ModelRecord> parseModelMap(QIODevice &device);

} // namespace StartupSettings
