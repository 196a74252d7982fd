// Vaccine and vitamin types, their application records and the bulk application.
#include "auth/crypto.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "routes/routes.h"
#include "store/care.h"
#include "store/herd.h"
#include "store/notifications.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

// One set of handlers serves both kinds, and this table holds all that differs between them: the
// code handed to the store, the paths the routes are built from, the JSON keys used in bodies and
// answers, and the Turkish noun that completes the error messages. A handler that spells out a
// kind's key or path itself would break the other kind.
struct Kind {
    const char* code;         // VACCINE / VITAMIN
    const char* typePath;     // "/vaccine-types"
    const char* recordPath;   // "/vaccine-records"
    const char* typeIdKey;    // "vaccineTypeId"
    const char* typeNameKey;  // "vaccineTypeName"
    const char* noun;         // "aşı"
};

// Both need static storage, because the route handlers keep pointers to them long after
// registration has returned.
const Kind _vaccine{"VACCINE", "/vaccine-types", "/vaccine-records", "vaccineTypeId", "vaccineTypeName", "aşı"};
const Kind _vitamin{"VITAMIN", "/vitamin-types", "/vitamin-records", "vitaminTypeId", "vitaminTypeName", "vitamin"};

// Both limits apply on create and on update alike. An interval starts at 1 day, while a reminder
// may be 0.
constexpr std::int64_t kMaxIntervalDays = 3650;
constexpr std::int64_t kMaxReminderDays = 365;

// The store is asked with kind, farm and id together, and no match ends in a 404. The dereference
// relies on notFound not returning. Handlers also call this just for the 404.
Json _loadType(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto type = store::care::type(db, k.code, farmId, id);
    if (!type) http::notFound(std::string("Bu ") + k.noun + " türü bulunamadı.");
    return std::move(*type);
}

// Fetches only the days to add to a given date, with the same 404 as _loadType, so asking for the
// interval doubles as the check that the type exists.
std::int64_t _typeInterval(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto interval = store::care::typeInterval(db, k.code, farmId, id);
    if (!interval) http::notFound(std::string("Bu ") + k.noun + " türü bulunamadı.");
    return *interval;
}

// An update passes the type's own id as exceptId, so saving a type under its present name is no
// conflict. Callers run this inside their write transaction, next to the write it guards.
void _checkNameFree(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& name,
                    const std::string& exceptId)
{
    if (store::care::nameTaken(db, k.code, farmId, name, exceptId))
        http::conflict("\"" + name + "\" adlı bir " + k.noun + " türü zaten var.", "name");
}

// A day ahead is allowed: the app records a planned application by design (the range is the body's).
Date _givenDate(const Body& b) { return b.requiredDate("givenDate"); }

void _listTypes(Ctx& c, const Kind& k) { c.json(200, store::care::types(c.db(), k.code, c.auth().farmId)); }

