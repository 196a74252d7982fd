// Vaccine and vitamin types, their application records and the bulk application.
#include "auth/crypto.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

struct Kind {
    const char* code;         // VACCINE / VITAMIN
    const char* typePath;     // "/vaccine-types"
    const char* recordPath;   // "/vaccine-records"
    const char* typeIdKey;    // "vaccineTypeId"
    const char* typeNameKey;  // "vaccineTypeName"
    const char* noun;         // "aşı"
};

const Kind _vaccine{"VACCINE", "/vaccine-types", "/vaccine-records", "vaccineTypeId", "vaccineTypeName", "aşı"};
const Kind _vitamin{"VITAMIN", "/vitamin-types", "/vitamin-records", "vitaminTypeId", "vitaminTypeName", "vitamin"};

constexpr std::int64_t kMaxIntervalDays = 3650;
constexpr std::int64_t kMaxReminderDays = 365;

#define KORAVEL_TYPE_SELECT                                                                                            \
    "SELECT t.id, t.name, t.interval_days, t.reminder_interval_days, "                                                 \
    "(SELECT count(*) FROM care_records r WHERE r.type_id = t.id) FROM care_types t "

Json _typeJson(const db::Stmt& st)
{
    return Json{{"id", st.text(0)},
                {"name", st.text(1)},
                {"intervalDays", st.integer(2)},
                {"reminderIntervalDays", st.integer(3)},
                {"recordCount", st.integer(4)}};
}

Json _loadType(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(KORAVEL_TYPE_SELECT "WHERE t.id = ? AND t.farm_id = ? AND t.kind = ?");
    st.bindAll(id, farmId, k.code);
    if (!st.step()) http::notFound(std::string("Bu ") + k.noun + " türü bulunamadı.");
    return _typeJson(st);
}

std::int64_t _typeInterval(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT interval_days FROM care_types WHERE id = ? AND farm_id = ? AND kind = ?");
    st.bindAll(id, farmId, k.code);
    if (!st.step()) http::notFound(std::string("Bu ") + k.noun + " türü bulunamadı.");
    return st.integer(0);
}

void _checkNameFree(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& name,
                    const std::string& exceptId)
{
    auto st = db.prepare("SELECT 1 FROM care_types WHERE farm_id = ? AND kind = ? AND name_key = ? AND id <> ?");
    st.bindAll(farmId, k.code, text::fold(name), exceptId);
    if (st.step()) http::conflict("\"" + name + "\" adlı bir " + k.noun + " türü zaten var.", "name");
}

// A day ahead is allowed: the app records a planned application by design (the range is the body's).
Date _givenDate(const Body& b) { return b.requiredDate("givenDate"); }

void _listTypes(Ctx& c, const Kind& k)
{
    auto st = c.db().prepare(KORAVEL_TYPE_SELECT "WHERE t.farm_id = ? AND t.kind = ? ORDER BY t.name_key, t.id");
    st.bindAll(c.auth().farmId, k.code);
    Json out = Json::array();
    while (st.step()) out.push_back(_typeJson(st));
    c.json(200, out);
}

