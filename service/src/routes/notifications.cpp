// The farm's notifications and each member's own read marks. Reading the list first raises the
// reminders that have fallen due (domain/reminders).
#include "domain/herd.h"
#include "domain/reminders.h"
#include "routes/routes.h"
#include "store/notifications.h"

namespace koravel::routes {

namespace {

using http::Ctx;
using http::Json;

void _list(Ctx& c)
{
    const std::int64_t limit = c.queryInt("limit", 50, 1, 100);
    const std::string& farmId = c.auth().farmId;
    auto& db = c.db();
    // Raising takes the write lock only for what is new, in short writes; the list is then only read.
    reminders::raiseDue(db, farmId, clock::today());
    db::Transaction tx(db, db::Transaction::Kind::Read);
    Json items = store::notifications::latest(db, farmId, c.auth().userId, limit);
    const std::int64_t unread = store::notifications::unreadCount(db, farmId, c.auth().userId);
    tx.commit();
    c.json(200, {{"notifications", std::move(items)}, {"unreadCount", unread}});
}

void _read(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    if (!store::notifications::markRead(db, c.auth().farmId, c.auth().userId, c.param(1), clock::nowIso()))
        http::notFound("Bildirim bulunamadı.");
    tx.commit();
    c.noContent();
}

void _readAll(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    store::notifications::markAllRead(db, c.auth().farmId, c.auth().userId, clock::nowIso());
    tx.commit();
    c.noContent();
}

// The dates ahead for the farm's calendar file; reads only, raises nothing.
void _upcoming(Ctx& c)
{
    const int days = static_cast<int>(c.queryInt("days", 90, 1, reminders::kAheadMaxDays));
    const Date today = clock::today();
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Read);
    const std::vector<reminders::Ahead> found = reminders::ahead(db, c.auth().farmId, today, days);
    tx.commit();
    Json items = Json::array();
    for (const auto& a : found) {
        items.push_back({{"key", a.key},
                         {"type", a.type},
                         {"date", a.date},
                         {"title", a.title},
                         {"animalId", a.animalId},
                         {"animalNo", a.animalNo},
                         {"noticeDays", a.noticeDays}});
    }
    c.json(200, {{"today", today.iso()}, {"days", days}, {"reminders", std::move(items)}});
}

}  // namespace

void registerNotifications(http::Router& r)
{
    r.get("/notifications", _list);
    r.post("/notifications/read-all", _readAll);
    r.post("/notifications/{id}/read", _read);
    r.get("/reminders/upcoming", _upcoming);
}

}  // namespace koravel::routes
