// Sessions and their refresh-token families (the rules: auth/sessions.h). Tokens are kept only as
// hashes. Times are seconds since 1970 (UTC).
#pragma once

#include "auth/roles.h"
#include "db/connection.h"

#include <optional>
#include <string>

namespace koravel::store::sessions {

void insertSession(db::Connection& db, const std::string& id, const std::string& userId, const std::string& farmId,
                   bool rememberMe,
                   std::int64_t now, std::int64_t expiresAt, const std::string& keyId);
void insertRefreshToken(db::Connection& db, const std::string& tokenHash, const std::string& sessionId,
                        std::int64_t now);

struct TokenState {
    std::string sessionId;
    std::optional<std::int64_t> rotatedAt, revokedAt;
    std::int64_t expiresAt = 0;
    std::string userId, farmId;
    bool rememberMe = false;
    std::optional<std::string> keyId;
    bool member = false;  // the account is still a member of the session's farm
};
std::optional<TokenState> tokenState(db::Connection& db, const std::string& tokenHash);
bool unusedToken(db::Connection& db, const std::string& tokenHash, const std::string& sessionId);
void markRotated(db::Connection& db, const std::string& tokenHash, std::int64_t now);
void extend(db::Connection& db, const std::string& sessionId, std::int64_t expiresAt);
void revoke(db::Connection& db, const std::string& sessionId, std::int64_t now);
void revokeByTokenHash(db::Connection& db, const std::string& tokenHash, std::int64_t now);
void revokeAllOfUser(db::Connection& db, const std::string& userId, std::int64_t now);
void revokeOfUserOnFarm(db::Connection& db, const std::string& userId, const std::string& farmId, std::int64_t now);
bool rememberMe(db::Connection& db, const std::string& sessionId);
void adoptKey(db::Connection& db, const std::string& keyId);
// The caller's role when a signed token's session still stands (not revoked, not expired, bound to that
// farm) and the account is still a member of the farm; nothing otherwise. One lookup by primary keys.
std::optional<auth::Role> activeRole(db::Connection& db, const std::string& sessionId, const std::string& userId,
                                     const std::string& farmId, std::int64_t now);
// Sessions that ended long ago go, with their refresh tokens.
void sweep(db::Connection& db, std::int64_t expiredBefore, std::int64_t revokedBefore);

}  // namespace koravel::store::sessions
