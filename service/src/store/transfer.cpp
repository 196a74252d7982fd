/*
 * Copies tables between databases of either dialect, whole or for one farm, with each value
 * carried as optional text. tables() gives the order of work, columns() the names, readRows
 * streams the rows and RowWriter inserts them in batches. Reader and writer must be given the same
 * column list; for tables marked insertionOrder both put the row's position in front of it.
 * TriggersOff takes the triggers away until restore(), and continueIdentities belongs after the
 * copying, since it reads the highest values present.
 */
#include "store/transfer.h"

#include <algorithm>
#include <stdexcept>

namespace koravel::store::transfer {

namespace {

using db::Dialect;

// A full batch binds 64 times the column count, 640 parameters for ten columns. Both databases cap
// the parameters of a statement, so a larger number here must still fit the widest table.
constexpr size_t kRowsPerInsert = 64;

// Names go into statement texts: only the plain lower-case names the schema uses pass.
std::string _quoted(const std::string& name)
{
    // Identifiers cannot be bound as parameters, hence this check before they are joined into SQL.
    // milk_yields passes and comes back in double quotes; an empty name, a capital letter or a
    // quote mark throws.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw std::runtime_error("unexpected name in the schema: " + name);
    return "\"" + name + "\"";
}

// Where the order of insertion is found: the column seq on PostgreSQL, the built-in rowid on
// SQLite.
const char* _position(db::Connection& db) { return db.dialect() == Dialect::Postgres ? "seq" : "rowid"; }

// Each clause starts with a space because it is appended straight after the table name, and uses
// :farm_id as its only parameter, which readRows binds once.
const char* _farmFilter(Owner owner)
{
    switch (owner) {
    case Owner::FarmRow:
        return " WHERE id = :farm_id";
    case Owner::FarmColumn:
        return " WHERE farm_id = :farm_id";
    case Owner::UserColumn:
        return " WHERE user_id IN (SELECT id FROM users WHERE farm_id = :farm_id)";
    case Owner::MemberColumns:
        // A member whose account began on another farm goes with that farm's copy.
        return " WHERE farm_id = :farm_id AND user_id IN (SELECT id FROM users WHERE farm_id = :farm_id)";
    // Both the notification and its reader must belong to the farm's copy, or the row would point
    // to something that was not copied.
    case Owner::ReadColumns:
        return " WHERE notification_id IN (SELECT id FROM notifications WHERE farm_id = :farm_id) "
               "AND user_id IN (SELECT id FROM users WHERE farm_id = :farm_id)";
    case Owner::SessionColumn:
        // The same two conditions that MemberColumns puts on sessions, so a token is copied
        // exactly when its session is. The two must change together.
        return " WHERE session_id IN (SELECT s.id FROM sessions s JOIN users u ON u.id = s.user_id "
               "WHERE u.farm_id = :farm_id AND s.farm_id = :farm_id)";
    case Owner::Nobody:
        break;
    }
    // Reached for Owner::Nobody: such tables can be read whole, but a caller copying one farm has
    // to skip them.
    throw std::logic_error("a farm's copy has no rows of this table");
}

std::vector<std::string> _texts(db::Stmt& st)
{
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.text(0));
    return out;
}

}  // namespace

// Referenced tables stand before those that refer to them, such as sessions before refresh_tokens
// and medicines before treatments, so that inserting in this order finds the referenced rows
// present. A new table belongs after the ones it points to. animals refers to itself, which no
// order can solve; its last entry names the column that RowWriter fills in later.
const std::vector<Table>& tables()
{
    static const std::vector<Table> list = {
        {"farms", Owner::FarmRow},
        {"users", Owner::FarmColumn},
        {"farm_members", Owner::MemberColumns},
        {"farm_invitations", Owner::FarmColumn},
        {"sessions", Owner::MemberColumns},
        {"refresh_tokens", Owner::SessionColumn},
        {"idempotent_answers", Owner::UserColumn},
        {"login_failures", Owner::Nobody},
        {"login_attempts", Owner::Nobody},
        {"rate_windows", Owner::Nobody},
        // Reset codes (15 minutes) and used local-reset signatures (5 minutes) need no copy; they go
        // with the whole database like the counters above, and never with one farm.
        {"password_reset_codes", Owner::Nobody},
        {"used_reset_signatures", Owner::Nobody},
        {"animals", Owner::FarmColumn, false, "mother_id"},
        {"care_types", Owner::FarmColumn},
        {"care_records", Owner::FarmColumn},
        {"reproductive_events", Owner::FarmColumn},
        {"notifications", Owner::FarmColumn},
        {"notification_reads", Owner::ReadColumns},
        {"expense_categories", Owner::FarmColumn, true},
        {"yearly_expense_categories", Owner::FarmColumn, true},
        {"milk_yields", Owner::FarmColumn},
        {"expenses", Owner::FarmColumn, true},
        {"yearly_expenses", Owner::FarmColumn, true},
        {"debts", Owner::FarmColumn, true},
        {"debt_transactions", Owner::FarmColumn, true},
        {"medicines", Owner::FarmColumn},
        {"treatments", Owner::FarmColumn},
    };
    return list;
}

