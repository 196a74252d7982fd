// Two koravel-service instances on one PostgreSQL database, as a hosted service runs them behind nginx
// (which may send any request to either): what one writes or counts the other sees, a retried request
// never doubles a record whichever instance it reaches, and killing one loses no acknowledged write.
// Runs only on PostgreSQL (the service_pg.two_instances test).
#include "checks.h"

#include "core/models/animal.h"
#include "core/models/auth_result.h"
#include "core/models/finance_expenses.h"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace koravel;
using namespace koravel::test;

namespace {

// Every instance signs with this key (the hosted settings file's KORAVEL_JWT_SECRET).
const char* const kSharedSecret = "iki-ornek-ayni-anahtari-paylasir-0123456789abcdef";

// Requests released together, so that they reach the two instances at the same moment.
class StartLine {
public:
    explicit StartLine(int parties) : _waiting(parties) { }
    void arrive()
    {
        --_waiting;
        while (_waiting.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> _waiting;
};

}  // namespace

class TestTwoInstances : public QObject {
    Q_OBJECT
    ServiceProcess _a, _b;

    // Both instances of one hosted service: the second on the first one's database (its setting wins over
    // the empty database the harness gives every service).
    static bool _startPair(ServiceProcess& a, ServiceProcess& b, std::map<QString, QString> env = {})
    {
        env.emplace("KORAVEL_JWT_SECRET", kSharedSecret);
        if (!a.start({"--quiet", "--threads", "8"}, env) || !a.onPostgres()) return false;
        env["KORAVEL_DATABASE_URL"] = a.database();
        return b.start({"--quiet", "--threads", "8"}, env);
    }

    Api _on(const QString& which, const std::string& token = {}) const
    {
        Api api(which == "A" ? _a.port() : _b.port());
        api.token = token;
        return api;
    }

private slots:
    void initTestCase()
    {
        if (!testingPostgres()) QSKIP("two instances share a PostgreSQL database (KORAVEL_TEST_BACKEND=postgres)");
        QVERIFY(_startPair(_a, _b, {{"KORAVEL_LOGIN_MAX_FAILURES", "5"}, {"KORAVEL_LOGIN_LOCK_SECONDS", "60"}}));
    }

    void writeThroughOneIsReadThroughTheOther_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("reader");
        QTest::newRow("A writes, B reads") << "A" << "B";
        QTest::newRow("B writes, A reads") << "B" << "A";
    }
    void writeThroughOneIsReadThroughTheOther()
    {
        QFETCH(QString, writer);
        QFETCH(QString, reader);
        auto acc = registerFarm(_on(writer), "shared");
        Api w = _on(writer, acc.accessToken), r = _on(reader, acc.accessToken);

        auto created = w.post("/animals", {{"animalNo", "PAY-1"}, {"earTagNo", "TR-PAY-1"}, {"gender", "FEMALE"}});
        EXPECT_STATUS(created, 201);
        READ_RECORD(animal, Animal::fromJson, created.body);
        auto read = r.get("/animals/" + animal.id.toStdString());
        EXPECT_STATUS(read, 200);
        READ_RECORD(seen, Animal::fromJson, read.body);
        QCOMPARE(seen.animalNo, QString("PAY-1"));
        QCOMPARE(seen.earTagNo, QString("TR-PAY-1"));

        // A change through the reader, seen by the writer at once: neither keeps a copy of its own.
        auto changed = r.patch("/animals/" + animal.id.toStdString(),
                               {{"animalNo", "PAY-1"}, {"earTagNo", "TR-PAY-1"}, {"farmNo", "ÇİFT-7"}});
        EXPECT_STATUS(changed, 200);
        auto again = w.get("/animals/" + animal.id.toStdString());
        READ_RECORD(changedSeen, Animal::fromJson, again.body);
        QCOMPARE(changedSeen.farmNo.value_or(QString()), QString("ÇİFT-7"));

        // The same animal number through the other instance is the same farm's duplicate.
        EXPECT_ERROR(r.post("/animals", {{"animalNo", "PAY-1"}, {"earTagNo", "TR-PAY-2"}}), 409, "");

        EXPECT_STATUS(w.del("/animals/" + animal.id.toStdString()), 204);
        EXPECT_ERROR(r.get("/animals/" + animal.id.toStdString()), 404, "");
    }

