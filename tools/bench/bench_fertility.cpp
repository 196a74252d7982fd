// Benchmark: GET /fertility/actions and GET /fertility/summary for a farm of 10,000 animals with five
// years of inseminations and births, over loopback.
//
// Seeds a fresh data folder through the service core (one transaction): nine in ten animals are
// females; each calves about every 13 months over five years, served from 60–90 days after calving
// every 21 days until a service takes (one to four services, most results recorded), heifers
// likewise before their first calving. Starts the real service in-process on a free loopback port,
// signs in over HTTP and times each request on one kept-alive connection: median and 95th percentile.
//
// With --covering-index the seeded database also gets an index of the events that also holds the
// event's id, which the lists read (the schema's index holds every column of the figures, not the id:
// a measurement of what it would give the lists). Each answer's FNV-1a is printed: the summaries carry
// no ids, so two versions run on the same seed answer alike exactly when their fingerprints match.
// The summaries are timed twice: computed anew (the farm's fertility version moved before each
// request, as any event written moves it) and kept (read again with nothing written).
//
//   bench_fertility [--animals N] [--rounds R] [--data DIR] [--covering-index]
#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"
#include "domain/herd.h"

#include <httplib.h>
#include <sys/resource.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace koravel;

namespace {

struct Stats {
    double median, p95;
};

// CPU seconds of this process (the service runs in it; the client's share is small).
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A fingerprint of an answer, so runs of two versions on the same seeded farm show they answer alike.
std::uint64_t fnv1a(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

Stats summarize(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// The number of events written.
long seed(const std::string& dataDir, int animals, bool coveringIndex)
{
    ensureDataDir(dataDir);
    db::Database database(databasePath(dataDir));
    auto& c = database.conn();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    auto user = auth::createAccount(c, "bench@koravel.local", "bench", "Bench", crypto::hashPassword("bench-parola"));
    std::mt19937 rng(11);
    const Date today = clock::today();
    const Date start = today.plusDays(-5 * 365);
    long events = 0;
    // The store's insert numbers each event after the table's highest (a scan per event, fine for one
    // event at a time): the seeding numbers them itself.
    const std::string now = clock::nowIso();
    auto event = [&](const std::string& animalId, const char* type, const Date& day, std::optional<bool> took) {
        auto st = c.prepare("INSERT INTO reproductive_events (id, farm_id, animal_id, event_type, event_date, "
                            "confirmed, created_seq, created_at) VALUES (:id, :farm_id, :animal_id, :event_type, "
                            ":event_date, :confirmed, :seq, :now)");
        st.bind("id", crypto::randomHex(16)).bind("farm_id", user->farmId).bind("animal_id", animalId);
        st.bind("event_type", type).bind("event_date", day.iso()).bind("now", now);
        st.bind("confirmed", took ? std::optional<std::int64_t>(*took ? 1 : 0) : std::nullopt);
        st.bind("seq", static_cast<std::int64_t>(++events));
        st.run();
    };
    for (int i = 1; i <= animals; ++i) {
        herd::AnimalFields f;
        f.animalNo = std::to_string(i);
        f.earTagNo = "TR" + std::to_string(10000000 + i);
        const bool female = rng() % 10 != 0;
        f.gender = female ? "FEMALE" : "MALE";
        f.birthDate = start.plusDays(-static_cast<int>(400 + rng() % 1500)).iso();
        f.status = rng() % 20 ? "ALIVE" : (rng() % 2 ? "SOLD" : "DEAD");
        const std::string id = herd::insertAnimal(c, user->farmId, f);
        if (!female) continue;
        // From a calving (or, for a heifer, her first service) on: services 21 days apart until one
        // takes, then a calving 283 days after it.
        Date day = start.plusDays(static_cast<int>(rng() % 300));
        bool calved = rng() % 4 != 0;
        if (calved) {
            event(id, "BIRTH", day, std::nullopt);
            day = day.plusDays(60 + static_cast<int>(rng() % 30));
        }
        while (day <= today) {
            const int services = 1 + static_cast<int>(rng() % 4);
            for (int s = 1; s <= services && day <= today; ++s) {
                const bool last = s == services;
                std::optional<bool> took;
                if (rng() % 5) took = last;  // one in five results never recorded
                event(id, "INSEMINATION", day, took);
                if (!last) day = day.plusDays(21);
            }
            day = day.plusDays(283);
            if (day > today) break;
            event(id, "BIRTH", day, std::nullopt);
            day = day.plusDays(60 + static_cast<int>(rng() % 30));
        }
        herd::refreshReproduction(c, id);
    }
    if (coveringIndex) {
        c.exec("CREATE INDEX bench_events_covering ON reproductive_events(animal_id, event_date, event_type, "
               "confirmed, created_seq, id)");
    }
    tx.commit();
    return events;
}

}  // namespace

int main(int argc, char** argv)
{
    int animals = 10000, rounds = 30;
    bool coveringIndex = false;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--covering-index") {
            coveringIndex = true;
            continue;
        }
        if (i + 1 >= argc) break;
        if (a == "--animals")
            animals = std::atoi(argv[++i]);
        else if (a == "--rounds")
            rounds = std::atoi(argv[++i]);
        else if (a == "--data")
            dataDir = argv[++i];
    }
    if (dataDir.empty()) {
        dataDir =
            (std::filesystem::temp_directory_path() / ("koravel-bench-fertility-" + std::to_string(::getpid()))).string();
    }
    std::filesystem::remove_all(dataDir);
    crypto::init();

