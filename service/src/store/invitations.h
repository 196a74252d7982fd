// Invitations to a farm: the keyed hash of each code (never the code), its role and its life.
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::invitations {

struct Invitation {
    std::string id, farmId, role, createdAt;
    std::int64_t expiresAt = 0;
};

void insert(db::Connection& db, const Invitation& inv, const std::string& codeHash);
// The farm's invitations still open (unused, not expired), newest first.
std::vector<Invitation> open(db::Connection& db, const std::string& farmId, std::int64_t now);
// Whether the farm had the invitation (used or not); it is gone either way.
bool remove(db::Connection& db, const std::string& farmId, const std::string& id);
// The open invitation of a code's hash.
std::optional<Invitation> byHash(db::Connection& db, const std::string& codeHash, std::int64_t now);
// Marks it used when it still is open; whether this call did (of two racing uses only one does).
bool take(db::Connection& db, const std::string& id, std::int64_t now);
// Used and expired invitations older than `before` go.
void sweep(db::Connection& db, std::int64_t before);

}  // namespace koravel::store::invitations
