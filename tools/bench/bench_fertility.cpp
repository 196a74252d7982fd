// Benchmark: GET /fertility/actions and GET /fertility/summary for a farm of 10,000 animals with five
// years of inseminations and births, over loopback.
//
// Seeds a fresh data folder through the service core (one transaction): nine in ten animals are
// females; each calves about every 13 months over five years, served from 60–90 days after calving
// every 21 days until a service takes (one to four services, most results recorded), heifers
// likewise before their first calving. Starts the real service in-process on a free loopback port,
// signs in over HTTP and times each request on one kept-alive connection: median and 95th percentile.
//
//   bench_fertility [--animals N] [--rounds R] [--data DIR]
#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"
#include "domain/herd.h"
#include "store/reproduction.h"

#include <httplib.h>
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

Stats summarize(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

// The number of events written.
long seed(const std::string& dataDir, int animals)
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
    auto event = [&](const std::string& animalId, const char* type, const Date& day, std::optional<bool> took) {
        store::reproduction::insertEvent(c, crypto::randomHex(16), user->farmId, animalId, type,
                                         {day.iso(), took, std::nullopt, std::nullopt, std::nullopt},
                                         clock::nowIso());
        ++events;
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
    tx.commit();
    return events;
}

}  // namespace

int main(int argc, char** argv)
{
    int animals = 10000, rounds = 30;
    std::string dataDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--animals")
            animals = std::atoi(argv[i + 1]);
        else if (a == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (a == "--data")
            dataDir = argv[i + 1];
    }
    if (dataDir.empty()) {
        dataDir =
            (std::filesystem::temp_directory_path() / ("koravel-bench-fertility-" + std::to_string(::getpid()))).string();
    }
    std::filesystem::remove_all(dataDir);
    crypto::init();

    auto t0 = std::chrono::steady_clock::now();
    const long events = seed(dataDir, animals);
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
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"actions, today", "/fertility/actions"},
        {"summary, this year", "/fertility/summary?year=" + thisYear},
        {"summary, last year", "/fertility/summary?year=" + lastYear},
    };
    std::printf("%d animals, %ld events, loopback, %d rounds each (after one warm-up)\n", animals, events, rounds);
    for (const auto& [name, path] : paths) {
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int r = 0; r <= rounds; ++r) {
            auto begin = std::chrono::steady_clock::now();
            auto res = cli.Get(path, auth);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
            if (!res || res->status != 200) {
                std::cerr << "request failed: " << path << "\n";
                std::exit(1);
            }
            bytes = res->body.size();
            if (r > 0) ms.push_back(took);
        }
        const Stats s = summarize(ms);
        std::printf("  %-20s median %7.1f ms  p95 %7.1f ms  answer %7.1f KiB\n", name.c_str(), s.median, s.p95,
                    bytes / 1024.0);
    }
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return 0;
}
