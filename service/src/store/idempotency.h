// The answers of POSTs made with an Idempotency-Key, per account and key (the rules: http/context.cpp).
#pragma once

#include "db/connection.h"

#include <optional>
#include <string>

namespace koravel::store::idempotency {

struct Answer {
    std::string requestHash;
    int status = 0;
    std::string contentType, body;
};
// The answer kept for (user, key) since `since` (seconds since 1970, UTC).
std::optional<Answer> find(db::Connection& db, const std::string& userId, const std::string& key, std::int64_t since);
// Keeps the answer, replacing an expired one under the same key.
void keep(db::Connection& db, const std::string& userId, const std::string& key, const Answer& a, std::int64_t now);
void sweep(db::Connection& db, std::int64_t before);

}  // namespace koravel::store::idempotency
