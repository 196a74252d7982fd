/*
 * Keeps one finished answer per account and key, so that a repeated request can get the same
 * answer again. A caller asks find first and hands a newly made answer to keep. The age limit
 * comes from the caller, so an outdated row stays stored but unseen until keep overwrites it or
 * sweep deletes it.
 */
#include "store/idempotency.h"

namespace koravel::store::idempotency {

std::optional<Answer> find(db::Connection& db, const std::string& userId, const std::string& key, std::int64_t since)
{
    auto st = db.prepare("SELECT request_hash, status, content_type, body FROM idempotent_answers "
                         "WHERE user_id = :user_id AND idempotency_key = :key AND created_at >= :since");
    st.bind("user_id", userId).bind("key", key).bind("since", since);
    if (!st.step()) return std::nullopt;
    // The stored request hash goes back uncompared; telling a repeat from a different request
    // under the same key is left to the caller.
    return Answer{st.text(0), static_cast<int>(st.integer(1)), st.text(2), st.text(3)};
}

void keep(db::Connection& db, const std::string& userId, const std::string& key, const Answer& a, std::int64_t now)
{
    auto st = db.prepare(
        "INSERT INTO idempotent_answers (user_id, idempotency_key, request_hash, status, content_type, body, "
        "created_at) VALUES (:user_id, :key, :request_hash, :status, :content_type, :body, :now) "
        "ON CONFLICT (user_id, idempotency_key) DO UPDATE SET request_hash = :request_hash, status = :status, "
        "content_type = :content_type, body = :body, created_at = :now");
    st.bind("user_id", userId).bind("key", key).bind("request_hash", a.requestHash).bind("status", a.status);
    st.bind("content_type", a.contentType).bind("body", a.body).bind("now", now);
    // On a conflict created_at is renewed too, which restarts the answer's lifetime.
    st.run();
}

void sweep(db::Connection& db, std::int64_t before)
{
    auto st = db.prepare("DELETE FROM idempotent_answers WHERE created_at < :before");
    st.bind("before", before);
    st.run();
}

}  // namespace koravel::store::idempotency
