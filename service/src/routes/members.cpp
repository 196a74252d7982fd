// The farm's people: invitations (a code read out to the new member) and the members with their roles.
// Owners only (auth/roles.cpp); joining with a code is an account's own step (routes/auth.cpp).
#include "auth/crypto.h"
#include "auth/invitations.h"
#include "auth/roles.h"
#include "auth/sessions.h"
#include "domain/dates.h"
#include "platform/platform.h"
#include "routes/routes.h"
#include "store/invitations.h"
#include "store/members.h"

#include <ctime>

namespace koravel::routes {

namespace {

using http::Ctx;
using http::HttpError;
using http::Json;

const char* const _noMember = "Bu kişi çiftliğin üyesi değil.";
const char* const _lastOwner =
    "Çiftliğin son sahibi kaldırılamaz ya da başka bir role geçirilemez. Önce başka bir üyeyi sahip yapın.";

// Writes Unix seconds as UTC text: 86400 gives "1970-01-02T00:00:00Z". The literal Z is right only
// because utcTime fills the fields in UTC.
std::string _isoOf(std::int64_t seconds)
{
    const std::tm tm = platform::utcTime(static_cast<std::time_t>(seconds));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Shared by the create and list answers. It leaves out the code, which the create route adds
// itself; expiresAt is held in seconds and needs converting, createdAt is passed on as stored.
Json _invitationJson(const store::invitations::Invitation& inv)
{
    return {{"id", inv.id}, {"role", inv.role}, {"createdAt", inv.createdAt}, {"expiresAt", _isoOf(inv.expiresAt)}};
}

void _createInvitation(Ctx& c)
{
    auto b = c.body();
    const std::string role = b.requiredCode("role", {"OWNER", "WORKER", "VIEWER"});
    const std::string code = auth::newInvitationCode();
    const std::int64_t now = clock::nowSeconds();
    store::invitations::Invitation inv{crypto::randomHex(16), c.auth().farmId, role, clock::nowIso(),
                                       now + auth::kInvitationSeconds};
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The hash is taken over the normalized form of the code, so a code given back later must go
    // through the same normalization before its hash can match. The dereference relies on
    // newInvitationCode producing text that normalizes.
    store::invitations::insert(db, inv, auth::invitationHash(c.svc.signingKey, *auth::normalizedInvitationCode(code)));
    // Committed before the answer is built, so a code is handed out only for an invitation that is
    // stored.
    tx.commit();
    Json j = _invitationJson(inv);
    j["code"] = code;  // shown this once; only its keyed hash is kept
    c.json(201, j);
}

void _listInvitations(Ctx& c)
{
    Json list = Json::array();
    for (const auto& inv : store::invitations::open(c.db(), c.auth().farmId, clock::nowSeconds()))
        list.push_back(_invitationJson(inv));
    c.json(200, list);
}

void _deleteInvitation(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // The farm id goes with the id from the path, and nothing removed means 404.
    if (!store::invitations::remove(db, c.auth().farmId, c.param(1))) http::notFound("Davet bulunamadı.");
    tx.commit();
    c.noContent();
}

void _listMembers(Ctx& c)
{
    Json list = Json::array();
    for (const auto& m : store::members::list(c.db(), c.auth().farmId)) {
        list.push_back(
            {{"userId", m.userId}, {"name", m.username}, {"email", m.email}, {"role", m.role}, {"joinedAt", m.joinedAt}});
    }
    c.json(200, list);
}

// Inside the write: whether the change leaves the farm without an owner.
bool _takesLastOwner(db::Connection& db, const std::string& farmId, const std::string& currentRole)
{
    // The count still includes the member in question, so this must run before the role is changed
    // or the member removed. With two owners the count is 2 and one may go; with one it is
    // refused. Other roles skip the count.
    return currentRole == "OWNER" && store::members::ownerCount(db, farmId) <= 1;
}

void _updateMember(Ctx& c)
{
    auto b = c.body();
    const std::string role = b.requiredCode("role", {"OWNER", "WORKER", "VIEWER"});
    const std::string& farmId = c.auth().farmId;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    // Role and owner count are read inside the write transaction. Read earlier, two owners
    // demoting each other at once could both see a count of 2 and leave the farm with none.
    const auto current = store::members::role(db, farmId, c.param(1));
    if (!current) http::notFound(_noMember);
    // Setting an owner to OWNER again takes nobody away, so it passes even for the last one.
    if (role != "OWNER" && _takesLastOwner(db, farmId, *current)) http::conflict(_lastOwner, "role");
    store::members::setRole(db, farmId, c.param(1), role);
    tx.commit();
    c.json(200, {{"userId", c.param(1)}, {"role", role}});
}

void _removeMember(Ctx& c)
{
    const std::string& farmId = c.auth().farmId;
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    const auto current = store::members::role(db, farmId, c.param(1));
    if (!current) http::notFound(_noMember);
    // An owner may remove themselves too, as long as another owner remains.
    if (_takesLastOwner(db, farmId, *current)) http::conflict(_lastOwner);
    store::members::remove(db, farmId, c.param(1));
    // In the same transaction as the removal, so a member is never removed with their sessions on
    // this farm left standing.
    auth::revokeOnFarm(db, c.param(1), farmId);  // their refresh is refused from now on
    tx.commit();
    c.noContent();
}

}  // namespace

void registerMembers(http::Router& r)
{
    r.post("/farm/invitations", _createInvitation);
    r.get("/farm/invitations", _listInvitations);
    r.del("/farm/invitations/{id}", _deleteInvitation);
    r.get("/farm/members", _listMembers);
    r.patch("/farm/members/{id}", _updateMember);
    r.del("/farm/members/{id}", _removeMember);
}

}  // namespace koravel::routes
