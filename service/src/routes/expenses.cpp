// Monthly and yearly expenses with their categories, grouped by category for the screens.
#include "auth/crypto.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "finance/finance.h"
#include "routes/finance_input.h"
#include "routes/routes.h"
#include "store/finance.h"

#include <map>
#include <vector>

namespace koravel::routes {

namespace {

using http::Body;
using http::Ctx;
using http::Json;

using finput::kMaxAmountKurus;

using store::finance::Period;

// The order is the store's, and the expense lists show their groups in that same order. The isFeed
// key is added only on request: the monthly category route asks for it, while the yearly route and
// the expense lists do not.
Json _categories(db::Connection& db, Period p, const std::string& farmId, bool withFeed)
{
    Json out = Json::array();
    for (const auto& k : store::finance::categories(db, p, farmId)) {
        Json j = {{"id", k.id}, {"name", k.name}, {"isDefault", k.isDefault}};
        if (withFeed) j["isFeed"] = k.isFeed;
        out.push_back(std::move(j));
    }
    return out;
}

// A category's name: the same length for both kinds, unique within the farm and kind with Turkish
// letters folded ("KİRA" is "Kira"); `except` is the category being renamed.
std::string _categoryName(db::Connection& db, const Body& b, Period k, const std::string& farmId,
                          const std::string& except = {})
{
    const std::string name = b.requiredText("name", 60);
    // Only the comparison uses the folded form; the name is returned, and so stored, as it was
    // typed.
    const std::string key = text::fold(name);
    for (const auto& existing : store::finance::categories(db, k, farmId)) {
        // Skipping the renamed category lets "Yem" become "YEM", while a second category of that
        // name in the same farm and period is a conflict.
        if (existing.id != except && text::fold(existing.name) == key)
            http::conflict("Bu adla bir kategori zaten var.", "name");
    }
    return name;
}

void _createCategory(Ctx& c, Period k, bool withFeed)
{
    auto b = c.body();
    auto& db = c.db();
    // The name check reads the very list that the insert extends, so both belong in one write
    // transaction.
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, c.auth().farmId, {.records = 1});
    const std::string name = _categoryName(db, b, k, c.auth().farmId);
    const std::string id = crypto::randomHex(16);
    store::finance::insertCategory(db, k, id, c.auth().farmId, name, clock::nowIso());
    tx.commit();
    // A category the farmer makes is never the feed category, whatever its name.
    Json out = {{"id", id}, {"name", name}, {"isDefault", false}};
    if (withFeed) out["isFeed"] = false;
    c.json(201, out);
}

// The category with its marks, or 404 for an unknown or another farm's id.
store::finance::Category _category(db::Connection& db, Period k, const std::string& farmId, const std::string& id)
{
    // Searches the farm's own list, so a foreign id is simply not found. The match is returned by
    // value, because the list is gone once the function ends. With no return after the loop, the
    // function relies on notFound not returning.
    for (auto& existing : store::finance::categories(db, k, farmId)) {
        if (existing.id == id) return existing;
    }
    http::notFound("Kategori bulunamadı.");
}

void _renameCategory(Ctx& c, Period k, bool withFeed)
{
    auto b = c.body();
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Loaded before the rename for the 404 and for the marks, which the answer repeats without
    // another read.
    store::finance::Category category = _category(db, k, farmId, c.param(1));
    category.name = _categoryName(db, b, k, farmId, category.id);
    store::finance::renameCategory(db, k, category.id, category.name);
    tx.commit();
    // A renamed category keeps its marks: the feed category stays the feed one.
    Json out = {{"id", category.id}, {"name", category.name}, {"isDefault", category.isDefault}};
    if (withFeed) out["isFeed"] = category.isFeed;
    c.json(200, out);
}

void _deleteCategory(Ctx& c, Period k)
{
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The use check and the delete below take no farm, so they must work with an id that was found
    // in this farm's list.
    const std::string id = _category(db, k, farmId, c.param(1)).id;
    // Deleting would take the category's expenses with it (foreign key) or quietly unlink a debt.
    const auto use = store::finance::categoryUse(db, k, id);
    // Expenses are tested first: a category with both expenses and a linked debt reports the
    // expenses, and the debt only once those are gone.
    if (use.expenses) http::conflict("Bu kategoride kayıtlı giderler var; önce onları silin.");
    if (use.debts) http::conflict("Bu kategori bir borca bağlı; önce borcun kategorisini değiştirin.");
    store::finance::deleteCategory(db, k, id);
    tx.commit();
    c.noContent();
}

// The expense handlers call this for its 404 before they store a category id, and ignore the name
// it returns.
std::string _requireCategory(db::Connection& db, Period k, const std::string& farmId, const std::string& id)
{
    auto name = store::finance::categoryName(db, k, farmId, id);
    if (!name) http::notFound("Kategori bulunamadı.");
    return *name;
}

// Used before a change for the 404 and the old values, and after it for the answer.
Json _expense(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto e = store::finance::expense(db, Period::Monthly, farmId, id);
    if (!e) http::notFound("Gider bulunamadı.");
    return std::move(*e);
}

Json _yearlyExpense(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto e = store::finance::expense(db, Period::Yearly, farmId, id);
    if (!e) http::notFound("Yıllık gider bulunamadı.");
    return std::move(*e);
}

// Groups rows (category id, category name, amount, ...) in the order of the farm's categories.
struct Group {
    std::string id, name;
    // Kept as a whole number of kurus, so 12.50 is 1250 and sums stay exact. It becomes text only
    // in _groupsJson.
    std::int64_t total = 0;
    Json items = Json::array();
};

// Moves the items out of the groups, so it can be called once per list and the groups are spent
// afterwards.
Json _groupsJson(std::vector<Group>& groups)
{
    Json out = Json::array();
    for (auto& g : groups) {
        // A category without expenses in the period is left out: with five categories and expenses
        // in two, the answer holds two groups.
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
    // Categories and expenses are read in one transaction, so a category added or deleted in
    // between cannot leave an expense without its group.
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::vector<Group> groups;
    std::map<std::string, size_t> index;
    for (const auto& k : _categories(db, Period::Monthly, farmId, false)) {
        // The size before the push is the position the new group gets: 0 for the first, 1 for the
        // second. Swapping these two lines would shift every index by one.
        index[k["id"].get<std::string>()] = groups.size();
        groups.push_back({k["id"].get<std::string>(), k["name"].get<std::string>()});
    }
    std::int64_t total = 0;
    // Each row brings its amount as a number beside the JSON item, so the totals need no parsing
    // of the item's text.
    for (auto& [item, amount] :
         store::finance::expenses(db, farmId, finance::monthStart(year, month), finance::monthEnd(year, month))) {
        // at() throws on an unknown category, whereas [] would insert index 0 and quietly book the
        // expense to the first group.
        auto& g = groups[index.at(item["categoryId"].get<std::string>())];
        g.total += amount;
        total += amount;
        // The item is moved last, after its category id has been read above.
        g.items.push_back(std::move(item));
    }
    tx.commit();
    c.json(200,
           {{"year", year}, {"month", month}, {"total", money::text2(total)}, {"categories", _groupsJson(groups)}});
}

void _createExpense(Ctx& c)
{
    auto b = c.body();
    const std::string categoryId = b.requiredText("categoryId", 64);
    const auto [amount, date, description] = finput::readExpenseValues(b);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    quotas::ensureRoom(db, c.svc.settings, farmId, {.records = 1});
    // Comes before the insert, so an unknown category answers 404 instead of reaching the store.
    // Only monthly categories count here.
    _requireCategory(db, Period::Monthly, farmId, categoryId);
    const std::string id = crypto::randomHex(16);
    // Both periods share one value set: a monthly expense fills the date and passes 0 for the
    // year, a yearly one leaves the date empty and fills the year.
    store::finance::insertExpense(db, Period::Monthly, id, farmId, {categoryId, amount, date.iso(), 0, description},
                                  clock::nowIso());
    // A debt may be linked to this category, so its automatic movements are brought up to date
    // before the commit. The expense and its effect on the debt are then stored together or not at
    // all.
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
    // The category is checked only when the body names one; the stored one is taken as it is.
    if (b.has("categoryId")) {
        categoryId = b.requiredText("categoryId", 64);
        _requireCategory(db, Period::Monthly, farmId, categoryId);
    }
    // The loaded expense carries its amount as text, so it is turned back into kurus: "12.50"
    // gives 1250.
    std::int64_t amount = *money::parseScaled(current["amount"].get<std::string>(), 2);
    if (b.has("amount")) amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    std::string date = current["expenseDate"];
    // Today is passed as the limit for a new date. A date the body leaves out is carried over
    // without a new check.
    if (b.has("expenseDate")) date = finput::dayInRange(b, "expenseDate", clock::today()).iso();
    std::optional<std::string> description;
    // The field may be missing or null. On this non-const Json a missing key reads as null, so the
    // test covers both cases and the description stays unset.
    if (current["description"].is_string()) description = current["description"].get<std::string>();
    if (b.has("description")) description = finput::optionalNote(b, "description");
    store::finance::updateExpense(db, Period::Monthly, id, {categoryId, amount, date, 0, description});
    // A new amount, date or category can each alter what a linked debt owes, so the sync runs
    // after every update, whichever keys were sent.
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
    if (!store::finance::deleteExpense(db, Period::Monthly, c.auth().farmId, c.param(1)))
        http::notFound("Gider bulunamadı.");
    // Has to follow the delete, so that the debts are worked out from the expenses that remain.
    finance::syncDebts(db, c.auth().farmId);
    tx.commit();
    c.noContent();
}

// ---- yearly expenses ----

std::int64_t _bodyYear(const Body& b) { return b.requiredInt("year", finput::kMinYear, finput::kMaxYear); }

// Groups and sums like _listExpenses, but picks the rows by their year alone. The read transaction
// again keeps categories and expenses in step, which the index.at lookup depends on.
void _listYearly(Ctx& c)
{
    const int year = finput::queryYear(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);
    std::vector<Group> groups;
    std::map<std::string, size_t> index;
    for (const auto& k : _categories(db, Period::Yearly, farmId, false)) {
        // Set before the push, while the size still equals the position of the group about to be
        // added.
        index[k["id"].get<std::string>()] = groups.size();
        groups.push_back({k["id"].get<std::string>(), k["name"].get<std::string>()});
    }
    std::int64_t total = 0;
    for (auto& [item, amount] : store::finance::yearlyExpenses(db, farmId, year)) {
        auto& g = groups[index.at(item["categoryId"].get<std::string>())];
        g.total += amount;
        total += amount;
        g.items.push_back(std::move(item));
    }
    tx.commit();
    c.json(200, {{"year", year}, {"total", money::text2(total)}, {"categories", _groupsJson(groups)}});
}

// Unlike the monthly handlers, the yearly ones never sync debts, because a debt can only be linked
// to a monthly category.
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
    // Looks among the yearly categories only, so the id has to come from the yearly list.
    _requireCategory(db, Period::Yearly, farmId, categoryId);
    const std::string id = crypto::randomHex(16);
    store::finance::insertExpense(db, Period::Yearly, id, farmId, {categoryId, amount, {}, year, description},
                                  clock::nowIso());
    Json out = _yearlyExpense(db, farmId, id);
    tx.commit();
    c.json(201, out);
}

// Keys left out keep their stored value, as in _updateExpense. The store call writes the full set
// of values, which is why the old ones are loaded first.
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
        _requireCategory(db, Period::Yearly, farmId, categoryId);
    }
    std::int64_t amount = *money::parseScaled(current["amount"].get<std::string>(), 2);
    if (b.has("amount")) amount = finput::requiredDecimal(b, "amount", 2, true, kMaxAmountKurus);
    std::int64_t year = current["year"];
    if (b.has("year")) year = _bodyYear(b);
    std::optional<std::string> description;
    if (current["description"].is_string()) description = current["description"].get<std::string>();
    // A description that is sent replaces the old one even when it comes back unset, which is how
    // a note is cleared.
    if (b.has("description")) description = finput::optionalNote(b, "description");
    store::finance::updateExpense(db, Period::Yearly, id, {categoryId, amount, {}, year, description});
    Json out = _yearlyExpense(db, farmId, id);
    tx.commit();
    c.json(200, out);
}

