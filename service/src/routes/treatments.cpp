// Herd health: the farm's medicines with their withdrawal days, and the treatments given with them.
// (The /health probe is routes/health.cpp; the animals' withdrawal ends are read with the herd.)
#include "auth/crypto.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "routes/routes.h"
#include "store/health.h"
#include "store/notifications.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

// One ceiling serves both the milk and the meat withdrawal days; the lower bound passed with it is
// 0.
constexpr std::int64_t kMaxWithdrawalDays = 365;
constexpr size_t kMaxNameLength = 100;
constexpr size_t kMaxUnitLength = 20;
constexpr size_t kMaxDoseLength = 50;
constexpr size_t kMaxNoteLength = 500;

// Serves two purposes: handlers that need the row keep the JSON, while others drop the result and
// call it just to answer not found for an id the farm does not have. It relies on http::notFound
// not returning, because the optional is dereferenced right after.
Json _loadMedicine(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto medicine = store::health::medicine(db, farmId, id);
    if (!medicine) http::notFound("Bu ilaç bulunamadı.");
    // Dereferencing the named optional gives an lvalue, so without the move the whole JSON object
    // would be copied.
    return std::move(*medicine);
}

Json _loadTreatment(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto treatment = store::health::treatment(db, farmId, id);
    if (!treatment) http::notFound("Bu tedavi kaydı bulunamadı.");
    return std::move(*treatment);
}

// Folds an empty text into "no value", so that a cleared form field and a null are stored alike.
std::optional<std::string> _emptyIsNone(std::optional<std::string> v)
{
    if (v && v->empty()) return std::nullopt;
    return v;
}

// Applies the keys present in the body onto v (absent keys keep their value; null clears the unit).
void _applyMedicine(const Body& b, store::health::MedicineValues& v, bool creating)
{
    // When creating, the name and both withdrawal periods are demanded even if their keys are
    // missing; on an update a missing key skips the read, which leaves the value loaded from the
    // row.
    if (creating || b.has("name")) v.name = b.requiredText("name", kMaxNameLength);
    // The unit is optional even when creating: with no key, v keeps its default. The has() check
    // is what separates a key left out from one sent to clear the unit.
    if (b.has("unit")) v.unit = _emptyIsNone(b.optionalText("unit", kMaxUnitLength));
    if (creating || b.has("milkWithdrawalDays"))
        v.milkWithdrawalDays = b.requiredInt("milkWithdrawalDays", 0, kMaxWithdrawalDays);
    if (creating || b.has("meatWithdrawalDays"))
        v.meatWithdrawalDays = b.requiredInt("meatWithdrawalDays", 0, kMaxWithdrawalDays);
}

// On an update exceptId is the medicine's own id, so that saving it under its present name does
// not conflict with itself. Creation has no row to leave out.
void _checkNameFree(db::Connection& db, const std::string& farmId, const std::string& name, const std::string& exceptId)
{
    if (store::health::medicineNameTaken(db, farmId, name, exceptId))
        http::conflict("\"" + name + "\" adlı bir ilaç zaten var.", "name");
}

void _listMedicines(Ctx& c) { c.json(200, store::health::medicines(c.db(), c.auth().farmId)); }

// The body is parsed and checked before the write transaction opens, so a bad request does not
// hold one. The quota check, the name check and the insert then share that transaction, so a
// failure in one of them leaves no row behind.
void _createMedicine(Ctx& c)
{
    auto b = c.body();
    store::health::MedicineValues v;
    _applyMedicine(b, v, true);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    _checkNameFree(db, c.auth().farmId, v.name, {});
    const std::string id = crypto::randomHex(16);
    store::health::insertMedicine(db, id, c.auth().farmId, v, clock::nowIso());
    // The row is read back before the commit, so the reply shows what was stored instead of an
    // echo of the request.
    Json medicine = _loadMedicine(db, c.auth().farmId, id);
    tx.commit();
    c.json(201, medicine);
}

// A partial update done as load, overlay and full write: the current row fills v, the body's keys
// replace parts of it, and all the values are written back. The load sits inside the write
// transaction, so the values carried over belong to the same unit of work as the write.
void _updateMedicine(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    const Json current = _loadMedicine(db, c.auth().farmId, id);
    // The initialisers are matched to the fields by position, and the two day counts share a type,
    // so swapping them would still compile. For example, with 3 milk and 5 meat days stored, a
    // body holding just milkWithdrawalDays 4 writes 4 and 5.
    store::health::MedicineValues v{
        current["name"].get<std::string>(),
        current["unit"].is_null() ? std::nullopt : std::optional(current["unit"].get<std::string>()),
        current["milkWithdrawalDays"].get<std::int64_t>(), current["meatWithdrawalDays"].get<std::int64_t>()};
    _applyMedicine(b, v, false);
    // Runs on the merged name, whether or not the body changed it.
    _checkNameFree(db, c.auth().farmId, v.name, id);
    store::health::updateMedicine(db, id, v, clock::nowIso());
    Json medicine = _loadMedicine(db, c.auth().farmId, id);
    tx.commit();
    c.json(200, medicine);
}

