// The database behind the service, one interface for its two engines: an embedded SQLite file (the
// default) or a PostgreSQL server (libpq). SQL texts name their parameters (`:farm_id`) and are bound
// by name; only the stores under store/ write SQL.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace koravel::db {

enum class Dialect { Sqlite, Postgres };

class DbError : public std::runtime_error {
public:
    enum class Kind {
        Other,
        Constraint,     // a UNIQUE, CHECK or foreign key refused the write
        Busy,           // the database is locked or out of connections: a 503, try again later
        Serialization,  // a concurrent transaction won (PostgreSQL): the transaction may be run again
        Usage,          // the program's own mistake: an unknown or unbound parameter, a positional one
    };
    DbError(Kind kind, const std::string& what) : std::runtime_error(what), kind(kind) { }
    Kind kind;
    bool isConstraint() const { return kind == Kind::Constraint; }
    bool isBusy() const { return kind == Kind::Busy; }
    bool isRetryable() const { return kind == Kind::Serialization; }
};

// What an engine gives for one prepared statement.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void bindText(std::string_view name, const std::string& value) = 0;
    virtual void bindInt(std::string_view name, std::int64_t value) = 0;
    virtual void bindNull(std::string_view name) = 0;
    virtual bool step() = 0;
    virtual bool isNull(int col) const = 0;
    virtual std::string text(int col) const = 0;
    virtual std::int64_t integer(int col) const = 0;
};

// One prepared statement; parameters are bound by name (without the colon), every one of them before
// the first step, or the step throws.
class Stmt {
public:
    explicit Stmt(std::unique_ptr<Cursor> cursor) : _c(std::move(cursor)) { }
    Stmt(Stmt&&) noexcept = default;
    Stmt& operator=(Stmt&&) noexcept = default;

    Stmt& bind(std::string_view name, const std::string& value)
    {
        _c->bindText(name, value);
        return *this;
    }
    Stmt& bind(std::string_view name, const char* value) { return bind(name, std::string(value)); }
    Stmt& bind(std::string_view name, std::int64_t value)
    {
        _c->bindInt(name, value);
        return *this;
    }
    Stmt& bind(std::string_view name, int value) { return bind(name, static_cast<std::int64_t>(value)); }
    Stmt& bind(std::string_view name, bool value) { return bind(name, static_cast<std::int64_t>(value ? 1 : 0)); }
    Stmt& bind(std::string_view name, std::nullopt_t)
    {
        _c->bindNull(name);
        return *this;
    }
    template <typename T>
    Stmt& bind(std::string_view name, const std::optional<T>& value)
    {
        if (value) return bind(name, *value);
        return bind(name, std::nullopt);
    }

    bool step() { return _c->step(); }  // true while a row is available
    void run()                          // steps to completion
    {
        while (step()) { }
    }

    bool isNull(int col) const { return _c->isNull(col); }
    std::string text(int col) const { return _c->text(col); }
    std::optional<std::string> optText(int col) const
    {
        if (isNull(col)) return std::nullopt;
        return text(col);
    }
    std::int64_t integer(int col) const { return _c->integer(col); }
    std::optional<std::int64_t> optInteger(int col) const
    {
        if (isNull(col)) return std::nullopt;
        return integer(col);
    }

private:
    std::unique_ptr<Cursor> _c;
};

// What an engine gives for one connection.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Dialect dialect() const = 0;
    virtual std::unique_ptr<Cursor> prepare(const char* sql) = 0;
    virtual void exec(const char* sql) = 0;
    virtual std::int64_t changes() const = 0;
    virtual const char* beginSql(bool write) const = 0;
};

// One statement in both dialects, where they must differ (date arithmetic, the order of insertion,
// new random ids, text search); the store that needs it writes both texts side by side.
struct Dialects {
    const char* sqlite;
    const char* postgres;
};

class Connection {
public:
    // A file path opens (creating) an SQLite file; postgresql:// or postgres:// a PostgreSQL database.
    explicit Connection(const std::string& target);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Dialect dialect() const { return _b->dialect(); }
    // sql must be a constant text: statements are prepared once per connection and reused.
    Stmt prepare(const char* sql) { return Stmt(_b->prepare(sql)); }
    Stmt prepare(const Dialects& sql) { return prepare(dialect() == Dialect::Postgres ? sql.postgres : sql.sqlite); }
    void exec(const char* sql) { _b->exec(sql); }           // fixed statements without parameters (schema)
    std::int64_t changes() const { return _b->changes(); }  // rows written by the last statement
    std::int64_t scalar(const char* sql);
    void ping() { scalar("SELECT 1"); }  // throws when the database cannot answer
    bool inTransaction() const { return _depth > 0; }
    // The farm whose records the coming writes touch. On PostgreSQL a write transaction of a scope
    // first takes that scope's advisory lock, so writers of one farm queue up (as on SQLite) instead
    // of failing each other's serializable commits over the farm's counters; other farms go on.
    void setWriteScope(std::string scope) { _scope = std::move(scope); }
    const std::string& writeScope() const { return _scope; }

private:
    friend class Transaction;
    std::string _scope;
    std::unique_ptr<Backend> _b;
    int _depth = 0;
};

bool isPostgresUrl(std::string_view target);
// The target for messages and logs: a PostgreSQL URL without its password.
std::string redacted(std::string_view target);

// A transaction. SQLite: writes start with BEGIN IMMEDIATE so that writers queue up instead of
// deadlocking. PostgreSQL: a farm's write takes the farm's advisory lock and runs REPEATABLE READ
// under it; any other write is SERIALIZABLE; so concurrent instances behave as the single writer
// did. A transaction that loses a conflict throws DbError::Serialization and is run again by its caller
// (see retrying()). Inside another one it is a savepoint: its commit becomes part of the outer
// transaction (so a caller can make a handler's writes and its own record of them one atomic write).
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Connection& conn, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void _unlockScope() noexcept;
    Connection& _conn;
    bool _open = true;
    bool _nested = false;
    std::string _lockedScope;  // the advisory lock this transaction holds (PostgreSQL), if any
};

// Runs work (which opens its own transaction) again while the database reports a serialization
// failure or deadlock, a few times with a short random pause; outside any transaction only.
template <typename F>
auto retrying(Connection& conn, F&& work) -> decltype(work());
void pauseBeforeRetry(int attempt);
inline constexpr int kMaxAttempts = 8;

template <typename F>
auto retrying(Connection& conn, F&& work) -> decltype(work())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return work();
        } catch (const DbError& e) {
            if (!e.isRetryable() || conn.inTransaction() || attempt >= kMaxAttempts) throw;
            pauseBeforeRetry(attempt);
        }
    }
}

}  // namespace koravel::db
