#include "store/fertility.h"

#include <unordered_map>

namespace koravel::store::fertility {

namespace {

using koravel::fertility::Event;

// The day of a stored YYYY-MM-DD (both engines give that text); a broken one counts as no event.
// Read digit by digit: it runs once per event of the herd.
std::optional<std::int64_t> _day(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int v[8], n = 0;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v[n++] = text[i] - '0';
    }
    const Date d{v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]};
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
    const std::int64_t days = d.days();
    if (Date::fromDays(days) != d) return std::nullopt;  // e.g. February 30
    return days;
}

// Columns 0..4: animal id, type, day, result, order of recording; 5: the event's id (optional).
template <typename Place>
void _readEvents(db::Stmt& st, bool withId, Place place)
{
    std::string previousAnimal;
    std::vector<Event>* events = nullptr;
    while (st.step()) {
        std::string animal = st.text(0);
        // Rows mostly come grouped by animal: look the animal up only when it changes.
        if (!events || animal != previousAnimal) {
            events = place(animal);
            previousAnimal = std::move(animal);
        }
        if (!events) continue;
        auto day = _day(st.text(2));
        if (!day) continue;
        Event e;
        e.birth = st.text(1) == "BIRTH";
        e.day = *day;
        if (auto took = st.optInteger(3)) e.took = *took != 0;
        e.seq = st.integer(4);
        if (withId) e.id = st.text(5);
        events->push_back(std::move(e));
    }
}

}  // namespace

std::vector<koravel::fertility::Animal> livingFemales(db::Connection& db, const std::string& farmId,
                                                      const std::string& last)
{
    std::vector<koravel::fertility::Animal> animals;
    std::unordered_map<std::string, std::size_t> index;
    {
        auto st = db.prepare("SELECT a.id, a.animal_no, a.ear_tag_no, a.purpose FROM animals a "
                             "WHERE a.farm_id = :farm_id AND a.status = 'ALIVE' AND a.gender = 'FEMALE' "
                             "ORDER BY length(a.animal_no), a.animal_no, a.id");
        st.bind("farm_id", farmId);
        while (st.step()) {
            koravel::fertility::Animal a;
            a.id = st.text(0);
            a.animalNo = st.text(1);
            a.earTagNo = st.text(2);
            a.breeding = st.text(3) == "BREEDING";
            index.emplace(a.id, animals.size());
            animals.push_back(std::move(a));
        }
    }
    auto st = db.prepare("SELECT e.animal_id, e.event_type, e.event_date, e.confirmed, e.created_seq, e.id "
                         "FROM animals a JOIN reproductive_events e ON e.animal_id = a.id "
                         "WHERE a.farm_id = :farm_id AND a.status = 'ALIVE' AND a.gender = 'FEMALE' "
                         "AND e.event_date <= :last");
    st.bind("farm_id", farmId).bind("last", last);
    _readEvents(st, true, [&](const std::string& animal) -> std::vector<Event>* {
        auto it = index.find(animal);
        return it == index.end() ? nullptr : &animals[it->second].events;
    });
    return animals;
}

std::vector<std::vector<koravel::fertility::Event>> femaleHistories(db::Connection& db, const std::string& farmId,
                                                                    const std::string& last)
{
    std::vector<std::vector<Event>> histories;
    std::unordered_map<std::string, std::size_t> index;
    auto st = db.prepare("SELECT e.animal_id, e.event_type, e.event_date, e.confirmed, e.created_seq "
                         "FROM animals a JOIN reproductive_events e ON e.animal_id = a.id "
                         "WHERE a.farm_id = :farm_id AND a.gender = 'FEMALE' AND e.event_date <= :last");
    st.bind("farm_id", farmId).bind("last", last);
    _readEvents(st, false, [&](const std::string& animal) -> std::vector<Event>* {
        auto [it, added] = index.emplace(animal, histories.size());
        if (added) histories.emplace_back();
        return &histories[it->second];
    });
    return histories;
}

}  // namespace koravel::store::fertility
