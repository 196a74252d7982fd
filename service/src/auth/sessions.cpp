#include "auth/sessions.h"

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "auth/signing_key.h"
#include "domain/dates.h"
#include "store/sessions.h"

namespace koravel::auth {

namespace {

std::int64_t _sessionLifetime(const Settings& s, bool rememberMe)
{
    return rememberMe ? s.refreshDaysRemembered * 86400 : s.refreshHoursForgotten * 3600;
}

// The refresh token that replaces `token`: derived from it with the signing key, so that a repeat of
// the same refresh within the grace can answer the very pair the first one got, without keeping the
// new token anywhere but as its hash.
std::string _successor(const std::string& key, const std::string& token)
{
    return crypto::base64UrlEncode(crypto::hmacSha256(key, "refresh-successor:" + token));
}

Tokens _pair(const Settings& s, const std::string& key, const Account& account, const std::string& sessionId,
             std::string refreshToken, std::int64_t issuedAt)
{
    Tokens t;
    t.refreshToken = std::move(refreshToken);
    t.expiresIn = s.accessTokenSeconds;
    t.accessToken =
        jwt::sign({account.userId, account.farmId, sessionId, issuedAt, issuedAt + s.accessTokenSeconds}, key);
    return t;
}

Tokens _issue(db::Connection& c, const Settings& s, const std::string& key, const Account& account,
              const std::string& sessionId, std::string refreshToken, std::int64_t now)
{
    store::sessions::insertRefreshToken(c, crypto::sha256Hex(refreshToken), sessionId, now);
    return _pair(s, key, account, sessionId, std::move(refreshToken), now);
}

}  // namespace

Tokens startSession(db::Connection& c, const Settings& s, const std::string& key, const Account& account,
                    bool rememberMe)
{
    const std::int64_t now = clock::nowSeconds();
    std::string sessionId = crypto::randomHex(16);
    store::sessions::insertSession(c, sessionId, account.userId, account.farmId, rememberMe, now, now + _sessionLifetime(s, rememberMe),
                                   signingKeyId(key));
    return _issue(c, s, key, account, sessionId, crypto::randomToken(), now);
}

RefreshResult refreshSession(db::Connection& c, const Settings& s, const std::string& key,
                             const std::string& refreshToken)
{
    const std::int64_t now = clock::nowSeconds();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    std::string sessionId;
    bool rotated = false, revoked = false, expired = false, rememberMe = false, otherKey = false, member = false;
    std::int64_t rotatedAt = 0;
    Account account;
    {
        auto st = store::sessions::tokenState(c, crypto::sha256Hex(refreshToken));
        if (!st) return {RefreshOutcome::Unknown, {}};
        sessionId = st->sessionId;
        rotated = st->rotatedAt.has_value();
        rotatedAt = st->rotatedAt.value_or(0);
        revoked = st->revokedAt.has_value();
        expired = st->expiresAt <= now;
        account = Account{st->userId, st->farmId};
        rememberMe = st->rememberMe;
        otherKey = !st->keyId || *st->keyId != signingKeyId(key);
        member = st->member;
    }
    if (otherKey) return {RefreshOutcome::Ended, {}};  // the key it began under was replaced
    if (!member) return {RefreshOutcome::Ended, {}};   // removed from the farm meanwhile

    if (rotated && !revoked && !expired && now - rotatedAt < s.refreshGraceSeconds) {
        // Exchanged moments ago, and its answer may have been lost on the way: while the token that
        // replaced it is still unused, answer the same pair again.
        const std::string next = _successor(key, refreshToken);
        if (store::sessions::unusedToken(c, crypto::sha256Hex(next), sessionId))
            return {RefreshOutcome::Renewed, _pair(s, key, account, sessionId, next, rotatedAt)};
    }
    if (rotated) {
        // A token that was already exchanged came back: someone holds a copy. End the whole family.
        store::sessions::revoke(c, sessionId, now);
        tx.commit();
        return {RefreshOutcome::Reused, {}};
    }
    if (revoked || expired) return {RefreshOutcome::Ended, {}};

    store::sessions::markRotated(c, crypto::sha256Hex(refreshToken), now);
    store::sessions::extend(c, sessionId, now + _sessionLifetime(s, rememberMe));
    Tokens t = _issue(c, s, key, account, sessionId, _successor(key, refreshToken), now);
    tx.commit();
    return {RefreshOutcome::Renewed, t};
}

void adoptSessionsWithoutKey(db::Connection& c, const std::string& key)
{
    store::sessions::adoptKey(c, signingKeyId(key));
}

void revokeByRefreshToken(db::Connection& c, const std::string& refreshToken)
{
    store::sessions::revokeByTokenHash(c, crypto::sha256Hex(refreshToken), clock::nowSeconds());
}

void revokeAllOfUser(db::Connection& c, const std::string& userId)
{
    store::sessions::revokeAllOfUser(c, userId, clock::nowSeconds());
}

void revokeOnFarm(db::Connection& c, const std::string& userId, const std::string& farmId)
{
    store::sessions::revokeOfUserOnFarm(c, userId, farmId, clock::nowSeconds());
}

}  // namespace koravel::auth
