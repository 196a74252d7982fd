// The SQLite engine: prepared statements cached per connection, named parameters as SQLite has them.
#include "db/engines.h"

#include <sqlite3.h>

#include <unordered_map>
#include <vector>

namespace koravel::db {

namespace {

// Prefers the connection's extended code over rc and sorts by its low byte, which holds the
// primary code: a unique violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
DbError _error(sqlite3* db, int rc, const std::string& context)
{
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    if (!ext) ext = rc;
    DbError::Kind kind = DbError::Kind::Other;
    if ((ext & 0xff) == SQLITE_CONSTRAINT) kind = DbError::Kind::Constraint;
    if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED) kind = DbError::Kind::Busy;
    return DbError(kind, "sqlite " + context + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

class SqliteBackend;

// Holds its statement from prepare() until destruction and refers to the backend throughout, so it
// must be destroyed before the backend.
class SqliteCursor : public Cursor {
public:
    SqliteCursor(SqliteBackend& b, sqlite3_stmt* stmt, bool owned);
    ~SqliteCursor() override;
    void bindText(std::string_view name, const std::string& value) override
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before
        // step().
        _check(sqlite3_bind_text(_stmt, _index(name), value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    }
    void bindInt(std::string_view name, std::int64_t value) override
    {
        _check(sqlite3_bind_int64(_stmt, _index(name), value));
    }
    void bindNull(std::string_view name) override { _check(sqlite3_bind_null(_stmt, _index(name))); }
    bool step() override;
    bool isNull(int col) const override { return sqlite3_column_type(_stmt, col) == SQLITE_NULL; }
    std::string text(int col) const override
    {
        // The text is fetched before its length, because the fetch may convert the value and the
        // byte count must describe the converted form. NULL comes back as an empty string; only
        // isNull() tells the two apart.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
        if (!p) return {};
        return std::string(p, static_cast<size_t>(sqlite3_column_bytes(_stmt, col)));
    }
    std::int64_t integer(int col) const override { return sqlite3_column_int64(_stmt, col); }

private:
    int _index(std::string_view name)
    {
        std::string key = ":" + std::string(name);
        int i = sqlite3_bind_parameter_index(_stmt, key.c_str());
        if (i == 0) throw DbError(DbError::Kind::Usage, "no parameter " + key + " in: " + sqlite3_sql(_stmt));
        // SQLite numbers parameters from 1, and a repeated name shares one number: in "a = :x OR b
        // = :x" a single bind sets _bound[0] and serves both places.
        _bound[static_cast<size_t>(i - 1)] = true;
        return i;
    }
    void _check(int rc);
    SqliteBackend& _b;
    sqlite3_stmt* _stmt;
    bool _owned;
    bool _started = false;
    std::vector<bool> _bound;
};

class SqliteBackend : public Backend {
public:
    explicit SqliteBackend(const std::string& path)
    {
        // NOMUTEX drops SQLite's own locking of the connection, so two threads must not use it at
        // the same time.
        int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
            // A failed open can still leave a handle that needs closing. The message is copied
            // first because it belongs to that handle.
            sqlite3_close(_db);
            _db = nullptr;
            throw DbError(DbError::Kind::Other, "open " + path + ": " + msg);
        }
        sqlite3_extended_result_codes(_db, 1);
        // A statement that meets a lock retries for up to 15 seconds before it fails as Busy.
        sqlite3_busy_timeout(_db, 15000);
    }
    ~SqliteBackend() override
    {
        // Statements go before the connection: sqlite3_close refuses to close while any is still
        // unfinalized.
        for (auto& [sql, stmt] : _cache) sqlite3_finalize(stmt);
        sqlite3_close(_db);
    }
    Dialect dialect() const override { return Dialect::Sqlite; }

    std::unique_ptr<Cursor> prepare(const char* sql) override
    {
        auto it = _cache.find(sql);
        if (it != _cache.end()) {
            // A reference into _inUse, so setting it below marks the statement as taken until
            // release().
            bool& busy = _inUse[it->second];
            if (!busy) {
                busy = true;
                return std::make_unique<SqliteCursor>(*this, it->second, false);
            }
            // The cached statement is already in use further up the stack: use a private one.
            sqlite3_stmt* fresh = nullptr;
            int rc = sqlite3_prepare_v2(_db, sql, -1, &fresh, nullptr);
            if (rc != SQLITE_OK) throw _error(_db, rc, "prepare");
            return std::make_unique<SqliteCursor>(*this, fresh, true);
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) throw _error(_db, rc, "prepare");
        // Parameters are named, and by the same spelling on both engines: `:name`, never `?`, `@` or `$`.
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt, i);
            if (!name || name[0] != ':') {
                // The statement is not in the cache yet, so the destructor would not free it.
                sqlite3_finalize(stmt);
                throw DbError(DbError::Kind::Usage, std::string("parameters are named (:name): ") + sql);
            }
        }
        _cache.emplace(sql, stmt);
        _inUse[stmt] = true;
        return std::make_unique<SqliteCursor>(*this, stmt, false);
    }

    void exec(const char* sql) override
    {
        char* err = nullptr;
        int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string msg = err ? err : "exec failed";
            sqlite3_free(err);
            // Called for its kind only; the text comes from sqlite3_exec's own message, copied
            // before it was freed.
            DbError e = _error(_db, rc, "exec");
            throw DbError(e.kind, "sqlite exec: " + msg);
        }
    }
    std::int64_t changes() const override { return sqlite3_changes64(_db); }
    // IMMEDIATE takes the write lock at the start, so a competing writer waits at BEGIN instead of
    // failing midway when a read has to become a write.
    const char* beginSql(bool write) const override { return write ? "BEGIN IMMEDIATE" : "BEGIN"; }

    // Readies a cached statement for its next user. The reset ends a read left partway but keeps
    // bound values, so these are cleared separately.
    void release(sqlite3_stmt* stmt)
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        _inUse[stmt] = false;
    }
    sqlite3* handle() const { return _db; }

private:
    sqlite3* _db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> _cache;
    std::unordered_map<sqlite3_stmt*, bool> _inUse;
};

SqliteCursor::SqliteCursor(SqliteBackend& b, sqlite3_stmt* stmt, bool owned) :
    _b(b), _stmt(stmt), _owned(owned), _bound(static_cast<size_t>(sqlite3_bind_parameter_count(stmt)), false)
{
}

SqliteCursor::~SqliteCursor()
{
    // A private statement is in no cache and ends with its cursor; a cached one goes back for
    // reuse.
    if (_owned)
        sqlite3_finalize(_stmt);
    else
        _b.release(_stmt);
}

void SqliteCursor::_check(int rc)
{
    if (rc != SQLITE_OK) throw _error(_b.handle(), rc, "bind");
}

bool SqliteCursor::step()
{
    if (!_started) {
        // SQLite would take an unbound parameter for NULL; PostgreSQL refuses it. Both refuse here.
        for (size_t i = 0; i < _bound.size(); ++i) {
            if (!_bound[i]) {
                throw DbError(DbError::Kind::Usage,
                              std::string("parameter ") + sqlite3_bind_parameter_name(_stmt, static_cast<int>(i + 1)) +
                                  " not bound in: " + sqlite3_sql(_stmt));
            }
        }
        _started = true;
    }
    // After a false result the caller must stop: another sqlite3_step would reset the statement
    // and run it again.
    int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw _error(_b.handle(), rc, "step");
}

}  // namespace

std::unique_ptr<Backend> openSqlite(const std::string& path) { return std::make_unique<SqliteBackend>(path); }

}  // namespace koravel::db
