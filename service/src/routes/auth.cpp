#include "auth/accounts.h"
#include "auth/check_gate.h"
#include "auth/crypto.h"
#include "auth/invitations.h"
#include "auth/local_proof.h"
#include "auth/sessions.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "mail/smtp.h"
#include "routes/routes.h"
#include "store/accounts.h"
#include "store/invitations.h"
#include "store/members.h"
#include "store/password_resets.h"
#include "store/sessions.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace koravel::routes {

namespace {

using http::Ctx;
using http::HttpError;
using http::Json;
using Access = http::Router::Access;

const char* const _noMailAnswer =
    "Bu sunucu e-posta gönderemiyor. Şifrenizi sıfırlamak için sunucunun yöneticisine başvurun.";
const char* const _mailFailed = "Sıfırlama e-postası gönderilemedi. Lütfen daha sonra tekrar deneyin.";
const char* const _badCode = "Kod hatalı veya süresi dolmuş.";
// The same for an unknown e-mail, a wrong signature and one used before: nothing tells whether an
// account exists.
const char* const _badLocalReset = "E-posta veya imza geçersiz.";

constexpr std::int64_t kLocalResetSkew = 5 * 60;  // how far a local reset's issuedAt may be from now

// Whole minutes of a code's life, for the texts.
std::int64_t _codeMinutes(const Settings& s) { return std::max<std::int64_t>(1, (s.resetCodeSeconds + 59) / 60); }

const char* const _badInvitation = "Davet kodu geçersiz veya süresi dolmuş.";
// Every code is checked under this one key (no e-mail has it: it has no "@"), counted per address like
// the sign-ins of one e-mail, so guessing codes is throttled as guessing a password is.
const char* const _invitationKey = "#invitation";

Json _farmsJson(const std::vector<store::members::FarmOfUser>& farms)
{
    Json list = Json::array();
    for (const auto& f : farms) list.push_back({{"id", f.farmId}, {"name", f.name}, {"role", f.role}});
    return list;
}

// The sign-in answer: the tokens bound to `farm`, the account, and, for an account of several farms,
// the farms to choose from (POST /auth/select-farm).
Json _tokensJson(const auth::Tokens& t, const auth::UserInfo& u, const store::members::FarmOfUser& farm,
                 const std::vector<store::members::FarmOfUser>& farms)
{
    Json j{
        {"accessToken", t.accessToken},
        {"refreshToken", t.refreshToken},
        {"tokenType", "Bearer"},
        {"expiresIn", t.expiresIn},
        {"user",
         {{"id", u.userId},
          {"email", u.email},
          {"username", u.username},
          {"farmName", farm.name},
          {"farmId", farm.farmId},
          {"role", farm.role}}},
    };
    if (farms.size() > 1) j["farms"] = _farmsJson(farms);
    return j;
}

// The farm a sign-in binds to: the account's own farm while it is a member there, else the first it joined.
std::optional<store::members::FarmOfUser> _homeFarm(const auth::UserInfo& u,
                                                    const std::vector<store::members::FarmOfUser>& farms)
{
    for (const auto& f : farms) {
        if (f.farmId == u.farmId) return f;
    }
    if (farms.empty()) return std::nullopt;
    return farms.front();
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

// The open invitation of a typed code, after the check is admitted like a password check; nothing when
// refused (the 429 or 503 is written). A wrong, expired, used or revoked code all give one answer.
std::optional<store::invitations::Invitation> _invitation(Ctx& c, const std::string& typed, const char* field)
{
    auto pass = _admit(c, _invitationKey);
    if (!pass) return std::nullopt;
    auto& db = c.db();
    const auto code = auth::normalizedInvitationCode(typed);
    std::optional<store::invitations::Invitation> found;
    if (code) found = store::invitations::byHash(db, auth::invitationHash(c.svc.signingKey, *code), clock::nowSeconds());
    pass.reset();
    if (!found) throw HttpError(400, _badInvitation, field);
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auth::clearLoginFailures(db, _invitationKey, c.req.peer);
    tx.commit();
    return found;
}

void _register(Ctx& c)
{
    auto b = c.body();
    // With an invitation the new account joins that farm; a server closed to new farms still lets the
    // people its farms invite in.
    const std::optional<std::string> invitationCode = b.optionalText("invitationCode", 32);
    if (!c.svc.settings.registrationOpen && !invitationCode) {
        throw HttpError(403, "Bu sunucuda yeni hesap açılamıyor. Hesap için sunucunun yöneticisine başvurun.");
    }
    std::string username = b.requiredText("username");
    std::string farmName = invitationCode ? b.optionalText("farmName").value_or(std::string()) : b.requiredText("farmName");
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
    std::optional<store::invitations::Invitation> invitation;
    if (invitationCode) {
        ticket.reset();  // the code's check takes its own place
        invitation = _invitation(c, *invitationCode, "invitationCode");
        if (!invitation) return;
        ticket = auth::passwordGate(c.svc.settings).enter();
        if (!ticket) return _busy(c);
    }
    std::string hash;
    {
        ticket->run();
        hash = crypto::hashPassword(password);  // slow on purpose: outside the write lock
        ticket.reset();
    }
    db::Transaction tx(db, db::Transaction::Kind::Write);
    std::optional<auth::UserInfo> user;
    std::string role = "OWNER";
    if (invitation) {
        // Taken inside the write: of two registrations with one code only one gets in.
        if (!store::invitations::take(db, invitation->id, clock::nowSeconds()))
            throw HttpError(400, _badInvitation, "invitationCode");
        role = invitation->role;
        user = auth::createMemberAccount(db, email, username, invitation->farmId, role, hash);
    } else {
        user = auth::createAccount(db, email, username, farmName, hash);
    }
    if (!user) http::conflict("Bu e-posta adresiyle kayıtlı bir hesap zaten var. Giriş yapmayı deneyin.", "email");
    auto tokens = auth::startSession(db, c.svc.settings, c.svc.signingKey, {user->userId, user->farmId}, rememberMe);
    tx.commit();
    const store::members::FarmOfUser farm{user->farmId, user->farmName, role};
    c.json(201, _tokensJson(tokens, *user, farm, {farm}));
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
    const auto farms = store::members::farmsOfUser(db, user->userId);
    const auto farm = _homeFarm(*user, farms);
    if (!farm) {
        tx.commit();
        throw HttpError(403, "Bu hesap artık hiçbir çiftliğin üyesi değil. Çiftlik sahibinden yeni bir davet kodu isteyin.");
    }
    auto tokens = auth::startSession(db, s, c.svc.signingKey, {user->userId, farm->farmId}, rememberMe);
    tx.commit();
    c.json(200, _tokensJson(tokens, *user, *farm, farms));
}

// Tokens bound to another farm of the caller; the session they were signed in with ends.
void _selectFarm(Ctx& c)
{
    auto b = c.body();
    const std::string farmId = b.requiredText("farmId", 64);
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    const auto farms = store::members::farmsOfUser(db, c.auth().userId);
    const auto farm = std::find_if(farms.begin(), farms.end(), [&](const auto& f) { return f.farmId == farmId; });
    if (farm == farms.end()) throw HttpError(404, "Bu çiftliğin üyesi değilsiniz.");
    auto user = auth::findById(db, c.auth().userId);
    if (!user) throw HttpError(401, "Oturumunuzun süresi doldu. Lütfen tekrar giriş yapın.");
    const bool rememberMe = store::sessions::rememberMe(db, c.auth().sessionId);
    store::sessions::revoke(db, c.auth().sessionId, clock::nowSeconds());
    auto tokens = auth::startSession(db, c.svc.settings, c.svc.signingKey, {user->userId, farm->farmId}, rememberMe);
    tx.commit();
    c.json(200, _tokensJson(tokens, *user, *farm, farms));
}

// The account, the farm this session is bound to with the caller's role there, and every farm of the account.
void _me(Ctx& c)
{
    auto& db = c.db();
    auto user = auth::findById(db, c.auth().userId);
    if (!user) throw HttpError(401, "Oturumunuzun süresi doldu. Lütfen tekrar giriş yapın.");
    const auto farms = store::members::farmsOfUser(db, user->userId);
    c.json(200, {{"id", user->userId},
                 {"email", user->email},
                 {"username", user->username},
                 {"farmId", c.auth().farmId},
                 {"farmName", store::accounts::farmName(db, c.auth().farmId).value_or(std::string())},
                 {"role", auth::roleCode(c.auth().role)},
                 // Everyone of the bound farm, the caller too: an owner's account deletion ends the
                 // others' access, which the confirmation says when this is above 1.
                 {"memberCount", store::members::memberCount(db, c.auth().farmId)},
                 {"farms", _farmsJson(farms)}});
}

// A signed-in account joins another farm with an invitation; it stays signed in to the farm it is in.
void _join(Ctx& c)
{
    auto b = c.body();
    const std::string typed = b.rawText("code", 32);
    auto invitation = _invitation(c, typed, "code");
    if (!invitation) return;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    if (store::members::role(db, invitation->farmId, c.auth().userId))
        http::conflict("Bu çiftliğin zaten üyesisiniz.", "code");
    if (!store::invitations::take(db, invitation->id, clock::nowSeconds())) throw HttpError(400, _badInvitation, "code");
    store::members::add(db, invitation->farmId, c.auth().userId, invitation->role, clock::nowIso());
    const auto farms = store::members::farmsOfUser(db, c.auth().userId);
    tx.commit();
    Json farm;
    for (const auto& f : farms) {
        if (f.farmId == invitation->farmId) farm = {{"id", f.farmId}, {"name", f.name}, {"role", f.role}};
    }
    c.json(200, {{"farm", farm}, {"farms", _farmsJson(farms)}});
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

std::string _newPassword(const http::Body& b)
{
    std::string password = b.rawText("newPassword", 1024);
    if (password.size() < 6) http::badField("newPassword", "en az 6 karakter olmalı.");
    return password;
}

// Only the keyed hash of a code is stored: the database alone does not give it away.
std::string _codeHash(const Ctx& c, const std::string& userId, const std::string& code)
{
    return crypto::sha256Hex(crypto::hmacSha256(c.svc.signingKey, "koravel-reset-code\n" + userId + "\n" + code));
}

// Six digits, each from the system's random source without bias.
std::string _newCode()
{
    std::string code;
    while (code.size() < 6) {
        const unsigned char b = static_cast<unsigned char>(crypto::randomBytes(1)[0]);
        if (b < 250) code.push_back(static_cast<char>('0' + b % 10));
    }
    return code;
}

// The new password is set, every session of the account ends, its failed sign-ins are forgotten and
// a mailed code is used up. Inside the caller's write transaction.
void _setNewPassword(db::Connection& db, const auth::UserInfo& user, const std::string& hash)
{
    auth::setPasswordHash(db, user.userId, hash);
    auth::revokeAllOfUser(db, user.userId);
    auth::clearLoginFailures(db, auth::emailKey(user.email));
    store::password_resets::deleteCodes(db, user.userId);
}

// The slow hash of a new password through the gate of password checks; nothing (503 written) when full.
std::optional<std::string> _hashThroughGate(Ctx& c, const std::string& password)
{
    auto ticket = auth::passwordGate(c.svc.settings).enter();
    if (!ticket) {
        _busy(c);
        return std::nullopt;
    }
    ticket->run();
    return crypto::hashPassword(password);
}

void _forgotPassword(Ctx& c)
{
    auto b = c.body();
    const std::string email = b.requiredText("email", 254);
    const auto& s = c.svc.settings;
    if (!s.mailConfigured()) {
        c.json(200, {{"message", _noMailAnswer}, {"mail", false}});
        return;
    }
    // Counted like a failed sign-in of the e-mail from this address (cleared by a reset or a sign-in),
    // so nobody floods a mailbox with codes.
    if (!_admit(c, auth::emailKey(email))) return;
    auto& db = c.db();
    std::optional<auth::UserInfo> user = auth::findByEmail(db, email);
    if (user) {
        const std::string code = _newCode();
        {
            db::Transaction tx(db, db::Transaction::Kind::Write);
            store::password_resets::putCode(db, user->userId, _codeHash(c, user->userId, code),
                                            clock::nowSeconds() + s.resetCodeSeconds);
            tx.commit();
        }
        const std::string minutes = std::to_string(_codeMinutes(s));
        mail::Message m{user->email, "Koravel şifre sıfırlama kodu",
                        "Merhaba " + user->username + ",\n\n"
                        "Koravel hesabınızın şifresini sıfırlamak için kodunuz:\n\n"
                        "    " + code + "\n\n"
                        "Kod " + minutes + " dakika geçerlidir ve yalnızca bir kez kullanılabilir. Uygulamada "
                        "\"Kod ile yeni şifre\" adımında bu kodu ve yeni şifrenizi girin.\n\n"
                        "Bu isteği siz yapmadıysanız bu e-postayı dikkate almayın; şifreniz değişmez.\n"};
        std::string problem;
        if (!mail::send(s, m, problem)) {
            std::clog << "koravel-service: a password reset mail could not be sent: " << problem << "\n";
            c.json(503, {{"message", _mailFailed}});
            return;
        }
    }
    c.json(200,
           {{"message", "Bu e-posta adresine bir hesap bağlıysa 6 haneli bir sıfırlama kodu gönderildi. Kod " +
                            std::to_string(_codeMinutes(s)) + " dakika geçerlidir."},
            {"mail", true}});
}

void _resetPassword(Ctx& c)
{
    auto b = c.body();
    const std::string email = b.requiredText("email", 254);
    const std::string code = b.rawText("code", 32);
    const std::string password = _newPassword(b);
    auto& db = c.db();
    const std::string key = auth::emailKey(email);
    auto pass = _admit(c, key);  // a failure until the code proves right
    if (!pass) return;
    std::optional<auth::UserInfo> user = auth::findByEmail(db, email);
    const bool wellFormed = code.size() == 6 && std::all_of(code.begin(), code.end(), [](char d) {
        return d >= '0' && d <= '9';
    });
    std::optional<std::string> stored;
    if (user && wellFormed) stored = store::password_resets::validCode(db, user->userId, clock::nowSeconds());
    if (!stored || !crypto::constantTimeEquals(*stored, _codeHash(c, user->userId, code)))
        throw HttpError(400, _badCode, "code");
    pass->ticket.run();
    const std::string hash = crypto::hashPassword(password);
    pass.reset();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Taken inside the write: of two requests with the same code only one changes the password.
    if (!store::password_resets::takeCode(db, user->userId, *stored, clock::nowSeconds()))
        throw HttpError(400, _badCode, "code");
    _setNewPassword(db, *user, hash);
    tx.commit();
    c.noContent();
}

// Local mode only (a service with local-proof.key): whoever can read the key can read the whole
// database as well, so a reset signed with it gives nobody a power they did not have.
void _localReset(Ctx& c)
{
    const std::string& key = c.svc.localProofKey;
    if (key.empty()) throw HttpError(404, "İstenen adres bulunamadı.");
    auto b = c.body();
    const std::string email = b.rawText("email", 254);  // signed as sent
    const std::string password = _newPassword(b);
    const std::int64_t issuedAt = b.requiredInt("issuedAt", 0, 1LL << 40);
    const std::string signature = b.rawText("signature", 128);
    const std::int64_t now = clock::nowSeconds();
    if (std::llabs(now - issuedAt) > kLocalResetSkew)
        throw HttpError(400, "İsteğin zamanı geçersiz. Bilgisayarınızın saatini kontrol edip tekrar deneyin.");
    if (!crypto::constantTimeEquals(auth::localResetSignature(key, email, issuedAt, password), signature))
        throw HttpError(400, _badLocalReset);
    auto& db = c.db();
    std::optional<auth::UserInfo> user = auth::findByEmail(db, email);
    if (!user) throw HttpError(400, _badLocalReset);
    const std::optional<std::string> hash = _hashThroughGate(c, password);
    if (!hash) return;
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Kept until its issuedAt is out of the window: a replay then fails on the time anyway.
    if (!store::password_resets::useSignature(db, signature, issuedAt + kLocalResetSkew + 1))
        throw HttpError(400, _badLocalReset);
    _setNewPassword(db, *user, *hash);
    tx.commit();
    c.noContent();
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
    if (c.auth().role == auth::Role::Owner) {
        // The owner's deletion takes the farm with it: its other members lose their access to it.
        auth::deleteFarm(db, c.auth().farmId, c.auth().userId);
    } else {
        // A member's deletion removes only that person, unless a farm would be left without its owner.
        if (store::members::farmsOwnedAlone(db, c.auth().userId) > 0) {
            http::conflict("Tek sahibi olduğunuz bir çiftlik var. Hesabınızı silmek için o çiftliğe geçip "
                           "oradan silin; çiftlik de silinir.");
        }
        store::accounts::deleteUser(db, c.auth().userId);
    }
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
    r.post("/auth/reset-password", _resetPassword, Access::Public);
    r.post("/auth/local-reset", _localReset, Access::Public);
    r.post("/auth/select-farm", _selectFarm);
    r.get("/auth/me", _me);
    r.del("/auth/me", _deleteMe);
    r.post("/farm/join", _join);
}

}  // namespace koravel::routes
