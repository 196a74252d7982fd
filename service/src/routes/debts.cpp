// Debts: an opening balance, purchases on credit that raise it, payments to the supplier and
// automatic movements from the monthly expenses of the linked category that lower it.
#include "auth/crypto.h"
#include "domain/quotas.h"
#include "export/document.h"
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"
#include "store/finance.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

constexpr std::int64_t kMaxAmountKurus = 100'000'000'000;

Json _debt(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto debt = store::finance::debt(db, farmId, id);
    if (!debt) http::notFound("Borç bulunamadı.");
    return std::move(*debt);
}

// The linked category from the body: absent or "" means none; another farm's id answers 404.
std::optional<std::string> _category(db::Connection& db, const Body& b, const std::string& farmId)
{
    auto id = b.optionalText("categoryId", 64);
    if (!id || id->empty()) return std::nullopt;
    if (!store::finance::categoryName(db, store::finance::Period::Monthly, farmId, *id))
        http::notFound("Kategori bulunamadı.");
    return id;
}

void _list(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    Json out = store::finance::debts(db, c.auth().farmId);
    tx.commit();
    c.json(200, out);
}

void _create(Ctx& c)
{
    auto b = c.body();
    const std::string name = b.requiredText("name", 100);
    const std::int64_t opening = finput::optionalDecimal(b, "openingBalance", 2, false, kMaxAmountKurus).value_or(0);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    auto category = _category(db, b, farmId);
    const std::string id = crypto::randomHex(16);
    // Expenses count against the debt from the day of the link on.
    std::optional<std::string> since;
    if (category) since = clock::today().iso();
    store::finance::insertDebt(db, id, farmId, {name, category, since, opening}, clock::nowIso());
    finance::syncDebts(db, farmId);
    Json out = _debt(db, farmId, id);
    tx.commit();
    c.json(201, out);
}

void _update(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _debt(db, farmId, id);
    std::string name = current["name"];
    if (b.has("name")) name = b.requiredText("name", 100);
    std::int64_t opening = *money::parseScaled(current["openingBalance"].get<std::string>(), 2);
    if (b.has("openingBalance"))
        opening = finput::optionalDecimal(b, "openingBalance", 2, false, kMaxAmountKurus).value_or(0);
    std::optional<std::string> category, since;
    if (current.contains("categoryId")) {
        category = current["categoryId"].get<std::string>();
        since = current["linkedSince"].get<std::string>();
    }
    if (b.has("categoryId")) {
        auto next = _category(db, b, farmId);
        // A new link starts today; the same category keeps its day.
        if (next != category) since = next ? std::optional(clock::today().iso()) : std::nullopt;
        category = next;
    }
    store::finance::updateDebt(db, id, {name, category, since, opening});
    finance::syncDebts(db, farmId);
    Json out = _debt(db, farmId, id);
    tx.commit();
    c.json(200, out);
}

void _delete(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Its movements go with it (foreign key).
    if (!store::finance::deleteDebt(db, c.auth().farmId, c.param(1))) http::notFound("Borç bulunamadı.");
    tx.commit();
    c.noContent();
}

// A movement entered by hand on a debt: the amount, its day and an optional note. A payment may
// not take more than what is still owed, so a mistyped amount never turns a debt into a credit.
void _addMovement(Ctx& c, const char* type)
{
    auto b = c.body();
    const std::int64_t amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    const Date date = finput::dayInRange(b, "txDate", Date{finput::kMaxYear, 12, 31});
    const auto description = finput::optionalNote(b, "description");
    const bool payment = std::string_view(type) == "PAYMENT";
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    const Json debt = _debt(db, farmId, c.param(1));  // 404 for an unknown or another farm's debt
    if (payment) {
        const std::int64_t balance = *money::parseScaled(debt["balance"].get<std::string>(), 2);
        if (amount > balance)
            throw http::HttpError(400, "Ödeme, kalan borçtan (" + exporter::formatMoney(balance) + ") büyük olamaz.",
                                  "amount");
    }
    const std::string id = crypto::randomHex(16);
    store::finance::insertMovement(db, id, farmId, c.param(1), {type, amount, date.iso(), description},
                                   clock::nowIso());
    tx.commit();
    Json out = {{"id", id}, {"type", type}, {"amount", money::text2(amount)}};
    if (description) out["description"] = *description;
    out["txDate"] = date.iso();
    out["isAuto"] = false;
    c.json(201, out);
}

void _deleteTransaction(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto isAuto = store::finance::movementIsAuto(db, c.auth().farmId, c.param(1));
    if (!isAuto) http::notFound("Borç hareketi bulunamadı.");
    if (*isAuto) http::conflict("Otomatik hareket silinemez: bağlı aylık gideri düzenleyin ya da silin.");
    store::finance::deleteMovement(db, c.auth().farmId, c.param(1));
    tx.commit();
    c.noContent();
}

}  // namespace

void registerDebts(http::Router& r)
{
    r.get("/finance/debts", _list);
    r.post("/finance/debts", _create);
    r.patch("/finance/debts/{id}", _update);
    r.del("/finance/debts/transactions/{id}", _deleteTransaction);
    r.del("/finance/debts/{id}", _delete);
    r.post("/finance/debts/{id}/transactions", [](Ctx& c) { _addMovement(c, "PURCHASE"); });
    r.post("/finance/debts/{id}/payments", [](Ctx& c) { _addMovement(c, "PAYMENT"); });
}

}  // namespace koravel::routes
