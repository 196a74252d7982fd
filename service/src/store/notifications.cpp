/*
 * Reads and marks a farm's notifications, which all its members share, while read state is kept
 * per member in notification_reads. A missing row there means unread, so marking inserts a row and
 * leaves the notification itself untouched. The forget functions work on the shared rows instead,
 * so what they delete disappears for every member.
 */
#include "store/notifications.h"

namespace koravel::store::notifications {

namespace {

using Json = nlohmann::ordered_json;

// Keeps an absent value as an explicit JSON null, so each item has the same keys.
Json _nullable(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

Json latest(db::Connection& db, const std::string& farmId, const std::string& userId, std::int64_t limit)
{
    // The user condition belongs in the join: moved to WHERE, it would drop every notification
    // this member has not read. Sorting by seq avoids ties between equal creation times.
    auto st = db.prepare(
        "SELECT n.id, n.type, n.title, n.body, n.reference_id, n.animal_id, r.read_at, n.created_at "
        "FROM notifications n LEFT JOIN notification_reads r ON r.notification_id = n.id AND r.user_id = :user_id "
        "WHERE n.farm_id = :farm_id ORDER BY n.seq DESC LIMIT :limit");
    st.bind("farm_id", farmId).bind("user_id", userId).bind("limit", limit);
    Json items = Json::array();
    while (st.step()) {
        items.push_back(Json{{"id", st.text(0)},
                             {"type", st.text(1)},
                             {"title", st.text(2)},
                             {"body", st.text(3)},
                             {"referenceId", _nullable(st.optText(4))},
                             {"animalId", _nullable(st.optText(5))},
                             {"readAt", _nullable(st.optText(6))},
                             {"createdAt", st.text(7)}});
    }
    return items;
}

std::int64_t unreadCount(db::Connection& db, const std::string& farmId, const std::string& userId)
{
    auto st = db.prepare("SELECT count(*) FROM notifications n WHERE n.farm_id = :farm_id AND NOT EXISTS "
                         "(SELECT 1 FROM notification_reads r WHERE r.user_id = :user_id AND r.notification_id = n.id)");
    st.bind("farm_id", farmId).bind("user_id", userId);
    return st.step() ? st.integer(0) : 0;
}

bool markRead(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& id,
              const std::string& now)
{
    {
        // Confirms that the notification belongs to this farm before anything is written, since
        // the insert below checks only ids. The inner block ends this statement before the next
        // one is prepared.
        auto st = db.prepare("SELECT 1 FROM notifications WHERE id = :id AND farm_id = :farm_id");
        st.bind("id", id).bind("farm_id", farmId);
        if (!st.step()) return false;
    }
    auto st = db.prepare("INSERT INTO notification_reads (user_id, notification_id, read_at) "
                         "VALUES (:user_id, :id, :now) ON CONFLICT (user_id, notification_id) DO NOTHING");
    st.bind("user_id", userId).bind("id", id).bind("now", now);
    st.run();
    // Also true when the mark already existed and the insert did nothing.
    return true;
}

void markAllRead(db::Connection& db, const std::string& farmId, const std::string& userId, const std::string& now)
{
    // Adds only the missing marks, all with the same time. With five notifications of which two
    // are read, three rows are inserted and the two earlier read times stay.
    auto st = db.prepare("INSERT INTO notification_reads (user_id, notification_id, read_at) "
                         "SELECT :user_id, n.id, :now FROM notifications n WHERE n.farm_id = :farm_id AND NOT EXISTS "
                         "(SELECT 1 FROM notification_reads r WHERE r.user_id = :user_id AND r.notification_id = n.id)");
    st.bind("user_id", userId).bind("now", now).bind("farm_id", farmId);
    st.run();
}

void forgetReference(db::Connection& db, const std::string& farmId, const std::string& referenceId)
{
    auto st = db.prepare("DELETE FROM notifications WHERE reference_id = :reference_id AND farm_id = :farm_id");
    st.bind("reference_id", referenceId).bind("farm_id", farmId);
    st.run();
}

void forgetCareType(db::Connection& db, const std::string& typeId)
{
    // Finds the reminders through the care records of the type, so it must run while those records
    // still exist; once they are gone the subquery is empty and nothing is deleted.
    auto st = db.prepare(
        "DELETE FROM notifications WHERE reference_id IN (SELECT id FROM care_records WHERE type_id = :type_id)");
    st.bind("type_id", typeId);
    st.run();
}

}  // namespace koravel::store::notifications
