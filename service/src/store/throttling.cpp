/*
 * Keeps the counters behind login and rate limits as plain rows: login_attempts by e-mail key and
 * peer, rate_windows by bucket. Nothing here counts up or decides on a limit; a caller reads a
 * record, works out the new numbers and stores them whole. Reading and storing are separate
 * statements, so they form one step only within a transaction of the caller's. The sweep removes
 * what is too old and then trims both tables to a size.
 */
#include "store/throttling.h"

namespace koravel::store::throttling {

std::optional<Failures> failures(db::Connection& db, const std::string& emailKey, const std::string& peer)
{
    auto st = db.prepare("SELECT failures, last_failed_at FROM login_attempts "
                         "WHERE email_key = :email_key AND peer = :peer");
    st.bind("email_key", emailKey).bind("peer", peer);
    if (!st.step()) return std::nullopt;
    return Failures{st.integer(0), st.integer(1)};
}

// Inserts or overwrites in one statement. The numbers are absolute: with 3 stored, passing 4
// leaves 4, not 7.
void setFailures(db::Connection& db, const std::string& emailKey, const std::string& peer, const Failures& f)
{
    auto st = db.prepare("INSERT INTO login_attempts (email_key, peer, failures, last_failed_at) "
                         "VALUES (:email_key, :peer, :failures, :at) "
                         "ON CONFLICT (email_key, peer) DO UPDATE SET failures = :failures, last_failed_at = :at");
    st.bind("email_key", emailKey).bind("peer", peer).bind("failures", f.failures).bind("at", f.lastFailedAt);
    st.run();
}

// With `since` 100 and records at 100, 130 and 170, the result is a count of 2 and an oldest time
// of 130, as the limit itself is excluded.
Tracked trackedBy(db::Connection& db, const std::string& peer, std::int64_t since)
{
    // An aggregate gives a row even when nothing matches; min is then NULL and coalesce turns it
    // into 0. An oldest time of 0 therefore goes with a count of 0.
    auto st = db.prepare("SELECT count(*), coalesce(min(last_failed_at), 0) FROM login_attempts "
                         "WHERE peer = :peer AND last_failed_at > :since");
    st.bind("peer", peer).bind("since", since);
    if (!st.step()) return {};
    return {st.integer(0), st.integer(1)};
}

void clearFailures(db::Connection& db, const std::string& emailKey, const std::string& peer)
{
    auto st = db.prepare("DELETE FROM login_attempts WHERE email_key = :email_key AND peer = :peer");
    st.bind("email_key", emailKey).bind("peer", peer);
    st.run();
}

// Also clears login_failures, which is matched by e-mail key alone; the overload for a single peer
// leaves that table as it is.
void clearFailures(db::Connection& db, const std::string& emailKey)
{
    auto st = db.prepare("DELETE FROM login_attempts WHERE email_key = :email_key");
    st.bind("email_key", emailKey);
    st.run();
    auto old = db.prepare("DELETE FROM login_failures WHERE email_key = :email_key");
    old.bind("email_key", emailKey);
    old.run();
}

std::optional<Window> window(db::Connection& db, const std::string& bucket)
{
    auto st = db.prepare("SELECT window_start, count FROM rate_windows WHERE bucket = :bucket");
    st.bind("bucket", bucket);
    if (!st.step()) return std::nullopt;
    return Window{st.integer(0), st.integer(1)};
}

// Start and count are replaced together, so opening a new window also resets its count.
void setWindow(db::Connection& db, const std::string& bucket, const Window& w)
{
    auto st = db.prepare("INSERT INTO rate_windows (bucket, window_start, count) VALUES (:bucket, :start, :count) "
                         "ON CONFLICT (bucket) DO UPDATE SET window_start = :start, count = :count");
    st.bind("bucket", bucket).bind("start", w.start).bind("count", w.count);
    st.run();
}

// An empty list does nothing, and a bucket without a row is passed over.
void deleteWindows(db::Connection& db, const std::vector<std::string>& buckets)
{
    for (const auto& bucket : buckets) {
        auto st = db.prepare("DELETE FROM rate_windows WHERE bucket = :bucket");
        st.bind("bucket", bucket);
        st.run();
    }
}

// Age goes first, so the bounds below are measured against the rows that remain. The limits for
// attempts and windows are inclusive, the one for login_failures is exclusive.
void sweep(db::Connection& db, std::int64_t attemptsUpTo, std::int64_t windowsUpTo, std::int64_t legacyBefore,
           std::int64_t maxAttempts, std::int64_t maxWindows)
{
    auto attempts = db.prepare("DELETE FROM login_attempts WHERE last_failed_at <= :up_to");
    attempts.bind("up_to", attemptsUpTo);
    attempts.run();
    auto windows = db.prepare("DELETE FROM rate_windows WHERE window_start <= :up_to");
    windows.bind("up_to", windowsUpTo);
    windows.run();
    auto old = db.prepare("DELETE FROM login_failures WHERE last_failed_at < :before");
    old.bind("before", legacyBefore);
    old.run();
    // A crowd of addresses could still fill them within their lifetime: beyond the bound the oldest
    // go (whose locks were nearest their end anyway). Rows as old as the last one kept stay too.
    auto extraAttempts =
        db.prepare("DELETE FROM login_attempts WHERE last_failed_at < (SELECT last_failed_at FROM login_attempts "
                   "ORDER BY last_failed_at DESC LIMIT 1 OFFSET :keep)");
    // The offset finds the last row to keep, so the bound must be at least 1. With a bound of 3
    // and times 90, 80, 70, 70, 60, offset 2 gives 70: only 60 goes and four rows stay. With fewer
    // rows than the bound the subquery is NULL and nothing is deleted.
    extraAttempts.bind("keep", maxAttempts - 1);
    extraAttempts.run();
    auto extraWindows =
        db.prepare("DELETE FROM rate_windows WHERE window_start < (SELECT window_start FROM rate_windows "
                   "ORDER BY window_start DESC LIMIT 1 OFFSET :keep)");
    extraWindows.bind("keep", maxWindows - 1);
    extraWindows.run();
}

}  // namespace koravel::store::throttling
