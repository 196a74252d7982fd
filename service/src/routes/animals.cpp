#include "domain/animal_store.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

constexpr std::int64_t kMaxPageSize = 100;

std::optional<std::string> _pastDate(const Body& b, const char* key)
{
    auto d = b.optionalDate(key);
    if (!d) return std::nullopt;
    if (*d > clock::today()) http::badField(key, "bugünden sonraki bir tarih olamaz.");
    return d->iso();
}

std::optional<std::string> _emptyIsNone(std::optional<std::string> v)
{
    if (v && v->empty()) return std::nullopt;
    return v;
}

// Applies the keys present in the body onto f (absent keys keep their value; null clears an optional one).
void _apply(const Body& b, herd::AnimalFields& f, db::Connection& c, const std::string& farmId,
            const std::string& selfId)
{
    if (b.has("animalNo") || selfId.empty()) f.animalNo = b.requiredText("animalNo", 50);
    if (b.has("earTagNo") || selfId.empty()) f.earTagNo = b.requiredText("earTagNo", 50);
    if (b.has("farmNo")) f.farmNo = _emptyIsNone(b.optionalText("farmNo", 50));
    if (b.has("birthDate")) f.birthDate = _pastDate(b, "birthDate");
    if (b.has("gender")) f.gender = b.optionalCode("gender", {"FEMALE", "MALE"});
    if (b.has("purpose") && !b.isNull("purpose")) f.purpose = *b.optionalCode("purpose", {"BREEDING", "FATTENING"});
    if (b.has("magnetApplied") && !b.isNull("magnetApplied")) f.magnetApplied = *b.optionalBool("magnetApplied");
    if (b.has("magnetAppliedAt")) f.magnetAppliedAt = _pastDate(b, "magnetAppliedAt");
    if (b.has("status") && !b.isNull("status")) f.status = *b.optionalCode("status", {"ALIVE", "SOLD", "DEAD"});
    if (b.has("statusChangedAt")) f.statusChangedAt = _pastDate(b, "statusChangedAt");
    if (b.has("motherId")) {
        f.motherId = _emptyIsNone(b.optionalText("motherId", 64));
        if (f.motherId) {
            if (*f.motherId == selfId) http::badField("motherId", "hayvanın kendisini gösteremez.");
            auto st = c.prepare("SELECT 1 FROM animals WHERE id = ? AND farm_id = ?");
            st.bindAll(*f.motherId, farmId);
            if (!st.step()) http::notFound("Ana hayvan bulunamadı.");
        }
    }
    if (!f.magnetApplied) f.magnetAppliedAt.reset();
    if (f.status == "ALIVE") f.statusChangedAt.reset();
}

void _list(Ctx& c)
{
    auto clock = herd::Clock::now();
    std::optional<std::string> search;
    if (auto s = c.query("search")) {
        std::string folded = text::fold(text::trim(*s));
        if (!folded.empty()) search = folded;
    }
    std::optional<std::string> category;
    if (auto v = c.query("category"); v && !v->empty()) {
        if (*v != "CALF" && *v != "HEIFER" && *v != "BREEDING_COW" && *v != "FATTENING")
            throw http::HttpError(400, "\"category\" parametresi CALF, HEIFER, BREEDING_COW ya da FATTENING olmalı.",
                                  "category");
        category = *v;
    }
    const bool dry = c.queryBool("dryPeriod");
    const std::int64_t page = c.queryInt("page", 1, 1, 1000000);
    const std::int64_t limit = c.queryInt("limit", 50, 1, kMaxPageSize);

#define KORAVEL_LIST_WHERE                                                                                             \
    " FROM animals a WHERE a.farm_id = ?3 "                                                                            \
    "AND (?4 IS NULL OR instr(a.animal_no_key, ?4) > 0 OR instr(a.ear_tag_key, ?4) > 0) "                              \
    "AND (?5 IS NULL OR (a.status = 'ALIVE' AND " KORAVEL_CATEGORY_SQL " = ?5)) "                                      \
    "AND (?6 = 0 OR (a.status = 'ALIVE' AND " KORAVEL_DRY_SQL ")) "

    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::int64_t total = 0;
    {
        auto st = db.prepare("SELECT count(*)" KORAVEL_LIST_WHERE);
        st.bindAll(clock.calfCutoff, clock.today, c.auth().farmId, search, category, dry);
        if (st.step()) total = st.integer(0);
    }
    Json data = Json::array();
    {
        auto st = db.prepare("SELECT " KORAVEL_ANIMAL_COLUMNS KORAVEL_LIST_WHERE
                             "ORDER BY length(a.animal_no), a.animal_no, a.id LIMIT ?7 OFFSET ?8");
        st.bindAll(clock.calfCutoff, clock.today, c.auth().farmId, search, category, dry, limit, (page - 1) * limit);
        while (st.step()) data.push_back(herd::animalJson(st));
    }
#undef KORAVEL_LIST_WHERE
    tx.commit();
    c.json(200, {{"data", std::move(data)}, {"total", total}, {"page", page}, {"limit", limit}});
}

