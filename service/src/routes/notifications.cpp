// The farm's notifications and their read marks. Reading the list first raises the
// reminders that have fallen due (domain/reminders).
#include "domain/herd.h"
#include "domain/reminders.h"
#include "routes/routes.h"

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
    Json items = Json::array();
    {
        auto st =
            db.prepare("SELECT id, type, title, body, reference_id, animal_id, read_at, created_at FROM notifications "
                       "WHERE farm_id = ? ORDER BY seq DESC LIMIT ?");
        st.bindAll(farmId, limit);
        while (st.step()) {
            items.push_back(Json{{"id", st.text(0)},
                                 {"type", st.text(1)},
                                 {"title", st.text(2)},
                                 {"body", st.text(3)},
                                 {"referenceId", herd::nullable(st.optText(4))},
                                 {"animalId", herd::nullable(st.optText(5))},
                                 {"readAt", herd::nullable(st.optText(6))},
                                 {"createdAt", st.text(7)}});
        }
    }
    std::int64_t unread = 0;
    {
        auto st = db.prepare("SELECT count(*) FROM notifications WHERE farm_id = ? AND read_at IS NULL");
        st.bindAll(farmId);
        if (st.step()) unread = st.integer(0);
    }
    tx.commit();
    c.json(200, {{"notifications", std::move(items)}, {"unreadCount", unread}});
}

void _read(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    {
        auto st = db.prepare("SELECT 1 FROM notifications WHERE id = ? AND farm_id = ?");
        st.bindAll(c.param(1), c.auth().farmId);
        if (!st.step()) http::notFound("Bildirim bulunamadı.");
    }
    auto st = db.prepare("UPDATE notifications SET read_at = ? WHERE id = ? AND read_at IS NULL");
    st.bindAll(clock::nowIso(), c.param(1));
    st.run();
    tx.commit();
    c.noContent();
}

void _readAll(Ctx& c)
{
    auto& db = c.db();
    db::Transaction tx(db, db::Transaction::Kind::Write);
    auto st = db.prepare("UPDATE notifications SET read_at = ? WHERE farm_id = ? AND read_at IS NULL");
    st.bindAll(clock::nowIso(), c.auth().farmId);
    st.run();
    tx.commit();
    c.noContent();
}

}  // namespace

void registerNotifications(http::Router& r)
{
    r.get("/notifications", _list);
    r.post("/notifications/read-all", _readAll);
    r.post("/notifications/{id}/read", _read);
}

}  // namespace koravel::routes
