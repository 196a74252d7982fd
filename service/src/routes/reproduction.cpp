// Inseminations and births, with calf registration.
#include "auth/crypto.h"
#include "domain/animal_store.h"
#include "domain/herd.h"
#include "domain/quotas.h"
#include "domain/reproduction.h"
#include "domain/reproduction_json.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

struct EventInput {
    Date eventDate;
    std::optional<bool> confirmed;
    std::optional<std::string> semenBreed, calfGender, calfAnimalNo, calfEarTagNo;
};

EventInput _read(const Body& b, const std::string& eventType)
{
    EventInput in;
    in.eventDate = b.requiredDate("eventDate");
    in.confirmed = b.optionalBool("confirmed");
    in.semenBreed = b.optionalText("semenBreed", 100);
    if (in.semenBreed && in.semenBreed->empty()) in.semenBreed.reset();
    in.calfGender = b.optionalCode("calfGender", {"FEMALE", "MALE"});
    in.calfAnimalNo = b.optionalText("calfAnimalNo", 50);
    in.calfEarTagNo = b.optionalText("calfEarTagNo", 50);
    if (in.calfAnimalNo && in.calfAnimalNo->empty()) http::badField("calfAnimalNo", "boş olamaz.");
    if (in.calfEarTagNo && in.calfEarTagNo->empty()) http::badField("calfEarTagNo", "boş olamaz.");
    if (in.calfAnimalNo.has_value() != in.calfEarTagNo.has_value()) {
        const char* missing = in.calfAnimalNo ? "calfEarTagNo" : "calfAnimalNo";
        http::badField(missing, "buzağıyı kaydetmek için gerekli.");
    }
    if (eventType != "INSEMINATION") {
        if (in.confirmed) http::badField("confirmed", "yalnızca tohumlamada kullanılır.");
        if (in.semenBreed) http::badField("semenBreed", "yalnızca tohumlamada kullanılır.");
    }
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
        throw http::HttpError(e.status, std::string("Buzağı kaydedilemedi: ") + e.what(), field);
    }
}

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
    if (mother->gender == "MALE")
        http::badField("animalId", "bir erkek hayvanı gösteriyor; üreme olayı dişilere eklenir.");
    quotas::ensureRoom(db, c.svc.settings, farmId, {.animals = eventType == "BIRTH" && in.calfAnimalNo, .records = 1});

    std::string id = crypto::randomHex(16);
    std::optional<std::string> calfId;
    if (eventType == "BIRTH" && in.calfAnimalNo) calfId = _registerCalf(db, farmId, animalId, in);
    auto st = db.prepare(
        "INSERT INTO reproductive_events (id, farm_id, animal_id, event_type, event_date, confirmed, semen_breed, "
        "calf_gender, calf_animal_id, created_seq, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "(SELECT coalesce(max(created_seq), 0) + 1 FROM reproductive_events), ?)");
    st.bindAll(id, farmId, animalId, eventType, in.eventDate.iso(), in.confirmed, in.semenBreed, in.calfGender, calfId,
               clock::nowIso());
    st.run();
    herd::refreshReproduction(db, animalId);
    Json event = reproduction::loadEvent(db, farmId, id);
    tx.commit();
    c.json(201, event);
}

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
        auto st = db.prepare("SELECT animal_id, event_type, event_date, calf_animal_id FROM reproductive_events WHERE "
                             "id = ? AND farm_id = ?");
        st.bindAll(id, farmId);
        if (!st.step()) http::notFound("Üreme olayı bulunamadı.");
        animalId = st.text(0);
        eventType = st.text(1);
        oldDate = st.text(2);
        calfId = st.optText(3);
    }
    if (b.has("eventType") && b.raw()["eventType"] != eventType)
        http::badField("eventType", "değiştirilemez; olayı silip yeniden ekleyin.");
    EventInput in = _read(b, eventType);
    // The registered calf was born on the event day (and moves with it): like the calf of a new birth,
    // it cannot be born after today.
    if (calfId && in.eventDate > clock::today())
        http::badField("eventDate",
                       "bugünden sonraki bir tarih olamaz: bu doğumla kaydedilen buzağı bugünden sonra doğmuş olamaz.");
    if (in.calfAnimalNo) {
        if (calfId) http::conflict("Bu doğumun buzağısı zaten kaydedilmiş.", "calfAnimalNo");
        calfId = _registerCalf(db, farmId, animalId, in);
    } else if (calfId && in.eventDate.iso() != oldDate) {
        // The registered calf was born on the event day: keep them together.
        auto st = db.prepare("UPDATE animals SET birth_date = ? WHERE id = ? AND birth_date = ?");
        st.bindAll(in.eventDate.iso(), *calfId, oldDate);
        st.run();
    }
    // Absent optional values keep what was recorded (the client cannot take back a result).
    auto st = db.prepare("UPDATE reproductive_events SET event_date = ?1, confirmed = coalesce(?2, confirmed), "
                         "semen_breed = coalesce(?3, semen_breed), calf_gender = coalesce(?4, calf_gender), "
                         "calf_animal_id = ?5 WHERE id = ?6");
    st.bindAll(in.eventDate.iso(), in.confirmed, in.semenBreed, in.calfGender, calfId, id);
    st.run();
    if (calfId && in.calfGender) {
        auto g = db.prepare("UPDATE animals SET gender = ? WHERE id = ? AND gender IS NULL");
        g.bindAll(*in.calfGender, *calfId);
        g.run();
    }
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
    herd::requireAnimal(db, c.auth().farmId, *animalId);
    c.json(200, reproduction::historyOf(db, *animalId));
}

void _delete(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    std::string animalId;
    {
        auto st = db.prepare("SELECT animal_id FROM reproductive_events WHERE id = ? AND farm_id = ?");
        st.bindAll(c.param(1), c.auth().farmId);
        if (!st.step()) http::notFound("Üreme olayı bulunamadı.");
        animalId = st.text(0);
    }
    auto notes = db.prepare("DELETE FROM notifications WHERE reference_id = ? AND farm_id = ?");
    notes.bindAll(c.param(1), c.auth().farmId);
    notes.run();
    auto st = db.prepare("DELETE FROM reproductive_events WHERE id = ?");  // a registered calf stays
    st.bindAll(c.param(1));
    st.run();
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
