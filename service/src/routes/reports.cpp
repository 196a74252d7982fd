// The breeding-animal report list and one animal's report.
#include "domain/text.h"
#include "routes/routes.h"
#include "store/herd.h"

namespace koravel::routes {

namespace {

using http::Ctx;
using http::Json;

void _list(Ctx& c)
{
    std::optional<std::string> search;
    if (auto s = c.query("search")) {
        // Folded and trimmed before use; a search of nothing but spaces becomes no search at all
        // instead of an empty filter.
        std::string folded = text::fold(text::trim(*s));
        if (!folded.empty()) search = folded;
    }
    const std::int64_t page = c.queryInt("page", 1, 1, 1000000);
    const std::int64_t limit = c.queryInt("limit", 50, 1, 100);
    const Date today = clock::today();

    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    // Counted with the same search and in the same transaction as the page, so total and rows
    // agree.
    const std::int64_t total = store::herd::countReportAnimals(db, c.auth().farmId, search);
    // Pages count from 1: page 3 with a limit of 50 skips 100 rows. The bounds above keep the
    // offset under 100 million.
    Json data = store::herd::reportAnimals(db, c.auth().farmId, search, today, limit, (page - 1) * limit);
    tx.commit();
    c.json(200, {{"data", std::move(data)}, {"total", total}, {"page", page}, {"limit", limit}});
}

void _one(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    // Looked up with the farm id beside the animal id; no result is answered with 404.
    auto report = store::herd::reportAnimal(db, c.auth().farmId, c.param(1), clock::today());
    if (!report) http::notFound("Hayvan bulunamadı.");
    c.json(200, *report);
}

}  // namespace

void registerReports(http::Router& r)
{
    r.get("/reports/animals", _list);
    r.get("/reports/animals/{id}", _one);
}

}  // namespace koravel::routes
