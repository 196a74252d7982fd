// Several people on one farm: the role table against every registered route, and the roles read
// from the membership on every request.
#include "checks.h"

#include "app/settings.h"
#include "auth/roles.h"
#include "db/connection.h"
#include "db/database.h"
#include "http/context.h"
#include "http/server.h"
#include "routes/routes.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>

using namespace koravel::test;
using koravel::auth::Need;
using koravel::auth::Role;

namespace {

// The routes koravel-service registers, read from the same registration it runs.
std::vector<koravel::http::Router::Registered> registeredRoutes()
{
    QTemporaryDir dir;
    koravel::db::Database database((dir.path() + "/routes.db").toStdString());
    koravel::Settings settings;
    koravel::http::Services services{database, settings, "key", ""};
    koravel::http::Server server(koravel::http::Limits{});
    koravel::http::Router router(server, services);
    koravel::routes::registerAll(router);
    return router.registered();
}

// A pattern's parameters filled with an id no record has.
std::string concretePath(const std::string& pattern)
{
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '{') {
            out += "0123456789abcdef0123456789abcdef";
            i = pattern.find('}', i) + 1;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

Reply send(const Api& api, const std::string& method, const std::string& path)
{
    if (method == "GET") return api.get(path);
    if (method == "POST") return api.post(path, json::object());
    if (method == "PATCH") return api.patch(path, json::object());
    return api.del(path, json::object());
}

std::string day(int offset) { return QDate::currentDate().addDays(offset).toString(Qt::ISODate).toStdString(); }

const char* roleName(Role r) { return koravel::auth::roleCode(r); }

}  // namespace

const char* const _badCode = "Davet kodu geçersiz veya süresi dolmuş.";

class MembersTest : public QObject {
    Q_OBJECT

    ServiceProcess _svc;
    Account _owner;
    std::map<Role, std::string> _tokens;

    Api api(const std::string& token = {}) const
    {
        Api a(_svc.port());
        a.token = token;
        return a;
    }

    // A new invitation of the owner's farm: its code.
    std::string invite(const std::string& ownerToken, const std::string& role)
    {
        const Reply r = api(ownerToken).post("/farm/invitations", {{"role", role}});
        if (r.status != 201) qWarning("invitation failed: %d %s", r.status, r.raw.c_str());
        return r.body.value("code", std::string());
    }

    // A new account that registers with `code`: its e-mail, password and tokens.
    Account joinWith(const std::string& code, const std::string& tag, const std::string& name = "Veli")
    {
        static int counter = 0;
        Account a;
        a.email = tag + "-member-" + std::to_string(counter++) + "@example.com";
        a.password = "parola123";
        const Reply r = api().post("/auth/register", {{"username", name},
                                                      {"email", a.email},
                                                      {"password", a.password},
                                                      {"invitationCode", code}});
        if (r.status != 201) qWarning("register with a code failed: %d %s", r.status, r.raw.c_str());
        a.accessToken = r.body.value("accessToken", "");
        a.refreshToken = r.body.value("refreshToken", "");
        return a;
    }

