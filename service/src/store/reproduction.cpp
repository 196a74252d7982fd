/*
 * Keeps the inseminations and births of animals, and carries changes to a birth over to the calf
 * registered from it. Within a day, events are ordered by created_seq, which insertEvent hands out
 * and both history and openInsemination sort by. The functions that change rows report nothing
 * back, so a caller that must know whether an event exists, and in which farm, reads it first with
 * event or eventRow.
 */
#include "store/reproduction.h"

namespace koravel::store::reproduction {

namespace {

// Keeps three states apart in the column: NULL for not known, 0 for no, 1 for yes.
std::optional<std::int64_t> _flag(std::optional<bool> v)
{
    if (!v) return std::nullopt;
    return *v ? 1 : 0;
}

}  // namespace

// created_seq is computed inside the insert as the highest number in the whole table plus one, so
// it starts at 1 and runs across all farms and animals. Only its order means anything, not its
// value.
void insertEvent(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& animalId,
                 const std::string& eventType, const EventValues& v, const std::string& now)
{
    auto st = db.prepare(
        "INSERT INTO reproductive_events (id, farm_id, animal_id, event_type, event_date, confirmed, semen_breed, "
        "calf_gender, calf_animal_id, created_seq, created_at) VALUES (:id, :farm_id, :animal_id, :event_type, "
        ":event_date, :confirmed, :semen_breed, :calf_gender, :calf_animal_id, "
        "(SELECT coalesce(max(created_seq), 0) + 1 FROM reproductive_events), :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("animal_id", animalId).bind("event_type", eventType);
    st.bind("event_date", v.eventDate).bind("confirmed", _flag(v.confirmed)).bind("semen_breed", v.semenBreed);
    st.bind("calf_gender", v.calfGender).bind("calf_animal_id", v.calfAnimalId).bind("now", now);
    st.run();
}

// coalesce keeps the stored value when the bound one is NULL, so a known result can change from
// yes to no but not back to unknown. calf_animal_id is written as given: an absent value clears
// the link, and a caller that wants to keep it passes it again.
void updateEvent(db::Connection& db, const std::string& id, const EventValues& v)
{
    auto st = db.prepare(
        "UPDATE reproductive_events SET event_date = :event_date, confirmed = coalesce(:confirmed, confirmed), "
        "semen_breed = coalesce(:semen_breed, semen_breed), calf_gender = coalesce(:calf_gender, calf_gender), "
        "calf_animal_id = :calf_animal_id WHERE id = :id");
    st.bind("event_date", v.eventDate).bind("confirmed", _flag(v.confirmed)).bind("semen_breed", v.semenBreed);
    st.bind("calf_gender", v.calfGender).bind("calf_animal_id", v.calfAnimalId).bind("id", id);
    st.run();
}

// The farm is part of the match, so another farm's event gives nullopt just like an unknown id.
std::optional<EventCore> event(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT animal_id, event_type, event_date, calf_animal_id FROM reproductive_events "
                         "WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return EventCore{st.text(0), st.text(1), st.text(2), st.optText(3)};
}

void deleteEvent(db::Connection& db, const std::string& id)
{
    auto st = db.prepare("DELETE FROM reproductive_events WHERE id = :id");
    st.bind("id", id);
    st.run();
}

// The old day in the WHERE is the guard: when an event moves from 1 to 3 March, a calf recorded as
// born on 2 March matches no row and keeps its own date.
void moveCalfBirth(db::Connection& db, const std::string& calfId, const std::string& from, const std::string& to)
{
    auto st = db.prepare("UPDATE animals SET birth_date = :to WHERE id = :id AND birth_date = :from");
    st.bind("to", to).bind("id", calfId).bind("from", from);
    st.run();
}

// A sex already recorded wins; the update then touches no row and raises no error.
void setCalfGender(db::Connection& db, const std::string& calfId, const std::string& gender)
{
    auto st = db.prepare("UPDATE animals SET gender = :gender WHERE id = :id AND gender IS NULL");
    st.bind("gender", gender).bind("id", calfId);
    st.run();
}

namespace {

// The order is shared with _eventRow, which reads by position. The closing space keeps the last
// column apart from the FROM pasted after it.
#define KORAVEL_EVENT_COLUMNS                                                                                          \
    "e.id, e.animal_id, e.event_type, e.event_date, e.confirmed, e.semen_breed, e.calf_gender, "                       \
    "e.calf_animal_id, e.created_at "

// Expects a statement already stepped onto a row; it does not step by itself.
EventRow _eventRow(const db::Stmt& st)
{
    return EventRow{st.text(0),    st.text(1),    st.text(2),    st.text(3), st.optInteger(4),
                    st.optText(5), st.optText(6), st.optText(7), st.text(8)};
}

}  // namespace

std::optional<EventRow> eventRow(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT " KORAVEL_EVENT_COLUMNS
                         "FROM reproductive_events e WHERE e.id = :id AND e.farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _eventRow(st);
}

// Not limited to a farm, so the caller has to have established that the animal belongs to it.
std::vector<EventRow> history(db::Connection& db, const std::string& animalId)
{
    auto st = db.prepare(
        "SELECT " KORAVEL_EVENT_COLUMNS
        "FROM reproductive_events e WHERE e.animal_id = :animal_id ORDER BY e.event_date DESC, e.created_seq DESC");
    st.bind("animal_id", animalId);
    std::vector<EventRow> out;
    while (st.step()) out.push_back(_eventRow(st));
    return out;
}

std::int64_t birthCount(db::Connection& db, const std::string& animalId)
{
    auto st =
        db.prepare("SELECT count(*) FROM reproductive_events WHERE animal_id = :animal_id AND event_type = 'BIRTH'");
    st.bind("animal_id", animalId);
    return st.step() ? st.integer(0) : 0;
}

// A birth on the insemination's own day closes it too: with a birth on 10 March, one of 10 March
// is closed and one of 11 March is open. `confirmed` is returned but not tested, so an
// insemination known to have failed can be the result, and the caller has to look at it.
std::optional<Insemination> openInsemination(db::Connection& db, const std::string& animalId)
{
    auto st =
        db.prepare("SELECT e.id, e.event_date, e.confirmed FROM reproductive_events e WHERE e.animal_id = :animal_id "
                   "AND e.event_type = 'INSEMINATION' AND NOT EXISTS (SELECT 1 FROM reproductive_events b "
                   "WHERE b.animal_id = :animal_id AND b.event_type = 'BIRTH' AND b.event_date >= e.event_date) "
                   "ORDER BY e.event_date DESC, e.created_seq DESC LIMIT 1");
    st.bind("animal_id", animalId);
    if (!st.step()) return std::nullopt;
    return Insemination{st.text(0), st.text(1), st.optInteger(2)};
}

}  // namespace koravel::store::reproduction
