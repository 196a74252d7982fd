// Debts: an opening balance, purchases on credit that raise it, and automatic movements from the
// monthly expenses of the linked category that lower it.
#include "auth/crypto.h"
#include "domain/quotas.h"
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

constexpr std::int64_t kMaxAmountKurus = 100'000'000'000;

Json _debtJson(db::Connection& db, const db::Stmt& row)
{
    const std::string id = row.text(0);
    Json j = {{"id", id}, {"name", row.text(1)}};
    if (auto cat = row.optText(2)) {
        j["categoryId"] = *cat;
        j["categoryName"] = row.text(3);
        j["linkedSince"] = row.text(4);
    }
    const std::int64_t opening = row.integer(5);
    std::int64_t balance = opening;
    Json txs = Json::array();
    auto st =
        db.prepare("SELECT id, type, amount_kurus, description, tx_date, expense_id IS NOT NULL FROM debt_transactions "
                   "WHERE debt_id = ? ORDER BY tx_date DESC, rowid DESC");
    st.bindAll(id);
    while (st.step()) {
        const std::string type = st.text(1);
        const std::int64_t amount = st.integer(2);
        balance += type == "PURCHASE" ? amount : -amount;
        Json t = {{"id", st.text(0)}, {"type", type}, {"amount", money::text2(amount)}};
        if (auto d = st.optText(3)) t["description"] = *d;
        t["txDate"] = st.text(4);
        t["isAuto"] = st.integer(5) != 0;
        txs.push_back(std::move(t));
    }
    j["openingBalance"] = money::text2(opening);
    j["balance"] = money::text2(balance);
    j["transactions"] = std::move(txs);
    return j;
}

#define KORAVEL_DEBT_SELECT                                                                                            \
    "SELECT d.id, d.name, d.category_id, k.name, d.linked_since, d.opening_kurus FROM debts d "                        \
    "LEFT JOIN expense_categories k ON k.id = d.category_id "

Json _debt(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(KORAVEL_DEBT_SELECT "WHERE d.id = ? AND d.farm_id = ?");
    st.bindAll(id, farmId);
    if (!st.step()) http::notFound("Borç bulunamadı.");
    return _debtJson(db, st);
}

// The linked category from the body: absent or "" means none; another farm's id answers 404.
std::optional<std::string> _category(db::Connection& db, const Body& b, const std::string& farmId)
{
    auto id = b.optionalText("categoryId", 64);
    if (!id || id->empty()) return std::nullopt;
    auto st = db.prepare("SELECT 1 FROM expense_categories WHERE id = ? AND farm_id = ?");
    st.bindAll(*id, farmId);
    if (!st.step()) http::notFound("Kategori bulunamadı.");
    return id;
}

void _list(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    auto st = db.prepare(KORAVEL_DEBT_SELECT "WHERE d.farm_id = ? ORDER BY d.rowid");
    st.bindAll(c.auth().farmId);
    Json out = Json::array();
    while (st.step()) out.push_back(_debtJson(db, st));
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
    auto st = db.prepare("INSERT INTO debts (id, farm_id, name, category_id, linked_since, opening_kurus, created_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, farmId, name, category, since, opening, clock::nowIso());
    st.run();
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
    auto st =
        db.prepare("UPDATE debts SET name = ?, category_id = ?, linked_since = ?, opening_kurus = ? WHERE id = ?");
    st.bindAll(name, category, since, opening, id);
    st.run();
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
    auto st = db.prepare("DELETE FROM debts WHERE id = ? AND farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    st.run();
    if (db.changes() == 0) http::notFound("Borç bulunamadı.");
    tx.commit();
    c.noContent();
}

void _addPurchase(Ctx& c)
{
    auto b = c.body();
    const std::int64_t amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    const Date date = finput::dayInRange(b, "txDate", Date{finput::kMaxYear, 12, 31});
    const auto description = finput::optionalNote(b, "description");
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    _debt(db, farmId, c.param(1));  // 404 for an unknown or another farm's debt
    const std::string id = crypto::randomHex(16);
    auto st = db.prepare(
        "INSERT INTO debt_transactions (id, farm_id, debt_id, type, amount_kurus, tx_date, description, created_at) "
        "VALUES (?, ?, ?, 'PURCHASE', ?, ?, ?, ?)");
    st.bindAll(id, farmId, c.param(1), amount, date.iso(), description, clock::nowIso());
    st.run();
    tx.commit();
    Json out = {{"id", id}, {"type", "PURCHASE"}, {"amount", money::text2(amount)}};
    if (description) out["description"] = *description;
    out["txDate"] = date.iso();
    out["isAuto"] = false;
    c.json(201, out);
}

void _deleteTransaction(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto st = db.prepare("SELECT expense_id IS NOT NULL FROM debt_transactions WHERE id = ? AND farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    if (!st.step()) http::notFound("Borç hareketi bulunamadı.");
    if (st.integer(0) != 0) http::conflict("Otomatik hareket silinemez: bağlı aylık gideri düzenleyin ya da silin.");
    auto del = db.prepare("DELETE FROM debt_transactions WHERE id = ? AND farm_id = ?");
    del.bindAll(c.param(1), c.auth().farmId);
    del.run();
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
    r.post("/finance/debts/{id}/transactions", _addPurchase);
}

}  // namespace koravel::routes
