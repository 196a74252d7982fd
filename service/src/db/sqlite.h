// Thin RAII layer over the SQLite C API: prepared statements only, cached per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace koravel::db {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code(code) { }
    int code;                                                  // extended result code
    bool isConstraint() const { return (code & 0xff) == 19; }  // SQLITE_CONSTRAINT
    bool isBusy() const { return (code & 0xff) == 5 || (code & 0xff) == 6; }
};

class Connection;

// A prepared statement borrowed from the connection's cache; reset and unbound when it goes away.
class Stmt {
public:
    Stmt(Connection& conn, sqlite3_stmt* stmt, bool owned);
    Stmt(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt();

    Stmt& bind(int index, const std::string& value);
    Stmt& bind(int index, const char* value);
    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
    Stmt& bind(int index, std::nullopt_t);
    template <typename T>
    Stmt& bind(int index, const std::optional<T>& value)
    {
        if (value) return bind(index, *value);
        return bind(index, std::nullopt);
    }
    // Binds every argument in order, starting at parameter 1.
    template <typename... Args>
    Stmt& bindAll(const Args&... args)
    {
        int i = 1;
        (bind(i++, args), ...);
        return *this;
    }

    bool step();  // true while a row is available
    void run();   // steps to completion, expecting no rows

    bool isNull(int col) const;
    std::string text(int col) const;
    std::optional<std::string> optText(int col) const;
    std::int64_t integer(int col) const;
    std::optional<std::int64_t> optInteger(int col) const;

private:
    Connection* _conn;
    sqlite3_stmt* _stmt;
    bool _owned;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Statements are prepared once per connection and reused; sql must be a constant text.
    Stmt prepare(const char* sql);
    void exec(const char* sql);  // for fixed statements without parameters (pragmas, schema)
    std::int64_t changes() const;
    std::int64_t scalar(const char* sql);
    sqlite3* handle() const { return _db; }
    [[noreturn]] void fail(int rc, const char* context) const;

private:
    friend class Stmt;
    friend class Transaction;
    void _release(sqlite3_stmt* stmt);
    int _depth = 0;  // open Transactions
    sqlite3* _db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> _cache;
    std::unordered_map<sqlite3_stmt*, bool> _inUse;
};

// A transaction: writes start with BEGIN IMMEDIATE so that writers queue up instead of deadlocking.
// Inside another one it is a savepoint: its commit becomes part of the outer transaction (so a caller
// can make a handler's writes and its own record of them one atomic write).
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Connection& conn, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& _conn;
    bool _open = true;
    bool _nested = false;
};

}  // namespace koravel::db
