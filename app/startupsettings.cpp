/*
 * Settles where the two start-up files are found and turns their contents into values. The folder
 * is kept in one variable for the whole process; open() and readModelMap() look at it only when
 * called without a file name, so it has to be set before them to have an effect. The setting
 * readers work on the QSettings they are handed and return a built-in value for an absent key,
 * leaving the file as it is.
 */
#include "startupsettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

#include "applog.h"

namespace {

const QString settingsName = QStringLiteral("setting.ini");
const QString modelMapName = QStringLiteral("ModelMap.ini");

QString startupFolder;

QString inStartupFolder(const QString &fileName, const QString &standardName)
{
    // A name given by the caller wins over the folder, so a relative one is resolved against the
    // working directory.
    if (!fileName.isEmpty())
        return fileName;
    return startupFolder.isEmpty() ? standardName : QDir(startupFolder).filePath(standardName);
}

} // namespace

namespace StartupSettings {

void setFolder(const QString &folder)
{
    startupFolder = folder;
}

QString chooseFolder(const QString &userFolder, const QStringList &samples)
{
    // These bare names are looked up in the working directory, whatever folder was set earlier.
    // One of the two files is enough, and then nothing is created or copied.
    if (QFile::exists(settingsName) || QFile::exists(modelMapName) || userFolder.isEmpty())
        return {};
    QDir folder(userFolder);
    // The path "." makes the folder itself along with its missing parents, and succeeds when it is
    // already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        qCDebug(lcApp).noquote() << QStringLiteral("Cannot create %1, using the working directory").arg(userFolder);
        return {};
    }
    const QString modelMap = folder.filePath(modelMapName);
    // A map that is already there is left alone, so the operator's edits survive the next start.
    if (!QFile::exists(modelMap)) {
        for (const QString &sample : samples) {
            if (QFile::copy(sample, modelMap)) {
                // A copy keeps the read-only mode of the resource or of the
                // installed sample; the operator edits it.
                QFile::setPermissions(modelMap, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                    | QFile::ReadOther);
                break;
            }
        }
    }
    // Reached even when no sample could be copied; readModelMap() then finds no file and returns
    // an empty list.
    return folder.absolutePath();
}

void useStandardFolder()
{
    const QString sampleName = QStringLiteral("ModelMap.sample.ini");
    QStringList samples;
    // Both standard locations are built from the organization and application names, which
    // therefore have to be set before this runs.
    const QString installed = QStandardPaths::locate(QStandardPaths::AppDataLocation, sampleName);
    if (!installed.isEmpty())
        samples << installed;
    samples << QStringLiteral(":/") + sampleName;
    setFolder(chooseFolder(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), samples));
}

QSettings *open(const QString &fileName)
{
    auto *settings = new QSettings(inStartupFolder(fileName, settingsName), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads and writes INI files as UTF-8 anyway.
    settings->setIniCodec(QTextCodec::codecForName("UTF-8"));
#endif
    return settings;
}

QString readWindowTitle(QSettings &settings)
{
    if (settings.contains(QStringLiteral("Windows_title")))
        return settings.value(QStringLiteral("Windows_title")).toString();
    qCDebug(lcApp).noquote() << QStringLiteral("not contain Windows_title,save to default");
    return QStringLiteral("Quorvex_Config_V2.0");
}

bool readEnglish(QSettings &settings)
{
    if (settings.contains(QStringLiteral("Language_english"))) {
        qCDebug(lcApp).noquote() << QStringLiteral("contain Language_english");
        return settings.value(QStringLiteral("Language_english")).toBool();
    }
    qCDebug(lcApp).noquote() << QStringLiteral("not contain Language_english");
    return false;
}

bool readAdvancedMode(QSettings &settings)
{
    if (settings.contains(QStringLiteral("advanced_mode")))
        return settings.value(QStringLiteral("advanced_mode")).toBool();
    qCDebug(lcApp).noquote() << QStringLiteral("not contain advanced_mode,set to default");
    return false;
}

bool readServiceMode(QSettings &settings)
{
    return settings.value(QStringLiteral("service_mode"), false).toBool();
}

QList<ModelRecord> parseModelMap(QIODevice &device)
{
    QList<ModelRecord> table;
    QTextStream stream(&device);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // As Qt 5 does: the local 8-bit encoding unless a byte-order mark says otherwise.
    stream.setEncoding(QStringConverter::System);
#endif
    while (!stream.atEnd()) {
        // The line "3,Pan,1,4" becomes model 3, name "Pan" and codes 1 and 4. A blank line still
        // splits into one empty field, so it adds a record with model 0, no name and no codes.
        const QStringList fields = stream.readLine().split(QLatin1Char(','));
        ModelRecord record;
        // Text that is not a number counts as 0, and only the low eight bits are kept: 257 becomes
        // 1.
        record.modelId = quint8(fields.value(0).toInt());
        if (fields.size() > 1)
            record.modelName = fields.at(1);
        for (int i = 2; i < fields.size(); ++i)
            record.functionCodes.append(fields.at(i).toInt());
        table.append(record);
    }
    return table;
}

QList<ModelRecord> readModelMap(const QString &fileName)
{
    QFile file(inStartupFolder(fileName, modelMapName));
    // To the caller a map that cannot be opened looks the same as an empty one.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcApp).noquote() << QStringLiteral("No ModelMap.ini for model info");
        return {};
    }
    QList<ModelRecord> table = parseModelMap(file);
    file.close();
    return table;
}

} // namespace StartupSettings