void _deleteYearly(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The delete itself reports whether it found the expense, so no load is needed beforehand, and
    // the 404 leaves before the commit.
    if (!store::finance::deleteExpense(db, Period::Yearly, c.auth().farmId, c.param(1)))
        http::notFound("Yıllık gider bulunamadı.");
    tx.commit();
    c.noContent();
}

}  // namespace

// The category handlers are shared, so each route fixes the period and the feed flag in a small
// lambda. The expense handlers are written per period and registered directly.
void registerExpenses(http::Router& r)
{
    r.get("/finance/expense-categories",
          [](Ctx& c) { c.json(200, _categories(c.db(), Period::Monthly, c.auth().farmId, true)); });
    r.post("/finance/expense-categories", [](Ctx& c) { _createCategory(c, Period::Monthly, true); });
    r.patch("/finance/expense-categories/{id}", [](Ctx& c) { _renameCategory(c, Period::Monthly, true); });
    r.del("/finance/expense-categories/{id}", [](Ctx& c) { _deleteCategory(c, Period::Monthly); });
    r.get("/finance/expenses", _listExpenses);
    r.post("/finance/expenses", _createExpense);
    r.patch("/finance/expenses/{id}", _updateExpense);
    r.del("/finance/expenses/{id}", _deleteExpense);

    // The yearly routes pass false throughout, so their answers never carry isFeed. A yearly route
    // that passed true would add the key to that answer alone.
    r.get("/finance/yearly-expense-categories",
          [](Ctx& c) { c.json(200, _categories(c.db(), Period::Yearly, c.auth().farmId, false)); });
    r.post("/finance/yearly-expense-categories", [](Ctx& c) { _createCategory(c, Period::Yearly, false); });
    r.patch("/finance/yearly-expense-categories/{id}", [](Ctx& c) { _renameCategory(c, Period::Yearly, false); });
    r.del("/finance/yearly-expense-categories/{id}", [](Ctx& c) { _deleteCategory(c, Period::Yearly); });
    r.get("/finance/yearly-expenses", _listYearly);
    r.post("/finance/yearly-expenses", _createYearly);
    r.patch("/finance/yearly-expenses/{id}", _updateYearly);
    r.del("/finance/yearly-expenses/{id}", _deleteYearly);
}

}  // namespace koravel::routes
