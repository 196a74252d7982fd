/*
 * Builds one animal's report as JSON from a row the caller has already stepped to, plus further
 * queries on the same connection. The row gives the plain fields by position, and its id drives
 * the three histories. Vaccines and vitamins share one query, which differs only in the kind it
 * binds and the key it writes the type's name under.
 */
#include "domain/report.h"

#include "domain/reproduction_json.h"

namespace koravel::herd {

namespace {

using Json = nlohmann::ordered_json;

Json _careHistory(db::Connection& c, const std::string& animalId, const char* kind, const char* nameKey)
{
    auto st = c.prepare(
        "SELECT r.id, t.name, r.given_date, r.next_due_date FROM care_records r JOIN care_types t ON t.id = r.type_id "
        "WHERE r.animal_id = ? AND r.kind = ? ORDER BY r.given_date DESC, r.created_at DESC, r.id");
    st.bindAll(animalId, kind);
    Json out = Json::array();
    while (st.step()) {
        out.push_back(
            Json{{"id", st.text(0)}, {nameKey, st.text(1)}, {"givenDate", st.text(2)}, {"nextDueDate", st.text(3)}});
    }
    return out;
}

}  // namespace

Json reportJson(db::Connection& c, const db::Stmt& r, const Date& today)
{
    // Columns are read by position, so these indexes must keep step with KORAVEL_REPORT_COLUMNS.
    const std::string id = r.text(0);
    auto birth = r.optText(3);
    // Stays null when the birth date is missing or does not parse.
    Json age = nullptr;
    if (birth) {
        if (auto d = Date::parse(*birth)) age = wholeYearsBetween(*d, today);
    }
    return Json{
        {"id", id},
        {"animalNo", r.text(1)},
        {"earTagNo", r.text(2)},
        {"birthDate", nullable(birth)},
        {"ageInYears", age},
        {"gender", nullable(r.optText(4))},
        {"calvingCount", r.integer(5)},
        {"magnetApplied", r.integer(6) != 0},
        {"magnetAppliedAt", nullable(r.optText(7))},
        {"status", r.text(8)},
        {"statusChangedAt", nullable(r.optText(9))},
        {"reproductiveHistory", reproduction::historyOf(c, id)},
        {"vaccineHistory", _careHistory(c, id, "VACCINE", "vaccineTypeName")},
        {"vitaminHistory", _careHistory(c, id, "VITAMIN", "vitaminTypeName")},
    };
}

}  // namespace koravel::herd
