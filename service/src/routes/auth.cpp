#include "auth/accounts.h"
#include "auth/check_gate.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "domain/text.h"
#include "routes/routes.h"

#include <algorithm>
#include <optional>

namespace koravel::routes {

namespace {

using http::Ctx;
using http::HttpError;
using http::Json;
using Access = http::Router::Access;

const char* const _forgotAnswer =
    "Eğer bu e-posta bir hesaba bağlıysa, şifre sıfırlama bağlantısı gönderildi. Gelen kutunuzda göremezseniz "
    "Spam / Önemsiz klasörünü kontrol edin.";

Json _tokensJson(const auth::Tokens& t, const auth::UserInfo& u)
{
    return Json{
        {"accessToken", t.accessToken},
        {"refreshToken", t.refreshToken},
        {"tokenType", "Bearer"},
        {"expiresIn", t.expiresIn},
        {"user", {{"id", u.userId}, {"email", u.email}, {"username", u.username}, {"farmName", u.farmName}}},
    };
}

std::string _password(const http::Body& b) { return b.rawText("password", 1024); }

// Refusals that tell the client when to try again (the header, and minutes in the sentence).
void _refuse(Ctx& c, int status, const std::string& message, std::int64_t retryAfter)
{
    c.json(status, {{"message", message}});
    c.res.headers.emplace_back("Retry-After", std::to_string(std::max<std::int64_t>(1, retryAfter)));
}

void _tooMany(Ctx& c, const auth::Admission& a)
{
    const std::int64_t minutes = std::max<std::int64_t>(1, (a.retryAfter + 59) / 60);
    _refuse(c, 429,
            "Çok fazla başarısız giriş denemesi yapıldı. Lütfen " + std::to_string(minutes) +
                " dakika sonra tekrar deneyin.",
            a.retryAfter);
}

void _busy(Ctx& c)
{
    _refuse(c, 503, "Sunucu şu anda çok sayıda giriş isteğiyle meşgul. Lütfen birkaç saniye sonra tekrar deneyin.", 2);
}

// A password check that may go ahead: counted, with its place in the gate of the slow checks.
struct Pass {
    auth::Admission admission;
    auth::CheckGate::Ticket ticket;
};

// Counts the attempt (or refuses it with 429) in its own write, before the slow password check, and
// takes a place in the gate; a full gate answers 503 and the attempt is not counted (its write rolls
// back). Nothing, with the answer written, when refused.
std::optional<Pass> _admit(Ctx& c, const std::string& key)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto a = auth::admitPasswordCheck(db, c.svc.settings, key, c.req.peer);
    if (a.status != 0) {
        tx.commit();  // the sweep it may have made
        _tooMany(c, a);
        return std::nullopt;
    }
    auto ticket = auth::passwordGate(c.svc.settings).enter();
    if (!ticket) {
        _busy(c);
        return std::nullopt;
    }
    tx.commit();
    return Pass{a, std::move(*ticket)};
}

void _register(Ctx& c)
{
    if (!c.svc.settings.registrationOpen) {
        throw HttpError(403, "Bu sunucuda yeni hesap açılamıyor. Hesap için sunucunun yöneticisine başvurun.");
    }
    auto b = c.body();
    std::string username = b.requiredText("username");
    std::string farmName = b.requiredText("farmName");
    std::string email = b.requiredText("email", 254);
    if (!auth::plausibleEmail(email)) http::badField("email", "geçerli bir e-posta adresi olmalı.");
    std::string password = _password(b);
    if (password.size() < 6) http::badField("password", "en az 6 karakter olmalı.");
    bool rememberMe = b.optionalBool("rememberMe").value_or(true);

    auto& db = c.db();
    std::optional<auth::CheckGate::Ticket> ticket;
    {
        db::Transaction tx(db, db::Transaction::Kind::Write);
        auto a = auth::admitRegistration(db, c.svc.settings, auth::emailKey(email), c.req.peer);
        if (a.status != 0) {
            tx.commit();
            return _tooMany(c, a);
        }
        ticket = auth::passwordGate(c.svc.settings).enter();
        if (!ticket) return _busy(c);
        tx.commit();
    }
    std::string hash;
    {
        ticket->run();
        hash = crypto::hashPassword(password);  // slow on purpose: outside the write lock
        ticket.reset();
    }
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto user = auth::createAccount(db, email, username, farmName, hash);
    if (!user) http::conflict("Bu e-posta adresiyle kayıtlı bir hesap zaten var. Giriş yapmayı deneyin.", "email");
    auto tokens = auth::startSession(db, c.svc.settings, c.svc.signingKey, {user->userId, user->farmId}, rememberMe);
    tx.commit();
    c.json(201, _tokensJson(tokens, *user));
}

void _login(Ctx& c)
{
    auto b = c.body();
    std::string email = b.requiredText("email", 254);
    std::string password = _password(b);
    bool rememberMe = b.optionalBool("rememberMe").value_or(false);
    const auto& s = c.svc.settings;
    auto& db = c.db();
    const std::string key = auth::emailKey(email);

    auto pass = _admit(c, key);  // counted as a failure until the password proves right
    if (!pass) return;
    auto user = auth::findByEmail(db, email);
    bool ok = false;
    pass->ticket.run();
    if (user) {
        ok = crypto::verifyPassword(user->passwordHash, password);
    } else {
        crypto::burnPasswordCheck(password);
    }
    const int failures = pass->admission.failures;
    pass.reset();
    if (!ok) {
        Json body = {{"message", "E-posta veya şifre hatalı."},
                     {"passwordResetSuggested", failures >= auth::kSuggestResetAfter}};
        c.json(401, body);
        return;
    }
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auth::clearLoginFailures(db, key, c.req.peer);
    auto tokens = auth::startSession(db, s, c.svc.signingKey, {user->userId, user->farmId}, rememberMe);
    tx.commit();
    c.json(200, _tokensJson(tokens, *user));
}

void _refresh(Ctx& c)
{
    std::string token;
    try {
        token = c.body().rawText("refreshToken", 200);
    } catch (const HttpError&) {
        throw HttpError(401, "Oturum geçersiz. Lütfen tekrar giriş yapın.");
    }
    auto result = auth::refreshSession(c.db(), c.svc.settings, c.svc.signingKey, token);
    switch (result.outcome) {
    case auth::RefreshOutcome::Renewed:
        c.json(200,
               {{"accessToken", result.tokens.accessToken},
                {"refreshToken", result.tokens.refreshToken},
                {"tokenType", "Bearer"},
                {"expiresIn", result.tokens.expiresIn}});
        return;
    case auth::RefreshOutcome::Reused:
        throw HttpError(401, "Oturum güvenlik nedeniyle kapatıldı. Lütfen tekrar giriş yapın.");
    case auth::RefreshOutcome::Ended:
        throw HttpError(401, "Oturum süresi doldu. Lütfen tekrar giriş yapın.");
    case auth::RefreshOutcome::Unknown:
        break;
    }
    throw HttpError(401, "Oturum geçersiz. Lütfen tekrar giriş yapın.");
}

void _logout(Ctx& c)
{
    // Always succeeds: the client ignores the answer and clears its session anyway.
    auto j = nlohmann::json::parse(c.req.body, nullptr, false);
    if (j.is_object() && j.contains("refreshToken") && j["refreshToken"].is_string()) {
        auto& db = c.db();
        db::Transaction tx(db, db::Transaction::Kind::Write);
        auth::revokeByRefreshToken(db, j["refreshToken"].get<std::string>());
        tx.commit();
    }
    c.noContent();
}

void _forgotPassword(Ctx& c)
{
    auto b = c.body();
    b.requiredText("email", 254);
    // The same answer whether or not the account exists; no e-mail is sent by this service
    // (an administrator runs `koravel-service reset-password EMAIL`).
    c.json(200, {{"message", _forgotAnswer}});
}

void _deleteMe(Ctx& c)
{
    auto b = c.body();
    std::string password = _password(b);
    auto& db = c.db();
    auto user = auth::findById(db, c.auth().userId);
    if (!user) throw HttpError(401, "Oturumunuzun süresi doldu. Lütfen tekrar giriş yapın.");
    const std::string key = auth::emailKey(user->email);
    auto pass = _admit(c, key);
    if (!pass) return;
    pass->ticket.run();
    const bool ok = crypto::verifyPassword(user->passwordHash, password);
    pass.reset();
    if (!ok) throw HttpError(403, "Şifre hatalı. Hesap silinmedi.", "password");
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auth::clearLoginFailures(db, key);
    auth::deleteFarm(db, c.auth().farmId);
    tx.commit();
    c.noContent();
}

}  // namespace

void registerAuth(http::Router& r)
{
    r.post("/auth/register", _register, Access::Public);
    r.post("/auth/login", _login, Access::Public);
    r.post("/auth/refresh", _refresh, Access::Public);
    r.post("/auth/logout", _logout, Access::Public);
    r.post("/auth/forgot-password", _forgotPassword, Access::Public);
    r.del("/auth/me", _deleteMe);
}

}  // namespace koravel::routes
