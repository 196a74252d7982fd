// Inseminations and births, with calf registration.
#include "auth/crypto.h"
#include "domain/animal_store.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/reproduction.h"
#include "domain/reproduction_json.h"
#include "routes/routes.h"
#include "store/notifications.h"
#include "store/reproduction.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

// The checked body of an event, for both create and update. Once _read returns, calfAnimalNo and
// calfEarTagNo are either both set or both empty, and code that tests only the first relies on it.
struct EventInput {
    Date eventDate;
    std::optional<bool> confirmed;
    std::optional<std::string> semenBreed, calfGender, calfAnimalNo, calfEarTagNo;
};

// Checks the body against the event type. The type is passed in because its source differs: a new
// event brings it in the body, an update uses the stored one. eventDate is required in both cases,
// even when an update changes something else.
EventInput _read(const Body& b, const std::string& eventType)
{
    EventInput in;
    in.eventDate = b.requiredDate("eventDate");
    in.confirmed = b.optionalBool("confirmed");
    in.semenBreed = b.optionalText("semenBreed", 100);
    // An empty breed counts as not given, while the empty calf numbers below are refused.
    if (in.semenBreed && in.semenBreed->empty()) in.semenBreed.reset();
    in.calfGender = b.optionalCode("calfGender", {"FEMALE", "MALE"});
    in.calfAnimalNo = b.optionalText("calfAnimalNo", 50);
    in.calfEarTagNo = b.optionalText("calfEarTagNo", 50);
    if (in.calfAnimalNo && in.calfAnimalNo->empty()) http::badField("calfAnimalNo", "boş olamaz.");
    if (in.calfEarTagNo && in.calfEarTagNo->empty()) http::badField("calfEarTagNo", "boş olamaz.");
    // One number alone can't register a calf. The answer names the absent one: with only
    // calfAnimalNo sent, the fault is on calfEarTagNo.
    if (in.calfAnimalNo.has_value() != in.calfEarTagNo.has_value()) {
        const char* missing = in.calfAnimalNo ? "calfEarTagNo" : "calfAnimalNo";
        http::badField(missing, "buzağıyı kaydetmek için gerekli.");
    }
    if (eventType != "INSEMINATION") {
        if (in.confirmed) http::badField("confirmed", "yalnızca tohumlamada kullanılır.");
        if (in.semenBreed) http::badField("semenBreed", "yalnızca tohumlamada kullanılır.");
    }
    // calfEarTagNo needs no test of its own here, because the pair rule above guarantees that it
    // never comes alone.
    if (eventType != "BIRTH") {
        if (in.calfGender) http::badField("calfGender", "yalnızca doğumda kullanılır.");
        if (in.calfAnimalNo) http::badField("calfAnimalNo", "yalnızca doğumda kullanılır.");
    }
    // The calf would be born in the future, which no animal form accepts; the event alone is kept.
    if (in.calfAnimalNo && in.eventDate > clock::today())
        http::badField("calfAnimalNo",
                       "bugünden sonraki bir doğum için kaydedilemez; buzağıyı doğumdan sonra ekleyin.");
    return in;
}

// Registers the calf: mother = this animal, birth date = the event day, sex = the calf's.
std::string _registerCalf(db::Connection& db, const std::string& farmId, const std::string& motherId,
                          const EventInput& in)
{
    // Both numbers are dereferenced unchecked, so callers must first make sure that calfAnimalNo
    // is set. The insert runs in the caller's transaction.
    herd::AnimalFields calf;
    calf.animalNo = *in.calfAnimalNo;
    calf.earTagNo = *in.calfEarTagNo;
    calf.birthDate = in.eventDate.iso();
    calf.gender = in.calfGender;
    calf.motherId = motherId;
    try {
        return herd::insertAnimal(db, farmId, calf);
    } catch (const http::HttpError& e) {
        // Name the event's own keys in the answer.
        std::string field = e.field == "animalNo" ? "calfAnimalNo" : e.field == "earTagNo" ? "calfEarTagNo" : e.field;
        // Keeps the status and only rewords the message and field. Being thrown again, it also
        // keeps the caller from reaching its commit, so no event is stored without the calf it was
        // sent with.
        throw http::HttpError(e.status, std::string("Buzağı kaydedilemedi: ") + e.what(), field);
    }
}

