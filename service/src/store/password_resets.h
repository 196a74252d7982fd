// What a password reset leaves behind (the rules: routes/auth.cpp): the one code an account was mailed,
// kept only as its keyed hash until it is used or expires, and the signatures of local resets already
// carried out, kept until their time has run out so none is taken twice. Times are Unix seconds.
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::store::password_resets {

// The account's code; a code asked for earlier is replaced.
void putCode(db::Connection& db, const std::string& userId, const std::string& codeHash, std::int64_t expiresAt);
// Uses up the account's code when it is `codeHash` and still valid at `now`; whether it did.
bool takeCode(db::Connection& db, const std::string& userId, const std::string& codeHash, std::int64_t now);
// The code's hash while it is valid at `now`.
std::optional<std::string> validCode(db::Connection& db, const std::string& userId, std::int64_t now);
void deleteCodes(db::Connection& db, const std::string& userId);

// Records a local reset's signature; false when it was recorded before (a replay).
bool useSignature(db::Connection& db, const std::string& signature, std::int64_t expiresAt);

// Codes and signatures whose time has run out go.
void sweep(db::Connection& db, std::int64_t now);

}  // namespace koravel::store::password_resets
