/*
 * Stores farm invitations, which can be found by the hash of their code and used once. An
 * invitation is open while used_at is null and expires_at lies after the caller's clock; open,
 * byHash and take apply this same test. A code is redeemed by looking it up with byHash and then
 * claiming its id with take, whose result decides, because the row may have changed in between.
 */
#include "store/invitations.h"

namespace koravel::store::invitations {

namespace {

Invitation _row(const db::Stmt& st)
{
    // The positions follow the column list id, farm_id, role, created_at, expires_at, which both
    // SELECTs below must keep in this order.
    return Invitation{st.text(0), st.text(1), st.text(2), st.text(3), st.integer(4)};
}

}  // namespace

void insert(db::Connection& db, const Invitation& inv, const std::string& codeHash)
{
    auto st = db.prepare("INSERT INTO farm_invitations (id, farm_id, code_hash, role, created_at, expires_at) "
                         "VALUES (:id, :farm_id, :code_hash, :role, :created_at, :expires_at)");
    st.bind("id", inv.id).bind("farm_id", inv.farmId).bind("code_hash", codeHash).bind("role", inv.role);
    st.bind("created_at", inv.createdAt).bind("expires_at", inv.expiresAt);
    st.run();
}

std::vector<Invitation> open(db::Connection& db, const std::string& farmId, std::int64_t now)
{
    auto st = db.prepare("SELECT id, farm_id, role, created_at, expires_at FROM farm_invitations "
                         "WHERE farm_id = :farm_id AND used_at IS NULL AND expires_at > :now "
                         "ORDER BY created_at DESC, id");
    st.bind("farm_id", farmId).bind("now", now);
    std::vector<Invitation> out;
    while (st.step()) out.push_back(_row(st));
    return out;
}

bool remove(db::Connection& db, const std::string& farmId, const std::string& id)
{
    // The farm is part of the condition, so an id belonging to another farm deletes nothing and
    // gives false.
    auto st = db.prepare("DELETE FROM farm_invitations WHERE id = :id AND farm_id = :farm_id");
    st.bind("id", id).bind("farm_id", farmId);
    st.run();
    return db.changes() > 0;
}

std::optional<Invitation> byHash(db::Connection& db, const std::string& codeHash, std::int64_t now)
{
    auto st = db.prepare("SELECT id, farm_id, role, created_at, expires_at FROM farm_invitations "
                         "WHERE code_hash = :code_hash AND used_at IS NULL AND expires_at > :now");
    st.bind("code_hash", codeHash).bind("now", now);
    if (!st.step()) return std::nullopt;
    return _row(st);
}

bool take(db::Connection& db, const std::string& id, std::int64_t now)
{
    // Test and mark are one statement, so a second call finds used_at set and changes no row. With
    // expires_at 1000, a call at 999 succeeds and one at 1000 fails.
    auto st = db.prepare("UPDATE farm_invitations SET used_at = :now WHERE id = :id AND used_at IS NULL "
                         "AND expires_at > :now");
    st.bind("now", now).bind("id", id);
    st.run();
    return db.changes() > 0;
}

void sweep(db::Connection& db, std::int64_t before)
{
    // For an unused invitation used_at is null and that comparison never holds, so it goes by
    // expiry alone.
    auto st = db.prepare("DELETE FROM farm_invitations WHERE expires_at < :before OR used_at < :before");
    st.bind("before", before);
    st.run();
}

}  // namespace koravel::store::invitations
