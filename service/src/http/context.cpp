#include "http/context.h"

#include "auth/jwt.h"
#include "domain/text.h"

#include <cctype>
#include <iostream>

namespace koravel::http {

namespace {

const char* const _sessionRejected = "Oturumunuzun süresi doldu. Lütfen tekrar giriş yapın.";

std::string _codeList(std::initializer_list<const char*> codes)
{
    std::string out;
    for (const char* c : codes) {
        if (!out.empty()) out += ", ";
        out += c;
    }
    return out;
}

std::optional<Caller> _authenticate(Ctx& c)
{
    const std::string header = c.req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    auto claims = jwt::verify(header.substr(prefix.size()), c.svc.signingKey, clock::nowSeconds());
    if (!claims) return std::nullopt;
    // The session must still stand: logout, a detected token reuse and account deletion end it at once.
    auto st = c.db().prepare(
        "SELECT 1 FROM sessions s JOIN users u ON u.id = s.user_id "
        "WHERE s.id = ? AND s.user_id = ? AND u.farm_id = ? AND s.revoked_at IS NULL AND s.expires_at > ?");
    st.bindAll(claims->sessionId, claims->userId, claims->farmId, clock::nowSeconds());
    if (!st.step()) return std::nullopt;
    return Caller{claims->userId, claims->farmId, claims->sessionId};
}

}  // namespace

void badField(const std::string& key, const std::string& problem)
{
    throw HttpError(400, "\"" + key + "\" alanı " + problem, key);
}

void notFound(const std::string& message) { throw HttpError(404, message); }

void conflict(const std::string& message, const std::string& field) { throw HttpError(409, message, field); }

std::string errorJson(const std::string& message, const std::string& field)
{
    Json j = {{"message", message}};
    if (!field.empty()) j["field"] = field;
    return j.dump();
}

// ---- Body ----

std::string Body::requiredText(const char* key, size_t maxLength) const
{
    if (!_j.contains(key) || _j[key].is_null()) badField(key, "gerekli.");
    auto v = optionalText(key, maxLength);
    if (!v || v->empty()) badField(key, "boş olamaz.");
    return *v;
}

std::optional<std::string> Body::optionalText(const char* key, size_t maxLength) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    if (!_j[key].is_string()) badField(key, "metin olmalı.");
    std::string v = text::trim(_j[key].get<std::string>());
    if (v.size() > maxLength) badField(key, "en fazla " + std::to_string(maxLength) + " bayt olabilir.");
    return v;
}

std::string Body::rawText(const char* key, size_t maxLength) const
{
    if (!_j.contains(key) || _j[key].is_null()) badField(key, "gerekli.");
    if (!_j[key].is_string()) badField(key, "metin olmalı.");
    std::string v = _j[key].get<std::string>();
    if (v.size() > maxLength) badField(key, "en fazla " + std::to_string(maxLength) + " bayt olabilir.");
    return v;
}

Date Body::requiredDate(const char* key) const
{
    auto d = optionalDate(key);
    if (!d) badField(key, "gerekli.");
    return *d;
}

std::optional<Date> Body::optionalDate(const char* key) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    if (!_j[key].is_string()) badField(key, "YYYY-AA-GG biçiminde bir tarih olmalı.");
    std::string t = _j[key].get<std::string>();
    // A full ISO date-time is accepted for its calendar day.
    if (t.size() > 10 && t[10] == 'T') t = t.substr(0, 10);
    auto d = Date::parse(t);
    if (!d) badField(key, "YYYY-AA-GG biçiminde geçerli bir tarih olmalı.");
    return d;
}

std::optional<bool> Body::optionalBool(const char* key) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    if (!_j[key].is_boolean()) badField(key, "true ya da false olmalı.");
    return _j[key].get<bool>();
}

std::int64_t Body::requiredInt(const char* key, std::int64_t min, std::int64_t max) const
{
    auto v = optionalInt(key, min, max);
    if (!v) badField(key, "gerekli.");
    return *v;
}

std::optional<std::int64_t> Body::optionalInt(const char* key, std::int64_t min, std::int64_t max) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    const auto& v = _j[key];
    bool integral = v.is_number_integer();
    std::int64_t n = integral ? v.get<std::int64_t>() : 0;
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) integral = false;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 30.0 is thirty; 1.5 or an enormous number is not a whole number of days.
        if (d > -1e12 && d < 1e12 && d == static_cast<double>(static_cast<std::int64_t>(d))) {
            integral = true;
            n = static_cast<std::int64_t>(d);
        }
    }
    if (!integral || n < min || n > max) {
        badField(key, std::to_string(min) + " ile " + std::to_string(max) + " arasında bir tam sayı olmalı.");
    }
    return n;
}

std::string Body::requiredCode(const char* key, std::initializer_list<const char*> codes) const
{
    auto v = optionalCode(key, codes);
    if (!v) badField(key, "gerekli.");
    return *v;
}

std::optional<std::string> Body::optionalCode(const char* key, std::initializer_list<const char*> codes) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    if (_j[key].is_string()) {
        std::string v = _j[key].get<std::string>();
        for (const char* c : codes) {
            if (v == c) return v;
        }
    }
    badField(key, "şunlardan biri olmalı: " + _codeList(codes) + ".");
}

