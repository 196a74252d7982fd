// Benchmark: one farm reading its notifications while another farm writes, over loopback.
//
// Farm A has N living animals, each with a vaccine application due in 3 days (so N reminders are
// due); farm B starts empty. The service runs in-process on a free loopback port. While B creates an
// animal every few milliseconds (one kept-alive connection, each POST timed), A reads
// GET /notifications: first the read that raises the N reminders, then the same read again and again.
// Prints B's write latency alone, during A's first read and during A's repeated reads (p50, p99,
// max), A's read times, and checks that A has exactly N notifications afterwards.
//
//   bench_notifications_read [--records 40000] [--seconds 20] [--write-every-ms 10] [--data DIR [--keep 1]]
#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace koravel;
using Clock = std::chrono::steady_clock;

namespace {

// Sorts its own copy, so the caller's samples keep their order. The index is p * n rounded down
// and capped at the last element: of 200 samples p99 takes index 198, and p = 1 gives 200, capped
// to 199, the maximum. No samples give 0.
double pct(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Creates both accounts with one password hash and all the animals in a single write transaction.
// Only the reader's farm gets animals; the vaccine applications are added later through the
// running service.
void seed(const std::string& dataDir, int records)
{
    ensureDataDir(dataDir);
    db::Database database(databasePath(dataDir));
    auto& c = database.conn();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    const std::string hash = crypto::hashPassword("bench-parola");
    auto reader = auth::createAccount(c, "okuyan@koravel.local", "Okuyan", "Büyük Çiftlik", hash);
    auth::createAccount(c, "yazan@koravel.local", "Yazan", "Komşu Çiftlik", hash);
    const Date born = clock::today().plusDays(-1500);
    for (int i = 1; i <= records; ++i) {
        herd::AnimalFields f;
        f.animalNo = std::to_string(i);
        f.earTagNo = "TR" + std::to_string(10000000 + i);
        f.birthDate = born.iso();
        f.gender = "FEMALE";
        herd::insertAnimal(c, reader->farmId, f);
    }
    tx.commit();
}

// A signed-in client with its own connection. The main thread uses one and the writer thread the
// other, so neither request waits for the other on the client side.
struct Session {
    httplib::Client cli;
    httplib::Headers auth;
    Session(int port, const std::string& email) : cli("127.0.0.1", port)
    {
        cli.set_keep_alive(true);
        // Without this, small requests could be held back to be merged with later ones, and that
        // wait would show up in the measured latencies.
        cli.set_tcp_nodelay(true);
        // Generous, because the bulk vaccination and the first notification read work through the
        // whole herd in one request.
        cli.set_read_timeout(300, 0);
        auto r = cli.Post("/auth/login",
                          nlohmann::json{{"email", email}, {"password", "bench-parola"}, {"rememberMe", true}}.dump(),
                          "application/json");
        if (!r || r->status != 200) {
            std::cerr << "login failed for " << email << "\n";
            // std::exit does not unwind main's stack, so the running server thread is not
            // destroyed while joinable; the data folder stays behind.
            std::exit(1);
        }
        auth = {{"Authorization", "Bearer " + nlohmann::json::parse(r->body)["accessToken"].get<std::string>()}};
    }
    // For the untimed setup calls: any status but the expected one ends the run, so callers can
    // use the parsed answer without checking it.
    nlohmann::json post(const std::string& path, const nlohmann::json& body, int expected)
    {
        auto r = cli.Post(path, auth, body.dump(), "application/json");
        if (!r || r->status != expected) {
            std::cerr << "POST " << path << " failed: " << (r ? r->body : httplib::to_string(r.error())) << "\n";
            std::exit(1);
        }
        return nlohmann::json::parse(r->body);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    int records = 40000, seconds = 20, writeEveryMs = 10;
    std::string dataDir;
    bool keep = false;  // leave the data folder for a look at the database
    // Arguments are read in pairs, so --keep needs a value too, and an option left without one
    // shifts the pairs after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--records")
            records = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (a == "--write-every-ms")
            writeEveryMs = std::atoi(argv[i + 1]);
        else if (a == "--data")
            dataDir = argv[i + 1];
        else if (a == "--keep")
            keep = std::atoi(argv[i + 1]) != 0;
    }
    if (dataDir.empty()) {
        dataDir =
            (std::filesystem::temp_directory_path() / ("koravel-bench-notes-" + std::to_string(::getpid()))).string();
    }
    // Empties the folder even when --data named it, so each run starts without old animals or
    // notifications.
    std::filesystem::remove_all(dataDir);
    crypto::init();

    // The seeding time printed below also includes starting the service, both sign-ins and the
    // bulk vaccination.
    auto t0 = Clock::now();
    seed(dataDir, records);
    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    const int port = service.bind();
    std::thread server([&] { service.serve(); });

    Session reader(port, "okuyan@koravel.local"), writer(port, "yazan@koravel.local");
    const auto type =
        reader.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 30}, {"reminderIntervalDays", 5}}, 201);
    // Given 27 days ago with a 30-day interval, each vaccine falls due in 3 days. That is inside
    // the 5-day reminder window, so every animal of the farm should have one reminder waiting.
    const auto bulk = reader.post(
        "/vaccine-records/bulk",
        {{"vaccineTypeId", type["id"]}, {"givenDate", clock::today().plusDays(-27).iso()}, {"target", "ALL"}}, 200);
    std::printf("seeded %d animals of farm A, each with a vaccine due in 3 days (%d records), in %.1f s\n", records,
                bulk["createdCount"].get<int>(), std::chrono::duration<double>(Clock::now() - t0).count());

    // B's writes, each tagged with what A was doing when it started: 0 nothing, 1 first read, 2 repeated reads.
    std::atomic<int> phase{0};
    std::atomic<bool> stop{false};
    std::mutex m;
    // Indexed by phase. The writer fills the lists under m; the main thread reads them only after
    // joining it, so it needs no lock there.
    std::vector<double> writes[3];
    std::atomic<long> failures{0};
    std::thread writerThread([&] {
        long n = 0;
        while (!stop) {
            // Read once, before the request: a write that starts during the first read and ends
            // after it still counts for the first read, which is where a long wait would come
            // from.
            const int p = phase;
            const std::string no = "B" + std::to_string(++n);
            const std::string body = nlohmann::json{{"animalNo", no}, {"earTagNo", "TRB" + no}}.dump();
            auto s = Clock::now();
            auto r = writer.cli.Post("/animals", writer.auth, body, "application/json");
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
            // A failed write keeps its time in the samples and also makes the exit code nonzero.
            if (!r || r->status != 201) ++failures;
            {
                std::lock_guard lock(m);
                writes[p].push_back(ms);
            }
            // The pause starts after the answer, so the real period is pause plus latency: with 10
            // ms and a 4 ms answer, a write starts about every 14 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(writeEveryMs));
        }
    });

    // Returns the time and the unread count. The clock stops before the JSON is parsed, so only
    // the request is measured.
    auto readOnce = [&] {
        auto s = Clock::now();
        auto r = reader.cli.Get("/notifications?limit=20", reader.auth);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
        if (!r || r->status != 200) {
            std::cerr << "GET /notifications failed: " << (r ? r->body : httplib::to_string(r.error())) << "\n";
            std::exit(1);
        }
        return std::make_pair(ms, nlohmann::json::parse(r->body)["unreadCount"].get<long>());
    };

    std::this_thread::sleep_for(std::chrono::seconds(3));  // B alone
    // Set before the read begins, so writes that start while the reminders are being raised land
    // in the first-read list.
    phase = 1;
    const auto [firstMs, firstCount] = readOnce();
    phase = 2;
    std::vector<double> reads;
    // Starts from the first count, so the final check still has a value when --seconds 0 allows no
    // repeated read.
    long lastCount = firstCount;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    // The deadline is checked only between reads, so the last read may run past it.
    while (Clock::now() < end) {
        auto [ms, count] = readOnce();
        reads.push_back(ms);
        lastCount = count;
    }
    // The writer finishes its last request before the service stops; the other way round, the
    // shutdown itself could be counted as failed writes.
    stop = true;
    writerThread.join();
    service.stop();
    server.join();

    std::printf("farm B: POST /animals every %d ms on one kept-alive connection\n", writeEveryMs);
    const char* labels[] = {"B alone (3 s)", "during A's first read", "during A's repeated reads"};
    for (int p = 0; p < 3; ++p) {
        std::printf("  %-28s writes %5zu   p50 %8.2f ms   p99 %8.2f ms   max %8.2f ms\n", labels[p], writes[p].size(),
                    pct(writes[p], 0.5), pct(writes[p], 0.99), pct(writes[p], 1.0));
    }
    // Percentiles of two lists cannot be combined from their results, so the samples are joined
    // and ranked anew.
    std::vector<double> all = writes[1];
    all.insert(all.end(), writes[2].begin(), writes[2].end());
    std::printf("  %-28s writes %5zu   p50 %8.2f ms   p99 %8.2f ms   max %8.2f ms\n", "while A reads (both)",
                all.size(), pct(all, 0.5), pct(all, 0.99), pct(all, 1.0));
    std::printf(
        "farm A: GET /notifications?limit=20: first read (raises the reminders) %.0f ms; then %zu reads in %d s, "
        "p50 %.1f ms, p99 %.1f ms\n",
        firstMs, reads.size(), seconds, pct(reads, 0.5), pct(reads, 0.99));
    // Both counts must equal the number of animals: a higher one means a reminder was raised
    // twice, a lower one that some are missing.
    const bool exact = firstCount == records && lastCount == records;
    std::printf("farm A unread notifications: after the first read %ld, at the end %ld (expected %d: %s); failed "
                "writes %ld\n",
                firstCount, lastCount, records, exact ? "each once" : "MISMATCH", failures.load());
    if (!keep) std::filesystem::remove_all(dataDir);
    // Success needs the exact counts and no failed write; the latencies do not affect the exit
    // code.
    return exact && failures == 0 ? 0 : 1;
}
