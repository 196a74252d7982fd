/*
 * Holds the short-lived state of password resets in two tables: at most one current code hash per
 * account, and the signatures already used. Codes are stored first and deleted when taken, whereas
 * a signature is stored at the moment of its use. Both takeCode and useSignature report success
 * through the number of changed rows, so a repeat gives false.
 */
#include "store/password_resets.h"

namespace koravel::store::password_resets {

void putCode(db::Connection& db, const std::string& userId, const std::string& codeHash, std::int64_t expiresAt)
{
    // A new code replaces the account's earlier one, which stops working even if it had time left.
    auto st = db.prepare("INSERT INTO password_reset_codes (user_id, code_hash, expires_at) "
                         "VALUES (:user_id, :code_hash, :expires_at) "
                         "ON CONFLICT (user_id) DO UPDATE SET code_hash = :code_hash, expires_at = :expires_at");
    st.bind("user_id", userId).bind("code_hash", codeHash).bind("expires_at", expiresAt);
    st.run();
}

bool takeCode(db::Connection& db, const std::string& userId, const std::string& codeHash, std::int64_t now)
{
    // The delete is both check and use. A wrong hash or an expired code matches nothing and leaves
    // the row in place.
    auto st = db.prepare("DELETE FROM password_reset_codes "
                         "WHERE user_id = :user_id AND code_hash = :code_hash AND expires_at > :now");
    st.bind("user_id", userId).bind("code_hash", codeHash).bind("now", now);
    st.run();
    return db.changes() > 0;
}

std::optional<std::string> validCode(db::Connection& db, const std::string& userId, std::int64_t now)
{
    // Only reads the hash; the code stays usable until takeCode or deleteCodes removes it.
    auto st = db.prepare("SELECT code_hash FROM password_reset_codes WHERE user_id = :user_id AND expires_at > :now");
    st.bind("user_id", userId).bind("now", now);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

void deleteCodes(db::Connection& db, const std::string& userId)
{
    auto st = db.prepare("DELETE FROM password_reset_codes WHERE user_id = :user_id");
    st.bind("user_id", userId);
    st.run();
}

bool useSignature(db::Connection& db, const std::string& signature, std::int64_t expiresAt)
{
    auto st = db.prepare("INSERT INTO used_reset_signatures (signature, expires_at) VALUES (:signature, :expires_at) "
                         "ON CONFLICT (signature) DO NOTHING");
    st.bind("signature", signature).bind("expires_at", expiresAt);
    st.run();
    // A signature already present makes the insert do nothing, so zero changes means it was used
    // before.
    return db.changes() > 0;
}

void sweep(db::Connection& db, std::int64_t now)
{
    // The exact counterpart of the validity test: a code expiring at 1000 is refused at 1000 and
    // may be deleted then.
    auto codes = db.prepare("DELETE FROM password_reset_codes WHERE expires_at <= :now");
    codes.bind("now", now);
    codes.run();
    // Once swept, a signature counts as new to useSignature, so its expiresAt must not fall before
    // the end of its own validity.
    auto signatures = db.prepare("DELETE FROM used_reset_signatures WHERE expires_at <= :now");
    signatures.bind("now", now);
    signatures.run();
}

}  // namespace koravel::store::password_resets
