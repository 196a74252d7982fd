// A write answered 2xx survives the service being killed with SIGKILL right after; and many
// concurrent requests are served correctly.
#include "checks.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace koravel::test;

// Each test starts its own service process and registers its own farm, so killing one service
// affects no other test. The first two kill the service and compare what it acknowledged with what
// it still holds after a restart; the third keeps it running and looks for failures and double
// creations under parallel load.
class TestDurability : public QObject {
    Q_OBJECT

private slots:
    void acknowledgedWritesSurviveKill9()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        auto acc = registerFarm(api, "durable");
        api.token = acc.accessToken;
        std::vector<std::string> ids;
        for (int i = 0; i < 20; ++i) {
            auto r =
                api.post("/animals", {{"animalNo", "K" + std::to_string(i)}, {"earTagNo", "TRK" + std::to_string(i)}});
            EXPECT_STATUS(r, 201);
            ids.push_back(r.body["id"]);
        }
        // Changes the newest animal as the very last write before the kill, the one with the least
        // time to reach the disk. Its farm number is read back after the restart.
        auto last =
            api.patch("/animals/" + ids.back(), {{"animalNo", "K19"}, {"earTagNo", "TRK19"}, {"farmNo", "SON"}});
        EXPECT_STATUS(last, 200);
        svc.kill9();  // no chance to checkpoint or close anything

        QVERIFY(svc.restart());
        Api after(svc.port());
        after.token = acc.accessToken;  // same signing key, same session
        auto list = after.get("/animals", {{"page", "1"}, {"limit", "50"}});
        EXPECT_STATUS(list, 200);
        QCOMPARE(list.body["total"].get<int>(), 20);
        auto lastRead = after.get("/animals/" + ids.back());
        QCOMPARE(lastRead.body["farmNo"].get<std::string>(), std::string("SON"));
    }

    void killDuringConcurrentWritesLosesNoAcknowledgedOne()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        auto acc = registerFarm(api, "race");
        std::mutex m;
        std::vector<std::string> acknowledged;
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                Api mine(svc.port());
                mine.token = acc.accessToken;
                for (int i = 0; !stop; ++i) {
                    std::string no = "W" + std::to_string(w) + "-" + std::to_string(i);
                    auto r = mine.post("/animals", {{"animalNo", no}, {"earTagNo", "T" + no}});
                    // Only ids answered with 201 are recorded. A request cut off by the kill may
                    // or may not have been stored, and either outcome is allowed.
                    if (r.status == 201) {
                        std::lock_guard lock(m);
                        acknowledged.push_back(r.body["id"]);
                    } else {
                        break;  // the service is gone
                    }
                }
            });
        }
        QTest::qWait(1500);
        svc.kill9();
        // Set after the kill, not before, so that the kill lands while the writers are still
        // sending. The joins come before acknowledged is read without its lock.
        stop = true;
        for (auto& t : writers) t.join();
        // Guards against an empty pass: with no acknowledged writes the loop below would check
        // nothing.
        QVERIFY(acknowledged.size() > 10);

        QVERIFY(svc.restart());
        Api after(svc.port());
        after.token = acc.accessToken;
        for (const auto& id : acknowledged) EXPECT_STATUS(after.get("/animals/" + id), 200);
    }

    void concurrentRequestsAreSafe()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet", "--threads", "8"}));
        Api api(svc.port());
        auto acc = registerFarm(api, "concurrent");
        // The workers count failures instead of using QCOMPARE, which on a mismatch would only
        // return from the thread's lambda and not from the test.
        std::atomic<int> failures{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w) {
            workers.emplace_back([&, w] {
                Api mine(svc.port());
                mine.token = acc.accessToken;
                for (int i = 0; i < 25; ++i) {
                    std::string no = "C" + std::to_string(w) + "-" + std::to_string(i);
                    if (mine.post("/animals", {{"animalNo", no}, {"earTagNo", "T" + no}}).status != 201) ++failures;
                    if (mine.get("/animals", {{"page", "1"}, {"limit", "50"}}).status != 200) ++failures;
                    if (mine.get("/notifications", {{"limit", "5"}}).status != 200) ++failures;
                }
            });
        }
        for (auto& t : workers) t.join();
        QCOMPARE(failures.load(), 0);
        api.token = acc.accessToken;
        // 8 workers with 25 animals each make 200. The numbers run from C0-0 to C7-24 and never
        // repeat, so no creation may be refused as a duplicate.
        QCOMPARE(api.get("/animals/stats").body["total"].get<int>(), 200);
        // Racing on the same numbers: exactly one creation wins, the others get 409.
        std::atomic<int> created{0}, conflicts{0};
        workers.clear();
        for (int w = 0; w < 6; ++w) {
            workers.emplace_back([&] {
                Api mine(svc.port());
                mine.token = acc.accessToken;
                int s = mine.post("/animals", {{"animalNo", "SAME"}, {"earTagNo", "SAME-TAG"}}).status;
                if (s == 201) ++created;
                if (s == 409) ++conflicts;
            });
        }
        for (auto& t : workers) t.join();
        // With 6 requests the two counts must be 1 and 5. Any other status, such as a 500 from a
        // locked database, is counted in neither and breaks the second comparison.
        QCOMPARE(created.load(), 1);
        QCOMPARE(conflicts.load(), 5);
    }
};

QTEST_GUILESS_MAIN(TestDurability)
#include "test_durability.moc"
