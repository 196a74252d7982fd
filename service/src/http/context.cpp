#include "http/context.h"

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "domain/text.h"
#include "store/idempotency.h"
#include "store/sessions.h"

#include <cctype>
#include <iostream>
#include <vector>

namespace koravel::http {

namespace {

const char* const _jsonType = "application/json; charset=utf-8";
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
    const std::string header = c.req.header("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    auto claims = jwt::verify(header.substr(prefix.size()), c.svc.signingKey, clock::nowSeconds());
    if (!claims) return std::nullopt;
    // The session must still stand: logout, a detected token reuse and account deletion end it at once.
    // The member's role is read with it, so a changed role or a removal counts from the next request.
    auto role = store::sessions::activeRole(c.db(), claims->sessionId, claims->userId, claims->farmId,
                                            clock::nowSeconds());
    if (!role) return std::nullopt;
    return Caller{claims->userId, claims->farmId, claims->sessionId, *role};
}

// A POST with an Idempotency-Key is acted on once per (account, key): its writes and the record of its
// answer are one transaction, so a repeat (a retry after a lost answer, even one racing the first) finds
// either nothing or the finished answer, and gets that answer again. Failures are not kept: nothing was
// written, and a repeat is judged afresh.
void _once(Ctx& c, const Handler& h)
{
    const std::string key = c.req.header("Idempotency-Key");
    bool printable = key.size() <= 200;
    for (unsigned char ch : key) printable = printable && ch > 0x20 && ch < 0x7f;
    if (!printable) throw HttpError(400, "Idempotency-Key en fazla 200 görünür ASCII karakter olmalı.");
    // The query is part of the request where there is one (an import's dry run and its real run differ
    // only there); without one the hash is what it always was.
    std::string query;
    for (const auto& [k, v] : c.req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
    const std::string hash = crypto::sha256Hex(c.req.method + " " + c.req.path + query + "\n" + c.req.body);
    const std::int64_t now = clock::nowSeconds();
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    {
        if (auto kept = store::idempotency::find(db, c.auth().userId, key, now - kIdempotencySeconds)) {
            if (kept->requestHash != hash) {
                throw HttpError(422,
                                "Bu Idempotency-Key başka bir istekle kullanılmış; yeni kayıt için yeni bir "
                                "anahtar gönderin.");
            }
            c.res = Response{};
            c.res.status = kept->status;
            c.res.contentType = kept->contentType;
            c.res.body = kept->body;
            return;
        }
    }
    h(c);
    if (c.res.status < 200 || c.res.status >= 300) return;  // rolled back with the handler's writes
    store::idempotency::keep(db, c.auth().userId, key, {hash, c.res.status, c.res.contentType, c.res.body}, now);
    tx.commit();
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

namespace {

const char* const _invisibleProblem = "görünmeyen ya da yazı yönünü değiştiren karakter içeremez.";

// Builds the JSON value as the library's own parser does, but stops at a key written twice in one
// object (at any depth): the library would keep the last, so a check could pass on one value while
// another is meant. Each key is placed with one map insertion, so this costs what plain parsing does.
class _StrictJson : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;
    explicit _StrictJson(json& root) : _root(root) { }
    std::optional<std::string> repeated;
    bool repeatedAtTop = false;  // a key of the body's own object

    bool null() override { return _put(nullptr); }
    bool boolean(bool v) override { return _put(v); }
    bool number_integer(number_integer_t v) override { return _put(v); }
    bool number_unsigned(number_unsigned_t v) override { return _put(v); }
    bool number_float(number_float_t v, const string_t&) override { return _put(v); }
    bool string(string_t& v) override { return _put(std::move(v)); }
    bool binary(binary_t& v) override { return _put(json::binary(std::move(v))); }
    bool start_object(std::size_t) override { return _open(json::object()); }
    bool end_object() override { return _close(); }
    bool start_array(std::size_t) override { return _open(json::array()); }
    bool end_array() override { return _close(); }
    bool key(string_t& k) override
    {
        auto [slot, added] = _containers.back()->get_ref<json::object_t&>().try_emplace(std::move(k));
        if (!added) {
            repeated = k;  // try_emplace leaves it in place when the key is there already
            repeatedAtTop = _containers.size() == 1;
            return false;
        }
        _slot = &slot->second;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // The new value's place: the root, the end of the open array, or the slot of the last key. A
    // container stays the last of its parent while it is open, so the pointers held stay valid.
    json* _place(json v)
    {
        if (_containers.empty()) {
            _root = std::move(v);
            return &_root;
        }
        json& parent = *_containers.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *_slot = std::move(v);
        return _slot;
    }
    bool _put(json v)
    {
        _place(std::move(v));
        return true;
    }
    bool _open(json container)
    {
        _containers.push_back(_place(std::move(container)));
        return true;
    }
    bool _close()
    {
        _containers.pop_back();
        return true;
    }

    json& _root;
    std::vector<json*> _containers;  // the open objects and arrays, innermost last
    json* _slot = nullptr;
};

}  // namespace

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
    auto v = text::visibleNfc(text::trim(_j[key].get<std::string>()));
    if (!v) badField(key, _invisibleProblem);
    if (v->size() > maxLength) badField(key, "en fazla " + std::to_string(maxLength) + " bayt olabilir.");
    return v;
}

std::optional<std::string> Body::optionalNote(const char* key, size_t maxLength) const
{
    if (!_j.contains(key) || _j[key].is_null()) return std::nullopt;
    if (!_j[key].is_string()) badField(key, "metin olmalı.");
    auto v = text::visibleNfc(text::trim(_j[key].get<std::string>()), true);
    if (!v) badField(key, _invisibleProblem);
    if (v->size() > maxLength) badField(key, "en fazla " + std::to_string(maxLength) + " bayt olabilir.");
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
    // Exactly the day: the app sends nothing else, and a text after it (a time, or anything) is refused
    // rather than dropped unseen.
    auto d = Date::parse(_j[key].get<std::string>());
    if (!d) badField(key, "YYYY-AA-GG biçiminde geçerli bir tarih olmalı.");
    // Every day the service stores stays where the date arithmetic of reminders and reports is defined.
    const Date first = *Date::parse("1900-01-01");
    const Date last = clock::today().plusMonths(24);
    if (*d < first || *d > last) badField(key, "1900-01-01 ile " + last.iso() + " arasında bir tarih olmalı.");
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
    nlohmann::json j;
    _StrictJson reader(j);
    const bool read = nlohmann::json::sax_parse(req.body, &reader);
    if (reader.repeated) {
        // The key is named when it can be shown as it is; a field only for the body's own keys.
        const auto shown = text::visibleNfc(*reader.repeated);
        if (!shown || shown->empty() || shown->size() > 64)
            throw HttpError(400, "İstek gövdesinde aynı alan birden fazla kez yazılmış.");
        throw HttpError(400, "\"" + *shown + "\" alanı istek gövdesinde birden fazla kez yazılmış.",
                        reader.repeatedAtTop ? *shown : std::string());
    }
    if (!read || !j.is_object()) throw HttpError(400, "İstek gövdesi bir JSON nesnesi olmalı.");
    return Body(std::move(j));
}

std::optional<std::string> Ctx::query(const char* key) const
{
    if (!req.hasParam(key)) return std::nullopt;
    const std::string value = req.paramValue(key);
    // Query texts reach searches, file names and the headers of exported files: the same rule as body texts.
    if (!text::isValidUtf8(value))
        throw HttpError(400, "\"" + std::string(key) + "\" parametresi geçerli bir UTF-8 metni olmalı.", key);
    auto visible = text::visibleNfc(value);
    if (!visible) throw HttpError(400, "\"" + std::string(key) + "\" parametresi " + _invisibleProblem, key);
    return visible;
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
    res.body = body.dump();
    res.contentType = _jsonType;
}

void Ctx::bytes(int status, std::string contentType, std::string body, std::string fileName)
{
    res.status = status;
    res.body = std::move(body);
    res.contentType = std::move(contentType);
    if (fileName.empty()) return;
    // An ASCII name for old readers, and the exact UTF-8 name percent-encoded (RFC 6266).
    static const char* digits = "0123456789ABCDEF";
    std::string ascii, encoded;
    for (unsigned char ch : fileName) {
        const bool plain = std::isalnum(ch) || ch == '.' || ch == '-' || ch == '_';
        ascii.push_back(plain || ch == ' ' ? static_cast<char>(ch) : '_');
        if (plain) {
            encoded.push_back(static_cast<char>(ch));
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[ch >> 4]);
            encoded.push_back(digits[ch & 15]);
        }
    }
    // The exact name goes in filename* only when the ASCII stand-in had to change it.
    const bool plainAscii = ascii == fileName;
    res.headers.emplace_back("Content-Disposition", plainAscii ? "attachment; filename=\"" + ascii + "\""
                                                               : "attachment; filename=\"" + ascii +
                                                                     "\"; filename*=UTF-8''" + encoded);
}

// ---- Router ----

RawHandler Router::_wrap(Handler h, Access access, std::optional<auth::Need> rule)
{
    // The router is only a helper of registration: capture the services, not the router.
    Services* svc = &_svc;
    const auth::Need need = rule.value_or(auth::Need::Owner);  // a route without a rule: owners only
    return [svc, h = std::move(h), access, need](const Request& req, Response& res) {
        Ctx c{req, res, *svc, std::nullopt};
        // The worker's connection outlives the request: its write scope must not.
        struct ScopeReset {
            Ctx& c;
            ~ScopeReset()
            {
                try {
                    c.db().setWriteScope({});
                } catch (...) {
                }
            }
        } scopeReset{c};
        const std::string where = req.method + " " + escapeForLog(req.rawPath);
        try {
            // A transaction that lost a conflict with another one (PostgreSQL, several instances) wrote
            // nothing: the request is run again from the start, and the farmer sees only its answer.
            const Response initial = res;
            db::retrying(c.db(), [&] {
                res = initial;
                c.caller.reset();
                if (access == Access::Authenticated) {
                    c.caller = _authenticate(c);
                    if (!c.caller) throw HttpError(401, _sessionRejected);
                    if (!auth::allows(need, c.caller->role)) throw HttpError(403, auth::refusal(need, c.caller->role));
                    c.db().setWriteScope(c.caller->farmId);
                }
                if (access == Access::Authenticated && req.method == "POST" && !req.header("Idempotency-Key").empty())
                    _once(c, h);
                else
                    h(c);
            });
        } catch (const Cancelled&) {
            // Nobody reads the answer: the connection closes without one (499 in the access log).
            std::cerr << "koravel-service: cancelled " << where << ": the client is gone\n";
            res = Response{};
            res.status = 499;
        } catch (const HttpError& e) {
            res = Response{};
            res.status = e.status;
            res.body = errorJson(e.what(), e.field);
            res.contentType = _jsonType;
        } catch (const db::DbError& e) {
            std::cerr << "koravel-service: database error on " << where << ": " << e.what() << "\n";
            res = Response{};
            const bool busy = e.isBusy() || e.isRetryable();  // retried already: still contended
            res.status = busy ? 503 : 500;
            res.body = errorJson(busy ? "Sunucu şu anda çok meşgul. Lütfen birazdan tekrar deneyin."
                                      : "Sunucuda beklenmeyen bir hata oluştu.");
            res.contentType = _jsonType;
        } catch (const std::exception& e) {
            std::cerr << "koravel-service: error on " << where << ": " << e.what() << "\n";
            res = Response{};
            res.status = 500;
            res.body = errorJson("Sunucuda beklenmeyen bir hata oluştu.");
            res.contentType = _jsonType;
        }
    };
}

void Router::_add(const char* method, const std::string& pattern, Handler h, Access a, Lane l, BodyRule body)
{
    std::optional<auth::Need> need = auth::needOf(method, pattern);
    if (!need && a == Access::Authenticated) {
        std::cerr << "koravel-service: " << method << " " << pattern
                  << " has no rule in the role table; only owners may use it\n";
    }
    _registered.push_back({method, pattern, a});
    _server.route(method, pattern, _wrap(std::move(h), a, need), l, std::move(body));
}

void Router::get(const std::string& p, Handler h, Access a, Lane l) { _add("GET", p, std::move(h), a, l); }
void Router::post(const std::string& p, Handler h, Access a, Lane l, BodyRule body)
{
    _add("POST", p, std::move(h), a, l, std::move(body));
}
void Router::patch(const std::string& p, Handler h, Access a, Lane l) { _add("PATCH", p, std::move(h), a, l); }
void Router::del(const std::string& p, Handler h, Access a, Lane l) { _add("DELETE", p, std::move(h), a, l); }

Response errorAnswer(int status)
{
    std::string message;
    switch (status) {
    case 404:
        message = "İstenen adres bulunamadı.";
        break;
    case 405:
        message = "Bu adres bu yöntemi desteklemiyor.";
        break;
    case 411:
        message = "İstek gövdesinin uzunluğu (Content-Length) baştan bildirilmeli.";
        break;
    case 413:
        message = "İstek gövdesi çok büyük.";
        break;
    case 414:
        message = "İstenen adres çok uzun.";
        break;
    case 415:
        message = "İstek gövdesi sıkıştırılmamış JSON olmalı (Content-Type: application/json).";
        break;
    case 429:
        message = "Şu anda başka raporlar hazırlanıyor. Lütfen biraz sonra tekrar deneyin.";
        break;
    case 503:
        message = "Sunucu şu anda çok meşgul. Lütfen birazdan tekrar deneyin.";
        break;
    case 400:
        message = "İstek okunamadı.";
        break;
    default:
        message = "İstek işlenemedi (" + std::to_string(status) + ").";
    }
    Response r;
    r.status = status;
    r.body = errorJson(message);
    r.contentType = _jsonType;
    return r;
}

}  // namespace koravel::http
