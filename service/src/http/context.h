// What every route handler works with: the request, the answer, the shared services, the caller,
// and the failures that become {"message": ...} answers.
#pragma once

#include "app/settings.h"
#include "auth/roles.h"
#include "db/database.h"
#include "domain/dates.h"
#include "domain/fertility_cache.h"
#include "http/exchange.h"
#include "http/server.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravel::http {

using Json = nlohmann::ordered_json;

// How long the answer of a POST made with an Idempotency-Key is kept for a repeat of it.
inline constexpr std::int64_t kIdempotencySeconds = 24 * 3600;

// A failure with its status and a finished Turkish sentence; `field` names the broken body key, if any.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message, std::string field = {}) :
        std::runtime_error(message), status(status), field(std::move(field))
    {
    }
    int status;
    std::string field;
};

// Thrown by Ctx::stopIfGone when nobody waits for the answer any more; the request ends without one.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "the client is gone"; }
};

[[noreturn]] void badField(const std::string& key, const std::string& problem);
[[noreturn]] void notFound(const std::string& message);
[[noreturn]] void conflict(const std::string& message, const std::string& field = {});

struct Services {
    db::Database& db;
    const Settings& settings;
    std::string signingKey;
    std::string localProofKey;  // local-proof.key, read once at start (auth/local_proof.h)
    // The year's fertility figures by farm, valid while the farm's fertility version holds.
    std::shared_ptr<fertility::SummaryCache> fertilitySummaries = std::make_shared<fertility::SummaryCache>();
};

struct Caller {
    std::string userId, farmId, sessionId;
    auth::Role role = auth::Role::Viewer;  // read from the membership on every request
};

// The JSON object of a request body with strict, field-naming readers.
class Body {
public:
    explicit Body(nlohmann::json object) : _j(std::move(object)) { }
    bool has(const char* key) const { return _j.contains(key); }
    bool isNull(const char* key) const { return _j.contains(key) && _j[key].is_null(); }
    const nlohmann::json& raw() const { return _j; }

    std::string requiredText(const char* key, size_t maxLength = 100) const;  // trimmed, not empty
    // Texts are trimmed and NFC-normalised; control, bidi and zero-width characters are refused.
    std::optional<std::string> optionalText(const char* key, size_t maxLength = 100) const;   // trimmed; null = none
    std::optional<std::string> optionalNote(const char* key, size_t maxLength = 1000) const;  // may hold line breaks
    std::string rawText(const char* key, size_t maxLength = 200) const;                       // required, not trimmed
    // Days are exactly YYYY-MM-DD, from 1900-01-01 to two years after today.
    Date requiredDate(const char* key) const;
    std::optional<Date> optionalDate(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    std::int64_t requiredInt(const char* key, std::int64_t min, std::int64_t max) const;
    std::optional<std::int64_t> optionalInt(const char* key, std::int64_t min, std::int64_t max) const;
    std::string requiredCode(const char* key, std::initializer_list<const char*> codes) const;
    std::optional<std::string> optionalCode(const char* key, std::initializer_list<const char*> codes) const;

private:
    nlohmann::json _j;
};

struct Ctx {
    const Request& req;
    Response& res;
    Services& svc;
    std::optional<Caller> caller;

    const Caller& auth() const { return *caller; }
    db::Connection& db() { return svc.db.conn(); }
    std::string param(size_t i) const { return i < req.matches.size() ? req.matches[i] : std::string(); }
    Body body() const;  // 400 unless the body is a JSON object
    // Whether the client has gone (closed the connection, or its deadline cut it); long work asks
    // between its steps, through stopIfGone, which throws Cancelled.
    bool cancelled() const { return req.gone && req.gone(); }
    void stopIfGone() const
    {
        if (cancelled()) throw Cancelled();
    }
    // Query readers: absent gives the fallback; a broken value answers 400 naming the key.
    std::optional<std::string> query(const char* key) const;
    std::int64_t queryInt(const char* key, std::int64_t fallback, std::int64_t min, std::int64_t max) const;
    bool queryBool(const char* key) const;

    void json(int status, const Json& body);
    void noContent()
    {
        res.status = 204;
        res.body.clear();
        res.contentType.clear();
    }
    // File bytes for download: the type, and `fileName` (UTF-8) as an attachment name; empty: inline.
    void bytes(int status, std::string contentType, std::string body, std::string fileName = {});
};

using Handler = std::function<void(Ctx&)>;

// Registers routes with the shared wrapping: authentication, the caller's role against the route's rule
// (auth/roles.h), error mapping, JSON answers.
class Router {
public:
    Router(Server& server, Services& services) : _server(server), _svc(services) { }
    enum class Access { Public, Authenticated };
    struct Registered {
        std::string method, pattern;
        Access access;
    };
    // Patterns by path segments with {id} parameters, e.g. "/animals/{id}" (see routing.h); the
    // handler reads the parameters as c.param(1), c.param(2), ...
    void get(const std::string& pattern, Handler h, Access a = Access::Authenticated, Lane l = Lane::Normal);
    void post(const std::string& pattern, Handler h, Access a = Access::Authenticated, Lane l = Lane::Normal,
              BodyRule body = {});
    void patch(const std::string& pattern, Handler h, Access a = Access::Authenticated, Lane l = Lane::Normal);
    void del(const std::string& pattern, Handler h, Access a = Access::Authenticated, Lane l = Lane::Normal);

    // Every route registered so far, in order (the members test walks them against the role table).
    const std::vector<Registered>& registered() const { return _registered; }

private:
    void _add(const char* method, const std::string& pattern, Handler h, Access a, Lane l, BodyRule body = {});
    RawHandler _wrap(Handler h, Access a, std::optional<auth::Need> need);
    Server& _server;
    Services& _svc;
    std::vector<Registered> _registered;
};

// Answers for statuses that no handler produced (404 of an unknown path, 405, 411, 413, 414, 415; 429:
// the export lane is full; 503: no worker in time, or too many bodies on their way).
Response errorAnswer(int status);
std::string errorJson(const std::string& message, const std::string& field = {});

}  // namespace koravel::http
