/*
 * Reads and writes the sessions and refresh_tokens tables, one prepared statement per call, with
 * no state kept between calls. Each token points to its session by session_id: using up a token
 * marks the token row, while revoking marks the session row and so shows for all its tokens at
 * once. No function here opens a transaction, so a caller that needs several steps to hold
 * together, such as marking a token rotated and inserting its successor, has to provide one.
 */
#include "store/sessions.h"

namespace koravel::store::sessions {

void insertSession(db::Connection& db, const std::string& id, const std::string& userId, const std::string& farmId,
                   bool rememberMe, std::int64_t now, std::int64_t expiresAt, const std::string& keyId)
{
    auto st = db.prepare("INSERT INTO sessions (id, user_id, farm_id, remember_me, created_at, expires_at, key_id) "
                         "VALUES (:id, :user_id, :farm_id, :remember_me, :now, :expires_at, :key_id)");
    st.bind("id", id).bind("user_id", userId).bind("farm_id", farmId).bind("remember_me", rememberMe).bind("now", now);
    st.bind("expires_at", expiresAt).bind("key_id", keyId);
    st.run();
}

void insertRefreshToken(db::Connection& db, const std::string& tokenHash, const std::string& sessionId,
                        std::int64_t now)
{
    auto st = db.prepare("INSERT INTO refresh_tokens (token_hash, session_id, created_at) "
                         "VALUES (:token_hash, :session_id, :now)");
    st.bind("token_hash", tokenHash).bind("session_id", sessionId).bind("now", now);
    st.run();
}

// Rotated tokens and revoked or expired sessions are returned as they stand, for the caller to
// judge; nullopt means only that no token with this hash is joined to a session. The LEFT JOIN
// keeps the row when the user has left the farm, which then shows as member = false.
std::optional<TokenState> tokenState(db::Connection& db, const std::string& tokenHash)
{
    auto st = db.prepare(
        "SELECT r.session_id, r.rotated_at, s.revoked_at, s.expires_at, s.user_id, s.farm_id, s.remember_me, "
        "s.key_id, m.role FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id "
        "LEFT JOIN farm_members m ON m.farm_id = s.farm_id AND m.user_id = s.user_id "
        "WHERE r.token_hash = :token_hash");
    st.bind("token_hash", tokenHash);
    if (!st.step()) return std::nullopt;
    // The indexes follow the SELECT list, so the two must change together. Column 8, the role, is
    // only tested for null; its value is not passed on.
    return TokenState{st.text(0), st.optInteger(1), st.optInteger(2),   st.integer(3), st.text(4),
                      st.text(5), st.integer(6) != 0, st.optText(7), !st.isNull(8)};
}

// Looks at the token row alone: a revoked or expired session does not turn the answer to false.
bool unusedToken(db::Connection& db, const std::string& tokenHash, const std::string& sessionId)
{
    auto st = db.prepare("SELECT 1 FROM refresh_tokens WHERE token_hash = :token_hash AND session_id = :session_id "
                         "AND rotated_at IS NULL");
    st.bind("token_hash", tokenHash).bind("session_id", sessionId);
    return st.step();
}

// The first rotation time stays: a token marked at 100 and again at 160 keeps 100. Nothing tells
// the caller whether a row was changed.
void markRotated(db::Connection& db, const std::string& tokenHash, std::int64_t now)
{
    auto st =
        db.prepare("UPDATE refresh_tokens SET rotated_at = :now WHERE token_hash = :token_hash AND rotated_at IS NULL");
    st.bind("now", now).bind("token_hash", tokenHash);
    st.run();
}

// The time given replaces the old end and is not added to it.
void extend(db::Connection& db, const std::string& sessionId, std::int64_t expiresAt)
{
    auto st = db.prepare("UPDATE sessions SET expires_at = :expires_at WHERE id = :id");
    st.bind("expires_at", expiresAt).bind("id", sessionId);
    st.run();
}

// A second call leaves the first revoked_at in place, so sweep counts from when the session really
// ended.
void revoke(db::Connection& db, const std::string& sessionId, std::int64_t now)
{
    auto st = db.prepare("UPDATE sessions SET revoked_at = :now WHERE id = :id AND revoked_at IS NULL");
    st.bind("now", now).bind("id", sessionId);
    st.run();
}

// Works with a rotated token too, since only the hash is compared. For an unknown hash the
// subquery yields NULL, which equals no id, and no session changes.
void revokeByTokenHash(db::Connection& db, const std::string& tokenHash, std::int64_t now)
{
    auto st = db.prepare("UPDATE sessions SET revoked_at = :now WHERE revoked_at IS NULL AND id = "
                         "(SELECT session_id FROM refresh_tokens WHERE token_hash = :token_hash)");
    st.bind("now", now).bind("token_hash", tokenHash);
    st.run();
}

void revokeAllOfUser(db::Connection& db, const std::string& userId, std::int64_t now)
{
    auto st = db.prepare("UPDATE sessions SET revoked_at = :now WHERE user_id = :user_id AND revoked_at IS NULL");
    st.bind("now", now).bind("user_id", userId);
    st.run();
}

// The user's sessions on other farms go on.
void revokeOfUserOnFarm(db::Connection& db, const std::string& userId, const std::string& farmId, std::int64_t now)
{
    auto st = db.prepare("UPDATE sessions SET revoked_at = :now WHERE user_id = :user_id AND farm_id = :farm_id "
                         "AND revoked_at IS NULL");
    st.bind("now", now).bind("user_id", userId).bind("farm_id", farmId);
    st.run();
}

// A missing session reads as false.
bool rememberMe(db::Connection& db, const std::string& sessionId)
{
    auto st = db.prepare("SELECT remember_me FROM sessions WHERE id = :id");
    st.bind("id", sessionId);
    return st.step() && st.integer(0) != 0;
}

// Touches every session still without a key, whoever owns it; those that already name one keep it.
void adoptKey(db::Connection& db, const std::string& keyId)
{
    auto st = db.prepare("UPDATE sessions SET key_id = :key_id WHERE key_id IS NULL");
    st.bind("key_id", keyId);
    st.run();
}

// Here the join to farm_members is an inner one, so lost membership gives no row at all, unlike in
// tokenState. The end is exclusive: a session with expires_at 1000 stands at 999 but not at 1000.
// The role comes from the member row at each call, so a changed role counts from the next one.
std::optional<auth::Role> activeRole(db::Connection& db, const std::string& sessionId, const std::string& userId,
                                     const std::string& farmId, std::int64_t now)
{
    auto st = db.prepare("SELECT m.role FROM sessions s JOIN farm_members m ON m.farm_id = s.farm_id AND "
                         "m.user_id = s.user_id WHERE s.id = :session_id AND s.user_id = :user_id AND "
                         "s.farm_id = :farm_id AND s.revoked_at IS NULL AND s.expires_at > :now");
    st.bind("session_id", sessionId).bind("user_id", userId).bind("farm_id", farmId).bind("now", now);
    if (!st.step()) return std::nullopt;
    return auth::roleFromCode(st.text(0));
}

// Both limits are exclusive. A session never revoked has a null revoked_at, for which the second
// comparison is not true, so it goes only by its expiry.
void sweep(db::Connection& db, std::int64_t expiredBefore, std::int64_t revokedBefore)
{
    auto st = db.prepare("DELETE FROM sessions WHERE expires_at < :expired_before OR revoked_at < :revoked_before");
    st.bind("expired_before", expiredBefore).bind("revoked_before", revokedBefore);
    st.run();
}

}  // namespace koravel::store::sessions
