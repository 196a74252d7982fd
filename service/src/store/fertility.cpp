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

// Each female's events from her last birth before the year that is surely a calving (no birth in
// the 29 days before it, so the previous calving is 30 days or more behind and the rules take this
// one for a calving), or all of them when she has none. From such a birth on the rules' state (the
// latest calving, whether she has conceived since, the services since) is the same whatever came
// before it, and no figure of the year looks further back. The birth's day is read whole: an
// insemination of that day is ordered before the birth and a second birth of that day after it, as
// in the whole history. Every column comes from the index by (animal, day); each female is numbered
// in the first part, so a row names her by a small number instead of her id, and the type comes as
// 1 for a birth.
#define KORAVEL_FERTILITY_HISTORIES(DAY_BEFORE_30)                                                            \
    "WITH females AS MATERIALIZED ("                                                                          \
    " SELECT a.id, row_number() OVER () AS n, coalesce((SELECT b.event_date FROM reproductive_events b"        \
    "  WHERE b.animal_id = a.id AND b.event_date < :first AND b.event_type = 'BIRTH'"                         \
    "  AND NOT EXISTS (SELECT 1 FROM reproductive_events p WHERE p.animal_id = a.id"                          \
    "   AND p.event_date < b.event_date AND p.event_date > " DAY_BEFORE_30 " AND p.event_type = 'BIRTH')"     \
    "  ORDER BY b.event_date DESC LIMIT 1), '0001-01-01') AS since"                                           \
    " FROM animals a WHERE a.farm_id = :farm_id AND a.gender = 'FEMALE') "                                    \
    "SELECT f.n, e.event_type = 'BIRTH', e.event_date, e.confirmed, e.created_seq "                           \
    "FROM females f JOIN reproductive_events e ON e.animal_id = f.id "                                        \
    "WHERE e.event_date >= f.since AND e.event_date <= :last"

std::vector<std::vector<koravel::fertility::Event>> femaleHistories(db::Connection& db, const std::string& farmId,
                                                                    int year)
{
    std::vector<std::vector<Event>> histories;
    auto st = db.prepare(db::Dialects{KORAVEL_FERTILITY_HISTORIES("date(b.event_date, '-30 days')"),
                                      KORAVEL_FERTILITY_HISTORIES("b.event_date - 30")});
    st.bind("farm_id", farmId).bind("first", Date{year, 1, 1}.iso()).bind("last", Date{year, 12, 31}.iso());
    while (st.step()) {
        const std::int64_t n = st.integer(0);
        auto day = _day(st.text(2));
        if (n < 1 || !day) continue;
        if (static_cast<std::size_t>(n) > histories.size()) histories.resize(static_cast<std::size_t>(n));
        Event e;
        e.birth = st.integer(1) != 0;
        e.day = *day;
        if (auto took = st.optInteger(3)) e.took = *took != 0;
        e.seq = st.integer(4);
        histories[static_cast<std::size_t>(n - 1)].push_back(e);
    }
    return histories;
}

#undef KORAVEL_FERTILITY_HISTORIES

std::int64_t version(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare("SELECT fertility_version FROM farms WHERE id = :farm_id");
    st.bind("farm_id", farmId);
    return st.step() ? st.integer(0) : 0;
}

}  // namespace koravel::store::fertility