    std::string userIdOf(const std::string& token) { return api(token).get("/auth/me").body.value("id", ""); }

private slots:
    void initTestCase()
    {
        // Every registration and code check of this test comes from one address within a minute, and
        // the refused codes are many (wrongCodesAreThrottled has a service of its own).
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"},
                                        {"KORAVEL_PEER_PASSWORD_CHECKS_PER_MINUTE", "1000"},
                                        {"KORAVEL_LOGIN_MAX_FAILURES", "1000"}}));
        _owner = registerFarm(api(), "owner");
        _tokens[Role::Owner] = _owner.accessToken;
        _tokens[Role::Worker] = joinWith(invite(_owner.accessToken, "WORKER"), "matrix").accessToken;
        _tokens[Role::Viewer] = joinWith(invite(_owner.accessToken, "VIEWER"), "matrix").accessToken;
        for (const auto& [role, token] : _tokens) QVERIFY(!token.empty());
    }

    // Every registered route has its line in the role table, public routes are public there too, and
    // the table names no route that is gone.
    void theTableNamesEveryRoute()
    {
        const auto routes = registeredRoutes();
        QVERIFY(routes.size() > 50);
        for (const auto& r : routes) {
            const auto need = koravel::auth::needOf(r.method, r.pattern);
            QVERIFY2(need, (r.method + " " + r.pattern + " has no line in auth/roles.cpp").c_str());
            const bool isPublic = r.access == koravel::http::Router::Access::Public;
            QVERIFY2(isPublic == (*need == Need::Public),
                     (r.method + " " + r.pattern + ": public in one place only").c_str());
        }
        for (const auto& rule : koravel::auth::routeRules()) {
            const bool found = std::any_of(routes.begin(), routes.end(), [&](const auto& r) {
                return r.method == rule.method && r.pattern == rule.pattern;
            });
            QVERIFY2(found, (std::string(rule.method) + " " + rule.pattern + " is not registered").c_str());
        }
    }

    // Some lines of the table checked against the roles as the farm sees them, so a slip in the table
    // shows here too.
    void theTableKeepsTheRules_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("allowed");  // the roles allowed, in the order owner, worker, viewer
        QTest::newRow("herd read") << "GET" << "/animals" << "OWV";
        QTest::newRow("herd write") << "POST" << "/animals" << "OW";
        QTest::newRow("care write") << "POST" << "/vaccine-records/bulk" << "OW";
        QTest::newRow("milk write") << "POST" << "/finance/milk-yield" << "OW";
        QTest::newRow("totals") << "GET" << "/finance/summary/monthly" << "OWV";
        QTest::newRow("expenses read") << "GET" << "/finance/expenses" << "OV";
        QTest::newRow("yearly expenses read") << "GET" << "/finance/yearly-expenses" << "OV";
        QTest::newRow("debts read") << "GET" << "/finance/debts" << "OV";
        QTest::newRow("finance export") << "GET" << "/finance/summary/export" << "OV";
        QTest::newRow("herd export") << "GET" << "/reports/animals/export" << "OWV";
        QTest::newRow("expense write") << "POST" << "/finance/expenses" << "O";
        QTest::newRow("debt payment") << "POST" << "/finance/debts/{id}/payments" << "O";
    }
    void theTableKeepsTheRules()
    {
        QFETCH(QString, method);
        QFETCH(QString, pattern);
        QFETCH(QString, allowed);
        const auto need = koravel::auth::needOf(method.toStdString(), pattern.toStdString());
        QVERIFY(need);
        QCOMPARE(koravel::auth::allows(*need, Role::Owner), allowed.contains('O'));
        QCOMPARE(koravel::auth::allows(*need, Role::Worker), allowed.contains('W'));
        QCOMPARE(koravel::auth::allows(*need, Role::Viewer), allowed.contains('V'));
    }

    // Every registered route × every role: the service refuses exactly what the table refuses, with
    // the table's sentence, before the handler runs (the bodies are empty, the ids unknown).
    void everyRouteAnswersEveryRoleAsTheTableSays()
    {
        int refused = 0, passed = 0;
        for (const auto& r : registeredRoutes()) {
            if (r.access == koravel::http::Router::Access::Public) continue;
            const Need need = koravel::auth::needOf(r.method, r.pattern).value_or(Need::Owner);
            for (Role role : {Role::Worker, Role::Viewer, Role::Owner}) {
                Api api(_svc.port());
                api.token = _tokens[role];
                const Reply reply = send(api, r.method, concretePath(r.pattern));
                const std::string where = r.method + " " + r.pattern + " as " + roleName(role) + ": " +
                    std::to_string(reply.status) + " " + reply.raw;
                const std::string refusal = koravel::auth::refusal(need, role);
                const bool wasRefused = reply.status == 403 && reply.body.is_object() &&
                    reply.body.value("message", std::string()) == refusal;
                if (koravel::auth::allows(need, role)) {
                    QVERIFY2(!wasRefused && reply.status != 401 && reply.status != 0, where.c_str());
                    ++passed;
                } else {
                    QVERIFY2(wasRefused, where.c_str());
                    ++refused;
                }
            }
        }
        QVERIFY(refused > 20 && passed > 100);
    }

    // The role comes from the membership on each request: a changed role counts at once, with the
    // same access token.
    void aChangedRoleCountsAtOnce()
    {
        const Account m = joinWith(invite(_owner.accessToken, "OWNER"), "changed");
        const Api member = api(m.accessToken), owner = api(_owner.accessToken);
        const std::string id = userIdOf(m.accessToken);
        EXPECT_STATUS(member.get("/finance/debts"), 200);
        EXPECT_STATUS(owner.patch("/farm/members/" + id, {{"role", "WORKER"}}), 200);
        const auto hidden = member.get("/finance/debts");
        EXPECT_ERROR(hidden, 403, "");
        QCOMPARE(hidden.body["message"].get<std::string>(),
                 std::string("Giderleri ve borçları yalnızca çiftlik sahibi ve izleyiciler görebilir."));
        EXPECT_STATUS(member.post("/animals", {{"animalNo", "C1"}, {"earTagNo", "TRC1"}}), 201);
        EXPECT_STATUS(owner.patch("/farm/members/" + id, {{"role", "VIEWER"}}), 200);
        const auto refused = member.post("/animals", {{"animalNo", "C2"}, {"earTagNo", "TRC2"}});
        EXPECT_ERROR(refused, 403, "");
        QCOMPARE(refused.body["message"].get<std::string>(),
                 std::string("Bu işlem için yetkiniz yok: izleyici olarak kayıtları yalnızca görebilirsiniz."));
        EXPECT_STATUS(member.get("/animals"), 200);
        QCOMPARE(member.get("/auth/me").body.value("role", ""), std::string("VIEWER"));
    }

    // A code is short and read out: two groups of four from an alphabet without look-alikes, taken in
    // any case and with or without the dash; the database keeps only its keyed hash.
    void aCodeIsShortAndStoredOnlyAsAHash()
    {
        const Reply made = api(_owner.accessToken).post("/farm/invitations", {{"role", "WORKER"}});
        EXPECT_STATUS(made, 201);
        const std::string code = made.body.value("code", "");
        QVERIFY2(QRegularExpression("^[2-9A-HJKMNP-Z]{4}-[2-9A-HJKMNP-Z]{4}$")
                     .match(QString::fromStdString(code)).hasMatch(), code.c_str());
        QCOMPARE(made.body.value("role", ""), std::string("WORKER"));
        QVERIFY(made.body.contains("expiresAt") && made.body.contains("id"));
        {
            koravel::db::Connection db(_svc.database().toStdString());
            auto st = db.prepare("SELECT count(*) FROM farm_invitations WHERE code_hash LIKE :a OR code_hash LIKE :b");
            st.bind("a", "%" + code.substr(0, 4) + "%").bind("b", "%" + code.substr(5) + "%");
            QVERIFY(st.step());
            QCOMPARE(st.integer(0), std::int64_t(0));
        }
        // The open invitations list it without its code.
        const auto list = api(_owner.accessToken).get("/farm/invitations");
        EXPECT_STATUS(list, 200);
        const auto mine = std::find_if(list.body.begin(), list.body.end(),
                                       [&](const json& j) { return j.value("id", "") == made.body["id"]; });
        QVERIFY(mine != list.body.end());
        QVERIFY(!mine->contains("code"));
        QString typed = QString::fromStdString(code).toLower().remove('-');
        const Account a = joinWith(typed.toStdString(), "typed");
        QVERIFY(!a.accessToken.empty());
        QCOMPARE(api(a.accessToken).get("/auth/me").body.value("role", ""), std::string("WORKER"));
    }

    // A code that cannot let anyone in: each gives the same sentence, to a registration and to a join.
    void aCodeThatCannotBeUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong") << "wrong";
        QTest::newRow("malformed") << "malformed";
        QTest::newRow("expired") << "expired";
        QTest::newRow("used") << "used";
        QTest::newRow("revoked") << "revoked";
    }
    void aCodeThatCannotBeUsed()
    {
        QFETCH(QString, kind);
        // The new invitation is the one the list did not hold before: several made within one second
        // have no order of their own.
        std::set<std::string> before;
        for (const json& i : api(_owner.accessToken).get("/farm/invitations").body) before.insert(i.value("id", ""));
        std::string code = invite(_owner.accessToken, "WORKER");
        std::string id;
        for (const json& i : api(_owner.accessToken).get("/farm/invitations").body) {
            if (!before.count(i.value("id", ""))) id = i.value("id", "");
        }
        QVERIFY(!id.empty());
        if (kind == "wrong") {
            code = code[0] == '2' ? "3" + code.substr(1) : "2" + code.substr(1);
        } else if (kind == "malformed") {
            code = "K7QM-4TX0";
        } else if (kind == "expired") {
            // The clock moved on: the invitation's end is set to a moment ago.
            koravel::db::Connection db(_svc.database().toStdString());
            auto st = db.prepare("UPDATE farm_invitations SET expires_at = 1000 WHERE id = :id");
            st.bind("id", id);
            st.run();
            QVERIFY(db.changes() == 1);
        } else if (kind == "used") {
            QVERIFY(!joinWith(code, "first").accessToken.empty());
        } else if (kind == "revoked") {
            EXPECT_STATUS(api(_owner.accessToken).del("/farm/invitations/" + id), 204);
        }
        const Reply r = api().post("/auth/register", {{"username", "Ayşe"},
                                                      {"email", "refused-" + kind.toStdString() + "@example.com"},
                                                      {"password", "parola123"},
                                                      {"invitationCode", code}});
        EXPECT_ERROR(r, 400, "");
        QCOMPARE(r.body.value("message", ""), std::string(_badCode));
        QCOMPARE(r.body.value("field", ""), std::string("invitationCode"));
        const Account other = registerFarm(api(), "joiner");
        const Reply joined = api(other.accessToken).post("/farm/join", {{"code", code}});
        EXPECT_ERROR(joined, 400, "");
        QCOMPARE(joined.body.value("message", ""), std::string(_badCode));
        // Nothing was made of the refused registration.
        EXPECT_STATUS(api().post("/auth/login", {{"email", "refused-" + kind.toStdString() + "@example.com"},
                                                 {"password", "parola123"}}),
                      401);
    }

    // An invitation belongs to its farm: another farm's owner can neither see nor revoke it.
    void anInvitationIsTheFarmsOwn()
    {
        invite(_owner.accessToken, "VIEWER");
        const std::string id = api(_owner.accessToken).get("/farm/invitations").body.at(0).value("id", "");
        const Account other = registerFarm(api(), "other-owner");
        EXPECT_STATUS(api(other.accessToken).get("/farm/invitations"), 200);
        QCOMPARE(api(other.accessToken).get("/farm/invitations").body.size(), size_t(0));
        EXPECT_ERROR(api(other.accessToken).del("/farm/invitations/" + id), 404, "");
        EXPECT_STATUS(api(_owner.accessToken).del("/farm/invitations/" + id), 204);
    }

    // Wrong codes are counted like failed sign-ins of one address: after the allowed failures the
    // address waits, with Retry-After.
    void wrongCodesAreThrottled()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_LOGIN_MAX_FAILURES", "3"}}));
        Api plain(svc.port());
        const Account a = registerFarm(plain, "throttled");
        plain.token = a.accessToken;
        for (int i = 0; i < 3; ++i) EXPECT_ERROR(plain.post("/farm/join", {{"code", "2222-2222"}}), 400, "");
        const Reply locked = plain.post("/farm/join", {{"code", "2222-2222"}});
        EXPECT_ERROR(locked, 429, "");
    }

    // The owners manage the members: the list, a role, a removal; the farm always keeps an owner.
    void theFarmKeepsAnOwner()
    {
        const Api owner = api(_owner.accessToken);
        const std::string ownerId = userIdOf(_owner.accessToken);
        const auto list = owner.get("/farm/members");
        EXPECT_STATUS(list, 200);
        QVERIFY(list.body.size() >= 3);
        const json& first = list.body.at(0);
        QCOMPARE(first.value("userId", ""), ownerId);
        QCOMPARE(first.value("email", ""), _owner.email);
        QCOMPARE(first.value("role", ""), std::string("OWNER"));
        QVERIFY(first.contains("name") && first.contains("joinedAt"));

        const Reply demoted = owner.patch("/farm/members/" + ownerId, {{"role", "WORKER"}});
        EXPECT_ERROR(demoted, 409, "");
        QVERIFY(demoted.body.value("message", "").find("son sahibi") != std::string::npos);
        EXPECT_ERROR(owner.del("/farm/members/" + ownerId), 409, "");
        EXPECT_ERROR(owner.patch("/farm/members/0123", {{"role", "WORKER"}}), 404, "");
        EXPECT_ERROR(owner.patch("/farm/members/" + ownerId, {{"role", "BOSS"}}), 400, "role");
    }

    // A removed member is out at once: the access token they hold is refused, and so is its refresh.
    void aRemovedMemberIsOutAtOnce()
    {
        const Account m = joinWith(invite(_owner.accessToken, "WORKER"), "removed");
        const Api member = api(m.accessToken);
        EXPECT_STATUS(member.get("/animals"), 200);
        EXPECT_STATUS(api(_owner.accessToken).del("/farm/members/" + userIdOf(m.accessToken)), 204);
        EXPECT_ERROR(member.get("/animals"), 401, "");
        EXPECT_ERROR(api().post("/auth/refresh", {{"refreshToken", m.refreshToken}}), 401, "");
        const Reply again = api().post("/auth/login", {{"email", m.email}, {"password", m.password}});
        EXPECT_ERROR(again, 403, "");
        QVERIFY(again.body.value("message", "").find("davet kodu") != std::string::npos);
    }

    // An account of two farms: the sign-in lists both, a choice binds the tokens to one, and nothing of
    // the other farm is seen while bound to it.
    void anAccountOfTwoFarmsSeesOneAtATime()
    {
        const Account a = registerFarm(api(), "farm-a");
        const json animalA = createAnimal(api(a.accessToken), "A1");
        const Account b = registerFarm(api(), "farm-b");
        createAnimal(api(b.accessToken), "B1");
        const Reply joined = api(a.accessToken).post("/farm/join", {{"code", invite(b.accessToken, "WORKER")}});
        EXPECT_STATUS(joined, 200);
        QCOMPARE(joined.body["farm"].value("role", ""), std::string("WORKER"));

        const Reply login = api().post("/auth/login", {{"email", a.email}, {"password", a.password}});
        EXPECT_STATUS(login, 200);
        QCOMPARE(login.body["farms"].size(), size_t(2));
        const std::string farmA = login.body["user"].value("farmId", "");
        std::string farmB;
        for (const json& f : login.body["farms"]) {
            if (f.value("id", "") != farmA) farmB = f.value("id", "");
        }
        QCOMPARE(login.body["user"].value("role", ""), std::string("OWNER"));  // its own farm first

        const Reply chosen = api(login.body.value("accessToken", "")).post("/auth/select-farm", {{"farmId", farmB}});
        EXPECT_STATUS(chosen, 200);
        const Api inB = api(chosen.body.value("accessToken", ""));
        const auto me = inB.get("/auth/me");
        QCOMPARE(me.body.value("farmId", ""), farmB);
        QCOMPARE(me.body.value("role", ""), std::string("WORKER"));
        QCOMPARE(me.body["farms"].size(), size_t(2));
        const auto herd = inB.get("/animals");
        EXPECT_STATUS(herd, 200);
        QVERIFY2(herd.raw.find("B1") != std::string::npos && herd.raw.find("A1") == std::string::npos,
                 herd.raw.c_str());
        EXPECT_STATUS(inB.get("/animals/" + animalA.value("id", "")), 404);
        EXPECT_ERROR(inB.get("/finance/debts"), 403, "");  // a worker there, though an owner at home
        // The session it was chosen from has ended; a farm it is no member of cannot be chosen.
        EXPECT_ERROR(api().post("/auth/refresh", {{"refreshToken", login.body.value("refreshToken", "")}}), 401, "");
        EXPECT_ERROR(inB.post("/auth/select-farm", {{"farmId", "0123"}}), 404, "");
    }

    // Read marks are each member's own: what one reads stays unread for the other, and "read all"
    // marks only the caller's. A viewer may mark its own.
    void everyMemberReadsForThemselves()
    {
        const Account owner = registerFarm(api(), "reads");
        const Account viewerAccount = joinWith(invite(owner.accessToken, "VIEWER"), "reads");
        const Api o = api(owner.accessToken), v = api(viewerAccount.accessToken);
        const std::string cow =
            createAnimal(o, "R1", {{"gender", "FEMALE"}, {"birthDate", day(-1500)}}).value("id", "");
        for (const char* name : {"Şap", "Brusella"}) {
            const auto type = o.post("/vaccine-types", {{"name", name}, {"intervalDays", 30}, {"reminderIntervalDays", 5}});
            EXPECT_STATUS(o.post("/vaccine-records", {{"animalId", cow},
                                                      {"vaccineTypeId", type.body.value("id", "")},
                                                      {"givenDate", day(-27)}}),
                          201);
        }
        const auto first = o.get("/notifications");
        EXPECT_STATUS(first, 200);
        QCOMPARE(first.body.value("unreadCount", -1), 2);
        const std::string one = first.body["notifications"].at(0).value("id", "");

        EXPECT_STATUS(o.post("/notifications/" + one + "/read"), 204);
        const auto ownerView = o.get("/notifications"), viewerView = v.get("/notifications");
        QCOMPARE(ownerView.body.value("unreadCount", -1), 1);
        QVERIFY(ownerView.body["notifications"].at(0)["readAt"].is_string());
        QCOMPARE(viewerView.body.value("unreadCount", -1), 2);
        QVERIFY(viewerView.body["notifications"].at(0)["readAt"].is_null());

        EXPECT_STATUS(v.post("/notifications/read-all"), 204);
        QCOMPARE(v.get("/notifications").body.value("unreadCount", -1), 0);
        QCOMPARE(o.get("/notifications").body.value("unreadCount", -1), 1);
        // Another farm's notification is no one's here.
        EXPECT_ERROR(api(_owner.accessToken).post("/notifications/" + one + "/read"), 404, "");
    }

    // Deleting an account: the owner's takes the farm (GET /auth/me told how many would lose it); a
    // member who began there but belongs to another farm keeps the account; a member's own deletion
    // takes only that person.
    void deletingAnAccountWithMembers()
    {
        const Account owner = registerFarm(api(), "doomed");
        const Account kept = joinWith(invite(owner.accessToken, "WORKER"), "kept");
        const Account gone = joinWith(invite(owner.accessToken, "VIEWER"), "gone");
        const Account leaving = joinWith(invite(owner.accessToken, "WORKER"), "leaving");
        const Account elsewhere = registerFarm(api(), "elsewhere");
        EXPECT_STATUS(api(kept.accessToken).post("/farm/join", {{"code", invite(elsewhere.accessToken, "VIEWER")}}), 200);
        QCOMPARE(api(owner.accessToken).get("/auth/me").body.value("memberCount", -1), 4);

        // A member alone: the farm stays, with its owner and the others.
        const Reply left = api(leaving.accessToken).del("/auth/me", {{"password", leaving.password}});
        EXPECT_STATUS(left, 204);
        EXPECT_ERROR(api().post("/auth/login", {{"email", leaving.email}, {"password", leaving.password}}), 401, "");
        QCOMPARE(api(owner.accessToken).get("/auth/me").body.value("memberCount", -1), 3);
        // The owner of a farm of its own cannot leave it ownerless from another farm.
        const Account other = registerFarm(api(), "owner-elsewhere");
        EXPECT_STATUS(api(other.accessToken).post("/farm/join", {{"code", invite(elsewhere.accessToken, "WORKER")}}), 200);
        const Reply login = api().post("/auth/login", {{"email", other.email}, {"password", other.password}});
        const std::string otherFarm = login.body["user"].value("farmId", "");
        std::string workerFarm;
        for (const json& f : login.body["farms"]) {
            if (f.value("id", "") != otherFarm) workerFarm = f.value("id", "");
        }
        const Reply bound =
            api(login.body.value("accessToken", "")).post("/auth/select-farm", {{"farmId", workerFarm}});
        const Reply refused = api(bound.body.value("accessToken", "")).del("/auth/me", {{"password", other.password}});
        EXPECT_ERROR(refused, 409, "");
        QVERIFY(refused.body.value("message", "").find("Tek sahibi") != std::string::npos);

        EXPECT_STATUS(api(owner.accessToken).del("/auth/me", {{"password", owner.password}}), 204);
        EXPECT_ERROR(api(gone.accessToken).get("/animals"), 401, "");
        EXPECT_ERROR(api().post("/auth/login", {{"email", gone.email}, {"password", gone.password}}), 401, "");
        const Reply stays = api().post("/auth/login", {{"email", kept.email}, {"password", kept.password}});
        EXPECT_STATUS(stays, 200);
        QCOMPARE(stays.body["user"].value("role", ""), std::string("VIEWER"));
        QVERIFY(!stays.body.contains("farms"));
    }
};

QTEST_GUILESS_MAIN(MembersTest)
#include "test_members.moc"
