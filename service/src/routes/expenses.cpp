// Monthly and yearly expenses with their categories, grouped by category for the screens.
#include "auth/crypto.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"

#include <map>
#include <vector>

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

constexpr std::int64_t kMaxAmountKurus = 100'000'000'000;  // a billion lira

// The two category lists share their rules; only the tables differ.
struct CategoryKind {
    const char* list;
    const char* insert;
    const char* exists;
};

const CategoryKind _monthly{
    "SELECT id, name, is_default, is_feed FROM expense_categories WHERE farm_id = ? ORDER BY rowid",
    "INSERT INTO expense_categories (id, farm_id, name, is_default, is_feed, created_at) VALUES (?, ?, ?, 0, 0, ?)",
    "SELECT name FROM expense_categories WHERE id = ? AND farm_id = ?",
};
const CategoryKind _yearly{
    "SELECT id, name, is_default, 0 FROM yearly_expense_categories WHERE farm_id = ? ORDER BY rowid",
    "INSERT INTO yearly_expense_categories (id, farm_id, name, is_default, created_at) VALUES (?, ?, ?, 0, ?)",
    "SELECT name FROM yearly_expense_categories WHERE id = ? AND farm_id = ?",
};

Json _categories(db::Connection& db, const CategoryKind& k, const std::string& farmId, bool withFeed)
{
    auto st = db.prepare(k.list);
    st.bindAll(farmId);
    Json out = Json::array();
    while (st.step()) {
        Json j = {{"id", st.text(0)}, {"name", st.text(1)}, {"isDefault", st.integer(2) != 0}};
        if (withFeed) j["isFeed"] = st.integer(3) != 0;
        out.push_back(std::move(j));
    }
    return out;
}

void _createCategory(Ctx& c, const CategoryKind& k, bool withFeed)
{
    auto b = c.body();
    const std::string name = b.requiredText("name", 60);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    const std::string key = text::fold(name);
    for (const auto& existing : _categories(db, k, c.auth().farmId, false)) {
        if (text::fold(existing["name"].get<std::string>()) == key)
            http::conflict("Bu adla bir kategori zaten var.", "name");
    }
    const std::string id = crypto::randomHex(16);
    auto st = db.prepare(k.insert);
    st.bindAll(id, c.auth().farmId, name, clock::nowIso());
    st.run();
    tx.commit();
    // A category the farmer makes is never the feed category, whatever its name.
    Json out = {{"id", id}, {"name", name}, {"isDefault", false}};
    if (withFeed) out["isFeed"] = false;
    c.json(201, out);
}

std::string _requireCategory(db::Connection& db, const CategoryKind& k, const std::string& farmId,
                             const std::string& id)
{
    auto st = db.prepare(k.exists);
    st.bindAll(id, farmId);
    if (!st.step()) http::notFound("Kategori bulunamadı.");
    return st.text(0);
}

Json _nullableText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// ---- monthly expenses ----

#define KORAVEL_EXPENSE_COLUMNS                                                                                        \
    "e.id, e.category_id, k.name, e.amount_kurus, e.expense_date, e.description "                                      \
    "FROM expenses e JOIN expense_categories k ON k.id = e.category_id "

Json _expenseJson(const db::Stmt& st)
{
    return {{"id", st.text(0)},           {"categoryId", st.text(1)},
            {"categoryName", st.text(2)}, {"amount", money::text2(st.integer(3))},
            {"expenseDate", st.text(4)},  {"description", _nullableText(st.optText(5))},
            {"isRecurring", false}};
}

Json _expense(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT " KORAVEL_EXPENSE_COLUMNS "WHERE e.id = ? AND e.farm_id = ?");
    st.bindAll(id, farmId);
    if (!st.step()) http::notFound("Gider bulunamadı.");
    return _expenseJson(st);
}

// Groups rows (category id, category name, amount, ...) in the order of the farm's categories.
struct Group {
    std::string id, name;
    std::int64_t total = 0;
    Json items = Json::array();
};

Json _groupsJson(std::vector<Group>& groups)
{
    Json out = Json::array();
    for (auto& g : groups) {
        if (g.items.empty()) continue;
        out.push_back({{"categoryId", g.id},
                       {"categoryName", g.name},
                       {"total", money::text2(g.total)},
                       {"expenses", std::move(g.items)}});
    }
    return out;
}