void _stats(Ctx& c)
{
    auto clock = herd::Clock::now();
    auto st = c.db().prepare(
        "SELECT count(*), coalesce(sum(cat = 'CALF'), 0), coalesce(sum(cat = 'CALF' AND gender = 'FEMALE'), 0), "
        "coalesce(sum(cat = 'CALF' AND gender = 'MALE'), 0), coalesce(sum(cat = 'HEIFER'), 0), "
        "coalesce(sum(cat = 'BREEDING_COW'), 0), coalesce(sum(cat = 'FATTENING'), 0), coalesce(sum(dry), 0) "
        "FROM (SELECT " KORAVEL_CATEGORY_SQL " AS cat, a.gender AS gender, " KORAVEL_DRY_SQL " AS dry "
        "FROM animals a WHERE a.farm_id = ?3 AND a.status = 'ALIVE')");
    st.bindAll(clock.calfCutoff, clock.today, c.auth().farmId);
    st.step();
    c.json(200,
           {
               {"total", st.integer(0)},
               {"calf", {{"total", st.integer(1)}, {"female", st.integer(2)}, {"male", st.integer(3)}}},
               {"heifer", st.integer(4)},
               {"breedingCow", st.integer(5)},
               {"fattening", st.integer(6)},
               {"dryPeriod", st.integer(7)},
           });
}

void _get(Ctx& c) { c.json(200, herd::loadAnimal(c.db(), c.auth().farmId, c.param(1))); }

void _create(Ctx& c)
{
    auto b = c.body();
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.animals = 1});
    herd::AnimalFields f;
    _apply(b, f, db, c.auth().farmId, {});
    std::string id = herd::insertAnimal(db, c.auth().farmId, f);
    Json animal = herd::loadAnimal(db, c.auth().farmId, id);
    tx.commit();
    c.json(201, animal);
}

void _update(Ctx& c)
{
    auto b = c.body();
    auto& db = c.db();
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto f = herd::readAnimal(db, c.auth().farmId, id);
    if (!f) http::notFound("Hayvan bulunamadı.");
    _apply(b, *f, db, c.auth().farmId, id);
    herd::checkUnique(db, c.auth().farmId, *f, id);
    herd::updateAnimal(db, id, *f);
    Json animal = herd::loadAnimal(db, c.auth().farmId, id);
    tx.commit();
    c.json(200, animal);
}

void _delete(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Records, events and notifications of the animal go with it (foreign keys cascade);
    // its calves stay, without a mother.
    auto st = db.prepare("DELETE FROM animals WHERE id = ? AND farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    st.run();
    if (db.changes() == 0) http::notFound("Hayvan bulunamadı.");
    tx.commit();
    c.noContent();
}

}  // namespace

void registerAnimals(http::Router& r)
{
    r.get("/animals", _list);
    r.post("/animals", _create);
    r.get("/animals/stats", _stats);
    r.get("/animals/{id}", _get);
    r.patch("/animals/{id}", _update);
    r.del("/animals/{id}", _delete);
}

}  // namespace koravel::routes
