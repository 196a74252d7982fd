/*
 * Turns the service's JSON for animals, their histories and the herd counts into plain values, and
 * maps their codes to Turkish labels. Each fromJson wraps its value in a RecordReader that carries
 * the record's name, then reads it field by field; lists call back into the decoder of their
 * element, so a page reaches Animal and from there AnimalOffspring. Decoding keeps codes as sent
 * and the label functions translate them later, so an unfamiliar code meets its fallback there,
 * not here.
 */
#include "core/models/animal.h"

#include <QHash>

#include "core/json/record_reader.h"

namespace koravel {

using nlohmann::json;

AnimalOffspring AnimalOffspring::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("AnimalOffspring"));
    AnimalOffspring o;
    o.id = r.text("id");
    o.animalNo = r.text("animalNo");
    o.earTagNo = r.text("earTagNo");
    o.gender = r.optionalText("gender");
    o.birthDate = r.optionalDate("birthDate");
    o.status = r.textOr("status", QStringLiteral("ALIVE"));
    return o;
}

Animal Animal::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("Animal"));
    Animal a;
    a.id = r.text("id");
    a.animalNo = r.text("animalNo");
    a.earTagNo = r.text("earTagNo");
    a.farmNo = r.optionalText("farmNo");
    a.birthDate = r.optionalDate("birthDate");
    a.gender = r.optionalText("gender");
    a.purpose = r.textOr("purpose", QStringLiteral("BREEDING"));
    a.category = r.optionalText("category");
    a.magnetApplied = r.booleanOr("magnetApplied", false);
    a.magnetAppliedAt = r.optionalDate("magnetAppliedAt");
    // AnimalOffspring and AnimalReport use the same fallback; changing only one would let the same
    // animal read differently between records.
    a.status = r.textOr("status", QStringLiteral("ALIVE"));
    a.statusChangedAt = r.optionalDate("statusChangedAt");
    a.motherId = r.optionalText("motherId");
    a.milkWithdrawalUntil = r.optionalDate("milkWithdrawalUntil");
    a.meatWithdrawalUntil = r.optionalDate("meatWithdrawalUntil");
    // An empty list can mean no calves or an answer that does not list them, so it does not prove
    // that the animal has none.
    a.offspring = r.listOrEmpty<AnimalOffspring>("offspring", &AnimalOffspring::fromJson);
    // Sent by the service, kept by no screen; its type is still checked.
    r.checkOptionalInteger("calvingCount");
    return a;
}

AnimalPage AnimalPage::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("AnimalPage"));
    AnimalPage p;
    p.data = r.list<Animal>("data", &Animal::fromJson);
    p.total = r.integer("total");
    p.page = r.integer("page");
    (void)r.integer("limit");
    return p;
}

AnimalStats AnimalStats::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("AnimalStats"));
    // The calf counts sit in a nested object with a `total` of its own: {"total": 40, "calf":
    // {"total": 6, "female": 4, "male": 2}} gives total 40 and calfTotal 6. If the reader hands
    // back an empty object, the three calf counts become 0.
    const RecordReader calf = r.objectOrEmpty("calf");
    AnimalStats s;
    s.total = r.integerOr("total", 0);
    s.calfTotal = calf.integerOr("total", 0);
    s.calfFemale = calf.integerOr("female", 0);
    s.calfMale = calf.integerOr("male", 0);
    s.heifer = r.integerOr("heifer", 0);
    s.breedingCow = r.integerOr("breedingCow", 0);
    s.fattening = r.integerOr("fattening", 0);
    s.dryPeriod = r.integerOr("dryPeriod", 0);
    s.milkWithdrawal = r.integerOr("milkWithdrawal", 0);
    s.meatWithdrawal = r.integerOr("meatWithdrawal", 0);
    return s;
}

CareRecordSummary CareRecordSummary::fromJson(const json& value, const char* typeNameKey)
{
    const RecordReader r(value, QStringLiteral("CareRecordSummary"));
    // Filled by position, so this order must follow the member order in the struct; swapping the
    // two dates would still compile.
    return {r.text("id"), r.text(typeNameKey), r.date("givenDate"), r.date("nextDueDate")};
}

