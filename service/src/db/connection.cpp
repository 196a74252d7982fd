#include "db/connection.h"

#include "db/engines.h"

#include <chrono>
#include <random>
#include <thread>

namespace koravel::db {

bool isPostgresUrl(std::string_view target)
{
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::string redacted(std::string_view target)
{
    std::string out(target);
    if (!isPostgresUrl(out)) return out;
    // scheme://user:password@host/... : the password goes; a password given as ?password=... too.
    const size_t start = out.find("://") + 3;
    const size_t at = out.find('@', start);
    const size_t slash = out.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        const size_t colon = out.find(':', start);
        if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
        if (p > 0 && out[p - 1] != '?' && out[p - 1] != '&') continue;
        size_t end = out.find('&', p);
        out.replace(p + 9, (end == std::string::npos ? out.size() : end) - p - 9, "***");
    }
    return out;
}

Connection::Connection(const std::string& target) :
    _b(isPostgresUrl(target) ? openPostgres(target) : openSqlite(target))
{
}

Connection::~Connection() = default;

std::int64_t Connection::scalar(const char* sql)
{
    auto st = prepare(sql);
    return st.step() ? st.integer(0) : 0;
}

Transaction::Transaction(Connection& conn, Kind kind) : _conn(conn), _nested(conn._depth > 0)
{
    // Taken before BEGIN: a serializable snapshot taken while waiting would be stale once the lock came.
    if (!_nested && kind == Kind::Write && !conn._scope.empty() && conn.dialect() == Dialect::Postgres) {
        auto st = conn.prepare("SELECT pg_advisory_lock(hashtext(:scope))");
        st.bind("scope", conn._scope);
        st.step();
        _lockedScope = conn._scope;
    }
    try {
        // Under the farm's lock no other writer of the farm runs, and the snapshot is taken after it came:
        // REPEATABLE READ gives what SERIALIZABLE would, without the false conflicts SERIALIZABLE finds
        // between different farms whose rows share an index page (they failed writes under load).
        // Rows several farms share (a sign-in counter) still conflict on a concurrent update and are retried.
        if (!_lockedScope.empty())
            conn.exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
        else
            conn.exec(_nested ? "SAVEPOINT koravel_nested" : conn._b->beginSql(kind == Kind::Write));
    } catch (...) {
        _unlockScope();
        throw;
    }
    ++conn._depth;
}

void Transaction::_unlockScope() noexcept
{
    if (_lockedScope.empty()) return;
    try {
        auto st = _conn.prepare("SELECT pg_advisory_unlock(hashtext(:scope))");
        st.bind("scope", _lockedScope);
        st.step();
    } catch (...) {
        // The connection is broken: its session, and with it the lock, ends with it.
    }
    _lockedScope.clear();
}

Transaction::~Transaction()
{
    if (_open) {
        --_conn._depth;
        try {
            if (_nested) {
                _conn.exec("ROLLBACK TO SAVEPOINT koravel_nested");
                _conn.exec("RELEASE SAVEPOINT koravel_nested");
            } else {
                _conn.exec("ROLLBACK");
            }
        } catch (...) {
        }
    }
    _unlockScope();
}

void Transaction::commit()
{
    _conn.exec(_nested ? "RELEASE SAVEPOINT koravel_nested" : "COMMIT");
    _open = false;
    --_conn._depth;
    _unlockScope();
}

void pauseBeforeRetry(int attempt)
{
    thread_local std::minstd_rand rng(std::random_device{}());
    const int ceiling = std::min(200, 5 << std::min(attempt, 5));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(1 + static_cast<int>(rng() % static_cast<unsigned>(ceiling))));
}

}  // namespace koravel::db
