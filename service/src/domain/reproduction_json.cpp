/*
 * Turns stored event rows into JSON, either one event found by farm and id or an animal's whole
 * history. Both ways share one builder, which computes the expected dates from the event's type,
 * date and confirmation at the time of the call.
 */
#include "domain/reproduction_json.h"

#include "domain/reproduction.h"
#include "http/context.h"
#include "store/reproduction.h"

namespace koravel::reproduction {

namespace {

using Json = nlohmann::ordered_json;

Json _eventJson(const store::reproduction::EventRow& e)
{
    const Date date = *Date::parse(e.eventDate);
    // Three states matter here: for an insemination, unset gives all three expected dates, while a
    // stored 0 becomes false and leaves only the re-breeding date.
    std::optional<bool> confirmed;
    if (e.confirmed) confirmed = *e.confirmed != 0;
    Json j = {{"id", e.id}, {"animalId", e.animalId}, {"eventType", e.eventType}, {"eventDate", date.iso()}};
    if (confirmed) j["confirmed"] = *confirmed;
    if (e.semenBreed) j["semenBreed"] = *e.semenBreed;
    if (e.calfGender) j["calfGender"] = *e.calfGender;
    if (e.calfAnimalId) j["calfAnimalId"] = *e.calfAnimalId;
    auto expected = expectedDates(e.eventType, date, confirmed);
    if (expected.calving) j["expectedCalvingDate"] = expected.calving->iso();
    if (expected.dryOff) j["expectedDryOffDate"] = expected.dryOff->iso();
    if (expected.rebreeding) j["expectedRebreedingDate"] = expected.rebreeding->iso();
    j["createdAt"] = e.createdAt;
    return j;
}

}  // namespace

Json loadEvent(db::Connection& c, const std::string& farmId, const std::string& id)
{
    auto event = store::reproduction::eventRow(c, farmId, id);
    if (!event) http::notFound("Üreme olayı bulunamadı.");
    return _eventJson(*event);
}

Json historyOf(db::Connection& c, const std::string& animalId)
{
    // An animal without events gives an empty array, not null.
    Json out = Json::array();
    for (const auto& e : store::reproduction::history(c, animalId)) out.push_back(_eventJson(e));
    return out;
}

}  // namespace koravel::reproduction