void _createType(Ctx& c, const Kind& k)
{
    auto b = c.body();
    std::string name = b.requiredText("name", 100);
    std::int64_t interval = b.requiredInt("intervalDays", 1, kMaxIntervalDays);
    std::int64_t reminder = b.optionalInt("reminderIntervalDays", 0, kMaxReminderDays).value_or(0);
    auto& db = c.db();
    // The quota, the name check and the insert share one write transaction. An error from any of
    // them leaves before the commit.
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    _checkNameFree(db, k, c.auth().farmId, name, {});
    std::string id = crypto::randomHex(16);
    store::care::insertType(db, k.code, id, c.auth().farmId, {name, interval, reminder}, clock::nowIso());
    // Read back before the commit, so the answer shows the type as the store holds it.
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
    // Gives the 404 and also the old values, which fill in for keys the body leaves out.
    Json current = _loadType(db, k, c.auth().farmId, id);
    std::string name = b.has("name") ? b.requiredText("name", 100) : current["name"].get<std::string>();
    std::int64_t interval = b.has("intervalDays") ? b.requiredInt("intervalDays", 1, kMaxIntervalDays)
                                                  : current["intervalDays"].get<std::int64_t>();
    // With 7 stored, a body without the key keeps 7, a body with 3 sets 3, and a key that yields
    // no value sets 0.
    std::int64_t reminder = b.has("reminderIntervalDays")
        ? b.optionalInt("reminderIntervalDays", 0, kMaxReminderDays).value_or(0)
        : current["reminderIntervalDays"].get<std::int64_t>();
    _checkNameFree(db, k, c.auth().farmId, name, id);
    store::care::updateType(db, id, {name, interval, reminder});
    // Records store their due date, so a new interval has to reach them separately: given on 1
    // March with 30 days is due on 31 March, with 45 days on 15 April. The comparison works
    // because current was read before the update.
    if (interval != current["intervalDays"].get<std::int64_t>()) store::care::retimeRecords(db, id, interval);
    Json type = _loadType(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(200, type);
}

void _deleteType(Ctx& c, const Kind& k)
{
    auto& db = c.db();
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Called only for its 404. The notification call below gets the bare id, so this check is what
    // ties it to the kind and farm.
    _loadType(db, k, c.auth().farmId, id);
    store::notifications::forgetCareType(db, id);
    store::care::deleteType(db, c.auth().farmId, id);
    tx.commit();
    c.noContent();
}

// The type's id and name go out under the kind's own keys. The handlers use this for answers, to
// read a record before changing it and as an existence check.
Json _recordJson(db::Connection& db, const Kind& k, const std::string& farmId, const std::string& id)
{
    auto r = store::care::record(db, k.code, farmId, id);
    if (!r) http::notFound(std::string("Bu ") + k.noun + " kaydı bulunamadı.");
    return Json{{"id", r->id},
                {"animalId", r->animalId},
                {k.typeIdKey, r->typeId},
                {k.typeNameKey, r->typeName},
                {"givenDate", r->givenDate},
                {"nextDueDate", r->nextDueDate},
                {"createdAt", r->createdAt}};
}

void _listRecords(Ctx& c, const Kind& k)
{
    auto animalId = c.query("animalId");
    if (!animalId) throw http::HttpError(400, "\"animalId\" parametresi gerekli.", "animalId");
    auto& db = c.db();
    // The id query below takes no farm, so this check has to come first to keep the list within
    // the caller's farm.
    herd::requireAnimal(db, c.auth().farmId, *animalId);
    Json out = Json::array();
    for (const auto& id : store::care::recordIdsOf(db, k.code, *animalId))
        out.push_back(_recordJson(db, k, c.auth().farmId, id));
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
    // The same type on the same day is refused for one animal, while another type or another day
    // passes. It runs after the animal and type checks because it is given no farm.
    if (store::care::givenOn(db, animalId, typeId, given.iso()))
        http::conflict(std::string("Bu hayvana bu tarihte bu ") + k.noun + " zaten kaydedilmiş.", "givenDate");
    std::string id = crypto::randomHex(16);
    // The due date is computed here and stored: given on 10 May with a 21-day interval, it is 31
    // May.
    store::care::insertRecord(db, k.code, id, c.auth().farmId, typeId, animalId, given.iso(),
                              given.plusDays(interval).iso(), clock::nowIso());
    Json record = _recordJson(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(201, record);
}

// Only the given date can change; the animal and the type stay. The due date is worked out again
// from the type's present interval.
void _updateRecord(Ctx& c, const Kind& k)
{
    auto b = c.body();
    Date given = _givenDate(b);
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _recordJson(db, k, c.auth().farmId, id);
    std::int64_t interval = _typeInterval(db, k, c.auth().farmId, current[k.typeIdKey].get<std::string>());
    store::care::updateRecord(db, id, given.iso(), given.plusDays(interval).iso());
    Json record = _recordJson(db, k, c.auth().farmId, id);
    tx.commit();
    c.json(200, record);
}

void _deleteRecord(Ctx& c, const Kind& k)
{
    auto& db = c.db();
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Called only for its 404, since deleteRecord gets neither kind nor farm.
    _recordJson(db, k, c.auth().farmId, id);
    store::notifications::forgetReference(db, c.auth().farmId, id);
    store::care::deleteRecord(db, id);
    tx.commit();
    c.noContent();
}

void _bulk(Ctx& c, const Kind& k)
{
    auto b = c.body();
    std::string typeId = b.requiredText(k.typeIdKey, 64);
    Date given = _givenDate(b);
    std::string target =
        b.requiredCode("target", {"ALL", "FEMALES", "MALES", "BREEDING_COWS", "CALVES", "HEIFERS", "FATTENING"});
    bool dryRun = b.optionalBool("dryRun").value_or(false);
    // Taken once, so that counting and giving judge the animals against the same moment.
    auto clock = herd::Clock::now();
    auto& db = c.db();
    // Counting and giving share one transaction, so both see the same herd. A dry run only reads
    // and needs no write transaction.
    db::Transaction tx(db, dryRun ? db::Transaction::Kind::Read : db::Transaction::Kind::Write);
    std::int64_t interval = _typeInterval(db, k, c.auth().farmId, typeId);
    const auto counted = store::herd::countCareTargets(db, clock, c.auth().farmId, target, typeId, given.iso());
    const std::int64_t targetCount = counted.targets, skipped = counted.alreadyGiven;
    // With 40 targets of which 6 already have this type on that day, 34 are to be created and 6
    // skipped. A real run replaces this figure with the number the store returns.
    std::int64_t created = targetCount - skipped;
    if (!dryRun) {
        // Has to follow the count, because room is needed for the whole batch and not for a single
        // record.
        quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = created});
        created = store::herd::giveCareToTargets(db, clock, c.auth().farmId, target, k.code, typeId, given.iso(),
                                                 given.plusDays(interval).iso(), clock::nowIso());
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
    // The handlers capture this pointer by value, as they outlive the call.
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
