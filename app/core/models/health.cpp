/*
 * Decodes medicines and treatments, singly or as the bare arrays the list answers consist of, and
 * measures texts for the form limits. Both lists share one template that calls the record's own
 * fromJson.
 */
#include "core/models/health.h"

#include "core/api/errors.h"
#include "core/json/record_reader.h"

namespace koravel {

using nlohmann::json;

namespace {

// T needs a static fromJson. An element that throws ends the whole decoding, so a caller gets the
// full list or none.
template <typename T>
QList<T> _listOf(const json& value, const QString& record)
{
    if (!value.is_array()) throw DecodeError(record + QStringLiteral(" listesi bir dizi değil."));
    QList<T> items;
    items.reserve(qsizetype(value.size()));
    for (const auto& item : value) items.append(T::fromJson(item));
    return items;
}

}  // namespace

Medicine Medicine::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("Medicine"));
    Medicine m;
    m.id = r.text("id");
    m.name = r.text("name");
    m.unit = r.optionalText("unit");
    // Required, but not compared with health_limits here; those bounds are meant for the forms.
    m.milkWithdrawalDays = r.integer("milkWithdrawalDays");
    m.meatWithdrawalDays = r.integer("meatWithdrawalDays");
    return m;
}

QList<Medicine> Medicine::listFromJson(const json& value) { return _listOf<Medicine>(value, QStringLiteral("Medicine")); }

Treatment Treatment::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("Treatment"));
    Treatment t;
    t.id = r.text("id");
    t.animalId = r.text("animalId");
    t.medicineId = r.text("medicineId");
    t.medicineName = r.text("medicineName");
    t.date = r.date("date");
    t.dose = r.optionalText("dose");
    t.note = r.optionalText("note");
    // Each end is optional by itself, as a medicine may have days for milk and none for meat.
    t.milkWithdrawalUntil = r.optionalDate("milkWithdrawalUntil");
    t.meatWithdrawalUntil = r.optionalDate("meatWithdrawalUntil");
    return t;
}

QList<Treatment> Treatment::listFromJson(const json& value)
{
    return _listOf<Treatment>(value, QStringLiteral("Treatment"));
}

int serviceTextBytes(const QString& text)
{
    // Order matters: trimming and composing come before counting. " şap " becomes "şap", three
    // characters but four bytes, as "ş" takes two; typed as "s" plus a combining cedilla it would
    // take three.
    return int(text.trimmed().normalized(QString::NormalizationForm_C).toUtf8().size());
}

}  // namespace koravel
