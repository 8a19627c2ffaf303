#include "functionavailability.h"

namespace FunctionAvailability {

int buttonForFunction(int code)
{
    switch (code) {
    case 1:
    case 14:
        return 0;
    case 2: return 7;   // lock
    case 3: return 8;   // follow
    case 4: return 9;   // look down
    case 5: return 10;  // track
    case 6: return 11;  // gaze
    case 7: return 1;   // photo
    case 8: return 2;   // recording
    case 9: return 3;   // palette
    case 10: return 4;  // night vision
    case 11: return 5;  // lamp
    case 12: return 6;  // range finding
    case 13: return 12; // picture switch
    default:
        return -1;
    }
}

Availability forModel(const QList<ModelRecord> &table, int model)
{
    Availability result;
    for (const ModelRecord &record : table) {
        if (int(record.modelId) != model)
            continue;
        for (int code : record.functionCodes) {
            const int button = buttonForFunction(code);
            if (button > 0)
                result.buttons.append(button);
            else if (button < 0)
                result.unknownCodes.append(code);
        }
    }
    return result;
}

QString modelName(const QList<ModelRecord> &table, int model)
{
    QString name;
    for (const ModelRecord &record : table) {
        if (int(record.modelId) == model)
            name = record.modelName;
    }
    return name;
}

} // namespace FunctionAvailability
