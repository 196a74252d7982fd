/*
 * Decodes care types and the counts of a bulk application, and holds the fixed tables that go with
 * them: the target groups and the wire names of the two care kinds. The tables are function-local
 * statics, built on first use, so the references handed out stay valid until the program's static
 * objects are destroyed.
 */
#include "core/models/care.h"

#include "core/api/errors.h"
#include "core/json/record_reader.h"

namespace koravel {

using nlohmann::json;

CareType CareType::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("CareType"));
    CareType t;
    t.id = r.text("id");
    t.name = r.text("name");
    t.intervalDays = r.integer("intervalDays");
    // This and the record count fall back to 0, while the interval above is required.
    t.reminderIntervalDays = r.integerOr("reminderIntervalDays", 0);
    t.recordCount = r.integerOr("recordCount", 0);
    return t;
}

QList<CareType> CareType::listFromJson(const json& value)
{
    // Checked first because looping over a JSON object would visit its member values, and looping
    // over null would quietly give an empty list.
    if (!value.is_array()) throw DecodeError(QStringLiteral("CareType listesi bir dizi değil."));
    QList<CareType> types;
    types.reserve(qsizetype(value.size()));
    for (const auto& item : value) types.append(fromJson(item));
    return types;
}

BulkApplyResult BulkApplyResult::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("BulkApplyResult"));
    BulkApplyResult b;
    b.targetCount = r.integerOr("targetCount", 0);
    b.createdCount = r.integerOr("createdCount", 0);
    b.skippedCount = r.integerOr("skippedCount", 0);
    // Echoed by the service; only its type is checked.
    (void)r.booleanOr("dryRun", false);
    return b;
}

const QList<TargetGroup>& targetGroups()
{
    // The order here is the order callers get; `code` goes on the wire, so only `label` is free to
    // be reworded.
    static const QList<TargetGroup> groups{
        {QStringLiteral("ALL"), QStringLiteral("Tüm hayvanlar")},
        {QStringLiteral("FEMALES"), QStringLiteral("Sadece dişiler")},
        {QStringLiteral("MALES"), QStringLiteral("Sadece erkekler")},
        {QStringLiteral("BREEDING_COWS"), QStringLiteral("Sadece anaçlar")},
        {QStringLiteral("CALVES"), QStringLiteral("Sadece buzağılar")},
        {QStringLiteral("HEIFERS"), QStringLiteral("Sadece düveler")},
        {QStringLiteral("FATTENING"), QStringLiteral("Sadece besi hayvanları")},
    };
    return groups;
}

const CareKind& CareKind::vaccine()
{
    // typeIdKey is a bare pointer, so it must point at text that outlives the kind, as a string
    // literal does.
    static const CareKind kind{QStringLiteral("/vaccine-types"), QStringLiteral("/vaccine-records"), "vaccineTypeId"};
    return kind;
}

const CareKind& CareKind::vitamin()
{
    static const CareKind kind{QStringLiteral("/vitamin-types"), QStringLiteral("/vitamin-records"), "vitaminTypeId"};
    return kind;
}

}  // namespace koravel
