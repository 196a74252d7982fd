#include "domain/herd.h"

#include "domain/reproduction.h"
#include "http/context.h"

namespace koravel::herd {

Clock Clock::now()
{
    Date today = clock::today();
    return Clock{today.plusMonths(-6).iso(), today.iso()};
}

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json animalJson(const db::Stmt& r, int f)
{
    return Json{
        {"id", r.text(f + 0)},
        {"animalNo", r.text(f + 1)},
        {"earTagNo", r.text(f + 2)},
        {"farmNo", nullable(r.optText(f + 3))},
        {"birthDate", nullable(r.optText(f + 4))},
        {"gender", nullable(r.optText(f + 5))},
        {"purpose", r.text(f + 6)},
        {"category", nullable(r.optText(f + 7))},
        {"magnetApplied", r.integer(f + 8) != 0},
        {"magnetAppliedAt", nullable(r.optText(f + 9))},
        {"status", r.text(f + 10)},
        {"statusChangedAt", nullable(r.optText(f + 11))},
        {"motherId", nullable(r.optText(f + 12))},
        {"calvingCount", r.integer(f + 13)},
    };
}

Json loadAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    auto clock = Clock::now();
    auto st = c.prepare("SELECT " KORAVEL_ANIMAL_COLUMNS " FROM animals a WHERE a.id = ?3 AND a.farm_id = ?4");
    st.bindAll(clock.calfCutoff, clock.today, animalId, farmId);
    if (!st.step()) http::notFound("Hayvan bulunamadı.");
    return animalJson(st);
}

void requireAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    auto st = c.prepare("SELECT 1 FROM animals WHERE id = ? AND farm_id = ?");
    st.bindAll(animalId, farmId);
    if (!st.step()) http::notFound("Hayvan bulunamadı.");
}

void refreshReproduction(db::Connection& c, const std::string& animalId)
{
    std::int64_t calvings = 0;
    {
        auto st = c.prepare("SELECT count(*) FROM reproductive_events WHERE animal_id = ? AND event_type = 'BIRTH'");
        st.bindAll(animalId);
        if (st.step()) calvings = st.integer(0);
    }
    std::optional<std::string> dryOff, calving, eventId;
    {
        auto st = c.prepare("SELECT e.event_date, e.confirmed, e.id FROM reproductive_events e WHERE e.animal_id = ?1 "
                            "AND e.event_type = 'INSEMINATION' AND NOT EXISTS (SELECT 1 FROM reproductive_events b "
                            "WHERE b.animal_id = ?1 AND b.event_type = 'BIRTH' AND b.event_date >= e.event_date) "
                            "ORDER BY e.event_date DESC, e.created_seq DESC LIMIT 1");
        st.bindAll(animalId);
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
        "UPDATE animals SET calving_count = ?, dry_off_date = ?, expected_calving_date = ?, pregnancy_event_id = ? "
        "WHERE id = ?");
    st.bindAll(calvings, dryOff, calving, eventId, animalId);
    st.run();
}

}  // namespace koravel::herd
