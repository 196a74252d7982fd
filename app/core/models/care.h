#pragma once
// Care types (vaccines and vitamins) and the answer of a bulk application. The two kinds differ
// only in their wire names, which CareKind carries.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace koravel {

struct CareType {
    QString id;
    QString name;
    qint64 intervalDays = 0;          // days from one application to the next
    qint64 reminderIntervalDays = 0;  // days before the due date the reminder falls
    qint64 recordCount = 0;           // application records of this type

    static CareType fromJson(const nlohmann::json& json);
    // The answer of a type list: a JSON array of objects, in order.
    static QList<CareType> listFromJson(const nlohmann::json& json);
};

struct BulkApplyResult {
    qint64 targetCount = 0;   // animals in the chosen group
    qint64 createdCount = 0;  // records created
    qint64 skippedCount = 0;  // animals that already had this application

    static BulkApplyResult fromJson(const nlohmann::json& json);
};

// One target group of a bulk application: its code on the wire and the label the user picks.
struct TargetGroup {
    QString code;
    QString label;
};

// "ALL", "FEMALES", "MALES", "BREEDING_COWS", "CALVES", "HEIFERS", "FATTENING", in this order.
const QList<TargetGroup>& targetGroups();

// The wire names of one kind of care.
struct CareKind {
    QString typePath;       // "/vaccine-types"
    QString recordPath;     // "/vaccine-records"
    const char* typeIdKey;  // "vaccineTypeId"

    static const CareKind& vaccine();
    static const CareKind& vitamin();
};

}  // namespace koravel
