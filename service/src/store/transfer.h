// Whole tables read and written as they are, for `koravel-service copy-to` (ops/copy): the list of the
// service's tables in the order a copy writes them, their rows as texts (the values as the service
// reads them, so a SQLite INTEGER and a PostgreSQL BIGINT, a text day and a DATE read the same), and
// what a raw copy needs of the target (its triggers off, its identity columns moved past the copied
// values). Table and column names come from this list and the database's own catalogue, never from input.
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::transfer {

// How a table's rows belong to a farm, for a copy of one farm.
enum class Owner {
    FarmRow,        // the farms table: the farm's own row
    FarmColumn,     // a farm_id column
    UserColumn,     // a user_id column: the rows of the farm's accounts
    MemberColumns,  // farm_id and user_id columns: the farm's rows of the farm's own accounts
    ReadColumns,    // notification_id and user_id columns: the farm's own accounts' marks of its notifications
    SessionColumn,  // a session_id column: the rows of those accounts' sessions
    Nobody,         // sign-in counters and rate windows, keyed by e-mail and address: never part of a farm
};

struct Table {
    const char* name;
    Owner owner;
    // Lists read in the order of insertion: SQLite's rowid, PostgreSQL's identity column `seq`. A copy
    // keeps that order as the rows' position (written as the target's rowid or seq).
    bool insertionOrder = false;
    // A reference to another row of the same table (an animal's mother): written once all rows are in,
    // since PostgreSQL checks a reference at once.
    const char* selfReference = nullptr;
};

// Every table of the service, each after the tables it refers to. A new table gets its line here (a
// copy refuses a database with a table it does not know).
const std::vector<Table>& tables();

// The tables the database has, without the engines' own bookkeeping (sqlite_*, koravel_schema).
std::vector<std::string> tableNames(db::Connection& db);
// The table's columns in the database's order; the position column of an insertion-ordered table
// (PostgreSQL's `seq`) is not one of them.
std::vector<std::string> columns(db::Connection& db, const Table& table);
bool hasRows(db::Connection& db, const char* table);
std::int64_t farmCount(db::Connection& db);

// One row: the position first when the table keeps the order of insertion, then the columns; a null
// value is nullopt.
using Row = std::vector<std::optional<std::string>>;

// Every row of the table (or only the farm's, when `farmId` is given), in the order of insertion where
// the table keeps one.
void readRows(db::Connection& db, const Table& table, const std::vector<std::string>& columns,
              const std::optional<std::string>& farmId, const std::function<void(const Row&)>& each);

// Writes rows in batches inside the caller's transaction; finish() writes the last batch and the
// self-references.
class RowWriter {
public:
    RowWriter(db::Connection& db, const Table& table, std::vector<std::string> columns);
    void add(const Row& row);
    void finish();

private:
    void _flush();
    db::Connection& _db;
    const Table& _table;
    std::vector<std::string> _columns;
    int _selfColumn = -1;  // index in the row of the self-reference, if any
    std::vector<Row> _pending;
    std::vector<std::pair<std::string, std::string>> _references;  // (id, referenced id)
    std::string _batchSql, _oneSql, _referenceSql;
};

// A raw copy writes the rows as they are: the triggers (the counters kept for the quotas, a new farm's
// default categories) must not add to them. Inside the caller's transaction; on SQLite they are dropped
// and made again from their own text, on PostgreSQL disabled and enabled.
class TriggersOff {
public:
    explicit TriggersOff(db::Connection& db);
    void restore();

private:
    db::Connection& _db;
    std::vector<std::pair<std::string, std::string>> _saved;  // SQLite: (name, CREATE text)
};

// PostgreSQL: every identity column's sequence continues after the largest copied value (SQLite needs
// nothing: a rowid continues after the largest one by itself).
void continueIdentities(db::Connection& db);

}  // namespace koravel::store::transfer
