/*
 * Stores care types and the records of giving them to animals, with one pair of tables shared by
 * both kinds and told apart by a `kind` column. A type holds the interval, while each record holds
 * its own next due day, so a change of interval reaches existing records only through
 * retimeRecords. Names are stored beside a folded key, which serves for comparing and sorting.
 * Several writes match by id alone: the caller first looks the row up with its farm and kind, and
 * holds the transaction around both steps.
 */
#include "store/care.h"

#include "domain/text.h"

namespace koravel::store::care {

namespace {

// Reads columns by position, so the SELECT lists in type and types have to stay in this order,
// with the record count as the fifth column.
Json _typeJson(const db::Stmt& st)
{
    return Json{{"id", st.text(0)},
                {"name", st.text(1)},
                {"intervalDays", st.integer(2)},
                {"reminderIntervalDays", st.integer(3)},
                {"recordCount", st.integer(4)}};
}

}  // namespace

// Farm and kind are part of the match, so an id of another farm or of the other kind gives no
// value, just like an unknown id.
std::optional<Json> type(db::Connection& db, const char* kind, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT t.id, t.name, t.interval_days, t.reminder_interval_days, "
                         "(SELECT count(*) FROM care_records r WHERE r.type_id = t.id) FROM care_types t "
                         "WHERE t.id = :id AND t.farm_id = :farm_id AND t.kind = :kind");
    st.bind("id", id).bind("farm_id", farmId).bind("kind", kind);
    if (!st.step()) return std::nullopt;
    return _typeJson(st);
}

// Sorting by the folded key keeps upper and lower case together, and the id makes the order stable
// for equal keys. Starting from Json::array() makes a farm without types yield [] instead of null.
Json types(db::Connection& db, const char* kind, const std::string& farmId)
{
    auto st = db.prepare("SELECT t.id, t.name, t.interval_days, t.reminder_interval_days, "
                         "(SELECT count(*) FROM care_records r WHERE r.type_id = t.id) FROM care_types t "
                         "WHERE t.farm_id = :farm_id AND t.kind = :kind ORDER BY t.name_key, t.id");
    st.bind("farm_id", farmId).bind("kind", kind);
    Json out = Json::array();
    while (st.step()) out.push_back(_typeJson(st));
    return out;
}

// Fetches the interval alone, without the record count that type works out. No value means no such
// type, which is distinct from an interval of 0.
std::optional<std::int64_t> typeInterval(db::Connection& db, const char* kind, const std::string& farmId,
                                         const std::string& id)
{
    auto st = db.prepare("SELECT interval_days FROM care_types WHERE id = :id AND farm_id = :farm_id AND kind = :kind");
    st.bind("id", id).bind("farm_id", farmId).bind("kind", kind);
    if (!st.step()) return std::nullopt;
    return st.integer(0);
}

// The name is folded with the same text::fold that insertType and updateType use for name_key; a
// different folding in one of them would let equal names slip past. exceptId keeps a type being
// renamed from colliding with itself.
bool nameTaken(db::Connection& db, const char* kind, const std::string& farmId, const std::string& name,
               const std::string& exceptId)
{
    auto st = db.prepare("SELECT 1 FROM care_types WHERE farm_id = :farm_id AND kind = :kind AND name_key = :name_key "
                         "AND id <> :except_id");
    st.bind("farm_id", farmId).bind("kind", kind).bind("name_key", text::fold(name)).bind("except_id", exceptId);
    return st.step();
}

// The key is derived here from v.name, so callers cannot store a name and a key that disagree.
void insertType(db::Connection& db, const char* kind, const std::string& id, const std::string& farmId,
                const TypeValues& v, const std::string& now)
{
    auto st = db.prepare(
        "INSERT INTO care_types (id, farm_id, kind, name, name_key, interval_days, reminder_interval_days, created_at) "
        "VALUES (:id, :farm_id, :kind, :name, :name_key, :interval_days, :reminder_days, :now)");
    st.bind("id", id)
        .bind("farm_id", farmId)
        .bind("kind", kind)
        .bind("name", v.name)
        .bind("name_key", text::fold(v.name));
    st.bind("interval_days", v.intervalDays).bind("reminder_days", v.reminderIntervalDays).bind("now", now);
    st.run();
}

// Rewrites the name together with its key, and leaves the records alone: when the interval
// changes, retimeRecords has to be called as well.
void updateType(db::Connection& db, const std::string& id, const TypeValues& v)
{
    auto st = db.prepare("UPDATE care_types SET name = :name, name_key = :name_key, interval_days = :interval_days, "
                         "reminder_interval_days = :reminder_days WHERE id = :id");
    st.bind("name", v.name).bind("name_key", text::fold(v.name)).bind("interval_days", v.intervalDays);
    st.bind("reminder_days", v.reminderIntervalDays).bind("id", id);
    st.run();
}