ReproductiveEventSummary ReproductiveEventSummary::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("ReproductiveEventSummary"));
    ReproductiveEventSummary e;
    e.id = r.text("id");
    e.eventType = r.text("eventType");
    e.eventDate = r.date("eventDate");
    // Left empty unless the key is there, because empty and false mean different things:
    // inseminationResult() shows the first as not yet known and the second as failed.
    if (r.has("confirmed")) e.confirmed = r.boolean("confirmed");
    e.semenBreed = r.optionalText("semenBreed");
    e.calfGender = r.optionalText("calfGender");
    e.calfAnimalId = r.optionalText("calfAnimalId");
    e.expectedCalvingDate = r.optionalDate("expectedCalvingDate");
    e.expectedDryOffDate = r.optionalDate("expectedDryOffDate");
    e.expectedRebreedingDate = r.optionalDate("expectedRebreedingDate");
    return e;
}

namespace {
// A list decoder is called with the element alone, so these two wrappers supply the key under
// which each history names its type.
CareRecordSummary vaccineSummary(const json& value) { return CareRecordSummary::fromJson(value, "vaccineTypeName"); }
CareRecordSummary vitaminSummary(const json& value) { return CareRecordSummary::fromJson(value, "vitaminTypeName"); }
}  // namespace

AnimalReport AnimalReport::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("AnimalReport"));
    AnimalReport a;
    a.id = r.text("id");
    a.animalNo = r.text("animalNo");
    a.earTagNo = r.text("earTagNo");
    a.birthDate = r.optionalDate("birthDate");
    a.ageInYears = r.optionalInteger("ageInYears");
    a.gender = r.optionalText("gender");
    // Required here, while Animal only checks the type of this key and drops the value.
    a.calvingCount = r.integer("calvingCount");
    a.magnetApplied = r.booleanOr("magnetApplied", false);
    a.magnetAppliedAt = r.optionalDate("magnetAppliedAt");
    a.status = r.textOr("status", QStringLiteral("ALIVE"));
    a.statusChangedAt = r.optionalDate("statusChangedAt");
    a.reproductiveHistory =
        r.list<ReproductiveEventSummary>("reproductiveHistory", &ReproductiveEventSummary::fromJson);
    a.vaccineHistory = r.list<CareRecordSummary>("vaccineHistory", &vaccineSummary);
    // Unlike the two histories above, this one may be left out of the answer.
    a.vitaminHistory = r.listOrEmpty<CareRecordSummary>("vitaminHistory", &vitaminSummary);
    return a;
}

namespace labels {

namespace {
// An absent code and a code missing from the table both end at `fallback`, so the caller decides
// what an unknown value looks like.
QString lookup(const QHash<QString, QString>& table, const std::optional<QString>& code, const QString& fallback)
{
    if (!code) return fallback;
    return table.value(*code, fallback);
}
}  // namespace

QString gender(const std::optional<QString>& code)
{
    // Built once, on the first call, and shared by later ones; the other label tables work the
    // same way.
    static const QHash<QString, QString> table{{"FEMALE", "Dişi"}, {"MALE", "Erkek"}};
    return lookup(table, code, QStringLiteral("-"));
}

QString purpose(const QString& code)
{
    static const QHash<QString, QString> table{{"BREEDING", "Damızlık"}, {"FATTENING", "Besi"}};
    // The code is its own fallback: "FATTENING" gives "Besi", but an unlisted "DAIRY" comes back
    // as "DAIRY". status() and eventType() do the same, whereas gender() and category() fall back
    // to "-".
    return lookup(table, code, code);
}

QString category(const std::optional<QString>& code)
{
    static const QHash<QString, QString> table{
        {"CALF", "Buzağı"}, {"HEIFER", "Düve"}, {"BREEDING_COW", "Anaç"}, {"FATTENING", "Besi"}};
    return lookup(table, code, QStringLiteral("-"));
}

QString status(const QString& code)
{
    static const QHash<QString, QString> table{{"ALIVE", "Sağ"}, {"SOLD", "Satıldı"}, {"DEAD", "Öldü"}};
    return lookup(table, code, code);
}

QString eventType(const QString& code)
{
    static const QHash<QString, QString> table{{"INSEMINATION", "Tohumlama"}, {"BIRTH", "Doğum"}};
    return lookup(table, code, code);
}

QString inseminationResult(const std::optional<bool>& confirmed)
{
    if (!confirmed) return QStringLiteral("Henüz belli değil");
    return *confirmed ? QStringLiteral("Tuttu") : QStringLiteral("Tutmadı");
}

}  // namespace labels

}  // namespace koravel