// Adds an event and, for a birth with calf numbers, the calf as a new animal. Everything happens
// in one write transaction, so mother, quota, calf and event are settled together or not at all.
void _create(Ctx& c)
{
    auto b = c.body();
    std::string animalId = b.requiredText("animalId", 64);
    std::string eventType = b.requiredCode("eventType", {"INSEMINATION", "BIRTH"});
    EventInput in = _read(b, eventType);
    const std::string& farmId = c.auth().farmId;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto mother = herd::readAnimal(db, farmId, animalId);
    if (!mother) http::notFound("Hayvan bulunamadı.");
    // Only a recorded MALE is refused; an animal whose sex is not recorded passes.
    if (mother->gender == "MALE")
        http::badField("animalId", "bir erkek hayvanı gösteriyor; üreme olayı dişilere eklenir.");
    // The bool counts as 1 or 0 animals: a birth with a calf needs room for one animal and one
    // record, any other event for one record only.
    quotas::ensureRoom(db, c.svc.settings, farmId, {.animals = eventType == "BIRTH" && in.calfAnimalNo, .records = 1});

    std::string id = crypto::randomHex(16);
    std::optional<std::string> calfId;
    // The calf comes first, because the event row stores its id.
    if (eventType == "BIRTH" && in.calfAnimalNo) calfId = _registerCalf(db, farmId, animalId, in);
    store::reproduction::insertEvent(db, id, farmId, animalId, eventType,
                                     {in.eventDate.iso(), in.confirmed, in.semenBreed, in.calfGender, calfId},
                                     clock::nowIso());
    // Must follow the insert, so that the mother's reproduction state takes the new event into
    // account; the event is read back for the answer after that.
    herd::refreshReproduction(db, animalId);
    Json event = reproduction::loadEvent(db, farmId, id);
    tx.commit();
    c.json(201, event);
}

// Rewrites an event under its stored type. A birth recorded without a calf can get one here later;
// a birth that already has one refuses a second, and its calf follows changes of date and sex.
void _update(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    const std::string& farmId = c.auth().farmId;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    std::string animalId, eventType, oldDate;
    std::optional<std::string> calfId;
    {
        // Also the farm check: updateEvent further down goes by the event id alone.
        auto event = store::reproduction::event(db, farmId, id);
        if (!event) http::notFound("Üreme olayı bulunamadı.");
        animalId = event->animalId;
        eventType = event->eventType;
        oldDate = event->eventDate;
        calfId = event->calfAnimalId;
    }
    // Sending the unchanged type is allowed, so a client may return the whole event.
    if (b.has("eventType") && b.raw()["eventType"] != eventType)
        http::badField("eventType", "değiştirilemez; olayı silip yeniden ekleyin.");
    // Uses the stored type, so an insemination can't be given calf keys by an update.
    EventInput in = _read(b, eventType);
    // The registered calf was born on the event day (and moves with it): like the calf of a new birth,
    // it cannot be born after today.
    if (calfId && in.eventDate > clock::today())
        http::badField("eventDate",
                       "bugünden sonraki bir tarih olamaz: bu doğumla kaydedilen buzağı bugünden sonra doğmuş olamaz.");
    if (in.calfAnimalNo) {
        // Checked before registering, since a second calf would replace the link to the first one.
        if (calfId) http::conflict("Bu doğumun buzağısı zaten kaydedilmiş.", "calfAnimalNo");
        calfId = _registerCalf(db, farmId, animalId, in);
    } else if (calfId && in.eventDate.iso() != oldDate) {
        // The registered calf was born on the event day: keep them together.
        store::reproduction::moveCalfBirth(db, *calfId, oldDate, in.eventDate.iso());
    }
    // Absent optional values keep what was recorded (the client cannot take back a result).
    store::reproduction::updateEvent(db, id, {in.eventDate.iso(), in.confirmed, in.semenBreed, in.calfGender, calfId});
    // Copies the sex to the calf's own record as well. When the key is left out, that record stays
    // as it is.
    if (calfId && in.calfGender) store::reproduction::setCalfGender(db, *calfId, *in.calfGender);
    herd::refreshReproduction(db, animalId);
    Json event = reproduction::loadEvent(db, farmId, id);
    tx.commit();
    c.json(200, event);
}

void _list(Ctx& c)
{
    auto animalId = c.query("animalId");
    if (!animalId) throw http::HttpError(400, "\"animalId\" parametresi gerekli.", "animalId");
    auto& db = c.db();
    // historyOf takes only the animal id, so this call is what ties the request to the farm.
    herd::requireAnimal(db, c.auth().farmId, *animalId);
    c.json(200, reproduction::historyOf(db, *animalId));
}

void _delete(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    std::string animalId;
    {
        // Read before deleting for two reasons: deleteEvent takes no farm id, and the animal's id
        // is needed for the refresh once the row is gone.
        auto event = store::reproduction::event(db, c.auth().farmId, c.param(1));
        if (!event) http::notFound("Üreme olayı bulunamadı.");
        animalId = event->animalId;
    }
    // Notifications that refer to the event are dropped in the same transaction, so none is left
    // pointing at a deleted event.
    store::notifications::forgetReference(db, c.auth().farmId, c.param(1));
    store::reproduction::deleteEvent(db, c.param(1));  // a registered calf stays
    // After the delete, so the animal's state is worked out from the events that remain.
    herd::refreshReproduction(db, animalId);
    tx.commit();
    c.noContent();
}

}  // namespace

void registerReproduction(http::Router& r)
{
    r.get("/reproductive-events", _list);
    r.post("/reproductive-events", _create);
    r.patch("/reproductive-events/{id}", _update);
    r.del("/reproductive-events/{id}", _delete);
}

}  // namespace koravel::routes