    void sessionOfOneInstanceHoldsOnTheOther()
    {
        Api a = _on("A"), b = _on("B");
        auto acc = registerFarm(a, "session");
        auto signedIn = a.post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}});
        EXPECT_STATUS(signedIn, 200);
        READ_RECORD(session, AuthResult::fromJson, signedIn.body);
        QVERIFY(session.refreshToken);

        // The access token signed by A is good on B.
        b.token = session.token.toStdString();
        EXPECT_STATUS(b.get("/animals/stats"), 200);

        // A's refresh token is exchanged on B; the answer lost and asked again on A within the grace
        // gives the same pair (A knows what B did), and the new access token works on A.
        const std::string refresh = session.refreshToken->toStdString();
        auto renewed = b.post("/auth/refresh", {{"refreshToken", refresh}});
        EXPECT_STATUS(renewed, 200);
        READ_RECORD(pair, AuthResult::fromJson, renewed.body);
        auto retried = a.post("/auth/refresh", {{"refreshToken", refresh}});
        EXPECT_STATUS(retried, 200);
        QCOMPARE(retried.body["refreshToken"], renewed.body["refreshToken"]);
        a.token = pair.token.toStdString();
        EXPECT_STATUS(a.get("/animals/stats"), 200);

        // Signed out on B: the session ends on A too, its access token at once.
        EXPECT_STATUS(b.post("/auth/logout", {{"refreshToken", pair.refreshToken->toStdString()}}), 204);
        EXPECT_ERROR(a.get("/animals/stats"), 401, "");
        EXPECT_ERROR(a.post("/auth/refresh", {{"refreshToken", pair.refreshToken->toStdString()}}), 401, "");
    }

    void reusedRefreshTokenEndsTheSessionOnBoth()
    {
        // Without the grace, a replaced token that comes back through the other instance is a copy.
        ServiceProcess a, b;
        QVERIFY(_startPair(a, b, {{"KORAVEL_REFRESH_GRACE_SECONDS", "0"}}));
        Api onA(a.port()), onB(b.port());
        auto acc = registerFarm(onA, "reuse");
        auto renewed = onA.post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_STATUS(renewed, 200);
        auto reuse = onB.post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_ERROR(reuse, 401, "");
        QCOMPARE(reuse.body["message"].get<std::string>(),
                 std::string("Oturum güvenlik nedeniyle kapatıldı. Lütfen tekrar giriş yapın."));
        onA.token = renewed.body["accessToken"];
        EXPECT_ERROR(onA.get("/animals/stats"), 401, "");
        EXPECT_ERROR(onA.post("/auth/refresh", {{"refreshToken", renewed.body["refreshToken"]}}), 401, "");
    }

    void parallelWrongSignInsOnBothStayWithinTheLimit()
    {
        auto acc = registerFarm(_on("A"), "guess");
        constexpr int kAttempts = 16;  // 8 through each instance, all at once
        StartLine line(kAttempts);
        std::vector<Reply> replies(kAttempts);
        std::vector<std::thread> guessers;
        for (int i = 0; i < kAttempts; ++i) {
            guessers.emplace_back([&, i] {
                Api api(i % 2 == 0 ? _a.port() : _b.port());
                line.arrive();
                replies[static_cast<size_t>(i)] =
                    api.post("/auth/login", {{"email", acc.email}, {"password", "yanlis-" + std::to_string(i)}});
            });
        }
        for (auto& t : guessers) t.join();

        const std::string locked = "Çok fazla başarısız giriş denemesi yapıldı. Lütfen 1 dakika sonra tekrar deneyin.";
        int checked = 0, refused = 0;
        for (const auto& r : replies) {
            if (r.status == 401) {
                EXPECT_LOGIN_FAILURE(r.body);
                ++checked;
            } else {
                EXPECT_ERROR(r, 429, "");
                QCOMPARE(r.body["message"].get<std::string>(), locked);
                ++refused;
            }
        }
        // Five password checks in all, however the attempts were split: the count is one, in the database.
        QCOMPARE(checked, 5);
        QCOMPARE(refused, kAttempts - 5);

        // Locked on both now, even with the right password, with the sentence the farmer reads.
        for (const char* which : {"A", "B"}) {
            auto r = _on(which).post("/auth/login", {{"email", acc.email}, {"password", acc.password}});
            EXPECT_ERROR(r, 429, "");
            QCOMPARE(r.body["message"].get<std::string>(), locked);
        }
    }

    void oneIdempotencyKeyOnBothCreatesOneRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::newRow("animal") << "animal";  // its number is unique: a second copy would be refused
        QTest::newRow("expense") << "expense";  // nothing unique in it: a second copy would be kept
    }
    void oneIdempotencyKeyOnBothCreatesOneRecord()
    {
        QFETCH(QString, record);
        auto acc = registerFarm(_on("A"), "once");
        Api api = _on("A", acc.accessToken);
        std::string path = "/animals";
        json body = {{"animalNo", "TEK-1"}, {"earTagNo", "TR-TEK-1"}};
        if (record == "expense") {
            std::string category;
            for (const auto& k : api.get("/finance/expense-categories").body) {
                if (k["name"] == "Yem") category = k["id"];
            }
            QVERIFY(!category.empty());
            path = "/finance/expenses";
            body = {{"categoryId", category}, {"amount", 1250.5}, {"expenseDate", "2025-03-10"}};
        }

        constexpr int kRounds = 4, kSenders = 6;  // each key sent 3 times through each instance at once
        for (int round = 0; round < kRounds; ++round) {
            if (record == "animal") body["animalNo"] = "TEK-" + std::to_string(round);
            if (record == "animal") body["earTagNo"] = "TR-TEK-" + std::to_string(round);
            const std::string key = "anahtar-" + record.toStdString() + "-" + std::to_string(round);
            StartLine line(kSenders);
            std::vector<Reply> replies(kSenders);
            std::vector<std::thread> senders;
            for (int i = 0; i < kSenders; ++i) {
                senders.emplace_back([&, i] {
                    Api mine = _on(i % 2 == 0 ? "A" : "B", acc.accessToken);
                    mine.headers["Idempotency-Key"] = key;
                    line.arrive();
                    replies[static_cast<size_t>(i)] = mine.post(path, body);
                });
            }
            for (auto& t : senders) t.join();
            for (const auto& r : replies) {
                EXPECT_STATUS(r, 201);
                QCOMPARE(r.raw, replies[0].raw);  // the same answer, the same record's id
            }
        }

        if (record == "animal") {
            auto stats = _on("B", acc.accessToken).get("/animals/stats");
            READ_RECORD(herd, AnimalStats::fromJson, stats.body);
            QCOMPARE(herd.total, qint64(kRounds));
        } else {
            auto list = _on("B", acc.accessToken).get("/finance/expenses", {{"year", "2025"}, {"month", "3"}});
            READ_RECORD(march, MonthlyExpenses::fromJson, list.body);
            QCOMPARE(march.categories.size(), qsizetype(1));
            QCOMPARE(march.categories[0].expenses.size(), qsizetype(kRounds));
            QCOMPARE(march.total, QString("5002.00"));
        }
    }

    // Writers spread over both instances; A is killed with SIGKILL mid-burst. A write whose answer was
    // lost is sent again with its key to B, as the app retries it. Every write answered 2xx is read
    // back through B, and the farm holds exactly one animal per key.
    void killingOneInstanceMidBurstLosesNoAcknowledgedWrite()
    {
        ServiceProcess a, b;
        QVERIFY(_startPair(a, b));
        auto acc = registerFarm(Api(b.port()), "burst");
        const int portA = a.port(), portB = b.port();

        std::mutex m;
        std::map<std::string, std::string> acknowledged;  // key -> the animal's id
        std::atomic<int> retriedOnB{0}, acknowledgedByA{0}, failed{0};
        std::atomic<bool> aKilled{false}, stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 6; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; !stop; ++i) {
                    const std::string key = "W" + std::to_string(w) + "-" + std::to_string(i);
                    const json body = {{"animalNo", key}, {"earTagNo", "TR-" + key}};
                    const bool toA = (w + i) % 2 == 0 && !aKilled;
                    Api api(toA ? portA : portB);
                    api.token = acc.accessToken;
                    api.headers["Idempotency-Key"] = key;
                    Reply r = api.post("/animals", body);
                    if (toA && r.status != 201) {
                        Api survivor(portB);
                        survivor.token = acc.accessToken;
                        survivor.headers["Idempotency-Key"] = key;
                        r = survivor.post("/animals", body);
                        ++retriedOnB;
                    } else if (toA) {
                        ++acknowledgedByA;
                    }
                    if (r.status != 201) {
                        qWarning("write %s: %d %s", key.c_str(), r.status, r.raw.c_str());
                        ++failed;
                        continue;
                    }
                    std::lock_guard lock(m);
                    acknowledged.emplace(key, r.body.value("id", ""));
                }
            });
        }
        auto countAcknowledged = [&] {
            std::lock_guard lock(m);
            return acknowledged.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(acknowledgedByA >= 30, 120000);
        a.kill9();
        aKilled = true;
        const size_t atKill = countAcknowledged();
        QTRY_VERIFY_WITH_TIMEOUT(countAcknowledged() >= atKill + 30, 120000);  // B goes on alone
        stop = true;
        for (auto& t : writers) t.join();

        QCOMPARE(failed.load(), 0);
        Api survivor(portB);
        survivor.token = acc.accessToken;
        std::set<std::string> ids;
        for (const auto& [key, id] : acknowledged) {
            auto r = survivor.get("/animals/" + id);
            EXPECT_STATUS(r, 200);
            QCOMPARE(r.body["animalNo"].get<std::string>(), key);
            ids.insert(id);
        }
        QCOMPARE(ids.size(), acknowledged.size());  // no two keys answered with one record
        auto stats = survivor.get("/animals/stats");
        READ_RECORD(herd, AnimalStats::fromJson, stats.body);
        QCOMPARE(herd.total, qint64(acknowledged.size()));  // nothing doubled, nothing unacknowledged kept twice
        qInfo("%zu writes acknowledged (%d by A before its end, %d sent again to B), %lld stored", acknowledged.size(),
              acknowledgedByA.load(), retriedOnB.load(), static_cast<long long>(herd.total));
    }
};

QTEST_GUILESS_MAIN(TestTwoInstances)
#include "test_two_instances.moc"
