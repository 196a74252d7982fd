// The breeding-animal report list and one animal's report.
#include "domain/report.h"
#include "domain/text.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Ctx;
using http::Json;

void _list(Ctx& c)
{
    std::optional<std::string> search;
    if (auto s = c.query("search")) {
        std::string folded = text::fold(text::trim(*s));
        if (!folded.empty()) search = folded;
    }
    const std::int64_t page = c.queryInt("page", 1, 1, 1000000);
    const std::int64_t limit = c.queryInt("limit", 50, 1, 100);
    const Date today = clock::today();

    // The breeding animals of the herd: purpose BREEDING and alive; same order as the animal list.
#define KORAVEL_REPORT_WHERE                                                                                           \
    " FROM animals a WHERE a.farm_id = ?1 AND a.purpose = 'BREEDING' AND a.status = 'ALIVE' "                          \
    "AND (?2 IS NULL OR instr(a.animal_no_key, ?2) > 0 OR instr(a.ear_tag_key, ?2) > 0) "

    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::int64_t total = 0;
    {
        auto st = db.prepare("SELECT count(*)" KORAVEL_REPORT_WHERE);
        st.bindAll(c.auth().farmId, search);
        if (st.step()) total = st.integer(0);
    }
    Json data = Json::array();
    {
        auto st = db.prepare("SELECT " KORAVEL_REPORT_COLUMNS KORAVEL_REPORT_WHERE
                             "ORDER BY length(a.animal_no), a.animal_no, a.id LIMIT ?3 OFFSET ?4");
        st.bindAll(c.auth().farmId, search, limit, (page - 1) * limit);
        while (st.step()) data.push_back(herd::reportJson(db, st, today));
    }
#undef KORAVEL_REPORT_WHERE
    tx.commit();
    c.json(200, {{"data", std::move(data)}, {"total", total}, {"page", page}, {"limit", limit}});
}

void _one(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto st = db.prepare("SELECT " KORAVEL_REPORT_COLUMNS "FROM animals a WHERE a.id = ? AND a.farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    if (!st.step()) http::notFound("Hayvan bulunamadı.");
    Json report = herd::reportJson(db, st, clock::today());
    c.json(200, report);
}

}  // namespace

void registerReports(http::Router& r)
{
    r.get("/reports/animals", _list);
    r.get("/reports/animals/{id}", _one);
}

}  // namespace koravel::routes
