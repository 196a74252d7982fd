/*
 * Stores a farm's medicines and their treatments, and turns rows into the JSON the rest of the
 * service passes on. Reads prepare a statement, bind the farm id with the other parameters and map
 * each row by column position, so a SELECT list and its mapper have to change together. Treatment
 * reads join the medicine for its name and day counts, and therefore exist as two SQL texts,
 * SQLite first and PostgreSQL second. The updates match on the id alone, so a caller has to look
 * the row up within its farm first.
 */
#include "store/health.h"

#include "domain/text.h"
#include "store/withdrawal_sql.h"

namespace koravel::store::health {

namespace {

// An absent value becomes a JSON null, so the key stays in the object instead of disappearing.
Json _nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Reads by position: 0 to 4 are the columns of KORAVEL_MEDICINE_COLUMNS in that order, so a column
// added in the middle shifts the ones after it.
Json _medicineJson(const db::Stmt& st)
{
    return Json{{"id", st.text(0)},
                {"name", st.text(1)},
                {"unit", _nullable(st.optText(2))},
                {"milkWithdrawalDays", st.integer(3)},
                {"meatWithdrawalDays", st.integer(4)}};
}

#define KORAVEL_MEDICINE_COLUMNS "id, name, unit, milk_withdrawal_days, meat_withdrawal_days"

// ENDS must supply exactly two columns, milk before meat, because _treatmentJson reads them at 7
// and 8. Both arguments have to be string literals, since the text is joined at compile time.
// WHERE comes last, so it may carry an ORDER BY as well.
#define KORAVEL_TREATMENT_SQL(ENDS, WHERE)                                                                             \
    "SELECT t.id, t.animal_id, t.medicine_id, m.name, t.treatment_date, t.dose, t.note, " ENDS " "                     \
    "FROM treatments t JOIN medicines m ON m.id = t.medicine_id WHERE " WHERE

Json _treatmentJson(const db::Stmt& st)
{
    return Json{{"id", st.text(0)},
                {"animalId", st.text(1)},
                {"medicineId", st.text(2)},
                {"medicineName", st.text(3)},
                {"date", st.text(4)},
                {"dose", _nullable(st.optText(5))},
                {"note", _nullable(st.optText(6))},
                {"milkWithdrawalUntil", _nullable(st.optText(7))},
                {"meatWithdrawalUntil", _nullable(st.optText(8))}};
}

}  // namespace

// An id that belongs to another farm gives nullopt, just like an unknown id.
std::optional<Json> medicine(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT " KORAVEL_MEDICINE_COLUMNS " FROM medicines WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _medicineJson(st);
}

Json medicines(db::Connection& db, const std::string& farmId)
{
    // Sorting on the folded key keeps names that differ only in case together; the id makes the
    // order of equal keys stable.
    auto st = db.prepare("SELECT " KORAVEL_MEDICINE_COLUMNS " FROM medicines WHERE farm_id = :farm_id "
                         "ORDER BY name_key, id");
    st.bind("farm_id", farmId);
    Json out = Json::array();
    while (st.step()) out.push_back(_medicineJson(st));
    return out;
}

bool medicineNameTaken(db::Connection& db, const std::string& farmId, const std::string& name,
                       const std::string& exceptId)
{
    auto st =
        db.prepare("SELECT 1 FROM medicines WHERE farm_id = :farm_id AND name_key = :name_key AND id <> :except_id");
    // The name is folded here, so callers pass it as typed. Leaving out exceptId lets a medicine
    // keep its own name when it is edited.
    st.bind("farm_id", farmId).bind("name_key", text::fold(name)).bind("except_id", exceptId);
    return st.step();
}

// One matching treatment is enough for the answer, hence LIMIT 1. deleteMedicine does not ask this
// question itself.
bool medicineInUse(db::Connection& db, const std::string& id)
{
    auto st = db.prepare("SELECT 1 FROM treatments WHERE medicine_id = :id LIMIT 1");
    st.bind("id", id);
    return st.step();
}

void insertMedicine(db::Connection& db, const std::string& id, const std::string& farmId, const MedicineValues& v,
                    const std::string& now)
{
    auto st = db.prepare("INSERT INTO medicines (id, farm_id, name, name_key, unit, milk_withdrawal_days, "
                         "meat_withdrawal_days, created_at, updated_at) VALUES (:id, :farm_id, :name, :name_key, "
                         ":unit, :milk_days, :meat_days, :now, :now)");
    // name_key is derived from the same name in the same write; medicineNameTaken and the sorting
    // in medicines() depend on the two agreeing.
    st.bind("id", id).bind("farm_id", farmId).bind("name", v.name).bind("name_key", text::fold(v.name));
    st.bind("unit", v.unit).bind("milk_days", v.milkWithdrawalDays).bind("meat_days", v.meatWithdrawalDays);
    // One bind fills both created_at and updated_at, so a new row starts with equal times.
    st.bind("now", now);
    st.run();
}

// Replaces all the editable values at once, so an unset unit clears the stored one. An id that
// matches no row changes nothing and is not reported.
void updateMedicine(db::Connection& db, const std::string& id, const MedicineValues& v, const std::string& now)
{
    auto st = db.prepare("UPDATE medicines SET name = :name, name_key = :name_key, unit = :unit, "
                         "milk_withdrawal_days = :milk_days, meat_withdrawal_days = :meat_days, updated_at = :now "
                         "WHERE id = :id");
    st.bind("name", v.name).bind("name_key", text::fold(v.name)).bind("unit", v.unit);
    st.bind("milk_days", v.milkWithdrawalDays).bind("meat_days", v.meatWithdrawalDays);
    st.bind("now", now).bind("id", id);
    st.run();
}

void deleteMedicine(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM medicines WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
}

std::optional<Json> treatment(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare({KORAVEL_TREATMENT_SQL(KORAVEL_TREATMENT_ENDS_SQLITE, "t.id = :id AND t.farm_id = :farm_id"),
                          KORAVEL_TREATMENT_SQL(KORAVEL_TREATMENT_ENDS_PG, "t.id = :id AND t.farm_id = :farm_id")});
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _treatmentJson(st);
}

Json treatmentsOf(db::Connection& db, const std::string& farmId, const std::string& animalId)
{
// The order is newest day first, then the latest entered on that day, then the id. Held in a macro
// so that both SQL texts get the same condition and order.
#define KORAVEL_OF_ANIMAL                                                                                              \
    "t.animal_id = :animal_id AND t.farm_id = :farm_id ORDER BY t.treatment_date DESC, t.created_at DESC, t.id"
    auto st = db.prepare({KORAVEL_TREATMENT_SQL(KORAVEL_TREATMENT_ENDS_SQLITE, KORAVEL_OF_ANIMAL),
                          KORAVEL_TREATMENT_SQL(KORAVEL_TREATMENT_ENDS_PG, KORAVEL_OF_ANIMAL)});
#undef KORAVEL_OF_ANIMAL
    st.bind("animal_id", animalId).bind("farm_id", farmId);
    Json out = Json::array();
    while (st.step()) out.push_back(_treatmentJson(st));
    return out;
}

void insertTreatment(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& animalId,
                     const TreatmentValues& v, const std::string& now)
{
    auto st = db.prepare("INSERT INTO treatments (id, farm_id, animal_id, medicine_id, treatment_date, dose, note, "
                         "created_at, updated_at) VALUES (:id, :farm_id, :animal_id, :medicine_id, :day, :dose, "
                         ":note, :now, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("animal_id", animalId).bind("medicine_id", v.medicineId);
    st.bind("day", v.date).bind("dose", v.dose).bind("note", v.note).bind("now", now);
    st.run();
}

// The animal and the farm of a treatment stay as inserted; only the medicine, day, dose and note
// can change. Pointing it at another medicine also changes the withdrawal ends that the next read
// computes.
void updateTreatment(db::Connection& db, const std::string& id, const TreatmentValues& v, const std::string& now)
{
    auto st = db.prepare("UPDATE treatments SET medicine_id = :medicine_id, treatment_date = :day, dose = :dose, "
                         "note = :note, updated_at = :now WHERE id = :id");
    st.bind("medicine_id", v.medicineId).bind("day", v.date).bind("dose", v.dose).bind("note", v.note);
    st.bind("now", now).bind("id", id);
    st.run();
}

// Ends with the same result whether the row was removed or did not exist in this farm; callers
// that need to know look it up with treatment() first.
void deleteTreatment(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM treatments WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
}

}  // namespace koravel::store::health
