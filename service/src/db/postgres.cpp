// The PostgreSQL engine through libpq. Statements are sent with their parameters apart from the text
// (never spliced into it); `:name` becomes `$n` once per statement text. Text values go untyped, so
// the server reads them as the column they meet (a day as DATE), integers as BIGINT.
#include "db/engines.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace koravel::db {

namespace {

constexpr Oid kInt8 = 20;

bool _identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool _identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

// Named parameters to positional ones. Quoted texts and identifiers, comments and `::` casts are left
// as they are; a `?`, `$n` or `@name` parameter is refused, as SQLite refuses it.
Translated translateNamed(const std::string& sql)
{
    Translated out;
    std::unordered_map<std::string, size_t> index;
    const size_t n = sql.size();
    for (size_t i = 0; i < n;) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            size_t j = i + 1;
            while (j < n && !(sql[j] == c && (j + 1 >= n || sql[j + 1] != c))) j += (sql[j] == c) ? 2 : 1;
            out.text.append(sql, i, j + 1 - i);
            i = j + 1;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            if (j == std::string::npos) j = n;
            out.text.append(sql, i, j - i);
            i = j;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') {
            out.text += "::";
            i += 2;
        } else if (c == ':' && i + 1 < n && _identStart(sql[i + 1])) {
            size_t j = i + 1;
            while (j < n && _identChar(sql[j])) ++j;
            std::string name = sql.substr(i + 1, j - i - 1);
            auto [it, fresh] = index.emplace(name, out.names.size() + 1);
            if (fresh) out.names.push_back(name);
            out.text += "$" + std::to_string(it->second);
            i = j;
        } else if (c == '?' || (c == '$' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1]))) ||
                   (c == '@' && i + 1 < n && _identStart(sql[i + 1]))) {
            throw DbError(DbError::Kind::Usage, "parameters are named (:name): " + sql);
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

namespace {

DbError _error(PGconn* conn, const PGresult* res, const std::string& context)
{
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const std::string code = state ? state : "";
    DbError::Kind kind = DbError::Kind::Other;
    // Every write checks its unique keys first; a unique violation then means a concurrent transaction
    // inserted the key after this one's snapshot: a lost race, run again like a serialization failure
    // (the check then sees the row and answers as it should).
    if (code == "40001" || code == "40P01" || code == "23505")
        kind = DbError::Kind::Serialization;
    else if (code.rfind("23", 0) == 0)
        kind = DbError::Kind::Constraint;
    else if (code == "53300" || code == "57P03" || code == "55P03" || code == "53400")
        kind = DbError::Kind::Busy;
    std::string message = res ? PQresultErrorMessage(res) : "";
    if (message.empty()) message = PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return DbError(kind, "postgresql " + context + (code.empty() ? "" : " (" + code + ")") + ": " + message);
}

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

class PgBackend;

class PgCursor : public Cursor {
public:
    PgCursor(PgBackend& b, const Translated& t) :
        _b(b), _t(t), _values(t.names.size()), _types(t.names.size(), 0), _bound(t.names.size(), false)
    {
    }
    void bindText(std::string_view name, const std::string& value) override
    {
        size_t i = _index(name);
        _values[i] = value;
        _types[i] = 0;
    }
    void bindInt(std::string_view name, std::int64_t value) override
    {
        size_t i = _index(name);
        _values[i] = std::to_string(value);
        _types[i] = kInt8;
    }
    void bindNull(std::string_view name) override
    {
        size_t i = _index(name);
        _values[i].reset();
        _types[i] = 0;
    }
    bool step() override;
    bool isNull(int col) const override { return PQgetisnull(_res.get(), _row, col) != 0; }
    std::string text(int col) const override
    {
        const char* v = PQgetvalue(_res.get(), _row, col);
        return std::string(v, static_cast<size_t>(PQgetlength(_res.get(), _row, col)));
    }
    std::int64_t integer(int col) const override
    {
        const char* v = PQgetvalue(_res.get(), _row, col);
        if (v[0] == 't' && v[1] == 0) return 1;  // a boolean result (EXISTS, a comparison)
        if (v[0] == 'f' && v[1] == 0) return 0;
        return std::strtoll(v, nullptr, 10);
    }

private:
    size_t _index(std::string_view name)
    {
        for (size_t i = 0; i < _t.names.size(); ++i) {
            if (_t.names[i] == name) {
                _bound[i] = true;
                return i;
            }
        }
        throw DbError(DbError::Kind::Usage, "no parameter :" + std::string(name) + " in: " + _t.text);
    }
    PgBackend& _b;
    const Translated& _t;
    std::vector<std::optional<std::string>> _values;
    std::vector<Oid> _types;
    std::vector<bool> _bound;
    Result _res;
    int _row = -1;
    bool _started = false;
};

class PgBackend : public Backend {
public:
    explicit PgBackend(const std::string& url)
    {
        _conn = PQconnectdb(url.c_str());
        if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
            std::string message = _conn ? PQerrorMessage(_conn) : "out of memory";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            PQfinish(_conn);
            _conn = nullptr;
            throw DbError(DbError::Kind::Busy, "cannot connect to " + redacted(url) + ": " + message);
        }
        // Days come back as YYYY-MM-DD and instants are UTC, whatever the server's defaults.
        exec("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET TimeZone = 'UTC'; "
             "SET lock_timeout = '15s'; SET client_min_messages = 'warning'");
    }
    ~PgBackend() override { PQfinish(_conn); }
    Dialect dialect() const override { return Dialect::Postgres; }

    std::unique_ptr<Cursor> prepare(const char* sql) override
    {
        auto it = _translated.find(sql);
        if (it == _translated.end()) it = _translated.emplace(sql, translateNamed(sql)).first;
        return std::make_unique<PgCursor>(*this, it->second);
    }
    void exec(const char* sql) override
    {
        Result res(PQexec(_conn, sql));
        const auto status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw _error(_conn, res.get(), "exec");
        _changes = std::strtoll(PQcmdTuples(res.get()), nullptr, 10);
    }
    std::int64_t changes() const override { return _changes; }
    // Writes without a farm's lock are SERIALIZABLE (a farm's own write runs REPEATABLE READ under
    // its lock: Transaction): instances side by side behave as one writer would; the loser of a
    // conflict is run again (db::retrying). Reads see one snapshot and never fail for a conflict.
    const char* beginSql(bool write) const override
    {
        return write ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    }

    PGconn* conn() const { return _conn; }
    void setChanges(std::int64_t n) { _changes = n; }

private:
    PGconn* _conn = nullptr;
    std::int64_t _changes = 0;
    std::unordered_map<std::string, Translated> _translated;
};

bool PgCursor::step()
{
    if (!_started) {
        for (size_t i = 0; i < _bound.size(); ++i) {
            if (!_bound[i])
                throw DbError(DbError::Kind::Usage, "parameter :" + _t.names[i] + " not bound in: " + _t.text);
        }
        std::vector<const char*> values(_values.size());
        for (size_t i = 0; i < _values.size(); ++i) values[i] = _values[i] ? _values[i]->c_str() : nullptr;
        _res.reset(PQexecParams(_b.conn(), _t.text.c_str(), static_cast<int>(values.size()), _types.data(),
                                values.data(), nullptr, nullptr, 0));
        const auto status = _res ? PQresultStatus(_res.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw _error(_b.conn(), _res.get(), "step");
        _b.setChanges(std::strtoll(PQcmdTuples(_res.get()), nullptr, 10));
        _started = true;
    }
    ++_row;
    return _row < PQntuples(_res.get());
}

}  // namespace

std::unique_ptr<Backend> openPostgres(const std::string& url) { return std::make_unique<PgBackend>(url); }

}  // namespace koravel::db
