// Benchmark: latency of GET /animals for a farm of 10,000 animals, over loopback.
//
// Seeds a fresh data folder through the service core (one transaction), starts the real service
// in-process on a free loopback port, signs in over HTTP and times page requests on one kept-alive
// connection. Prints the median and the 95th percentile per kind of page.
//
//   bench_animals [--animals N] [--rounds R] [--data DIR]
#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"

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

// Measures how long the animal endpoints take to answer: it fills a new database, runs the service
// on a second thread of the same process, signs in and times GET requests one after another. The
// seeded account is the one that signs in, so the requests see its farm. Seeding is finished and
// its database closed before the service starts. Each case gathers its own samples, which are
// reduced to a median and a 95th percentile.
struct Stats {
    double median, p95;
};

// Takes the samples by value, so sorting leaves the caller's vector as it was. It needs at least
// one sample. With 300 of them the median is element 150 and p95 element 285 of the sorted times.
Stats summarize(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 95 / 100)]};
}

void seed(const std::string& dataDir, int animals)
{
    ensureDataDir(dataDir);
    db::Database database(databasePath(dataDir));
    auto& c = database.conn();
    // One write transaction covers the account and all the animals, so nothing is committed per
    // animal; it takes effect at the commit after the loop.
    db::Transaction tx(c, db::Transaction::Kind::Write);
    auto user = auth::createAccount(c, "bench@koravel.local", "bench", "Bench", crypto::hashPassword("bench-parola"));
    // The fixed seed gives the same draws on every run. Birth dates still move with the calendar,
    // as they are counted back from today, by 0 to 2999 days.
    std::mt19937 rng(7);
    Date today = clock::today();
    for (int i = 1; i <= animals; ++i) {
        herd::AnimalFields f;
        f.animalNo = std::to_string(i);
        f.earTagNo = "TR" + std::to_string(10000000 + i);
        f.birthDate = today.plusDays(-static_cast<int>(rng() % 3000)).iso();
        f.gender = rng() % 2 ? "FEMALE" : "MALE";
        f.purpose = rng() % 4 ? "BREEDING" : "FATTENING";
        herd::insertAnimal(c, user->farmId, f);
    }
    tx.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    int animals = 10000, rounds = 3;
    std::string dataDir;
    // Options come in name and value pairs; a last name without a value is ignored.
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
        dataDir = (std::filesystem::temp_directory_path() / ("koravel-bench-" + std::to_string(::getpid()))).string();
    }
    // The folder is emptied before seeding and deleted at the end, also when it was given with
    // --data, so never point that at data to keep.
    std::filesystem::remove_all(dataDir);
    crypto::init();

    auto t0 = std::chrono::steady_clock::now();
    seed(dataDir, animals);
    std::cout << "seeded " << animals << " animals in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";

    Settings settings;
    // Port 0 lets the system choose a free port; bind() returns the one the client must use.
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    int port = service.bind();
    // serve() gets its own thread because the main thread acts as the client.
    std::thread server([&] { service.serve(); });

    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    auto login =
        cli.Post("/auth/login", R"({"email":"bench@koravel.local","password":"bench-parola","rememberMe":true})",
                 "application/json");
    if (!login || login->status != 200) {
        std::cerr << "login failed\n";
        // The thread must be joined before returning, as destroying a joinable std::thread ends
        // the program; stop() comes first so that the join can finish.
        service.stop();
        server.join();
        return 1;
    }
    httplib::Headers auth = {
        {"Authorization", "Bearer " + nlohmann::json::parse(login->body)["accessToken"].get<std::string>()}};

    // Times the whole exchange, including receipt of the body, but not any parsing. One failed
    // request ends the benchmark, so the figures cover only answers with status 200.
    auto timeGet = [&](const std::string& path) {
        auto start = std::chrono::steady_clock::now();
        auto r = cli.Get(path, auth);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!r || r->status != 200) {
            std::cerr << "failed: " << path << "\n";
            std::exit(1);
        }
        return ms;
    };
    // Rounds up to whole pages: 10000 animals give 200 pages, 10001 give 201.
    const int pages = (animals + 49) / 50;
    for (int p = 1; p <= 5; ++p) timeGet("/animals?page=" + std::to_string(p) + "&limit=50");  // warm up

    struct Case {
        std::string label;
        std::vector<std::string> paths;
    };
    std::vector<Case> cases;
    // This case asks for each page once per round, 600 samples with the defaults; the others
    // repeat one path 100 times per round, giving 300.
    Case every{"every page, page=1.." + std::to_string(pages) + "&limit=50", {}};
    for (int p = 1; p <= pages; ++p) every.paths.push_back("/animals?page=" + std::to_string(p) + "&limit=50");
    cases.push_back(every);
    cases.push_back({"first page, page=1&limit=50", std::vector<std::string>(100, "/animals?page=1&limit=50")});
    cases.push_back({"last page, page=" + std::to_string(pages) + "&limit=50",
                     std::vector<std::string>(100, "/animals?page=" + std::to_string(pages) + "&limit=50")});
    cases.push_back(
        {"search=123&page=1&limit=50", std::vector<std::string>(100, "/animals?search=123&page=1&limit=50")});
    cases.push_back(
        {"category=HEIFER&page=1&limit=50", std::vector<std::string>(100, "/animals?category=HEIFER&page=1&limit=50")});
    cases.push_back({"stats (/animals/stats)", std::vector<std::string>(100, "/animals/stats")});

    std::printf("GET /animals, farm of %d animals, loopback, one kept-alive connection\n", animals);
    for (const auto& c : cases) {
        std::vector<double> ms;
        for (int r = 0; r < rounds; ++r) {
            for (const auto& p : c.paths) ms.push_back(timeGet(p));
        }
        auto s = summarize(ms);
        std::printf("  %-44s median %6.2f ms   p95 %6.2f ms   (n=%zu)\n", c.label.c_str(), s.median, s.p95, ms.size());
    }
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return 0;
}