    auto t0 = std::chrono::steady_clock::now();
    const long events = seed(dataDir, animals, coveringIndex);
    std::cout << "seeded " << animals << " animals, " << events << " events in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";

    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    int port = service.bind();
    std::thread server([&] { service.serve(); });

    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    auto login =
        cli.Post("/auth/login", R"({"email":"bench@koravel.local","password":"bench-parola","rememberMe":true})",
                 "application/json");
    if (!login || login->status != 200) {
        std::cerr << "login failed\n";
        service.stop();
        server.join();
        return 1;
    }
    httplib::Headers auth = {
        {"Authorization", "Bearer " + nlohmann::json::parse(login->body)["accessToken"].get<std::string>()}};

    const std::string thisYear = std::to_string(clock::today().year);
    const std::string lastYear = std::to_string(clock::today().year - 1);
    // The summary is kept while the farm's fertility version holds: "kept" reads it again, "anew"
    // moves the version before each request (as any event written does), so it is computed again.
    db::Database writer(databasePath(dataDir));
    const auto write = [&] { writer.conn().exec("UPDATE farms SET fertility_version = fertility_version + 1"); };
    struct Path {
        std::string name, path;
        bool anew = false;
    };
    const std::vector<Path> paths = {
        {"actions, today", "/fertility/actions"},
        {"summary, this year, anew", "/fertility/summary?year=" + thisYear, true},
        {"summary, last year, anew", "/fertility/summary?year=" + lastYear, true},
        {"summary, this year, kept", "/fertility/summary?year=" + thisYear},
        {"summary, last year, kept", "/fertility/summary?year=" + lastYear},
    };
    std::printf("%d animals, %ld events%s, loopback, %d rounds each (after one warm-up)\n", animals, events,
                coveringIndex ? ", covering index" : "", rounds);
    for (const auto& [name, path, anew] : paths) {
        std::vector<double> ms, cpuMs;
        std::size_t bytes = 0;
        std::uint64_t digest = 0;
        for (int r = 0; r <= rounds; ++r) {
            if (anew) write();
            auto begin = std::chrono::steady_clock::now();
            const double cpuBegin = cpuSeconds();
            auto res = cli.Get(path, auth);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            if (r > 0) cpuMs.push_back((cpuSeconds() - cpuBegin) * 1000);
            if (!res || res->status != 200) {
                std::cerr << "request failed: " << path << "\n";
                std::exit(1);
            }
            bytes = res->body.size();
            digest = fnv1a(res->body);
            if (r > 0) ms.push_back(took);
        }
        const Stats s = summarize(ms), cpu = summarize(cpuMs);
        std::printf("  %-26s median %7.1f ms  p95 %7.1f ms  CPU median %7.1f ms  answer %7.1f KiB (FNV-1a %016llx)\n",
                    name.c_str(), s.median, s.p95, cpu.median, bytes / 1024.0,
                    static_cast<unsigned long long>(digest));
    }
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return 0;
}
