// The finance dashboard's monthly and yearly summaries.
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Ctx;

// The year and month are read from the query before the transaction opens. Everything needed from
// the database ends up in `m`, so the JSON can be built after the commit.
void _monthly(Ctx& c)
{
    const int year = finput::queryYear(c), month = finput::queryMonth(c);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto m = finance::loadMonth(db, c.auth().farmId, year, month);
    tx.commit();
    c.json(200, finance::monthlySummaryJson(m, clock::today().iso()));
}

void _yearly(Ctx& c)
{
    const int year = finput::queryYear(c);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    // Unlike the monthly handler, this builder takes the connection itself, so it has to finish
    // before the commit.
    auto out = finance::yearlySummaryJson(db, c.auth().farmId, year, clock::today().iso());
    tx.commit();
    c.json(200, out);
}

}  // namespace

void registerFinanceSummary(http::Router& r)
{
    r.get("/finance/summary/monthly", _monthly);
    r.get("/finance/summary/yearly", _yearly);
}

}  // namespace koravel::routes