void _listExpenses(Ctx& c)
{
    const int year = finput::queryYear(c), month = finput::queryMonth(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::vector<Group> groups;
    std::map<std::string, size_t> index;
    for (const auto& k : _categories(db, _monthly, farmId, false)) {
        index[k["id"].get<std::string>()] = groups.size();
        groups.push_back({k["id"].get<std::string>(), k["name"].get<std::string>()});
    }
    auto st = db.prepare("SELECT " KORAVEL_EXPENSE_COLUMNS "WHERE e.farm_id = ? AND e.expense_date BETWEEN ? AND ? "
                         "ORDER BY e.expense_date DESC, e.rowid DESC");
    st.bindAll(farmId, finance::monthStart(year, month), finance::monthEnd(year, month));
    std::int64_t total = 0;
    while (st.step()) {
        auto& g = groups[index.at(st.text(1))];
        g.total += st.integer(3);
        total += st.integer(3);
        g.items.push_back(_expenseJson(st));
    }
    tx.commit();
    c.json(200,
           {{"year", year}, {"month", month}, {"total", money::text2(total)}, {"categories", _groupsJson(groups)}});
}

void _createExpense(Ctx& c)
{
    auto b = c.body();
    const std::string categoryId = b.requiredText("categoryId", 64);
    const std::int64_t amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    const Date date = finput::dayInRange(b, "expenseDate", clock::today());
    const auto description = finput::optionalNote(b, "description");
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    _requireCategory(db, _monthly, farmId, categoryId);
    const std::string id = crypto::randomHex(16);
    auto st = db.prepare(
        "INSERT INTO expenses (id, farm_id, category_id, amount_kurus, expense_date, description, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, farmId, categoryId, amount, date.iso(), description, clock::nowIso());
    st.run();
    finance::syncDebts(db, farmId);
    Json out = _expense(db, farmId, id);
    tx.commit();
    c.json(201, out);
}

void _updateExpense(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _expense(db, farmId, id);
    // Keys left out keep their value; an empty description clears it.
    std::string categoryId = current["categoryId"];
    if (b.has("categoryId")) {
        categoryId = b.requiredText("categoryId", 64);
        _requireCategory(db, _monthly, farmId, categoryId);
    }
    std::int64_t amount = *money::parseScaled(current["amount"].get<std::string>(), 2);
    if (b.has("amount")) amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    std::string date = current["expenseDate"];
    if (b.has("expenseDate")) date = finput::dayInRange(b, "expenseDate", clock::today()).iso();
    std::optional<std::string> description;
    if (current["description"].is_string()) description = current["description"].get<std::string>();
    if (b.has("description")) description = finput::optionalNote(b, "description");
    auto st = db.prepare(
        "UPDATE expenses SET category_id = ?, amount_kurus = ?, expense_date = ?, description = ? WHERE id = ?");
    st.bindAll(categoryId, amount, date, description, id);
    st.run();
    finance::syncDebts(db, farmId);
    Json out = _expense(db, farmId, id);
    tx.commit();
    c.json(200, out);
}

void _deleteExpense(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Its automatic debt movement goes with it (foreign key).
    auto st = db.prepare("DELETE FROM expenses WHERE id = ? AND farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    st.run();
    if (db.changes() == 0) http::notFound("Gider bulunamadı.");
    finance::syncDebts(db, c.auth().farmId);
    tx.commit();
    c.noContent();
}

// ---- yearly expenses ----

#define KORAVEL_YEARLY_COLUMNS                                                                                         \
    "e.id, e.category_id, k.name, e.amount_kurus, e.year, e.description "                                              \
    "FROM yearly_expenses e JOIN yearly_expense_categories k ON k.id = e.category_id "

Json _yearlyJson(const db::Stmt& st)
{
    return {{"id", st.text(0)},           {"categoryId", st.text(1)},
            {"categoryName", st.text(2)}, {"amount", money::text2(st.integer(3))},
            {"year", st.integer(4)},      {"description", _nullableText(st.optText(5))}};
}

Json _yearlyExpense(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT " KORAVEL_YEARLY_COLUMNS "WHERE e.id = ? AND e.farm_id = ?");
    st.bindAll(id, farmId);
    if (!st.step()) http::notFound("Yıllık gider bulunamadı.");
    return _yearlyJson(st);
}

std::int64_t _bodyYear(const Body& b) { return b.requiredInt("year", finput::kMinYear, finput::kMaxYear); }

void _listYearly(Ctx& c)
{
    const int year = finput::queryYear(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::vector<Group> groups;
    std::map<std::string, size_t> index;
    for (const auto& k : _categories(db, _yearly, farmId, false)) {
        index[k["id"].get<std::string>()] = groups.size();
        groups.push_back({k["id"].get<std::string>(), k["name"].get<std::string>()});
    }
    auto st = db.prepare("SELECT " KORAVEL_YEARLY_COLUMNS "WHERE e.farm_id = ? AND e.year = ? ORDER BY e.rowid");
    st.bindAll(farmId, year);
    std::int64_t total = 0;
    while (st.step()) {
        auto& g = groups[index.at(st.text(1))];
        g.total += st.integer(3);
        total += st.integer(3);
        g.items.push_back(_yearlyJson(st));
    }
    tx.commit();
    c.json(200, {{"year", year}, {"total", money::text2(total)}, {"categories", _groupsJson(groups)}});
}

void _createYearly(Ctx& c)
{
    auto b = c.body();
    const std::string categoryId = b.requiredText("categoryId", 64);
    const std::int64_t amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    const std::int64_t year = _bodyYear(b);
    const auto description = finput::optionalNote(b, "description");
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    _requireCategory(db, _yearly, farmId, categoryId);
    const std::string id = crypto::randomHex(16);
    auto st = db.prepare(
        "INSERT INTO yearly_expenses (id, farm_id, category_id, amount_kurus, year, description, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.bindAll(id, farmId, categoryId, amount, year, description, clock::nowIso());
    st.run();
    Json out = _yearlyExpense(db, farmId, id);
    tx.commit();
    c.json(201, out);
}

void _updateYearly(Ctx& c)
{
    auto b = c.body();
    const std::string id = c.param(1);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    Json current = _yearlyExpense(db, farmId, id);
    std::string categoryId = current["categoryId"];
    if (b.has("categoryId")) {
        categoryId = b.requiredText("categoryId", 64);
        _requireCategory(db, _yearly, farmId, categoryId);
    }
    std::int64_t amount = *money::parseScaled(current["amount"].get<std::string>(), 2);
    if (b.has("amount")) amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    std::int64_t year = current["year"];
    if (b.has("year")) year = _bodyYear(b);
    std::optional<std::string> description;
    if (current["description"].is_string()) description = current["description"].get<std::string>();
    if (b.has("description")) description = finput::optionalNote(b, "description");
    auto st = db.prepare(
        "UPDATE yearly_expenses SET category_id = ?, amount_kurus = ?, year = ?, description = ? WHERE id = ?");
    st.bindAll(categoryId, amount, year, description, id);
    st.run();
    Json out = _yearlyExpense(db, farmId, id);
    tx.commit();
    c.json(200, out);
}

void _deleteYearly(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto st = db.prepare("DELETE FROM yearly_expenses WHERE id = ? AND farm_id = ?");
    st.bindAll(c.param(1), c.auth().farmId);
    st.run();
    if (db.changes() == 0) http::notFound("Yıllık gider bulunamadı.");
    tx.commit();
    c.noContent();
}

}  // namespace

void registerExpenses(http::Router& r)
{
    r.get("/finance/expense-categories",
          [](Ctx& c) { c.json(200, _categories(c.db(), _monthly, c.auth().farmId, true)); });
    r.post("/finance/expense-categories", [](Ctx& c) { _createCategory(c, _monthly, true); });
    r.get("/finance/expenses", _listExpenses);
    r.post("/finance/expenses", _createExpense);
    r.patch("/finance/expenses/{id}", _updateExpense);
    r.del("/finance/expenses/{id}", _deleteExpense);

    r.get("/finance/yearly-expense-categories",
          [](Ctx& c) { c.json(200, _categories(c.db(), _yearly, c.auth().farmId, false)); });
    r.post("/finance/yearly-expense-categories", [](Ctx& c) { _createCategory(c, _yearly, false); });
    r.get("/finance/yearly-expenses", _listYearly);
    r.post("/finance/yearly-expenses", _createYearly);
    r.patch("/finance/yearly-expenses/{id}", _updateYearly);
    r.del("/finance/yearly-expenses/{id}", _deleteYearly);
}

}  // namespace koravel::routes
