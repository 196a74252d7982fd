// The herd's fertility: the day's action lists and the year's figures.
#include "domain/fertility.h"
#include "routes/fertility_input.h"
#include "routes/finance_input.h"
#include "routes/routes.h"
#include "store/fertility.h"

namespace koravel::routes {

namespace fertility_input {

namespace {

// An empty value is the same as none: the default day or year.
bool _given(const http::Ctx& c, const char* key)
{
    auto v = c.query(key);
    return v && !v->empty();
}

}  // namespace

Date day(const http::Ctx& c)
{
    if (!_given(c, "date")) return clock::today();
    auto date = Date::parse(*c.query("date"));
    if (!date || date->year < finput::kMinYear || date->year > finput::kMaxYear)
        throw http::HttpError(
            400, "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı.", "date");
    return *date;
}

int year(const http::Ctx& c) { return _given(c, "year") ? finput::queryYear(c) : clock::today().year; }

}  // namespace fertility_input

namespace {

using http::Ctx;

void _actions(Ctx& c)
{
    const Date day = fertility_input::day(c);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto animals = store::fertility::livingFemales(db, c.auth().farmId, day.iso());
    tx.commit();
    const auto& windows = c.svc.settings.fertility;
    c.json(200, fertility::actionsJson(animals, fertility::actions(animals, day, windows), day, windows));
}

void _summary(Ctx& c)
{
    const int year = fertility_input::year(c);
    const std::string& farmId = c.auth().farmId;
    auto& cache = *c.svc.fertilitySummaries;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    // Read before the events: the events are then at least as new as the version they are kept under.
    const std::int64_t version = store::fertility::version(db, farmId);
    if (auto kept = cache.find(farmId, year, version)) {
        tx.commit();
        c.json(200, fertility::summaryJson(*kept, year));
        return;
    }
    auto histories = store::fertility::femaleHistories(db, farmId, year);
    tx.commit();
    const fertility::Summary s = fertility::summary(histories, year);
    cache.keep(farmId, year, version, s);
    c.json(200, fertility::summaryJson(s, year));
}

}  // namespace

void registerFertility(http::Router& r)
{
    r.get("/fertility/actions", _actions);
    r.get("/fertility/summary", _summary);
}

}  // namespace koravel::routes
