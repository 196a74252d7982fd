// What every route handler works with: the request, the answer, the shared services, the caller,
// and the failures that become {"message": ...} answers.
#pragma once

#include "app/settings.h"
#include "db/database.h"
#include "domain/dates.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

namespace koravel::http {

using Json = nlohmann::ordered_json;

// A failure with its status and a finished Turkish sentence; `field` names the broken body key, if any.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message, std::string field = {}) :
        std::runtime_error(message), status(status), field(std::move(field))
    {
    }
    int status;
    std::string field;
};

[[noreturn]] void badField(const std::string& key, const std::string& problem);
[[noreturn]] void notFound(const std::string& message);
[[noreturn]] void conflict(const std::string& message, const std::string& field = {});

struct Services {
    db::Database& db;
    const Settings& settings;
    std::string signingKey;
};

struct Caller {
    std::string userId, farmId, sessionId;
};

// The JSON object of a request body with strict, field-naming readers.
class Body {
public:
    explicit Body(nlohmann::json object) : _j(std::move(object)) { }
    bool has(const char* key) const { return _j.contains(key); }
    bool isNull(const char* key) const { return _j.contains(key) && _j[key].is_null(); }
    const nlohmann::json& raw() const { return _j; }

    std::string requiredText(const char* key, size_t maxLength = 100) const;                 // trimmed, not empty
    std::optional<std::string> optionalText(const char* key, size_t maxLength = 100) const;  // trimmed; null = none
    std::string rawText(const char* key, size_t maxLength = 200) const;                      // required, not trimmed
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
    const httplib::Request& req;
    httplib::Response& res;
    Services& svc;
    std::optional<Caller> caller;

    const Caller& auth() const { return *caller; }
    db::Connection& db() { return svc.db.conn(); }
    std::string param(size_t i) const { return req.matches[static_cast<int>(i)]; }
    Body body() const;  // 400 unless the body is a JSON object
    // Query readers: absent gives the fallback; a broken value answers 400 naming the key.
    std::optional<std::string> query(const char* key) const;
    std::int64_t queryInt(const char* key, std::int64_t fallback, std::int64_t min, std::int64_t max) const;
    bool queryBool(const char* key) const;

    void json(int status, const Json& body);
    void noContent() { res.status = 204; }
    // A file to save: the bytes with their type and a content-disposition naming the file.
    void bytes(int status, const std::string& contentType, std::string body, const std::string& fileName);
};

using Handler = std::function<void(Ctx&)>;

// Registers routes with the shared wrapping: authentication, error mapping, JSON answers.
class Router {
public:
    Router(httplib::Server& server, Services& services) : _server(server), _svc(services) { }
    enum class Access { Public, Authenticated };
    void get(const std::string& pattern, Handler h, Access a = Access::Authenticated);
    void post(const std::string& pattern, Handler h, Access a = Access::Authenticated);
    void patch(const std::string& pattern, Handler h, Access a = Access::Authenticated);
    void del(const std::string& pattern, Handler h, Access a = Access::Authenticated);

private:
    httplib::Server::Handler _wrap(Handler h, Access a);
    httplib::Server& _server;
    Services& _svc;
};

// Answers for statuses that no handler produced (404 of an unknown path, 413, 400 of a broken request).
void installErrorHandlers(httplib::Server& server);
std::string errorJson(const std::string& message, const std::string& field = {});

}  // namespace koravel::http
