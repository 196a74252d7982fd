#include "domain/herd.h"

#include "domain/reproduction.h"
#include "http/context.h"

namespace koravel::herd {

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json loadAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    auto animal = store::herd::animal(c, Clock::now(), farmId, animalId);
    if (!animal) http::notFound("Hayvan bulunamadı.");
    return std::move(*animal);
}

void requireAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    if (!store::herd::animalExists(c, farmId, animalId)) http::notFound("Hayvan bulunamadı.");
}

void refreshReproduction(db::Connection& c, const std::string& animalId)
{
    std::int64_t calvings = 0;
    {
        auto st =
            c.prepare("SELECT count(*) FROM reproductive_events WHERE animal_id = :animal_id AND event_type = 'BIRTH'");
        st.bind("animal_id", animalId);
        if (st.step()) calvings = st.integer(0);
    }
    std::optional<std::string> dryOff, calving, eventId;
    {
        auto st = c.prepare(
            "SELECT e.event_date, e.confirmed, e.id FROM reproductive_events e WHERE e.animal_id = :animal_id "
            "AND e.event_type = 'INSEMINATION' AND NOT EXISTS (SELECT 1 FROM reproductive_events b "
            "WHERE b.animal_id = :animal_id AND b.event_type = 'BIRTH' AND b.event_date >= e.event_date) "
            "ORDER BY e.event_date DESC, e.created_seq DESC LIMIT 1");
        st.bind("animal_id", animalId);
        if (st.step()) {
            auto confirmed = st.optInteger(1);
            if (!confirmed || *confirmed != 0) {
                auto dates =
                    reproduction::expectedDates("INSEMINATION", *Date::parse(st.text(0)),
                                                confirmed ? std::optional<bool>(*confirmed != 0) : std::nullopt);
                if (dates.calving) calving = dates.calving->iso();
                if (dates.dryOff) dryOff = dates.dryOff->iso();
                eventId = st.text(2);
            }
        }
    }
    auto st = c.prepare(
        "UPDATE animals SET calving_count = :calvings, dry_off_date = :dry_off, expected_calving_date = :calving, "
        "pregnancy_event_id = :event_id WHERE id = :animal_id");
    st.bind("calvings", calvings).bind("dry_off", dryOff).bind("calving", calving).bind("event_id", eventId);
    st.bind("animal_id", animalId);
    st.run();
}

}  // namespace koravel::herd
