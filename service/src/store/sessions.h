// Sessions and their refresh-token families (the rules: auth/sessions.h). Tokens are kept only as
// hashes. Times are seconds since 1970 (UTC).
#pragma once

#include "db/connection.h"

#include <optional>
#include <string>

namespace koravel::store::sessions {

void insertSession(db::Connection& db, const std::string& id, const std::string& userId, bool rememberMe,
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
};
std::optional<TokenState> tokenState(db::Connection& db, const std::string& tokenHash);
bool unusedToken(db::Connection& db, const std::string& tokenHash, const std::string& sessionId);
void markRotated(db::Connection& db, const std::string& tokenHash, std::int64_t now);
void extend(db::Connection& db, const std::string& sessionId, std::int64_t expiresAt);
void revoke(db::Connection& db, const std::string& sessionId, std::int64_t now);
void revokeByTokenHash(db::Connection& db, const std::string& tokenHash, std::int64_t now);
void revokeAllOfUser(db::Connection& db, const std::string& userId, std::int64_t now);
void adoptKey(db::Connection& db, const std::string& keyId);
// Whether a signed token's session still stands (not revoked, not expired, the user of that farm).
bool active(db::Connection& db, const std::string& sessionId, const std::string& userId, const std::string& farmId,
            std::int64_t now);
// Sessions that ended long ago go, with their refresh tokens.
void sweep(db::Connection& db, std::int64_t expiredBefore, std::int64_t revokedBefore);

}  // namespace koravel::store::sessions