// SQLite's own tables and PostgreSQL's koravel_schema are left out.
std::vector<std::string> tableNames(db::Connection& db)
{
    auto st =
        db.prepare({"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name",
                    "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                    "AND table_type = 'BASE TABLE' AND table_name <> 'koravel_schema' ORDER BY table_name"});
    return _texts(st);
}

std::vector<std::string> columns(db::Connection& db, const Table& table)
{
    auto st = db.prepare({"SELECT name FROM pragma_table_info(:table) ORDER BY cid",
                          "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                          "AND table_name = :table ORDER BY ordinal_position"});
    st.bind("table", table.name);
    std::vector<std::string> out = _texts(st);
    // readRows and RowWriter add the position themselves, so seq would otherwise appear twice.
    // SQLite needs no such step, as its table info does not list the implicit rowid.
    if (table.insertionOrder && db.dialect() == Dialect::Postgres) std::erase(out, std::string("seq"));
    return out;
}

bool hasRows(db::Connection& db, const char* table)
{
    const std::string sql = "SELECT 1 FROM " + _quoted(table) + " LIMIT 1";
    auto st = db.prepare(sql.c_str());
    return st.step();
}

std::int64_t farmCount(db::Connection& db) { return db.scalar("SELECT count(*) FROM farms"); }

// Without a farmId every row is read. For debts with the columns id and name, one farm on
// PostgreSQL gives: SELECT seq, "id", "name" FROM "debts" WHERE farm_id = :farm_id ORDER BY seq.
void readRows(db::Connection& db, const Table& table, const std::vector<std::string>& columns,
              const std::optional<std::string>& farmId, const std::function<void(const Row&)>& each)
{
    std::string sql = "SELECT ";
    if (table.insertionOrder) sql += std::string(_position(db)) + ", ";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + _quoted(columns[i]);
    sql += " FROM " + _quoted(table.name);
    if (farmId) sql += _farmFilter(table.owner);
    // SQLite: the rowid's order, so a copy gives the rows the same rowids; PostgreSQL keeps the order
    // of insertion only in `seq`.
    if (table.insertionOrder || db.dialect() == Dialect::Sqlite) sql += std::string(" ORDER BY ") + _position(db);
    auto st = db.prepare(sql.c_str());
    if (farmId) st.bind("farm_id", *farmId);
    const int width = static_cast<int>(columns.size()) + (table.insertionOrder ? 1 : 0);
    // Reused for every row, so `each` must copy what it keeps; RowWriter::add does.
    Row row(static_cast<size_t>(width));
    while (st.step()) {
        for (int i = 0; i < width; ++i) row[static_cast<size_t>(i)] = st.optText(i);
        each(row);
    }
}

// Builds the statement texts once: one for a full batch, one for a single row and, for a table
// that refers to itself, the UPDATE that sets the reference. A missing id or reference column
// throws here, before any row is written.
RowWriter::RowWriter(db::Connection& db, const Table& table, std::vector<std::string> columns) :
    _db(db), _table(table), _columns(std::move(columns))
{
    const bool pg = db.dialect() == Dialect::Postgres;
    std::vector<std::string> names;
    if (table.insertionOrder) names.push_back(_position(db));
    for (const auto& c : _columns) names.push_back(_quoted(c));
    const size_t offset = table.insertionOrder ? 1 : 0;
    if (table.selfReference) {
        for (size_t i = 0; i < _columns.size(); ++i) {
            // The index counts within a Row, where the position, if there is one, takes cell 0.
            if (_columns[i] == table.selfReference) _selfColumn = static_cast<int>(i + offset);
        }
        if (_selfColumn < 0 || std::find(_columns.begin(), _columns.end(), "id") == _columns.end())
            throw std::runtime_error(std::string("the table ") + table.name + " lacks its columns id and " +
                                     table.selfReference);
        _referenceSql =
            "UPDATE " + _quoted(table.name) + " SET " + _quoted(table.selfReference) + " = :ref WHERE id = :id";
    }
    // Two rows of two columns give (:v0_0, :v0_1), (:v1_0, :v1_1), row number first. _flush forms
    // the same names when it binds.
    auto insert = [&](size_t rows) {
        std::string sql = "INSERT INTO " + _quoted(table.name) + " (";
        for (size_t i = 0; i < names.size(); ++i) sql += (i ? ", " : "") + names[i];
        // PostgreSQL: the copied values of identity columns (seq) are kept, not drawn anew.
        sql += pg ? ") OVERRIDING SYSTEM VALUE VALUES " : ") VALUES ";
        for (size_t r = 0; r < rows; ++r) {
            sql += r ? ", (" : "(";
            for (size_t i = 0; i < names.size(); ++i)
                sql += (i ? ", :v" : ":v") + std::to_string(r) + "_" + std::to_string(i);
            sql += ")";
        }
        return sql;
    };
    _batchSql = insert(kRowsPerInsert);
    _oneSql = insert(1);
}

// Takes rows laid out as readRows delivers them. A reference to the same table is held back and
// the row stored with null in its place, because an animal may come before its mother and the
// insert would then point to a missing row.
void RowWriter::add(const Row& row)
{
    if (row.size() != _columns.size() + (_table.insertionOrder ? 1 : 0))
        throw std::logic_error(std::string("a row of the wrong width for ") + _table.name);
    _pending.push_back(row);
    if (_selfColumn >= 0) {
        auto& reference = _pending.back()[static_cast<size_t>(_selfColumn)];
        if (reference) {
            const size_t idColumn = static_cast<size_t>(std::find(_columns.begin(), _columns.end(), "id") -
                                                        _columns.begin() + (_table.insertionOrder ? 1 : 0));
            // The id cell must have a value here, as it is dereferenced without a test.
            _references.emplace_back(*row[idColumn], *reference);
            reference.reset();
        }
    }
    if (_pending.size() == kRowsPerInsert) _flush();
}

// Full batches go first and the rest row by row. add calls this at exactly 64 rows, so single
// inserts arise only from finish: 130 rows make two batches and two single inserts.
void RowWriter::_flush()
{
    size_t done = 0;
    while (done < _pending.size()) {
        const bool batch = _pending.size() - done >= kRowsPerInsert;
        const size_t rows = batch ? kRowsPerInsert : 1;
        auto st = _db.prepare(batch ? _batchSql.c_str() : _oneSql.c_str());
        for (size_t r = 0; r < rows; ++r) {
            const Row& row = _pending[done + r];
            for (size_t i = 0; i < row.size(); ++i) {
                const std::string name = "v" + std::to_string(r) + "_" + std::to_string(i);
                if (row[i])
                    st.bind(name, *row[i]);
                else
                    st.bind(name, std::nullopt);
            }
        }
        st.run();
        done += rows;
    }
    _pending.clear();
}

// Has to follow the last add, since up to 63 rows and the held-back references may still be
// waiting. The rows go first: each UPDATE needs both the row and the one it refers to in the
// table. Both lists end up empty, so a second call writes nothing more.
void RowWriter::finish()
{
    _flush();
    for (const auto& [id, reference] : _references) {
        auto st = _db.prepare(_referenceSql.c_str());
        st.bind("ref", reference).bind("id", id);
        st.run();
    }
    _references.clear();
}

// PostgreSQL can switch triggers off in place; USER leaves out the internal ones that enforce
// foreign keys, so those checks go on. SQLite has no such switch, so the triggers are dropped and
// their CREATE texts kept in _saved.
TriggersOff::TriggersOff(db::Connection& db) : _db(db)
{
    if (db.dialect() == Dialect::Postgres) {
        for (const auto& t : tableNames(db)) db.exec(("ALTER TABLE " + _quoted(t) + " DISABLE TRIGGER USER").c_str());
        return;
    }
    auto st = db.prepare("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
    while (st.step()) _saved.emplace_back(st.text(0), st.text(1));
    // Runs after the whole list has been read, so the schema does not change under the query that
    // reads it.
    for (const auto& [name, sql] : _saved) db.exec(("DROP TRIGGER " + _quoted(name)).c_str());
}

// On SQLite the triggers are created again from the saved texts, which this object alone holds;
// unless the drop is rolled back, they come back only through this call. Clearing the list keeps a
// second call from creating them twice.
void TriggersOff::restore()
{
    if (_db.dialect() == Dialect::Postgres) {
        for (const auto& t : tableNames(_db)) _db.exec(("ALTER TABLE " + _quoted(t) + " ENABLE TRIGGER USER").c_str());
        return;
    }
    for (const auto& [name, sql] : _saved) _db.exec(sql.c_str());
    _saved.clear();
}

// Copied rows bring their own seq values, which does not move the PostgreSQL counters; without
// this step the next insert could draw a number already in use. SQLite has no such counters.
void continueIdentities(db::Connection& db)
{
    if (db.dialect() != Dialect::Postgres) return;
    std::vector<std::pair<std::string, std::string>> identities;
    {
        auto st = db.prepare("SELECT table_name, column_name FROM information_schema.columns "
                             "WHERE table_schema = current_schema() AND is_identity = 'YES' ORDER BY table_name");
        while (st.step()) identities.emplace_back(st.text(0), st.text(1));
    }
    for (const auto& [table, column] : identities) {
        // With false as the last argument setval hands out the given number next: a highest value
        // of 41 makes the next one 42, and an empty table starts at 1.
        const std::string sql = "SELECT setval(pg_get_serial_sequence(:table, :column), coalesce(max(" +
            _quoted(column) + "), 0) + 1, false) FROM " + _quoted(table);
        auto st = db.prepare(sql.c_str());
        st.bind("table", table).bind("column", column);
        st.run();
    }
}

}  // namespace koravel::store::transfer
