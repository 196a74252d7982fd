/*
 * Streams one farm's records to a callback, one row at a time, in the column order that the SELECT
 * lists fix. Apart from debts, each function prepares its query and leaves the binding and
 * stepping to _all. Where rows of the same date are to keep their order of insertion, prepare gets
 * two texts, the first sorting by SQLite's rowid and the second by PostgreSQL's seq column; a
 * change to one belongs in the other too. Only debts gathers rows in memory, because it weaves two
 * queries together.
 */
#include "store/takeout.h"

#include <map>

namespace koravel::store::takeout {

namespace {

// The statement must have a :farm_id parameter, and `columns` must equal the length of its SELECT
// list, as nothing here checks it.
void _all(db::Stmt& st, const std::string& farmId, int columns, const Each& each)
{
    st.bind("farm_id", farmId);
    // One buffer serves all rows and is overwritten at the next step, so a callback that keeps a
    // row must copy it.
    Row row(static_cast<std::size_t>(columns));
    while (st.step()) {
        for (int i = 0; i < columns; ++i) row[static_cast<std::size_t>(i)] = st.optText(i);
        each(row);
    }
}

}  // namespace

// The LEFT JOIN keeps animals without a recorded mother; their last column is nullopt. Sorting
// uses animal_no_key, not the animal_no handed out, and the id settles ties so that repeated reads
// agree.
void animals(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare("SELECT a.ear_tag_no, a.animal_no, a.farm_no, a.birth_date, a.gender, a.purpose, a.status, "
                         "m.ear_tag_no FROM animals a LEFT JOIN animals m ON m.id = a.mother_id "
                         "WHERE a.farm_id = :farm_id ORDER BY a.animal_no_key, a.id");
    _all(st, farmId, 8, each);
}

void milk(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare("SELECT day, liters_milli, price_kurus, fat_centi, protein_centi, animal_count, note "
                         "FROM milk_yields WHERE farm_id = :farm_id ORDER BY day");
    _all(st, farmId, 7, each);
}

// Expenses of one day come in the order they were entered.
void expenses(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare({"SELECT e.expense_date, k.name, e.amount_kurus, e.description FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id ORDER BY e.expense_date, e.rowid",
                          "SELECT e.expense_date, k.name, e.amount_kurus, e.description FROM expenses e "
                          "JOIN expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id ORDER BY e.expense_date, e.seq"});
    _all(st, farmId, 4, each);
}

// The creation time and then the id settle the order of records given on the same day.
void care(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare("SELECT r.given_date, r.kind, t.name, a.animal_no, a.ear_tag_no, r.next_due_date "
                         "FROM care_records r JOIN care_types t ON t.id = r.type_id "
                         "JOIN animals a ON a.id = r.animal_id "
                         "WHERE r.farm_id = :farm_id ORDER BY r.given_date, r.created_at, r.id");
    _all(st, farmId, 6, each);
}

void treatments(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare("SELECT t.treatment_date, a.animal_no, a.ear_tag_no, m.name, t.dose, t.note "
                         "FROM treatments t JOIN animals a ON a.id = t.animal_id "
                         "JOIN medicines m ON m.id = t.medicine_id "
                         "WHERE t.farm_id = :farm_id ORDER BY t.treatment_date, t.created_at, t.id");
    _all(st, farmId, 6, each);
}

// The calf is joined with LEFT JOIN because an event need not have one; an inner join would drop
// such events from the file.
void reproduction(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare("SELECT e.event_date, a.animal_no, a.ear_tag_no, e.event_type, e.confirmed, e.semen_breed, "
                         "e.calf_gender, c.ear_tag_no FROM reproductive_events e "
                         "JOIN animals a ON a.id = e.animal_id LEFT JOIN animals c ON c.id = e.calf_animal_id "
                         "WHERE e.farm_id = :farm_id ORDER BY e.event_date, e.created_seq, e.id");
    _all(st, farmId, 8, each);
}

void yearlyExpenses(db::Connection& db, const std::string& farmId, const Each& each)
{
    auto st = db.prepare({"SELECT e.year, k.name, e.amount_kurus, e.description FROM yearly_expenses e "
                          "JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id ORDER BY e.year, e.rowid",
                          "SELECT e.year, k.name, e.amount_kurus, e.description FROM yearly_expenses e "
                          "JOIN yearly_expense_categories k ON k.id = e.category_id "
                          "WHERE e.farm_id = :farm_id ORDER BY e.year, e.seq"});
    _all(st, farmId, 4, each);
}

// Two passes: all the farm's movements are read into a map by debt id, then the debts are walked
// in order of insertion. A debt opened at 50000 with two payments gives three rows: OPENING with
// 50000, then the payments by day.
void debts(db::Connection& db, const std::string& farmId, const Each& each)
{
    // The movements first, grouped by debt, so each debt's lines follow its opening balance.
    std::map<std::string, std::vector<Row>> movements;
    {
        // Sorted by day across the whole farm; push_back keeps that order within each debt. The
        // first cell stays empty here because this query knows only the debt's id, not its name.
        auto st = db.prepare({"SELECT debt_id, tx_date, type, amount_kurus, description FROM debt_transactions "
                              "WHERE farm_id = :farm_id ORDER BY tx_date, rowid",
                              "SELECT debt_id, tx_date, type, amount_kurus, description FROM debt_transactions "
                              "WHERE farm_id = :farm_id ORDER BY tx_date, seq"});
        st.bind("farm_id", farmId);
        while (st.step())
            movements[st.text(0)].push_back({std::nullopt, st.optText(1), st.optText(2), st.optText(3), st.optText(4)});
    }
    auto st = db.prepare({"SELECT id, name, created_at, opening_kurus FROM debts WHERE farm_id = :farm_id ORDER BY rowid",
                          "SELECT id, name, created_at, opening_kurus FROM debts WHERE farm_id = :farm_id ORDER BY seq"});
    st.bind("farm_id", farmId);
    while (st.step()) {
        const std::string name = st.text(1);
        const std::string created = st.text(2);
        // The first ten characters of created_at are its day: 2024-03-05T08:15:00Z becomes
        // 2024-03-05. The opening line comes first even if a movement bears an earlier day.
        each({name, created.substr(0, 10), std::string("OPENING"), st.optText(3), std::nullopt});
        // For a debt without movements the lookup makes an empty list, so only its opening line is
        // sent.
        for (Row& m : movements[st.text(0)]) {
            // Fills the cell left empty in the first pass, before the row goes out.
            m[0] = name;
            each(m);
        }
    }
}

}  // namespace koravel::store::takeout
