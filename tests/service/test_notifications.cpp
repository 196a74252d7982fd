// Reminders raised from due dates and the notification endpoints.
#include "checks.h"

#include "core/models/user_notification.h"
#include "db/connection.h"

#include <QDate>

#include <memory>
#include <set>
#include <vector>

using namespace koravel;
using namespace koravel::test;

namespace {
// Gives dates relative to the machine's local today as yyyy-MM-dd, so the fixtures keep the same
// distance to their due dates whenever the tests run. A negative offset lies in the past: on 30
// March, day(-27) is 3 March.
std::string day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString(); }
// Needs an object that holds a string "id". On a const json, [] cannot add a missing key, so this
// is for replies that must carry one.
std::string idOf(const json& j) { return j["id"].get<std::string>(); }
}  // namespace

// Qt Test runs the private slots in the order they are declared, and they share one service and
// one farm, so the order matters. initTestCase raises five reminders, markReadAndReadAll leaves
// them all read, upcomingDatesAhead still needs every animal, and the last slot deletes one. A
// slot that adds an animal or a record to the shared farm changes the counts the later ones
// expect. roundsRaiseDueRemindersWithoutARead stays apart from this by starting a service of its
// own.
class TestNotifications : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Built in initTestCase because the constructor takes the port, which is asked for after the
    // service has started. From then on it carries the token of the shared farm.
    std::unique_ptr<Api> _api;
    // Also serves as the list of expected types. QUIET is left out on purpose: a reminder raised
    // for it would have the type VACCINE_DUE but not N1's id, and the comparison would fail.
    std::map<std::string, std::string> _animalOfType;  // reminder type -> animal id

