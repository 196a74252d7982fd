#include "auth/sessions.h"

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "auth/signing_key.h"
#include "domain/dates.h"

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
    auto ins = c.prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?, ?, ?)");
    ins.bindAll(crypto::sha256Hex(refreshToken), sessionId, now);
    ins.run();
    return _pair(s, key, account, sessionId, std::move(refreshToken), now);
}

}  // namespace

Tokens startSession(db::Connection& c, const Settings& s, const std::string& key, const Account& account,
                    bool rememberMe)
{
    const std::int64_t now = clock::nowSeconds();
    std::string sessionId = crypto::randomHex(16);
    auto st = c.prepare("INSERT INTO sessions (id, user_id, remember_me, created_at, expires_at, key_id) "
                        "VALUES (?, ?, ?, ?, ?, ?)");
    st.bindAll(sessionId, account.userId, rememberMe, now, now + _sessionLifetime(s, rememberMe), signingKeyId(key));
    st.run();
    return _issue(c, s, key, account, sessionId, crypto::randomToken(), now);
}

RefreshResult refreshSession(db::Connection& c, const Settings& s, const std::string& key,
                             const std::string& refreshToken)
{
    const std::int64_t now = clock::nowSeconds();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    std::string sessionId;
    bool rotated = false, revoked = false, expired = false, rememberMe = false, otherKey = false;
    std::int64_t rotatedAt = 0;
    Account account;
    {
        auto st = c.prepare(
            "SELECT r.session_id, r.rotated_at, s.revoked_at, s.expires_at, s.user_id, u.farm_id, s.remember_me, "
            "s.key_id "
            "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id JOIN users u ON u.id = s.user_id "
            "WHERE r.token_hash = ?");
        st.bindAll(crypto::sha256Hex(refreshToken));
        if (!st.step()) return {RefreshOutcome::Unknown, {}};
        sessionId = st.text(0);
        rotated = !st.isNull(1);
        rotatedAt = rotated ? st.integer(1) : 0;
        revoked = !st.isNull(2);
        expired = st.integer(3) <= now;
        account = Account{st.text(4), st.text(5)};
        rememberMe = st.integer(6) != 0;
        otherKey = st.isNull(7) || st.text(7) != signingKeyId(key);
    }
    if (otherKey) return {RefreshOutcome::Ended, {}};  // the key it began under was replaced

    if (rotated && !revoked && !expired && now - rotatedAt < s.refreshGraceSeconds) {
        // Exchanged moments ago, and its answer may have been lost on the way: while the token that
        // replaced it is still unused, answer the same pair again.
        const std::string next = _successor(key, refreshToken);
        auto st =
            c.prepare("SELECT 1 FROM refresh_tokens WHERE token_hash = ? AND session_id = ? AND rotated_at IS NULL");
        st.bindAll(crypto::sha256Hex(next), sessionId);
        if (st.step()) return {RefreshOutcome::Renewed, _pair(s, key, account, sessionId, next, rotatedAt)};
    }
    if (rotated) {
        // A token that was already exchanged came back: someone holds a copy. End the whole family.
        auto rv = c.prepare("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL");
        rv.bindAll(now, sessionId);
        rv.run();
        tx.commit();
        return {RefreshOutcome::Reused, {}};
    }
    if (revoked || expired) return {RefreshOutcome::Ended, {}};

    auto mark = c.prepare("UPDATE refresh_tokens SET rotated_at = ? WHERE token_hash = ? AND rotated_at IS NULL");
    mark.bindAll(now, crypto::sha256Hex(refreshToken));
    mark.run();
    auto slide = c.prepare("UPDATE sessions SET expires_at = ? WHERE id = ?");
    slide.bindAll(now + _sessionLifetime(s, rememberMe), sessionId);
    slide.run();
    Tokens t = _issue(c, s, key, account, sessionId, _successor(key, refreshToken), now);
    tx.commit();
    return {RefreshOutcome::Renewed, t};
}

void adoptSessionsWithoutKey(db::Connection& c, const std::string& key)
{
    auto st = c.prepare("UPDATE sessions SET key_id = ? WHERE key_id IS NULL");
    st.bindAll(signingKeyId(key));
    st.run();
}

void revokeByRefreshToken(db::Connection& c, const std::string& refreshToken)
{
    auto st = c.prepare("UPDATE sessions SET revoked_at = ?1 WHERE revoked_at IS NULL AND id = "
                        "(SELECT session_id FROM refresh_tokens WHERE token_hash = ?2)");
    st.bindAll(clock::nowSeconds(), crypto::sha256Hex(refreshToken));
    st.run();
}

void revokeAllOfUser(db::Connection& c, const std::string& userId)
{
    auto st = c.prepare("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL");
    st.bindAll(clock::nowSeconds(), userId);
    st.run();
}

}  // namespace koravel::auth