// ---- Ctx ----

Body Ctx::body() const
{
    if (!text::isValidUtf8(req.body)) throw HttpError(400, "İstek gövdesi UTF-8 olmalı.");
    auto j = nlohmann::json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw HttpError(400, "İstek gövdesi bir JSON nesnesi olmalı.");
    return Body(std::move(j));
}

std::optional<std::string> Ctx::query(const char* key) const
{
    if (!req.has_param(key)) return std::nullopt;
    return req.get_param_value(key);
}

std::int64_t Ctx::queryInt(const char* key, std::int64_t fallback, std::int64_t min, std::int64_t max) const
{
    auto v = query(key);
    if (!v) return fallback;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    if (v->empty() || *end != '\0' || n < min) {
        throw HttpError(
            400, "\"" + std::string(key) + "\" parametresi en az " + std::to_string(min) + " olan bir tam sayı olmalı.",
            key);
    }
    return std::min<std::int64_t>(n, max);
}

bool Ctx::queryBool(const char* key) const
{
    auto v = query(key);
    if (!v || v->empty() || *v == "false" || *v == "0") return false;
    if (*v == "true" || *v == "1") return true;
    throw HttpError(400, "\"" + std::string(key) + "\" parametresi true ya da false olmalı.", key);
}

void Ctx::json(int status, const Json& body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void Ctx::bytes(int status, const std::string& contentType, std::string body, const std::string& fileName)
{
    // filename= carries a plain-ASCII stand-in (quotes, backslashes and control bytes replaced);
    // filename* (RFC 5987) carries the exact UTF-8 name when it is not plain ASCII.
    std::string ascii;
    bool utf8 = false;
    for (unsigned char ch : fileName) {
        utf8 = utf8 || ch >= 0x80;
        const bool safe = ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\' && ch != '/';
        ascii += safe ? static_cast<char>(ch) : '_';
    }
    std::string disposition = "attachment; filename=\"" + ascii + "\"";
    if (utf8) {
        static const char* hex = "0123456789ABCDEF";
        disposition += "; filename*=UTF-8''";
        for (unsigned char ch : fileName) {
            if (std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_') {
                disposition += static_cast<char>(ch);
            } else {
                disposition += '%';
                disposition += hex[ch >> 4];
                disposition += hex[ch & 15];
            }
        }
    }
    res.status = status;
    res.set_header("Content-Disposition", disposition);
    res.set_content(std::move(body), contentType);
}

// ---- Router ----

httplib::Server::Handler Router::_wrap(Handler h, Access access)
{
    // The router is only a helper of registration: capture the services, not the router.
    Services* svc = &_svc;
    return [svc, h = std::move(h), access](const httplib::Request& req, httplib::Response& res) {
        Ctx c{req, res, *svc, std::nullopt};
        try {
            if (access == Access::Authenticated) {
                c.caller = _authenticate(c);
                if (!c.caller) throw HttpError(401, _sessionRejected);
            }
            h(c);
        } catch (const HttpError& e) {
            res.status = e.status;
            res.set_content(errorJson(e.what(), e.field), "application/json; charset=utf-8");
        } catch (const db::SqliteError& e) {
            std::cerr << "koravel-service: database error on " << req.method << " " << req.path << ": " << e.what()
                      << "\n";
            res.status = e.isBusy() ? 503 : 500;
            res.set_content(errorJson(e.isBusy() ? "Sunucu şu anda çok meşgul. Lütfen birazdan tekrar deneyin."
                                                 : "Sunucuda beklenmeyen bir hata oluştu."),
                            "application/json; charset=utf-8");
        } catch (const std::exception& e) {
            std::cerr << "koravel-service: error on " << req.method << " " << req.path << ": " << e.what() << "\n";
            res.status = 500;
            res.set_content(errorJson("Sunucuda beklenmeyen bir hata oluştu."), "application/json; charset=utf-8");
        }
    };
}

void Router::get(const std::string& p, Handler h, Access a) { _server.Get(p, _wrap(std::move(h), a)); }
void Router::post(const std::string& p, Handler h, Access a) { _server.Post(p, _wrap(std::move(h), a)); }
void Router::patch(const std::string& p, Handler h, Access a) { _server.Patch(p, _wrap(std::move(h), a)); }
void Router::del(const std::string& p, Handler h, Access a) { _server.Delete(p, _wrap(std::move(h), a)); }

void installErrorHandlers(httplib::Server& server)
{
    httplib::Server::HandlerWithResponse onError = [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;  // a handler's own answer
        std::string message;
        switch (res.status) {
        case 404:
            message = "İstenen adres bulunamadı.";
            break;
        case 405:
            message = "Bu adres bu yöntemi desteklemiyor.";
            break;
        case 413:
            message = "İstek gövdesi çok büyük.";
            break;
        case 400:
            message = "İstek okunamadı.";
            break;
        default:
            message = "İstek işlenemedi (" + std::to_string(res.status) + ").";
        }
        res.set_content(errorJson(message), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(onError);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(errorJson("Sunucuda beklenmeyen bir hata oluştu."), "application/json; charset=utf-8");
    });
}

}  // namespace koravel::http
