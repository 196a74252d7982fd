/*
 * Loads a request's animal or answers 404, and rewrites the pregnancy figures stored on an animal
 * from its events.
 */
#include "domain/herd.h"

#include "domain/reproduction.h"
#include "http/context.h"
#include "store/reproduction.h"

namespace koravel::herd {

Json nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json loadAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    auto animal = store::herd::animal(c, Clock::now(), farmId, animalId);
    // The next lines dereference `animal`, so this relies on notFound not returning.
    if (!animal) http::notFound("Hayvan bulunamadı.");
    (*animal)["offspring"] = store::herd::offspring(c, farmId, animalId);
    return std::move(*animal);
}

void requireAnimal(db::Connection& c, const std::string& farmId, const std::string& animalId)
{
    if (!store::herd::animalExists(c, farmId, animalId)) http::notFound("Hayvan bulunamadı.");
}

void refreshReproduction(db::Connection& c, const std::string& animalId)
{
    const std::int64_t calvings = store::reproduction::birthCount(c, animalId);
    std::optional<std::string> dryOff, calving, eventId;
    if (auto open = store::reproduction::openInsemination(c, animalId)) {
        // An unknown result (no value) counts as a pregnancy like a confirmed one; only a recorded
        // 0 rules it out.
        if (!open->confirmed || *open->confirmed != 0) {
            auto dates = reproduction::expectedDates("INSEMINATION", *Date::parse(open->eventDate),
                                                     open->confirmed ? std::optional<bool>(*open->confirmed != 0)
                                                                     : std::nullopt);
            if (dates.calving) calving = dates.calving->iso();
            if (dates.dryOff) dryOff = dates.dryOff->iso();
            eventId = open->id;
        }
    }
    // Runs on every path: without an open pregnancy the empty values are passed on, so that days
    // from an earlier one do not remain. Call it after the event change it should reflect.
    store::herd::setReproduction(c, animalId, calvings, dryOff, calving, eventId);
}

}  // namespace koravel::herd