void _createType(Ctx& c, const Kind& k)
{
    auto b = c.body();
    std::string name = b.requiredText("name", 100);
    std::int64_t interval = b.requiredInt("intervalDays", 1, kMaxIntervalDays);
    std::int64_t reminder = b.optionalInt("reminderIntervalDays", 0, kMaxReminderDays).value_or(0);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    _checkNameFree(db, k, c.auth().farmId, name, {});
    std::string id = crypto::randomHex(16);
    auto st =
        db.prepare("INSERT INTO care_types (id, farm_id, kind, name, name_key, interval_days, reminder_interval_days, "
                   "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, c.auth().farmId, k.code, name, text::fold(name), interval, reminder, clock::nowIso());
    st.run();
    Json type = _loadType(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(201, type);
}

void _updateType(Ctx& c, const Kind& k)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _loadType(db, k, c.auth().farmId, id);
    std::string name = b.has("name") ? b.requiredText("name", 100) : current["name"].get<std::string>();
    std::int64_t interval = b.has("intervalDays") ? b.requiredInt("intervalDays", 1, kMaxIntervalDays)
                                                  : current["intervalDays"].get<std::int64_t>();
    std::int64_t reminder = b.has("reminderIntervalDays")
        ? b.optionalInt("reminderIntervalDays", 0, kMaxReminderDays).value_or(0)
        : current["reminderIntervalDays"].get<std::int64_t>();
    _checkNameFree(db, k, c.auth().farmId, name, id);
    auto st = db.prepare(
        "UPDATE care_types SET name = ?, name_key = ?, interval_days = ?, reminder_interval_days = ? WHERE id = ?");
    st.bindAll(name, text::fold(name), interval, reminder, id);
    st.run();
    if (interval != current["intervalDays"].get<std::int64_t>()) {
        // Next due dates follow the type's interval.
        auto due = db.prepare(
            "UPDATE care_records SET next_due_date = date(given_date, printf('+%d days', ?)) WHERE type_id = ?");
        due.bindAll(interval, id);
        due.run();
    }
    Json type = _loadType(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(200, type);
}

void _deleteType(Ctx& c, const Kind& k)
{
    auto& db = c.db();
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    _loadType(db, k, c.auth().farmId, id);
    auto notes =
        db.prepare("DELETE FROM notifications WHERE reference_id IN (SELECT id FROM care_records WHERE type_id = ?)");
    notes.bindAll(id);
    notes.run();
    auto st = db.prepare("DELETE FROM care_types WHERE id = ? AND farm_id = ?");  // records cascade
    st.bindAll(id, c.auth().farmId);
    st.run();
    tx.commit();
    c.noContent();
}

Json _recordJson(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(
        "SELECT r.id, r.animal_id, r.type_id, t.name, r.given_date, r.next_due_date, r.created_at "
        "FROM care_records r JOIN care_types t ON t.id = r.type_id WHERE r.id = ? AND r.farm_id = ? AND r.kind = ?");
    st.bindAll(id, farmId, k.code);
    if (!st.step()) http::notFound(std::string("Bu ") + k.noun + " kaydı bulunamadı.");
    return Json{{"id", st.text(0)},          {"animalId", st.text(1)},  {k.typeIdKey, st.text(2)},
                {k.typeNameKey, st.text(3)}, {"givenDate", st.text(4)}, {"nextDueDate", st.text(5)},
                {"createdAt", st.text(6)}};
}

void _listRecords(Ctx& c, const Kind& k)
{
    auto animalId = c.query("animalId");
    if (!animalId) throw http::HttpError(400, "\"animalId\" parametresi gerekli.", "animalId");
    auto& db = c.db();
    herd::requireAnimal(db, c.auth().farmId, *animalId);
    auto st = db.prepare(
        "SELECT r.id FROM care_records r WHERE r.animal_id = ? AND r.kind = ? ORDER BY r.given_date DESC, r.id");
    st.bindAll(*animalId, k.code);
    Json out = Json::array();
    while (st.step()) out.push_back(_recordJson(db, k, c.auth().farmId, st.text(0)));
    c.json(200, out);
}

void _createRecord(Ctx& c, const Kind& k)
{
    auto b = c.body();
    std::string animalId = b.requiredText("animalId", 64);
    std::string typeId = b.requiredText(k.typeIdKey, 64);
    Date given = _givenDate(b);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    herd::requireAnimal(db, c.auth().farmId, animalId);
    std::int64_t interval = _typeInterval(db, k, c.auth().farmId, typeId);
    {
        auto dup = db.prepare("SELECT 1 FROM care_records WHERE animal_id = ? AND type_id = ? AND given_date = ?");
        dup.bindAll(animalId, typeId, given.iso());
        if (dup.step())
            http::conflict(std::string("Bu hayvana bu tarihte bu ") + k.noun + " zaten kaydedilmiş.", "givenDate");
    }
    std::string id = crypto::randomHex(16);
    auto st = db.prepare(
        "INSERT INTO care_records (id, farm_id, kind, type_id, animal_id, given_date, next_due_date, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, c.auth().farmId, k.code, typeId, animalId, given.iso(), given.plusDays(interval).iso(),
               clock::nowIso());
    st.run();
    Json record = _recordJson(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(201, record);
}

void _updateRecord(Ctx& c, const Kind& k)
{
    auto b = c.body();
    Date given = _givenDate(b);
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _recordJson(db, k, c.auth().farmId, id);
    std::int64_t interval = _typeInterval(db, k, c.auth().farmId, current[k.typeIdKey].get<std::string>());
    auto st = db.prepare("UPDATE care_records SET given_date = ?, next_due_date = ? WHERE id = ?");
    st.bindAll(given.iso(), given.plusDays(interval).iso(), id);
    st.run();
    Json record = _recordJson(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(200, record);
}

void _deleteRecord(Ctx& c, const Kind& k)
{
    auto& db = c.db();
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    _recordJson(db, k, c.auth().farmId, id);
    auto notes = db.prepare("DELETE FROM notifications WHERE reference_id = ? AND farm_id = ?");
    notes.bindAll(id, c.auth().farmId);
    notes.run();
    auto st = db.prepare("DELETE FROM care_records WHERE id = ?");
    st.bindAll(id);
    st.run();
    tx.commit();
    c.noContent();
}

// Living animals of a target group; ?1 calf cut-off, ?2 today, ?3 farm, ?4 target code.
#define KORAVEL_TARGET_WHERE                                                                                           \
    " FROM animals a WHERE a.farm_id = ?3 AND a.status = 'ALIVE' AND (?4 = 'ALL' "                                     \
    "OR (?4 = 'FEMALES' AND a.gender = 'FEMALE') OR (?4 = 'MALES' AND a.gender = 'MALE') "                             \
    "OR (?4 = 'BREEDING_COWS' AND " KORAVEL_CATEGORY_SQL " = 'BREEDING_COW') "                                         \
    "OR (?4 = 'CALVES' AND " KORAVEL_CATEGORY_SQL " = 'CALF') "                                                        \
    "OR (?4 = 'HEIFERS' AND " KORAVEL_CATEGORY_SQL " = 'HEIFER') "                                                     \
    "OR (?4 = 'FATTENING' AND " KORAVEL_CATEGORY_SQL " = 'FATTENING')) "
#define KORAVEL_ALREADY_GIVEN                                                                                          \
    "EXISTS (SELECT 1 FROM care_records r WHERE r.animal_id = a.id AND r.type_id = ?5 AND r.given_date = ?6)"

void _bulk(Ctx& c, const Kind& k)
{
    auto b = c.body();
    std::string typeId = b.requiredText(k.typeIdKey, 64);
    Date given = _givenDate(b);
    std::string target =
        b.requiredCode("target", {"ALL", "FEMALES", "MALES", "BREEDING_COWS", "CALVES", "HEIFERS", "FATTENING"});
    bool dryRun = b.optionalBool("dryRun").value_or(false);
    auto clock = herd::Clock::now();
    auto& db = c.db();
    db::Transaction tx(db, dryRun ? db::Transaction::Kind::Read : db::Transaction::Kind::Write);
    std::int64_t interval = _typeInterval(db, k, c.auth().farmId, typeId);
    std::int64_t targetCount = 0, skipped = 0;
    {
        auto st = db.prepare("SELECT count(*), coalesce(sum(" KORAVEL_ALREADY_GIVEN "), 0)" KORAVEL_TARGET_WHERE);
        st.bindAll(clock.calfCutoff, clock.today, c.auth().farmId, target, typeId, given.iso());
        st.step();
        targetCount = st.integer(0);
        skipped = st.integer(1);
    }
    std::int64_t created = targetCount - skipped;
    if (!dryRun) {
        quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = created});
        auto st = db.prepare(
            "INSERT INTO care_records (id, farm_id, kind, type_id, animal_id, given_date, next_due_date, created_at) "
            "SELECT lower(hex(randomblob(16))), ?3, ?7, ?5, a.id, ?6, ?8, ?9" KORAVEL_TARGET_WHERE
            "AND NOT " KORAVEL_ALREADY_GIVEN);
        st.bindAll(clock.calfCutoff, clock.today, c.auth().farmId, target, typeId, given.iso(), k.code,
                   given.plusDays(interval).iso(), clock::nowIso());
        st.run();
        created = db.changes();
    }
    tx.commit();
    // A dry run stores nothing and answers the counts that the application would give.
    c.json(200,
           {{"targetCount", targetCount}, {"createdCount", created}, {"skippedCount", skipped}, {"dryRun", dryRun}});
}

void _registerKind(http::Router& r, const Kind& k)
{
    const std::string types = k.typePath, records = k.recordPath;
    const std::string typeId = types + "/{id}", recordId = records + "/{id}";
    const Kind* kind = &k;
    r.get(types, [kind](Ctx& c) { _listTypes(c, *kind); });
    r.post(types, [kind](Ctx& c) { _createType(c, *kind); });
    r.patch(typeId, [kind](Ctx& c) { _updateType(c, *kind); });
    r.del(typeId, [kind](Ctx& c) { _deleteType(c, *kind); });
    r.get(records, [kind](Ctx& c) { _listRecords(c, *kind); });
    r.post(records, [kind](Ctx& c) { _createRecord(c, *kind); });
    r.post(records + "/bulk", [kind](Ctx& c) { _bulk(c, *kind); });
    r.patch(recordId, [kind](Ctx& c) { _updateRecord(c, *kind); });
    r.del(recordId, [kind](Ctx& c) { _deleteRecord(c, *kind); });
}

}  // namespace

void registerCare(http::Router& r)
{
    _registerKind(r, _vaccine);
    _registerKind(r, _vitamin);
}

}  // namespace koravel::routes
