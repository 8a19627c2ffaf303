#include "startupsettings.h"

#include <QFile>
#include <QSettings>
#include <QTextCodec>
#include <QTextStream>

#include "applog.h"
#include "translate.h"

namespace StartupSettings {

QSettings *open(const QString &fileName)
{
    auto *settings = new QSettings(fileName, QSettings::IniFormat);
    settings->setIniCodec(QTextCodec::codecForName("UTF-8"));
    return settings;
}

QString readWindowTitle(QSettings &settings)
{
    if (settings.contains(QStringLiteral("Windows_title")))
        return settings.value(QStringLiteral("Windows_title")).toString();
    qCDebug(lcApp).noquote() << mwTr("not contain Windows_title,save to default");
    return QStringLiteral("Quorvex_Config_V2.0");
}

bool readEnglish(QSettings &settings)
{
    if (settings.contains(QStringLiteral("Language_english"))) {
        qCDebug(lcApp).noquote() << mwTr("contain Language_english");
        return settings.value(QStringLiteral("Language_english")).toBool();
    }
    qCDebug(lcApp).noquote() << mwTr("not contain Language_english");
    return false;
}

bool readAdvancedMode(QSettings &settings)
{
    if (settings.contains(QStringLiteral("advanced_mode")))
        return settings.value(QStringLiteral("advanced_mode")).toBool();
    qCDebug(lcApp).noquote() << mwTr("not contain advanced_mode,set to default");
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
    while (!stream.atEnd()) {
        const QStringList fields = stream.readLine().split(QLatin1Char(','));
        ModelRecord record;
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcApp).noquote() << mwTr("No ModelMap.ini for model info");
        return {};
    }
    QList<ModelRecord> table = parseModelMap(file);
    file.close();
    return table;
}

} // namespace StartupSettings
