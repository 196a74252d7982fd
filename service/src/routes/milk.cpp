// Milk days: one record per farm and day, the month's list and totals, and the economics preview.
#include "auth/crypto.h"
#include "domain/quotas.h"
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"
#include "store/finance.h"

#include <limits>

namespace koravel::routes {

namespace {

using http::Ctx;
using http::Json;

using finput::kMaxLitersMilli;
using finput::kMaxPriceKurus;
constexpr std::int64_t kMaxAnimals = finput::kMaxMilkingAnimals;

// Reads a record back as the JSON answer of the write routes. It opens no transaction of its own:
// called before the caller's commit, it sees the row just written. The month's expenses are loaded
// because milkDayJson needs them for the day's figures.
Json _day(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto row = store::finance::milkDay(db, farmId, id);
    if (!row) http::notFound("Süt kaydı bulunamadı.");
    const auto& v = row->v;
    finance::MilkDay d{row->id,    row->day,       v.litersMilli, v.priceKurus,
                       v.fatCenti, v.proteinCenti, v.animalCount, v.note};
    // Relies on the stored day being a valid date; the write routes store only Date::iso() text.
    Date date = *Date::parse(d.date);
    auto month = finance::loadMonthExpenses(db, farmId, date.year, date.month);
    return finance::milkDayJson(d, month);
}

void _list(Ctx& c)
{
    const int year = finput::queryYear(c), month = finput::queryMonth(c);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto m = finance::loadMonth(db, c.auth().farmId, year, month);
    // The month is fully loaded by now, so the transaction can end before the JSON is built.
    tx.commit();
    Json out = Json::array();
    // Walks the month backwards, so the answer has the reverse of loadMonth's order.
    for (auto it = m.milk.rbegin(); it != m.milk.rend(); ++it) out.push_back(finance::milkDayJson(*it, m));
    c.json(200, out);
}

void _monthlyTotal(Ctx& c)
{
    const int year = finput::queryYear(c), month = finput::queryMonth(c);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto m = finance::loadMonth(db, c.auth().farmId, year, month);
    // Unlike the list, this still queries the database, so it has to stay inside the transaction
    // to see the same state as loadMonth.
    Json out = finance::monthlyMilkTotalJson(db, c.auth().farmId, m);
    tx.commit();
    c.json(200, out);
}

// Reads a required decimal from the query in 1/10^scale units: "12.5" at scale 3 gives 12500. It
// checks the form only; sign and upper limit are left to the caller, which must test both.
std::int64_t _queryDecimal(const Ctx& c, const char* key, int scale)
{
    auto v = c.query(key);
    const std::string k = key;
    if (!v || v->empty()) throw http::HttpError(400, "\"" + k + "\" parametresi gerekli.", k);
    const auto read = money::readScaled(*v, scale);
    // Beyond every bound either way: the caller's range check then names the problem.
    if (read.fault == money::Scaled::Fault::TooLarge)
        return read.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    const auto n = read.units;
    if (!n)
        throw http::HttpError(
            400, "\"" + k + "\" parametresi en fazla " + std::to_string(scale) + " ondalık basamaklı bir sayı olmalı.",
            k);
    return *n;
}

// Works out a day's economics from query values without storing anything. The values are held to
// the same limits as a stored milk day, but the date may lie in the future, up to the end of 2100.
void _preview(Ctx& c)
{
    auto dateText = c.query("date");
    // A missing date and an unreadable one both end up as nullopt and share one message.
    auto date = dateText ? Date::parse(*dateText) : std::nullopt;
    if (!date || date->year < finput::kMinYear || date->year > finput::kMaxYear)
        throw http::HttpError(
            400, "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı.", "date");
    const std::int64_t liters = _queryDecimal(c, "liters", 3);
    // A number too large to hold arrives here as the smallest or largest int64, so these two
    // checks refuse it with the fitting message.
    if (liters < 0) throw http::HttpError(400, "\"liters\" parametresi negatif olamaz.", "liters");
    if (liters > kMaxLitersMilli) throw http::HttpError(400, "\"liters\" parametresi çok büyük.", "liters");
    const std::int64_t price = _queryDecimal(c, "pricePerLiter", 2);
    if (price <= 0) throw http::HttpError(400, "\"pricePerLiter\" parametresi sıfırdan büyük olmalı.", "pricePerLiter");
    if (price > kMaxPriceKurus) throw http::HttpError(400, "\"pricePerLiter\" parametresi çok büyük.", "pricePerLiter");
    std::optional<std::int64_t> animals;
    // An empty value counts as left out. The test is needed because queryRange treats the key as
    // required and would answer 400.
    if (auto v = c.query("milkingAnimalCount"); v && !v->empty())
        animals = finput::queryRange(c, "milkingAnimalCount", 0, static_cast<int>(kMaxAnimals));

    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto month = finance::loadMonthExpenses(db, c.auth().farmId, date->year, date->month);
    tx.commit();
    c.json(200, finance::economicsJson(finance::dayFigures(liters, price, animals, month)));
}

using finput::MilkInput;

MilkInput _read(Ctx& c) { return finput::readMilkDay(c.body()); }

// Saves the day's record, whether or not one exists: the first save inserts and answers 201, a
// later one for the same date overwrites and answers 200. Lookup and write share one write
// transaction, so two saves of the same day can't both find it empty and insert twice.
void _upsert(Ctx& c)
{
    // Read before the transaction, so a faulty body is refused without opening one.
    const MilkInput in = _read(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    std::string id;
    bool created = false;
    if (auto existing = store::finance::milkDayOn(db, farmId, in.date.iso())) id = *existing;
    const std::string now = clock::nowIso();
    if (id.empty()) {
        // The whole day is replaced by what was sent: keys left out are cleared.
        created = true;
        quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});  // a replaced day adds nothing
        id = crypto::randomHex(16);
        store::finance::insertMilkDay(db, id, farmId, in.date.iso(), in.values, now);
    } else {
        // The row keeps its id. This call takes no farm id, so it depends on the id having come
        // from the farm's own lookup above.
        store::finance::updateMilkDay(db, id, in.date.iso(), in.values, now);
    }
    Json out = _day(db, farmId, id);
    tx.commit();
    c.json(created ? 201 : 200, out);
}

// One record, rewritten whole; a new date moves it to that day, so no copy is left behind. A day
// that already has another record is refused rather than merged: which one is right is the
// farmer's call.
void _update(Ctx& c)
{
    const MilkInput in = _read(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    const std::string id = c.param(1);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The farm check for this route: updateMilkDay below goes by id alone and would not notice
    // another farm's record.
    if (!store::finance::milkDay(db, farmId, id)) http::notFound("Süt kaydı bulunamadı.");
    // Finding the record itself is fine, since that only means the date was not changed.
    if (auto other = store::finance::milkDayOn(db, farmId, in.date.iso()); other && *other != id)
        throw http::HttpError(409, "Bu tarihte zaten bir süt kaydı var. O günün kaydını düzenleyin ya da silin.",
                              "date");
    store::finance::updateMilkDay(db, id, in.date.iso(), in.values, clock::nowIso());
    Json out = _day(db, farmId, id);
    tx.commit();
    c.json(200, out);
}

void _delete(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The delete reports whether a row went, so a separate lookup isn't needed for the 404.
    if (!store::finance::deleteMilkDay(db, c.auth().farmId, c.param(1))) http::notFound("Süt kaydı bulunamadı.");
    tx.commit();
    c.noContent();
}

}  // namespace

void registerMilk(http::Router& r)
{
    r.get("/finance/milk-yield", _list);
    r.post("/finance/milk-yield", _upsert);
    r.get("/finance/milk-yield/monthly-total", _monthlyTotal);
    r.get("/finance/milk-yield/economics-preview", _preview);
    r.patch("/finance/milk-yield/{id}", _update);
    r.del("/finance/milk-yield/{id}", _delete);
}

}  // namespace koravel::routes
