// What the throttling of password checks and registrations remembers (the rules: auth/accounts.h):
// failure records per (e-mail key, peer), and one-minute rate windows by bucket name. Kept in the
// database so that every instance of the service counts against the same limits.
#pragma once

#include "db/connection.h"

#include <optional>
#include <string>
#include <vector>

namespace koravel::store::throttling {

struct Failures {
    std::int64_t failures = 0, lastFailedAt = 0;
};
std::optional<Failures> failures(db::Connection& db, const std::string& emailKey, const std::string& peer);
void setFailures(db::Connection& db, const std::string& emailKey, const std::string& peer, const Failures& f);
// The peer's failure records newer than `since`: how many, and the oldest one's time.
struct Tracked {
    std::int64_t count = 0, oldest = 0;
};
Tracked trackedBy(db::Connection& db, const std::string& peer, std::int64_t since);
void clearFailures(db::Connection& db, const std::string& emailKey, const std::string& peer);
void clearFailures(db::Connection& db, const std::string& emailKey);  // every peer

struct Window {
    std::int64_t start = 0, count = 0;
};
std::optional<Window> window(db::Connection& db, const std::string& bucket);
void setWindow(db::Connection& db, const std::string& bucket, const Window& w);
void deleteWindows(db::Connection& db, const std::vector<std::string>& buckets);

// Failure records last failed at or before `attemptsUpTo` and windows started at or before
// `windowsUpTo` go; then the oldest beyond the bounds (keeping at least that many of the newest).
void sweep(db::Connection& db, std::int64_t attemptsUpTo, std::int64_t windowsUpTo, std::int64_t legacyBefore,
           std::int64_t maxAttempts, std::int64_t maxWindows);

}  // namespace koravel::store::throttling
