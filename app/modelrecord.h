#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// One line of ModelMap.ini: a gimbal model and the functions it offers.
struct ModelRecord
{
    quint8 modelId = 0;
    QString modelName;
    QList<int> functionCodes;
};
