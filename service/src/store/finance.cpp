/*
 * Stores and reads a farm's milk days, expense categories, expenses and debts, with amounts kept
 * as whole numbers and turned into text only while the JSON is built. Period picks the monthly or
 * the yearly pair of tables. A debt's balance is not stored: it is worked out from the opening
 * amount and the movements at each read. Movements that mirror expenses are copies, brought up to
 * date only by syncDebtMovements, so a change to monthly expenses, category names or debt links
 * shows in the debts after that call. Updates match by id alone, so the caller first confirms that
 * the row belongs to the farm.
 */
#include "store/finance.h"

#include "finance/money.h"

namespace koravel::store::finance {

namespace {

// Keeps the key in the object with a JSON null when the column is NULL, so expense readers can
// count on "description" being there. Debt movements leave the key out instead.
Json _nullableText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// ---- milk days ----

std::optional<MilkRow> milkDay(db::Connection& db, const std::string& farmId, const std::string& id)
{
    // The columns are read by position below, so the order of this SELECT, the indexes and the
    // field order of MilkValues must change together; milkDays reads the same eight columns. The
    // farm in the WHERE makes another farm's id look like a missing one.
    auto st = db.prepare(
        "SELECT id, day, liters_milli, price_kurus, fat_centi, protein_centi, animal_count, note FROM milk_yields "
        "WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return MilkRow{
        st.text(0), st.text(1),
        MilkValues{st.integer(2), st.integer(3), st.optInteger(4), st.optInteger(5), st.optInteger(6), st.optText(7)}};
}

// Gives the id of the record that holds the day, not just a yes or no. When a record is edited
// without moving its day, the id found is its own, so a caller checking for a clash has to compare
// ids.
std::optional<std::string> milkDayOn(db::Connection& db, const std::string& farmId, const std::string& day)
{
    auto st = db.prepare("SELECT id FROM milk_yields WHERE farm_id = :farm_id AND day = :day");
    st.bind("farm_id", farmId).bind("day", day);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

void insertMilkDay(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& day,
                   const MilkValues& v, const std::string& now)
{
    // The single :now fills both created_at and updated_at, so a fresh record starts with the two
    // equal.
    auto st = db.prepare(
        "INSERT INTO milk_yields (id, farm_id, day, liters_milli, price_kurus, fat_centi, protein_centi, "
        "animal_count, note, created_at, updated_at) VALUES (:id, :farm_id, :day, :liters_milli, :price_kurus, "
        ":fat_centi, :protein_centi, :animal_count, :note, :now, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("day", day).bind("liters_milli", v.litersMilli);
    st.bind("price_kurus", v.priceKurus).bind("fat_centi", v.fatCenti).bind("protein_centi", v.proteinCenti);
    st.bind("animal_count", v.animalCount).bind("note", v.note).bind("now", now);
    st.run();
}

// Matches by id alone, so the farm must be checked beforehand, for example with milkDay. Every
// value is overwritten, the empty optionals too: a partial edit has to start from the stored
// MilkValues, or the fields not given are lost. created_at stays as it was.
void updateMilkDay(db::Connection& db, const std::string& id, const std::string& day, const MilkValues& v,
                   const std::string& now)
{
    auto st = db.prepare(
        "UPDATE milk_yields SET day = :day, liters_milli = :liters_milli, price_kurus = :price_kurus, fat_centi = :fat_centi, "
        "protein_centi = :protein_centi, animal_count = :animal_count, note = :note, updated_at = :now WHERE id = :id");
    st.bind("liters_milli", v.litersMilli).bind("price_kurus", v.priceKurus).bind("fat_centi", v.fatCenti);
    st.bind("protein_centi", v.proteinCenti).bind("animal_count", v.animalCount).bind("note", v.note);
    st.bind("now", now).bind("id", id).bind("day", day);
    st.run();
}

bool deleteMilkDay(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM milk_yields WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
    // Read straight after run(), before another statement can replace the count. False means that
    // the farm has no record with this id.
    return db.changes() > 0;
}

// ---- categories ----

std::vector<Category> categories(db::Connection& db, Period p, const std::string& farmId)
{
    // In the order they were made: the rowid of SQLite, the identity column seq of PostgreSQL.
    auto st =
        db.prepare(p == Period::Monthly ? db::Dialects{"SELECT id, name, is_default, is_feed FROM expense_categories "
                                                       "WHERE farm_id = :farm_id ORDER BY rowid",
                                                       "SELECT id, name, is_default, is_feed FROM expense_categories "
                                                       "WHERE farm_id = :farm_id ORDER BY seq"}
                                        : db::Dialects{"SELECT id, name, is_default, 0 FROM yearly_expense_categories "
                                                       "WHERE farm_id = :farm_id ORDER BY rowid",
                                                       "SELECT id, name, is_default, 0 FROM yearly_expense_categories "
                                                       "WHERE farm_id = :farm_id ORDER BY seq"});
    // The yearly table's queries select a constant 0 in the place of is_feed, so both periods give
    // the same four columns and one loop reads them; a yearly category therefore has isFeed false.
    st.bind("farm_id", farmId);
    std::vector<Category> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.integer(2) != 0, st.integer(3) != 0});
    return out;
}

// A category added here is neither a default nor a feed one: the zeros are fixed in the SQL. Both
// statements use the same parameter names, which lets one chain of binds serve either table.
void insertCategory(db::Connection& db, Period p, const std::string& id, const std::string& farmId,
                    const std::string& name, const std::string& now)
{
    auto st = db.prepare(p == Period::Monthly
                             ? "INSERT INTO expense_categories (id, farm_id, name, is_default, is_feed, created_at) "
                               "VALUES (:id, :farm_id, :name, 0, 0, :now)"
                             : "INSERT INTO yearly_expense_categories (id, farm_id, name, is_default, created_at) "
                               "VALUES (:id, :farm_id, :name, 0, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("name", name).bind("now", now);
    st.run();
}

// Besides giving the name, this tells whether the category belongs to the farm, which
// renameCategory and deleteCategory do not check themselves.
std::optional<std::string> categoryName(db::Connection& db, Period p, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(p == Period::Monthly
                             ? "SELECT name FROM expense_categories WHERE id = :id AND farm_id = :farm_id"
                             : "SELECT name FROM yearly_expense_categories WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

// Expenses hold only the category's id and join the name when read, so a rename shows at once in
// every expense list. Automatic debt movements of expenses without a description hold a copy of
// the name, which changes at the next syncDebtMovements.
void renameCategory(db::Connection& db, Period p, const std::string& id, const std::string& name)
{
    auto st = db.prepare(p == Period::Monthly ? "UPDATE expense_categories SET name = :name WHERE id = :id"
                                              : "UPDATE yearly_expense_categories SET name = :name WHERE id = :id");
    st.bind("name", name).bind("id", id);
    st.run();
}

// Each query asks only whether one row exists, so LIMIT 1 stops at the first match and the result
// of step() is the answer. The counts behind it are not known here.
CategoryUse categoryUse(db::Connection& db, Period p, const std::string& id)
{
    CategoryUse use;
    {
        auto st = db.prepare(p == Period::Monthly
                                 ? "SELECT 1 FROM expenses WHERE category_id = :id LIMIT 1"
                                 : "SELECT 1 FROM yearly_expenses WHERE category_id = :id LIMIT 1");
        st.bind("id", id);
        use.expenses = st.step();
    }
    // Debts link to monthly categories only, so for a yearly one the debts flag keeps its default
    // of false.
    if (p == Period::Monthly) {
        auto st = db.prepare("SELECT 1 FROM debts WHERE category_id = :id LIMIT 1");
        st.bind("id", id);
        use.debts = st.step();
    }
    return use;
}

// Does not look for uses itself; categoryUse is there to be asked first. The expense lists use an
// inner join on the category, so an expense without its category row would drop out of them.
void deleteCategory(db::Connection& db, Period p, const std::string& id)
{
    auto st = db.prepare(p == Period::Monthly ? "DELETE FROM expense_categories WHERE id = :id"
                                              : "DELETE FROM yearly_expense_categories WHERE id = :id");
    st.bind("id", id);
    st.run();
}

// ---- expenses ----

namespace {

// Works on the row the statement stands on and expects the columns in the order id, category id,
// category name, amount, day, description, as both expense and expenses select them. Json is an
// ordered type, so the keys come out in the order written here.
Json _expenseJson(const db::Stmt& st)
{
    return {{"id", st.text(0)},           {"categoryId", st.text(1)},
            {"categoryName", st.text(2)}, {"amount", money::text2(st.integer(3))},
            {"expenseDate", st.text(4)},  {"description", _nullableText(st.optText(5))},
            {"isRecurring", false}};
}

// Takes the same columns as _expenseJson except the fifth, which is the year and is read as a
// number. There is no "isRecurring" key for yearly expenses.
Json _yearlyJson(const db::Stmt& st)
{
    return {{"id", st.text(0)},           {"categoryId", st.text(1)},
            {"categoryName", st.text(2)}, {"amount", money::text2(st.integer(3))},
            {"year", st.integer(4)},      {"description", _nullableText(st.optText(5))}};
}

}  // namespace

std::optional<Json> expense(db::Connection& db, Period p, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare(p == Period::Monthly
                             ? "SELECT e.id, e.category_id, k.name, e.amount_kurus, e.expense_date, e.description "
                               "FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
                               "WHERE e.id = :id AND e.farm_id = :farm_id"
                             : "SELECT e.id, e.category_id, k.name, e.amount_kurus, e.year, e.description "
                               "FROM yearly_expenses e JOIN yearly_expense_categories k ON k.id = e.category_id "
                               "WHERE e.id = :id AND e.farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    // The builder must follow the same period as the query above, since column 4 holds a day in
    // one and a year in the other.
    return p == Period::Monthly ? _expenseJson(st) : _yearlyJson(st);
}

// Both ends of the range count. Each JSON object is paired with its raw amount so that the caller
// can add up whole numbers instead of parsing the text in "amount". Within one day the expense
// entered last comes first, by rowid on SQLite and by seq on PostgreSQL.
std::vector<std::pair<Json, std::int64_t>> expenses(db::Connection& db, const std::string& farmId,
                                                    const std::string& from, const std::string& to)
{
    auto st = db.prepare({"SELECT e.id, e.category_id, k.name, e.amount_kurus, e.expense_date, e.description "
                          "FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "ORDER BY e.expense_date DESC, e.rowid DESC",
                          "SELECT e.id, e.category_id, k.name, e.amount_kurus, e.expense_date, e.description "
                          "FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "ORDER BY e.expense_date DESC, e.seq DESC"});
    st.bind("farm_id", farmId).bind("from", from).bind("to", to);
    std::vector<std::pair<Json, std::int64_t>> out;
    while (st.step()) out.emplace_back(_expenseJson(st), st.integer(3));
    return out;
}

// Yearly expenses carry no day, so the order of entry is the only order there is. The raw amount
// comes along for summing, as in expenses.
std::vector<std::pair<Json, std::int64_t>> yearlyExpenses(db::Connection& db, const std::string& farmId,
                                                          std::int64_t year)
{
    auto st = db.prepare({"SELECT e.id, e.category_id, k.name, e.amount_kurus, e.year, e.description "
                          "FROM yearly_expenses e JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.year = :year ORDER BY e.rowid",
                          "SELECT e.id, e.category_id, k.name, e.amount_kurus, e.year, e.description "
                          "FROM yearly_expenses e JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.year = :year ORDER BY e.seq"});
    st.bind("farm_id", farmId).bind("year", year);
    std::vector<std::pair<Json, std::int64_t>> out;
    while (st.step()) out.emplace_back(_yearlyJson(st), st.integer(3));
    return out;
}

// The period decides which fields of v count: date for a monthly expense, year for a yearly one,
// and the other is ignored. No debt movement is written here, even when the category is linked to
// a debt; syncDebtMovements adds it.
void insertExpense(db::Connection& db, Period p, const std::string& id, const std::string& farmId,
                   const ExpenseValues& v, const std::string& now)
{
    if (p == Period::Monthly) {
        auto st = db.prepare(
            "INSERT INTO expenses (id, farm_id, category_id, amount_kurus, expense_date, description, created_at) "
            "VALUES (:id, :farm_id, :category_id, :amount_kurus, :day, :description, :now)");
        st.bind("id", id).bind("farm_id", farmId).bind("category_id", v.categoryId).bind("amount_kurus", v.amountKurus);
        st.bind("day", v.date).bind("description", v.description).bind("now", now);
        st.run();
    } else {
        auto st = db.prepare(
            "INSERT INTO yearly_expenses (id, farm_id, category_id, amount_kurus, year, description, created_at) "
            "VALUES (:id, :farm_id, :category_id, :amount_kurus, :year, :description, :now)");
        st.bind("id", id).bind("farm_id", farmId).bind("category_id", v.categoryId).bind("amount_kurus", v.amountKurus);
        st.bind("year", v.year).bind("description", v.description).bind("now", now);
        st.run();
    }
}

// Matches by id alone and stays within the period's table, so it cannot turn a monthly expense
// into a yearly one. A new category or day can bring the expense into a debt's link or take it
// out, and a new amount makes the copied movement stale, so monthly changes need syncDebtMovements
// afterwards.
void updateExpense(db::Connection& db, Period p, const std::string& id, const ExpenseValues& v)
{
    if (p == Period::Monthly) {
        auto st = db.prepare("UPDATE expenses SET category_id = :category_id, amount_kurus = :amount_kurus, "
                             "expense_date = :day, description = :description WHERE id = :id");
        st.bind("category_id", v.categoryId).bind("amount_kurus", v.amountKurus).bind("day", v.date);
        st.bind("description", v.description).bind("id", id);
        st.run();
    } else {
        auto st = db.prepare("UPDATE yearly_expenses SET category_id = :category_id, amount_kurus = :amount_kurus, "
                             "year = :year, description = :description WHERE id = :id");
        st.bind("category_id", v.categoryId).bind("amount_kurus", v.amountKurus).bind("year", v.year);
        st.bind("description", v.description).bind("id", id);
        st.run();
    }
}

bool deleteExpense(db::Connection& db, Period p, const std::string& farmId, const std::string& id)
{
    // Looks only in the table of the given period: the id of a yearly expense passed with Monthly
    // does not reach the yearly row.
    auto st = db.prepare(p == Period::Monthly ? "DELETE FROM expenses WHERE id = :id AND farm_id = :farm_id"
                                              : "DELETE FROM yearly_expenses WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
    return db.changes() > 0;
}

// ---- debts ----

namespace {

// Builds one debt from a row with id, name, category id, category name, link day and opening
// amount, in that order. It runs its own query for the movements while the caller's statement
// still stands on the row, so a list of 20 debts takes 21 queries.
Json _debtJson(db::Connection& db, const db::Stmt& row)
{
    const std::string id = row.text(0);
    Json j = {{"id", id}, {"name", row.text(1)}};
    // An unlinked debt gets none of the three link keys. Columns 3 and 4 are read only here
    // because the left join leaves the name NULL without a category; a linked debt is expected to
    // have its link day.
    if (auto cat = row.optText(2)) {
        j["categoryId"] = *cat;
        j["categoryName"] = row.text(3);
        j["linkedSince"] = row.text(4);
    }
    const std::int64_t opening = row.integer(5);
    std::int64_t balance = opening;
    Json txs = Json::array();
    // Newest first, and within a day the one entered last first. A movement with an expense_id was
    // copied from an expense; the CASE turns that into the 1 behind "isAuto".
    auto st = db.prepare(
        {"SELECT id, type, amount_kurus, description, tx_date, CASE WHEN expense_id IS NULL THEN 0 ELSE 1 END "
         "FROM debt_transactions WHERE debt_id = :debt_id ORDER BY tx_date DESC, rowid DESC",
         "SELECT id, type, amount_kurus, description, tx_date, CASE WHEN expense_id IS NULL THEN 0 ELSE 1 END "
         "FROM debt_transactions WHERE debt_id = :debt_id ORDER BY tx_date DESC, seq DESC"});
    st.bind("debt_id", id);
    while (st.step()) {
        const std::string type = st.text(1);
        const std::int64_t amount = st.integer(2);
        // The balance is what is still owed: an opening 10000 with a purchase of 5000 and a
        // payment of 3000 gives 12000. Any type other than "PURCHASE" is subtracted, so amounts
        // are stored without a sign of their own. The sum does not depend on the order of the
        // rows.
        balance += type == "PURCHASE" ? amount : -amount;
        Json t = {{"id", st.text(0)}, {"type", type}, {"amount", money::text2(amount)}};
        // Left out when there is none, unlike the null that expenses give.
        if (auto d = st.optText(3)) t["description"] = *d;
        t["txDate"] = st.text(4);
        t["isAuto"] = st.integer(5) != 0;
        txs.push_back(std::move(t));
    }
    // Written after the loop because the balance is complete only once every movement has been
    // read.
    j["openingBalance"] = money::text2(opening);
    j["balance"] = money::text2(balance);
    j["transactions"] = std::move(txs);
    return j;
}

}  // namespace

std::optional<Json> debt(db::Connection& db, const std::string& farmId, const std::string& id)
{
    // A left join, so that a debt without a linked category is still found; an inner join would
    // hide it.
    auto st = db.prepare("SELECT d.id, d.name, d.category_id, k.name, d.linked_since, d.opening_kurus FROM debts d "
                         "LEFT JOIN expense_categories k ON k.id = d.category_id "
                         "WHERE d.id = :id AND d.farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return _debtJson(db, st);
}

Json debts(db::Connection& db, const std::string& farmId)
{
    auto st = db.prepare({"SELECT d.id, d.name, d.category_id, k.name, d.linked_since, d.opening_kurus FROM debts d "
                          "LEFT JOIN expense_categories k ON k.id = d.category_id "
                          "WHERE d.farm_id = :farm_id ORDER BY d.rowid",
                          "SELECT d.id, d.name, d.category_id, k.name, d.linked_since, d.opening_kurus FROM debts d "
                          "LEFT JOIN expense_categories k ON k.id = d.category_id "
                          "WHERE d.farm_id = :farm_id ORDER BY d.seq"});
    st.bind("farm_id", farmId);
    // Starts as an array so that a farm without debts gives [] and not null.
    Json out = Json::array();
    while (st.step()) out.push_back(_debtJson(db, st));
    return out;
}

// The category and the link day belong together. With a category but no day, the comparison with
// linked_since is never true in SQL, and the debt would get no automatic movements.
void insertDebt(db::Connection& db, const std::string& id, const std::string& farmId, const DebtValues& v,
                const std::string& now)
{
    auto st = db.prepare("INSERT INTO debts (id, farm_id, name, category_id, linked_since, opening_kurus, created_at) "
                         "VALUES (:id, :farm_id, :name, :category_id, :linked_since, :opening_kurus, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("name", v.name).bind("category_id", v.categoryId);
    st.bind("linked_since", v.linkedSince).bind("opening_kurus", v.openingKurus).bind("now", now);
    st.run();
}

// Replaces the whole link along with the name and opening amount, so empty optionals unlink the
// debt. The automatic movements of the old link stay in the balance until syncDebtMovements
// removes them.
void updateDebt(db::Connection& db, const std::string& id, const DebtValues& v)
{
    auto st = db.prepare("UPDATE debts SET name = :name, category_id = :category_id, linked_since = :linked_since, "
                         "opening_kurus = :opening_kurus WHERE id = :id");
    st.bind("name", v.name).bind("category_id", v.categoryId).bind("linked_since", v.linkedSince);
    st.bind("opening_kurus", v.openingKurus).bind("id", id);
    st.run();
}

bool deleteDebt(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM debts WHERE id = :id AND farm_id = :farm_id");  // movements cascade
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
    return db.changes() > 0;
}

// expense_id is not among the columns, and its absence is what marks the movement as entered by
// hand: the sync neither changes nor removes it. The type decides the sign when the balance is
// computed, so the amount is given without one.
void insertMovement(db::Connection& db, const std::string& id, const std::string& farmId, const std::string& debtId,
                    const ManualMovement& m, const std::string& now)
{
    auto st = db.prepare(
        "INSERT INTO debt_transactions (id, farm_id, debt_id, type, amount_kurus, tx_date, description, created_at) "
        "VALUES (:id, :farm_id, :debt_id, :type, :amount_kurus, :day, :description, :now)");
    st.bind("id", id).bind("farm_id", farmId).bind("debt_id", debtId).bind("type", m.type);
    st.bind("amount_kurus", m.amountKurus).bind("day", m.day).bind("description", m.description).bind("now", now);
    st.run();
}

// Three answers: nothing when the farm has no such movement, true for one copied from an expense,
// false for one entered by hand. Testing the optional itself only tells whether the movement
// exists, so the value has to be read as well.
std::optional<bool> movementIsAuto(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("SELECT CASE WHEN expense_id IS NULL THEN 0 ELSE 1 END FROM debt_transactions "
                         "WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    if (!st.step()) return std::nullopt;
    return st.integer(0) != 0;
}

// Removes automatic movements as readily as manual ones, so ask movementIsAuto first. An automatic
// one would come back under a new id at the next sync as long as its expense still matches the
// link.
void deleteMovement(db::Connection& db, const std::string& farmId, const std::string& id)
{
    auto st = db.prepare("DELETE FROM debt_transactions WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
}

}  // namespace koravel::store::finance

namespace koravel::store::finance {

std::vector<ExpenseLine> expenseLines(db::Connection& db, const std::string& farmId, const std::string& from,
                                      const std::string& to)
{
    // A missing description becomes an empty string in the SQL, so column 2 can be read as plain
    // text. Same-day expenses keep their order of entry.
    auto st = db.prepare({"SELECT e.expense_date, k.name, coalesce(e.description, ''), e.amount_kurus FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "ORDER BY e.expense_date, e.rowid",
                          "SELECT e.expense_date, k.name, coalesce(e.description, ''), e.amount_kurus FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "ORDER BY e.expense_date, e.seq"});
    st.bind("farm_id", farmId).bind("from", from).bind("to", to);
    std::vector<ExpenseLine> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.integer(3)});
    return out;
}

// Grouped by category in the order the categories were made, then by entry within each. There is
// no day to report, so the date of each line is left empty and the columns start at the category
// name.
std::vector<ExpenseLine> yearlyExpenseLines(db::Connection& db, const std::string& farmId, std::int64_t year)
{
    auto st = db.prepare({"SELECT k.name, coalesce(e.description, ''), e.amount_kurus FROM yearly_expenses e "
                          "JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.year = :year ORDER BY k.rowid, e.rowid",
                          "SELECT k.name, coalesce(e.description, ''), e.amount_kurus FROM yearly_expenses e "
                          "JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.year = :year ORDER BY k.seq, e.seq"});
    st.bind("farm_id", farmId).bind("year", year);
    std::vector<ExpenseLine> out;
    while (st.step()) out.push_back({{}, st.text(0), st.text(1), st.integer(2)});
    return out;
}

}  // namespace koravel::store::finance

namespace koravel::store::finance {

// Starts from the expenses, so a category without any in the range has no row here, not a zero
// total.
std::vector<CategoryTotalRow> categoryTotals(db::Connection& db, const std::string& farmId, const std::string& from,
                                             const std::string& to)
{
    // Categories with equal totals follow the order they were made. The rowid or seq is not in the
    // GROUP BY, so it needs an aggregate; as each group holds a single category, min() simply
    // gives that category's own value.
    auto st = db.prepare({"SELECT k.id, k.name, k.is_feed, sum(e.amount_kurus) AS total FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "GROUP BY k.id, k.name, k.is_feed ORDER BY total DESC, min(k.rowid)",
                          "SELECT k.id, k.name, k.is_feed, sum(e.amount_kurus) AS total FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id AND e.expense_date BETWEEN :from AND :to "
                          "GROUP BY k.id, k.name, k.is_feed ORDER BY total DESC, min(k.seq)"});
    st.bind("farm_id", farmId).bind("from", from).bind("to", to);
    std::vector<CategoryTotalRow> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.integer(2) != 0, st.integer(3)});
    return out;
}

// Only days with a record come back, both ends included; gaps are not filled in. The column order
// is the same as in milkDay.
std::vector<MilkRow> milkDays(db::Connection& db, const std::string& farmId, const std::string& from,
                              const std::string& to)
{
    auto st = db.prepare(
        "SELECT id, day, liters_milli, price_kurus, fat_centi, protein_centi, animal_count, note FROM milk_yields "
        "WHERE farm_id = :farm_id AND day BETWEEN :from AND :to ORDER BY day");
    st.bind("farm_id", farmId).bind("from", from).bind("to", to);
    std::vector<MilkRow> out;
    while (st.step()) {
        out.push_back(MilkRow{st.text(0), st.text(1),
                              MilkValues{st.integer(2), st.integer(3), st.optInteger(4), st.optInteger(5),
                                         st.optInteger(6), st.optText(7)}});
    }
    return out;
}

// The day upTo itself counts. With prices recorded on the 3rd and the 8th, asking for the 7th
// gives the one of the 3rd, and asking for the 2nd gives nothing, which is distinct from a
// recorded price of 0.
std::optional<std::int64_t> lastMilkPrice(db::Connection& db, const std::string& farmId, const std::string& upTo)
{
    auto st = db.prepare(
        "SELECT price_kurus FROM milk_yields WHERE farm_id = :farm_id AND day <= :up_to ORDER BY day DESC LIMIT 1");
    st.bind("farm_id", farmId).bind("up_to", upTo);
    if (!st.step()) return std::nullopt;
    return st.integer(0);
}

std::int64_t yearlyExpenseKurus(db::Connection& db, const std::string& farmId, std::int64_t year)
{
    // sum() over no rows is NULL, so coalesce makes a year without expenses 0.
    auto st = db.prepare(
        "SELECT coalesce(sum(amount_kurus), 0) FROM yearly_expenses WHERE farm_id = :farm_id AND year = :year");
    st.bind("farm_id", farmId).bind("year", year);
    return st.step() ? st.integer(0) : 0;
}

// Works on the whole farm in three steps: drop copies that no longer match, refresh those that
// remain, add the missing ones. Afterwards each linked debt has an automatic movement for every
// expense of its category from the link day on. Running it again without changes adds and removes
// nothing. Two debts linked to one category each get their own copy of an expense.
void syncDebtMovements(db::Connection& db, const std::string& farmId, const std::string& now)
{
    {
        // Movements whose expense left the linked category, moved before the link's day, or whose debt
        // lost or changed its link.
        auto st = db.prepare(
            "DELETE FROM debt_transactions WHERE farm_id = :farm_id AND expense_id IS NOT NULL AND NOT EXISTS ("
            "SELECT 1 FROM debts d JOIN expenses e ON e.category_id = d.category_id "
            "WHERE d.id = debt_transactions.debt_id AND e.id = debt_transactions.expense_id "
            "AND e.expense_date >= d.linked_since)");
        // Movements entered by hand have no expense_id and are passed over. An unlinked debt has a
        // NULL category, which equals nothing, so all its automatic movements go. The link day
        // itself counts: for a debt linked on the 10th, an expense of the 10th stays and one moved
        // to the 9th is removed.
        st.bind("farm_id", farmId);
        st.run();
    }
    {
        // Copies the expense's present amount, day and text into the movements left by the delete;
        // an expense raised from 100 to 120 lowers the balance by 20 more. Without a description
        // the category's name is used, which is also how a rename gets here.
        auto st = db.prepare("UPDATE debt_transactions SET amount_kurus = e.amount_kurus, tx_date = e.expense_date, "
                             "description = coalesce(e.description, k.name) "
                             "FROM expenses e JOIN expense_categories k ON k.id = e.category_id "
                             "WHERE debt_transactions.farm_id = :farm_id AND e.id = debt_transactions.expense_id");
        st.bind("farm_id", farmId);
        st.run();
    }
    {
        // An expense in the linked category counts as a payment, so it lowers the balance. NOT
        // EXISTS checks the pair of debt and expense, which prevents a second copy on later runs.
        // Both dialects make ids of 32 hex digits, SQLite from 16 random bytes and PostgreSQL from
        // a UUID without its dashes. Rows go in by day and then by entry, since the movement lists
        // settle ties within a day by order of insertion.
        auto st = db.prepare(
            {"INSERT INTO debt_transactions (id, farm_id, debt_id, type, amount_kurus, tx_date, description, "
             "expense_id, created_at) "
             "SELECT lower(hex(randomblob(16))), d.farm_id, d.id, 'PAYMENT', e.amount_kurus, e.expense_date, "
             "coalesce(e.description, k.name), e.id, :now "
             "FROM debts d JOIN expenses e ON e.category_id = d.category_id AND e.expense_date >= d.linked_since "
             "JOIN expense_categories k ON k.id = e.category_id "
             "WHERE d.farm_id = :farm_id AND NOT EXISTS "
             "(SELECT 1 FROM debt_transactions t WHERE t.debt_id = d.id AND t.expense_id = e.id) "
             "ORDER BY e.expense_date, e.rowid",
             "INSERT INTO debt_transactions (id, farm_id, debt_id, type, amount_kurus, tx_date, description, "
             "expense_id, created_at) "
             "SELECT replace(gen_random_uuid()::text, '-', ''), d.farm_id, d.id, 'PAYMENT', e.amount_kurus, "
             "e.expense_date, "
             "coalesce(e.description, k.name), e.id, :now "
             "FROM debts d JOIN expenses e ON e.category_id = d.category_id AND e.expense_date >= d.linked_since "
             "JOIN expense_categories k ON k.id = e.category_id "
             "WHERE d.farm_id = :farm_id AND NOT EXISTS "
             "(SELECT 1 FROM debt_transactions t WHERE t.debt_id = d.id AND t.expense_id = e.id) "
             "ORDER BY e.expense_date, e.seq"});
        // created_at is the time of this run, while tx_date carries the expense's own day.
        st.bind("farm_id", farmId).bind("now", now);
        st.run();
    }
}

}  // namespace koravel::store::finance
