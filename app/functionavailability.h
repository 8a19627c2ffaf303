#pragma once

#include <QList>
#include <QString>

#include "modelrecord.h"

// Which of the model-dependent command buttons (pushButton_CmdOperation_1 to
// _12) a gimbal model offers, as listed in ModelMap.ini.
namespace FunctionAvailability {

constexpr int ModelButtonCount = 12;

// Number N of the button pushButton_CmdOperation_N a function code enables;
// 0 for the codes that enable nothing on purpose (1 and 14), -1 for a code
// the console does not know.
int buttonForFunction(int code);

struct Availability
{
    QList<int> buttons;      // button numbers to enable, in table order
    QList<int> unknownCodes; // codes to report, in table order
};

// Every record of the model contributes, so a model listed twice offers the
// union of its lists. A number outside 0..255 matches no record.
Availability forModel(const QList<ModelRecord> &table, int model);

// Name of the last record carrying the model number; empty if none does.
QString modelName(const QList<ModelRecord> &table, int model);

} // namespace FunctionAvailability