// Recalculates the due day of every record of the type from its given day, replacing whatever was
// stored. With an interval of 30, a record given on 2024-01-30 becomes due on 2024-02-29.
void retimeRecords(db::Connection& db, const std::string& typeId, std::int64_t intervalDays)
{
    // The two engines add days differently. SQLite's date() takes a text modifier, so printf
    // builds '+30 days' from the number. PostgreSQL adds an integer to a date directly, and the
    // cast gives the parameter that type, as there is no operator for a date plus a bigint.
    auto st =
        db.prepare({"UPDATE care_records SET next_due_date = date(given_date, printf('+%d days', :interval_days)) "
                    "WHERE type_id = :type_id",
                    "UPDATE care_records SET next_due_date = given_date + CAST(:interval_days AS integer) "
                    "WHERE type_id = :type_id"});
    st.bind("interval_days", intervalDays).bind("type_id", typeId);
    st.run();
}

void deleteType(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM care_types WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
}

// The join brings in the type's current name, so renaming a type also shows on its older records.
// RecordRow is filled by position and holds nothing but strings, so the column order must match
// its fields.
std::optional<RecordRow> record(db::Connection& db, const char* kind, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT r.id, r.animal_id, r.type_id, t.name, r.given_date, r.next_due_date, r.created_at "
                         "FROM care_records r JOIN care_types t ON t.id = r.type_id "
                         "WHERE r.id = :id AND r.farm_id = :farm_id AND r.kind = :kind");
    st.bind("id", id).bind("farm_id", farmId).bind("kind", kind);
    if (!st.step()) return std::nullopt;
    return RecordRow{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6)};
}

// Records of the same day are ordered by id, which keeps the list stable between calls.
std::vector<std::string> recordIdsOf(db::Connection& db, const char* kind, const std::string& animalId)
{
    auto st = db.prepare("SELECT r.id FROM care_records r WHERE r.animal_id = :animal_id AND r.kind = :kind "
                         "ORDER BY r.given_date DESC, r.id");
    st.bind("animal_id", animalId).bind("kind", kind);
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.text(0));
    return out;
}

// Tells whether the animal already has this type on that day. It takes no id to leave out, so when
// a record is edited without changing its day, the record finds itself. The kind is not asked for
// because the type id already settles it.
bool givenOn(db::Connection& db, const std::string& animalId, const std::string& typeId, const std::string& day)
{
    auto st = db.prepare(
        "SELECT 1 FROM care_records WHERE animal_id = :animal_id AND type_id = :type_id AND given_date = :day");
    st.bind("animal_id", animalId).bind("type_id", typeId).bind("day", day);
    return st.step();
}

// The next due day arrives already worked out and is stored as given, so the caller must derive it
// from the type's interval. The kind is copied onto the record, which lets record and recordIdsOf
// filter on it directly; it has to match the type's own kind.
void insertRecord(db::Connection& db, const char* kind, const std::string& id, const std::string& farmId,
                  const std::string& typeId, const std::string& animalId, const std::string& day,
                  const std::string& nextDue, const std::string& now)
{
    auto st = db.prepare(
        "INSERT INTO care_records (id, farm_id, kind, type_id, animal_id, given_date, next_due_date, created_at) "
        "VALUES (:id, :farm_id, :kind, :type_id, :animal_id, :day, :next_due, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("kind", kind).bind("type_id", typeId).bind("animal_id", animalId);
    st.bind("day", day).bind("next_due", nextDue).bind("now", now);
    st.run();
}

// Both days are written together, so the caller must recompute the due day whenever the given day
// moves. The type and the animal of a record stay as they were.
void updateRecord(db::Connection& db, const std::string& id, const std::string& day, const std::string& nextDue)
{
    auto st = db.prepare("UPDATE care_records SET given_date = :day, next_due_date = :next_due WHERE id = :id");
    st.bind("day", day).bind("next_due", nextDue).bind("id", id);
    st.run();
}

// An unknown id deletes nothing and raises no error here, so a caller that wants to report it has
// to look the record up first.
void deleteRecord(db::Connection& db, const std::string& id)
{
    auto st = db.prepare("DELETE FROM care_records WHERE id = :id");
    st.bind("id", id);
    st.run();
}

}  // namespace koravel::store::care
