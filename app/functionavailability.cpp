/*
 * Answers two questions about a model number by scanning the whole model table. Neither scan stops
 * at the first match: function codes add up over repeated records, while the last name wins.
 */
#include "functionavailability.h"

namespace FunctionAvailability {

Availability forModel(const QList<ModelRecord> &table, int model)
{
    Availability result;
    for (const ModelRecord &record : table) {
        if (int(record.modelId) != model)
            continue;
        for (int code : record.functionCodes) {
            // Codes 1 and 14 still count as known; 0 and 15 go to unknownCodes.
            if (code >= FirstKnownCode && code <= LastKnownCode)
                result.functions.append(code);
            else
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
