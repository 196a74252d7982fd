#include "db/sqlite.h"

#include <sqlite3.h>

namespace koravel::db {

Stmt::Stmt(Connection& conn, sqlite3_stmt* stmt, bool owned) : _conn(&conn), _stmt(stmt), _owned(owned) { }

Stmt::Stmt(Stmt&& other) noexcept : _conn(other._conn), _stmt(other._stmt), _owned(other._owned)
{
    other._stmt = nullptr;
}

Stmt::~Stmt()
{
    if (!_stmt) return;
    if (_owned) {
        sqlite3_finalize(_stmt);
    } else {
        _conn->_release(_stmt);
    }
}

Stmt& Stmt::bind(int index, const std::string& value)
{
    int rc = sqlite3_bind_text(_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) _conn->fail(rc, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, const char* value) { return bind(index, std::string(value)); }

Stmt& Stmt::bind(int index, std::int64_t value)
{
    int rc = sqlite3_bind_int64(_stmt, index, value);
    if (rc != SQLITE_OK) _conn->fail(rc, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, std::nullopt_t)
{
    int rc = sqlite3_bind_null(_stmt, index);
    if (rc != SQLITE_OK) _conn->fail(rc, "bind");
    return *this;
}

bool Stmt::step()
{
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    _conn->fail(rc, "step");
}

void Stmt::run()
{
    while (step()) { }
}

bool Stmt::isNull(int col) const { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }

std::string Stmt::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
    if (!p) return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, col)));
}

std::optional<std::string> Stmt::optText(int col) const
{
    if (isNull(col)) return std::nullopt;
    return text(col);
}

std::int64_t Stmt::integer(int col) const { return sqlite3_column_int64(_stmt, col); }

std::optional<std::int64_t> Stmt::optInteger(int col) const
{
    if (isNull(col)) return std::nullopt;
    return integer(col);
}

Connection::Connection(const std::string& path)
{
    int rc =
        sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        _db = nullptr;
        throw SqliteError(rc, "open " + path + ": " + msg);
    }
    sqlite3_extended_result_codes(_db, 1);
    sqlite3_busy_timeout(_db, 15000);
}

Connection::~Connection()
{
    for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
    sqlite3_close(_db);
}

Stmt Connection::prepare(const char* sql)
{
    auto it = _cache.find(sql);
    if (it != _cache.end()) {
        bool& busy = _inUse[it->second];
        if (!busy) {
            busy = true;
            return Stmt(*this, it->second, false);
        }
        // The cached statement is already in use further up the stack: use a private one.
        sqlite3_stmt* fresh = nullptr;
        int rc = sqlite3_prepare_v2(_db, sql, -1, &fresh, nullptr);
        if (rc != SQLITE_OK) fail(rc, "prepare");
        return Stmt(*this, fresh, true);
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc, "prepare");
    _cache.emplace(sql, stmt);
    _inUse[stmt] = true;
    return Stmt(*this, stmt, false);
}

void Connection::_release(sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    _inUse[stmt] = false;
}

void Connection::exec(const char* sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : "exec failed";
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(_db), msg);
    }
}

std::int64_t Connection::changes() const { return sqlite3_changes64(_db); }

std::int64_t Connection::scalar(const char* sql)
{
    auto st = prepare(sql);
    return st.step() ? st.integer(0) : 0;
}

void Connection::fail(int rc, const char* context) const
{
    int ext = sqlite3_extended_errcode(_db);
    throw SqliteError(ext ? ext : rc, std::string("sqlite ") + context + ": " + sqlite3_errmsg(_db));
}

Transaction::Transaction(Connection& conn, Kind kind) : _conn(conn), _nested(conn._depth > 0)
{
    conn.exec(_nested ? "SAVEPOINT koravel_nested" : kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    ++conn._depth;
}

Transaction::~Transaction()
{
    if (_open) {
        --_conn._depth;
        try {
            if (_nested) {
                _conn.exec("ROLLBACK TO koravel_nested");
                _conn.exec("RELEASE koravel_nested");
            } else {
                _conn.exec("ROLLBACK");
            }
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    _conn.exec(_nested ? "RELEASE koravel_nested" : "COMMIT");
    _open = false;
    --_conn._depth;
}

}  // namespace koravel::db
