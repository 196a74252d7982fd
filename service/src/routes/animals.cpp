/*
 * Serves a farm's animal records over HTTP: list with filters, statistics, single read, create,
 * change and delete. Each handler takes the farm from the signed-in session, not from the request,
 * and passes it to the store calls that look animals up. Create and update share one path: the
 * body's keys are laid over a record (blank or stored), checked against the animal's relatives,
 * saved, and read back for the answer before the commit. A refusal thrown on the way leaves the
 * write uncommitted, so nothing of it stays.
 */
#include "domain/animal_store.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "routes/animal_input.h"
#include "routes/routes.h"
#include "store/herd.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

constexpr std::int64_t kMaxPageSize = 100;

// Today itself passes; only a later day is refused. Without a date the result is empty, and the
// caller's assignment then clears the field.
std::optional<std::string> _pastDate(const Body& b, const char* key)
{
    auto d = b.optionalDate(key);
    if (!d) return std::nullopt;
    if (*d > clock::today()) http::badField(key, "bugünden sonraki bir tarih olamaz.");
    return d->iso();
}

// Lets a form clear a field by sending "" as well as null, so no empty text is stored as a farm
// number or looked up as a mother's id.
std::optional<std::string> _emptyIsNone(std::optional<std::string> v)
{
    if (v && v->empty()) return std::nullopt;
    return v;
}

}  // namespace

void readAnimalValues(const Body& b, herd::AnimalFields& f, bool creating)
{
    // When creating, an absent key still reaches requiredText and is refused there; on a change,
    // absence keeps the stored number.
    if (b.has("animalNo") || creating) f.animalNo = b.requiredText("animalNo", 50);
    if (b.has("earTagNo") || creating) f.earTagNo = b.requiredText("earTagNo", 50);
    if (b.has("farmNo")) f.farmNo = _emptyIsNone(b.optionalText("farmNo", 50));
    if (b.has("birthDate")) f.birthDate = _pastDate(b, "birthDate");
    if (b.has("gender")) f.gender = b.optionalCode("gender", {"FEMALE", "MALE"});
    // Purpose, magnetApplied and status have no empty state, so null leaves them as they are; the
    // null test also makes the dereference valid.
    if (b.has("purpose") && !b.isNull("purpose")) f.purpose = *b.optionalCode("purpose", {"BREEDING", "FATTENING"});
    if (b.has("magnetApplied") && !b.isNull("magnetApplied")) f.magnetApplied = *b.optionalBool("magnetApplied");
    if (b.has("magnetAppliedAt")) f.magnetAppliedAt = _pastDate(b, "magnetAppliedAt");
    if (b.has("status") && !b.isNull("status")) f.status = *b.optionalCode("status", {"ALIVE", "SOLD", "DEAD"});
    if (b.has("statusChangedAt")) f.statusChangedAt = _pastDate(b, "statusChangedAt");
}

namespace {

// Applies the keys present in the body onto f (absent keys keep their value; null clears an optional one).
void _apply(const Body& b, herd::AnimalFields& f, db::Connection& c, const std::string& farmId,
            const std::string& selfId)
{
    // An empty selfId means the animal is being created. The values go in first because the checks
    // below read the merged record, not the body alone.
    readAnimalValues(b, f, selfId.empty());
    // A mother stays female: her calves point at her.
    if (b.has("gender") && f.gender == "MALE" && !selfId.empty() && store::herd::hasOffspring(c, selfId))
        http::badField("gender", "yavrusu kayıtlı bir hayvan için erkek olamaz.");
    if (b.has("motherId")) {
        f.motherId = _emptyIsNone(b.optionalText("motherId", 64));
        if (f.motherId) {
            if (*f.motherId == selfId) http::badField("motherId", "hayvanın kendisini gösteremez.");
            // Looked up within the farm, so another farm's animal cannot become a mother. One with
            // no gender recorded is refused below too.
            auto mother = store::herd::animalFields(c, farmId, *f.motherId);
            if (!mother) throw http::HttpError(404, "Ana hayvan bulunamadı.", "motherId");
            if (mother->gender != "FEMALE") http::badField("motherId", "dişi bir hayvanı göstermeli.");
            // A calf of this animal (or one of its line) as its mother would close a loop.
            if (!selfId.empty() && store::herd::descendsFrom(c, *f.motherId, selfId))
                http::badField("motherId", "hayvanın kendi yavrusunu ya da onun soyundan bir hayvanı gösteremez.");
        }
    }
    // Works on the merged record: a change sending only status ALIVE to a sold animal also drops
    // its stored date, and a date sent along with ALIVE is discarded.
    if (!f.magnetApplied) f.magnetAppliedAt.reset();
    if (f.status == "ALIVE") f.statusChangedAt.reset();
}

void _list(Ctx& c)
{
    auto clock = herd::Clock::now();
    std::optional<std::string> search;
    if (auto s = c.query("search")) {
        // A search of blanks only trims to nothing and counts as no filter.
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
    std::optional<std::string> withdrawal;
    if (auto v = c.query("withdrawal"); v && !v->empty()) {
        if (*v != "milk" && *v != "meat" && *v != "any")
            throw http::HttpError(400, "\"withdrawal\" parametresi milk, meat ya da any olmalı.", "withdrawal");
        withdrawal = *v;
    }
    const std::int64_t page = c.queryInt("page", 1, 1, 1000000);
    const std::int64_t limit = c.queryInt("limit", 50, 1, kMaxPageSize);

    auto& db = c.db();
    // One read transaction and one clock reading serve both queries, so the total matches the page
    // even while others write.
    db::Transaction tx(db, db::Transaction::Kind::Read);
    const store::herd::Filter filter{search, category, dry, withdrawal};
    const std::int64_t total = store::herd::countAnimals(db, clock, c.auth().farmId, filter);
    // Pages count from 1: page 3 with a limit of 50 skips 100 rows.
    Json data = store::herd::animals(db, clock, c.auth().farmId, filter, limit, (page - 1) * limit);
    tx.commit();
    c.json(200, {{"data", std::move(data)}, {"total", total}, {"page", page}, {"limit", limit}});
}

void _stats(Ctx& c)
{
    auto clock = herd::Clock::now();
    c.json(200, store::herd::stats(c.db(), clock, c.auth().farmId));
}

void _get(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);  // the animal and its offspring as of one moment
    Json animal = herd::loadAnimal(db, c.auth().farmId, c.param(1));
    tx.commit();
    c.json(200, animal);
}

void _create(Ctx& c)
{
    auto b = c.body();
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Checked inside the write transaction, so two simultaneous creations cannot both take the
    // last free place.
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
    // Read inside the write transaction, so the keys are merged onto the current record and a
    // concurrent change is not overwritten with old values.
    auto f = herd::readAnimal(db, c.auth().farmId, id);
    if (!f) http::notFound("Hayvan bulunamadı.");
    _apply(b, *f, db, c.auth().farmId, id);
    // Comes after the merge, to see the final numbers, and before the update.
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
    if (!store::herd::deleteAnimal(db, c.auth().farmId, c.param(1))) http::notFound("Hayvan bulunamadı.");
    tx.commit();
    c.noContent();
}

}  // namespace

void registerAnimals(http::Router& r)
{
    // No route here is Access::Public, since every handler needs c.auth() for its farm.
    r.get("/animals", _list);
    r.post("/animals", _create);
    r.get("/animals/stats", _stats);
    r.get("/animals/{id}", _get);
    r.patch("/animals/{id}", _update);
    r.del("/animals/{id}", _delete);
}

}  // namespace koravel::routes
