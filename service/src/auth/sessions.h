// Sessions: a refresh-token family per sign-in. Refresh tokens are random, stored only as SHA-256
// hashes and rotated on every use; presenting a rotated token again revokes the whole session.
#pragma once

#include "app/settings.h"
#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::auth {

struct Tokens {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;  // seconds of the access token
};

struct Account {
    std::string userId, farmId;
};

// Inside the caller's write transaction.
Tokens startSession(db::Connection& c, const Settings& s, const std::string& key, const Account& account,
                    bool rememberMe);

enum class RefreshOutcome { Renewed, Unknown, Reused, Ended };
struct RefreshResult {
    RefreshOutcome outcome;
    Tokens tokens;  // when Renewed
};
// Runs its own write transaction (a reuse must stay revoked even though the answer is a failure). A
// session begun under another signing key is Ended.
RefreshResult refreshSession(db::Connection& c, const Settings& s, const std::string& key,
                             const std::string& refreshToken);

// Sessions from before sessions carried their key's id are taken to be of the current key.
void adoptSessionsWithoutKey(db::Connection& c, const std::string& key);

void revokeByRefreshToken(db::Connection& c, const std::string& refreshToken);
void revokeAllOfUser(db::Connection& c, const std::string& userId);
// A member removed from a farm: the sessions bound to that farm end at once (refresh refused).
void revokeOnFarm(db::Connection& c, const std::string& userId, const std::string& farmId);

}  // namespace koravel::auth
