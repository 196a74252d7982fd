#include "domain/reproduction_json.h"

#include "domain/reproduction.h"
#include "http/context.h"

namespace koravel::reproduction {

namespace {

using Json = nlohmann::ordered_json;

#define KORAVEL_EVENT_COLUMNS                                                                                          \
    "e.id, e.animal_id, e.event_type, e.event_date, e.confirmed, e.semen_breed, e.calf_gender, "                       \
    "e.calf_animal_id, e.created_at "

Json _eventJson(const db::Stmt& st)
{
    const std::string type = st.text(2);
    const Date date = *Date::parse(st.text(3));
    std::optional<bool> confirmed;
    if (!st.isNull(4)) confirmed = st.integer(4) != 0;
    Json j = {{"id", st.text(0)}, {"animalId", st.text(1)}, {"eventType", type}, {"eventDate", date.iso()}};
    if (confirmed) j["confirmed"] = *confirmed;
    if (auto v = st.optText(5)) j["semenBreed"] = *v;
    if (auto v = st.optText(6)) j["calfGender"] = *v;
    if (auto v = st.optText(7)) j["calfAnimalId"] = *v;
    auto expected = expectedDates(type, date, confirmed);
    if (expected.calving) j["expectedCalvingDate"] = expected.calving->iso();
    if (expected.dryOff) j["expectedDryOffDate"] = expected.dryOff->iso();
    if (expected.rebreeding) j["expectedRebreedingDate"] = expected.rebreeding->iso();
    j["createdAt"] = st.text(8);
    return j;
}

}  // namespace

Json loadEvent(db::Connection& c, const std::string& farmId, const std::string& id)
{
    auto st = c.prepare("SELECT " KORAVEL_EVENT_COLUMNS
                        "FROM reproductive_events e WHERE e.id = :id AND e.farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) http::notFound("Üreme olayı bulunamadı.");
    return _eventJson(st);
}

Json historyOf(db::Connection& c, const std::string& animalId)
{
    auto st = c.prepare(
        "SELECT " KORAVEL_EVENT_COLUMNS
        "FROM reproductive_events e WHERE e.animal_id = :animal_id ORDER BY e.event_date DESC, e.created_seq DESC");
    st.bind("animal_id", animalId);
    Json out = Json::array();
    while (st.step()) out.push_back(_eventJson(st));
    return out;
}

}  // namespace koravel::reproduction
