#pragma once

#include <QList>
#include <QString>

#include "modelrecord.h"

// The functions a gimbal model offers, as listed in ModelMap.ini.
namespace FunctionAvailability {

// The function codes of ModelMap.ini. Codes 1 and 14 are known and stand for
// functions the console has no control for.
enum Function : int {
    Lock = 2,
    Follow = 3,
    LookDown = 4,
    Track = 5,
    Gaze = 6,
    Photo = 7,
    Recording = 8,
    Palette = 9,
    NightVision = 10,
    Lamp = 11,
    RangeFinding = 12,
    PictureSwitch = 13,
};
constexpr int FirstKnownCode = 1;
constexpr int LastKnownCode = 14;

struct Availability
{
    QList<int> functions;    // known codes, in table order
    QList<int> unknownCodes; // codes to report, in table order
};

// Every record of the model contributes, so a model listed twice offers the
// union of its lists. A number outside 0..255 matches no record.
Availability forModel(const QList<ModelRecord> &table, int model);

// Name of the last record carrying the model number; empty if none does.
QString modelName(const QList<ModelRecord> &table, int model);

} // namespace FunctionAvailability