void _deleteMedicine(Ctx& c)
{
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Called for its not-found answer alone. It has to come first because the in-use check below
    // looks at the id without the farm.
    _loadMedicine(db, c.auth().farmId, id);
    // The treatments keep what was given: the medicine goes only once none names it.
    if (store::health::medicineInUse(db, id)) http::conflict("Bu ilaç tedavilerde kullanıldığı için silinemez.");
    store::health::deleteMedicine(db, c.auth().farmId, id);
    tx.commit();
    c.noContent();
}

// A day ahead is allowed, as for the vaccine records (a planned treatment); the range is the body's.
void _applyTreatment(const Body& b, store::health::TreatmentValues& v, bool creating)
{
    // Here the medicine id is checked as text only; whether the farm has such a medicine is
    // settled by _loadMedicine in the handlers, inside their transaction.
    if (creating || b.has("medicineId")) v.medicineId = b.requiredText("medicineId", 64);
    // The date is parsed and then written back as ISO text, the form in which it is stored.
    if (creating || b.has("date")) v.date = b.requiredDate("date").iso();
    if (b.has("dose")) v.dose = _emptyIsNone(b.optionalText("dose", kMaxDoseLength));
    if (b.has("note")) v.note = _emptyIsNone(b.optionalNote("note", kMaxNoteLength));
}

// The animal is checked before the list is read, so that an unknown animal is told apart from one
// with no treatments. Both reads share one transaction.
void _listTreatments(Ctx& c)
{
    auto animalId = c.query("animalId");
    if (!animalId) throw http::HttpError(400, "\"animalId\" parametresi gerekli.", "animalId");
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    herd::requireAnimal(db, c.auth().farmId, *animalId);
    Json list = store::health::treatmentsOf(db, c.auth().farmId, *animalId);
    tx.commit();
    c.json(200, list);
}

void _createTreatment(Ctx& c)
{
    auto b = c.body();
    // The animal is read here and not in _applyTreatment, because TreatmentValues does not carry
    // it: a treatment gets its animal once, at creation.
    const std::string animalId = b.requiredText("animalId", 64);
    store::health::TreatmentValues v;
    _applyTreatment(b, v, true);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    herd::requireAnimal(db, c.auth().farmId, animalId);
    // The id comes from the client, so it must be found among this farm's medicines before the
    // insert refers to it.
    _loadMedicine(db, c.auth().farmId, v.medicineId);
    const std::string id = crypto::randomHex(16);
    store::health::insertTreatment(db, id, c.auth().farmId, animalId, v, clock::nowIso());
    Json treatment = _loadTreatment(db, c.auth().farmId, id);
    tx.commit();
    c.json(201, treatment);
}

// Works like the medicine update: load the row, lay the body's keys over it, write everything
// back. The animal is the one thing that cannot be changed.
void _updateTreatment(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    const Json current = _loadTreatment(db, c.auth().farmId, id);
    // Sending the same animalId is accepted, so a client may return the whole record it received.
    // Another id, a null or a number is refused; testing is_string first keeps get<std::string>
    // from throwing on those.
    if (b.has("animalId")) {
        const auto& given = b.raw().at("animalId");
        if (!given.is_string() || given.get<std::string>() != current["animalId"].get<std::string>())
            http::badField("animalId", "değiştirilemez; tedaviyi silip doğru hayvana yeniden ekleyin.");
    }
    // Turns a JSON null into an empty optional; calling get<std::string> on a null would throw.
    auto optional = [&](const char* key) {
        return current[key].is_null() ? std::nullopt : std::optional(current[key].get<std::string>());
    };
    store::health::TreatmentValues v{current["medicineId"].get<std::string>(), current["date"].get<std::string>(),
                                     optional("dose"), optional("note")};
    _applyTreatment(b, v, false);
    // Checked after the overlay, so it covers the medicine that will be stored, whether it came
    // from the body or from the row.
    _loadMedicine(db, c.auth().farmId, v.medicineId);
    store::health::updateTreatment(db, id, v, clock::nowIso());
    Json treatment = _loadTreatment(db, c.auth().farmId, id);
    tx.commit();
    c.json(200, treatment);
}

void _deleteTreatment(Ctx& c)
{
    const std::string id = c.param(1);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    _loadTreatment(db, c.auth().farmId, id);
    // The notifications that refer to the treatment are dealt with in the same transaction as the
    // delete, so neither change is kept without the other.
    store::notifications::forgetReference(db, c.auth().farmId, id);
    store::health::deleteTreatment(db, c.auth().farmId, id);
    tx.commit();
    c.noContent();
}

}  // namespace

// The {id} in a path is what the handlers read as c.param(1). Updates are PATCH, in line with the
// handlers keeping the values of absent keys.
void registerTreatments(http::Router& r)
{
    r.get("/medicines", _listMedicines);
    r.post("/medicines", _createMedicine);
    r.patch("/medicines/{id}", _updateMedicine);
    r.del("/medicines/{id}", _deleteMedicine);
    r.get("/treatments", _listTreatments);
    r.post("/treatments", _createTreatment);
    r.patch("/treatments/{id}", _updateTreatment);
    r.del("/treatments/{id}", _deleteTreatment);
}

}  // namespace koravel::routes