private slots:
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "notes").accessToken;

        // The ear tag is derived from the number because remindersAppearOnce looks for "TAG-" in
        // the text of each reminder.
        auto cow = [&](const std::string& no) {
            return idOf(
                createAnimal(*_api, no, {{"gender", "FEMALE"}, {"birthDate", day(-1500)}, {"earTagNo", "TAG-" + no}}));
        };
        // Vaccine due in 3 days, reminded 5 days before.
        auto vaccine =
            _api->post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 30}, {"reminderIntervalDays", 5}});
        std::string a1 = cow("N1");
        EXPECT_STATUS(_api->post("/vaccine-records",
                                 {{"animalId", a1}, {"vaccineTypeId", idOf(vaccine.body)}, {"givenDate", day(-27)}}),
                      201);
        _animalOfType["VACCINE_DUE"] = a1;
        // A fresh application is not due: no reminder.
        std::string quiet = cow("QUIET");
        // Given today, the next dose is due in 30 days and its notice starts 5 days before, on day
        // 25. The same record later tests the inclusive end of the upcoming range.
        EXPECT_STATUS(_api->post("/vaccine-records",
                                 {{"animalId", quiet}, {"vaccineTypeId", idOf(vaccine.body)}, {"givenDate", day(0)}}),
                      201);
        // Vitamin due in 2 days with no reminder interval: the default of 3 days applies.
        auto vitamin = _api->post("/vitamin-types", {{"name", "AD3E"}, {"intervalDays", 90}});
        std::string a2 = cow("N2");
        // 90 - 88 leaves 2 days, which is inside the default of 3. If a missing interval counted
        // as 0, nothing would be raised yet.
        EXPECT_STATUS(_api->post("/vitamin-records",
                                 {{"animalId", a2}, {"vitaminTypeId", idOf(vitamin.body)}, {"givenDate", day(-88)}}),
                      201);
        _animalOfType["VITAMIN_DUE"] = a2;
        // Pregnant: dry-off in 3 days (inseminated 220 days ago).
        std::string a3 = cow("N3");
        // The expected dates put dry-off on day 223 after insemination and calving on day 283. For
        // N3 that is 223 - 220 = 3 days and 283 - 220 = 63 days; calving has a notice of 14 days,
        // so N3 gets one reminder and not two.
        EXPECT_STATUS(
            _api->post(
                "/reproductive-events",
                {{"animalId", a3}, {"eventType", "INSEMINATION"}, {"eventDate", day(-220)}, {"confirmed", true}}),
            201);
        _animalOfType["DRY_OFF"] = a3;
        // Calving in 8 days.
        std::string a4 = cow("N4");
        // 283 - 275 = 8 days, within the 14 days of notice. Its dry-off date passed 52 days ago
        // and must not be raised, or DRY_OFF would turn up for a second animal.
        EXPECT_STATUS(
            _api->post(
                "/reproductive-events",
                {{"animalId", a4}, {"eventType", "INSEMINATION"}, {"eventDate", day(-275)}, {"confirmed", true}}),
            201);
        _animalOfType["CALVING_DUE"] = a4;
        // Not taken 20 days ago: heat expected tomorrow.
        std::string a5 = cow("N5");
        // Heat is expected on day 21 after an insemination that did not take: 21 - 20 = 1 day,
        // within its notice of 2.
        EXPECT_STATUS(
            _api->post(
                "/reproductive-events",
                {{"animalId", a5}, {"eventType", "INSEMINATION"}, {"eventDate", day(-20)}, {"confirmed", false}}),
            201);
        _animalOfType["BREEDING_CHECK"] = a5;
    }

    void remindersAppearOnce()
    {
        // The limit is far above the five expected, so a surplus reminder would show up instead of
        // being cut off.
        auto r = _api->get("/notifications", {{"limit", "100"}});
        EXPECT_STATUS(r, 200);
        READ_RECORD(list, NotificationList::fromJson, r.body);
        std::set<std::string> types;
        for (const auto& n : list.items) {
            const std::string type = n.type.toStdString();
            types.insert(type);
            QVERIFY(n.isUnread());
            auto it = _animalOfType.find(type);
            QVERIFY2(it != _animalOfType.end(), type.c_str());
            // A missing animal id becomes an empty string, which matches no stored id and so fails
            // here.
            QCOMPARE(n.animalId.value_or(QString()).toStdString(), it->second);
            QVERIFY2(n.body.contains("Hayvan No: ") && n.body.contains(" / Küpe No: TAG-"), qPrintable(n.body));
            QCOMPARE(n.createdAt.timeSpec(), Qt::UTC);  // written with "Z"
            // A day of tolerance would let a time zone slip of a few hours pass, which is why the
            // time spec is checked separately above.
            QVERIFY(qAbs(n.createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 24 * 3600);
        }
        // A set hides duplicates, so this proves one each only together with the total below: five
        // types in five items.
        QCOMPARE(types,
                 (std::set<std::string>{"VACCINE_DUE", "VITAMIN_DUE", "DRY_OFF", "CALVING_DUE", "BREEDING_CHECK"}));
        const int total = static_cast<int>(list.items.size());
        QCOMPARE(total, 5);
        QCOMPARE(list.unreadCount, 5);

        auto again = _api->get("/notifications", {{"limit", "100"}});
        QCOMPARE(static_cast<int>(again.body["notifications"].size()), total);
        // The limit shortens the list but not the unread count, which covers the whole farm: 2
        // items, still 5 unread.
        auto limited = _api->get("/notifications", {{"limit", "2"}});
        QCOMPARE(static_cast<int>(limited.body["notifications"].size()), 2);
        QCOMPARE(limited.body["unreadCount"].get<int>(), 5);
    }

    void markReadAndReadAll()
    {
        auto list = _api->get("/notifications", {{"limit", "5"}});
        const std::string first = idOf(list.body["notifications"][0]);
        auto read = _api->post("/notifications/" + first + "/read");
        QVERIFY2(read.status >= 200 && read.status < 300, read.raw.c_str());
        auto after = _api->get("/notifications", {{"limit", "5"}});
        READ_RECORD(afterRead, NotificationList::fromJson, after.body);
        QCOMPARE(afterRead.unreadCount, 4);
        for (const auto& n : afterRead.items) {
            // Checks both directions at once: the marked reminder is read, and none of the others
            // changed with it.
            QCOMPARE(!n.isUnread(), n.id.toStdString() == first);
        }
        // Reading twice changes nothing.
        EXPECT_STATUS(_api->post("/notifications/" + first + "/read"), 204);
        QCOMPARE(_api->get("/notifications", {{"limit", "5"}}).body["unreadCount"].get<int>(), 4);

        // A second farm tries to reach the first one's reminders. The target is one that is still
        // unread, so a mark that got through would lower the count from 4 to 3, and a read-all
        // that crossed farms would bring it to 0. The last check of this block would see either.
        Api other(_svc.port());
        other.token = registerFarm(other, "other-notes").accessToken;
        EXPECT_ERROR(other.post("/notifications/" + idOf(list.body["notifications"][1]) + "/read"), 404, "");
        auto empty = other.get("/notifications", {{"limit", "5"}});
        READ_RECORD(none, NotificationList::fromJson, empty.body);
        QVERIFY(none.items.isEmpty());
        QCOMPARE(none.unreadCount, 0);
        // With nothing to mark, read-all still succeeds.
        EXPECT_STATUS(other.post("/notifications/read-all"), 204);
        QCOMPARE(_api->get("/notifications", {{"limit", "5"}}).body["unreadCount"].get<int>(), 4);

        EXPECT_STATUS(_api->post("/notifications/read-all"), 204);
        auto all = _api->get("/notifications", {{"limit", "100"}});
        READ_RECORD(allRead, NotificationList::fromJson, all.body);
        QCOMPARE(all.body["unreadCount"].get<int>(), 0);  // the record reads an absent count as 0 too
        QCOMPARE(allRead.items.size(), qsizetype(5));
        for (const auto& n : allRead.items) QVERIFY(!n.isUnread());
        EXPECT_ERROR(_api->post("/notifications/yok/read"), 404, "");
    }

    // The dates ahead for the calendar file: raised or not, within the asked days (both ends included),
    // by date, each with its rule's notice; the farm's own only.
    void upcomingDatesAhead()
    {
        // One upcoming date as the test compares it, with the date turned into days from today so
        // the expected rows need no calendar dates.
        struct Row {
            int offset;
            std::string type, title;
            int notice;
        };
        auto rows = [&](const std::string& days) {
            auto r = _api->get("/reminders/upcoming", {{"days", days}});
            std::vector<Row> out;
            // QVERIFY contains a bare return, which a lambda that returns a vector cannot use, so
            // a failure is logged here instead.
            if (r.status != 200) qWarning("%d %s", r.status, r.raw.c_str());  // the empty list fails below
            // An error object has no "reminders". The non-const [] then adds a null, and looping
            // over null does nothing, so the result is empty.
            for (const auto& item : r.body["reminders"]) {
                // A date that cannot be parsed is invalid, and daysTo gives 0 for it. No expected
                // row has offset 0, so it cannot pass unnoticed.
                const QDate date = QDate::fromString(QString::fromStdString(item["date"].get<std::string>()), Qt::ISODate);
                out.push_back(Row{static_cast<int>(QDate::currentDate().daysTo(date)), item["type"].get<std::string>(),
                                  item["title"].get<std::string>(), item["noticeDays"].get<int>()});
            }
            return out;
        };
        // The sizes are compared first because the loop indexes both lists by the length of want.
        // A failed QCOMPARE leaves just this lambda, but the test is still recorded as failed.
        auto same = [](const std::vector<Row>& got, const std::vector<Row>& want) {
            QCOMPARE(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                QCOMPARE(got[i].offset, want[i].offset);
                QCOMPARE(got[i].type, want[i].type);
                QCOMPARE(got[i].title, want[i].title);
                QCOMPARE(got[i].notice, want[i].notice);
            }
        };
        // Raised already (the list above was read) or not: both are ahead. The fresh application is due
        // on the 30th day, the last one asked for; N3's calving (63 days) and N4's past dry-off are not.
        same(rows("30"), {{1, "BREEDING_CHECK", "Tekrar kızgınlık bekleniyor — Hayvan No: N5", 2},
                          {2, "VITAMIN_DUE", "Vitamin zamanı: AD3E — Hayvan No: N2", 3},
                          {3, "VACCINE_DUE", "Aşı zamanı: Şap — Hayvan No: N1", 5},
                          {3, "DRY_OFF", "Kuruya çıkarma zamanı — Hayvan No: N3", 7},
                          {8, "CALVING_DUE", "Doğum yaklaşıyor — Hayvan No: N4", 14},
                          {30, "VACCINE_DUE", "Aşı zamanı: Şap — Hayvan No: QUIET", 5}});
        // One day less drops just QUIET's date on day 30, so the last row is N4's calving. The
        // size check also guards back(), as it ends the test on a mismatch.
        const auto shorter = rows("29");
        QCOMPARE(shorter.size(), size_t(5));
        QCOMPARE(shorter.back().offset, 8);
        // 70 days reach N3's calving on day 63, the seventh row.
        const auto wide = rows("70");
        QCOMPARE(wide.size(), size_t(7));
        QCOMPARE(wide[6].offset, 63);
        QCOMPARE(wide[6].title, std::string("Doğum yaklaşıyor — Hayvan No: N3"));
        QCOMPARE(wide[6].notice, 14);

        // A later application moves N1's date and keeps its key, so a calendar moves the event.
        auto keyOf = [&](const std::string& animalNo) {
            // 60 days cover N1's date both before the new application (day 3) and after it (day
            // 29).
            auto r = _api->get("/reminders/upcoming", {{"days", "60"}});
            for (const auto& item : r.body["reminders"])
                if (item["animalNo"] == animalNo && item["type"] == "VACCINE_DUE")
                    return std::make_pair(item["key"].get<std::string>(), item["date"].get<std::string>());
            // Both returns must have the same type for the lambda's return type to be deduced. An
            // empty key means not found, and the check on before.first keeps two empty keys from
            // counting as equal.
            return std::make_pair(std::string(), std::string());
        };
        const auto before = keyOf("N1");
        QVERIFY(!before.first.empty());
        const std::string vaccineType = _api->get("/vaccine-types").body[0]["id"].get<std::string>();
        // Given yesterday with an interval of 30 days, the next dose falls on day 29.
        EXPECT_STATUS(_api->post("/vaccine-records", {{"animalId", _animalOfType["VACCINE_DUE"]},
                                                      {"vaccineTypeId", vaccineType},
                                                      {"givenDate", day(-1)}}),
                      201);
        const auto after = keyOf("N1");
        QCOMPARE(after.first, before.first);
        QCOMPARE(after.second, day(29));

        // Too large a range is cut to 366 and the reply says which range was used, while 0 is
        // refused as an error on the field.
        auto clamped = _api->get("/reminders/upcoming", {{"days", "5000"}});
        QCOMPARE(clamped.body["days"].get<int>(), 366);
        EXPECT_ERROR(_api->get("/reminders/upcoming", {{"days", "0"}}), 400, "days");
        Api stranger(_svc.port());
        EXPECT_STATUS(stranger.get("/reminders/upcoming"), 401);
        stranger.token = registerFarm(stranger, "other-upcoming").accessToken;
        // The widest range is asked for, so an empty answer cannot be due to dates lying too far
        // ahead.
        auto none = stranger.get("/reminders/upcoming", {{"days", "366"}});
        EXPECT_STATUS(none, 200);
        QVERIFY(none.body["reminders"].empty());
    }

    // The service raises what falls due by itself, for every farm, with nobody reading the list; a later
    // round raises only what is new. On PostgreSQL a second instance on the same database runs its
    // rounds as well, and still each reminder is stored once.
    void roundsRaiseDueRemindersWithoutARead()
    {
        // Declared first so they are destroyed last, after the database connection and the clients
        // below. Without PostgreSQL the twin is never started.
        ServiceProcess svc, twin;
        QVERIFY(svc.start({"--quiet", "--reminder-interval", "1"}));
        if (svc.onPostgres())
            QVERIFY(twin.start({"--quiet", "--reminder-interval", "1"}, {{"KORAVEL_DATABASE_URL", svc.database()}}));
        // Reads the tables directly. Asking for /notifications here would be the very read this
        // test has to do without.
        db::Connection db(svc.database().toStdString());
        auto count = [&](const std::string& farmId, const std::string& type) {
            auto st = db.prepare("SELECT count(*) FROM notifications WHERE farm_id = :farm_id AND type = :type");
            st.bind("farm_id", farmId).bind("type", type);
            // count(*) gives one row even when nothing matches, so the result of step needs no
            // check.
            st.step();
            return st.integer(0);
        };
        // Returns an empty string when no user has this e-mail; the loop below checks for that.
        auto farmOf = [&](const std::string& email) {
            auto st = db.prepare("SELECT farm_id FROM users WHERE email = :email");
            st.bind("email", email);
            return st.step() ? st.text(0) : std::string();
        };

        std::vector<std::unique_ptr<Api>> apis;
        std::vector<std::string> farms;
        for (const char* tag : {"rounds-a", "rounds-b"}) {
            auto api = std::make_unique<Api>(svc.port());
            const Account account = registerFarm(*api, tag);
            api->token = account.accessToken;
            farms.push_back(farmOf(account.email));
            QVERIFY(!farms.back().empty());
            auto vaccine =
                api->post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 30}, {"reminderIntervalDays", 5}});
            const std::string cow = idOf(createAnimal(*api, "R1", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}}));
            EXPECT_STATUS(api->post("/vaccine-records",
                                    {{"animalId", cow}, {"vaccineTypeId", idOf(vaccine.body)}, {"givenDate", day(-27)}}),
                          201);
            apis.push_back(std::move(api));
        }
        // QTRY_COMPARE runs the query again until it matches or time runs out. Waiting here also
        // ensures that the records added next can be raised only by a later round.
        for (const std::string& farm : farms) QTRY_COMPARE(count(farm, "VACCINE_DUE"), std::int64_t(1));

        // Due after the vaccines were raised, one of each other kind: only later rounds can raise them.
        auto cow = [](const Api& api, const std::string& no) {
            return idOf(createAnimal(api, no, {{"gender", "FEMALE"}, {"birthDate", day(-1500)}}));
        };
        auto inseminate = [](const Api& api, const std::string& animal, int daysAgo, bool took) {
            return api.post("/reproductive-events", {{"animalId", animal},
                                                     {"eventType", "INSEMINATION"},
                                                     {"eventDate", day(-daysAgo)},
                                                     {"confirmed", took}});
        };
        EXPECT_STATUS(inseminate(*apis[0], cow(*apis[0], "R2"), 275, true), 201);  // calving in 8 days
        EXPECT_STATUS(inseminate(*apis[1], cow(*apis[1], "R3"), 20, false), 201);  // heat expected tomorrow
        auto medicine = apis[1]->post(
            "/medicines", {{"name", "Linkomisin"}, {"unit", "ml"}, {"milkWithdrawalDays", 3}, {"meatWithdrawalDays", 0}});
        EXPECT_STATUS(medicine, 201);
        // 3 days ago plus 3 days of milk withdrawal ends today. The meat withdrawal is 0.
        EXPECT_STATUS(apis[1]->post("/treatments", {{"animalId", cow(*apis[1], "R4")},
                                                   {"medicineId", idOf(medicine.body)},
                                                   {"date", day(-3)}}),
                      201);  // the milk's last day of withdrawal is today
        QTRY_COMPARE(count(farms[0], "CALVING_DUE"), std::int64_t(1));
        QTRY_COMPARE(count(farms[1], "BREEDING_CHECK"), std::int64_t(1));
        QTRY_COMPARE(count(farms[1], "MILK_WITHDRAWAL_END"), std::int64_t(1));
        // The waits above show that later rounds have run on both farms, so a count that is still
        // 1 means they did not store the vaccine reminder again.
        for (const std::string& farm : farms) QCOMPARE(count(farm, "VACCINE_DUE"), std::int64_t(1));

        // The list shows what the rounds raised, unread, once each.
        auto r = apis[0]->get("/notifications", {{"limit", "100"}});
        EXPECT_STATUS(r, 200);
        READ_RECORD(list, NotificationList::fromJson, r.body);
        // The first farm has R1's vaccine and R2's calving. R2's dry-off date is long past and
        // adds nothing.
        QCOMPARE(list.items.size(), qsizetype(2));
        QCOMPARE(list.unreadCount, 2);
    }

    // Runs last because it removes N3, whose dates the earlier slots count.
    void deletingTheAnimalRemovesItsReminders()
    {
        EXPECT_STATUS(_api->del("/animals/" + _animalOfType["DRY_OFF"]), 204);
        auto r = _api->get("/notifications", {{"limit", "100"}});
        for (const auto& n : r.body["notifications"]) QVERIFY(n["type"] != "DRY_OFF");
        // One of five is gone. Those already read are still listed, and so is N1's vaccine
        // reminder, although its date has since moved to day 29.
        QCOMPARE(static_cast<int>(r.body["notifications"].size()), 4);
    }
};

// Runs the tests on a QCoreApplication, without a GUI. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNotifications)
#include "test_notifications.moc"
