// Benchmark: 24 PDF exports of the herd report at once on a farm of 40,000 breeding animals, with
// GET /health asked every 100 ms meanwhile from another connection.
//
// Seeds a fresh data folder through the service core (as bench_report_export does), starts the real
// service in-process on a free loopback port with its default lanes, and sends the exports from 24
// threads at once, each waiting up to 130 s (the shipped nginx's proxy_read_timeout). Prints how many
// were delivered (200 with a PDF), refused (429 with Retry-After) or failed (anything else, or no
// answer), the wall time of the whole burst and of the delivered ones, and /health's latencies.
//
//   bench_parallel_exports [--animals N] [--exports N] [--data DIR]
#include "app/server.h"
#include "bench_farm.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"
#include "domain/herd.h"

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
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace koravel;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    int animals = 40000, exports = 24;
    std::string dataDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--animals")
            animals = std::atoi(argv[i + 1]);
        else if (a == "--exports")
            exports = std::atoi(argv[i + 1]);
        else if (a == "--data")
            dataDir = argv[i + 1];
    }
    if (dataDir.empty()) {
        dataDir = (std::filesystem::temp_directory_path() / ("koravel-bench-parallel-" + std::to_string(::getpid())))
                      .string();
    }
    std::filesystem::remove_all(dataDir);
    crypto::init();

    auto t0 = Clock::now();
    bench::seed(dataDir, animals);
    std::printf("seeded %d breeding animals in %.1f s\n", animals, since(t0));

    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    int port = service.bind();
    std::thread server([&] { service.serve(); });

    httplib::Client cli("127.0.0.1", port);
    auto login =
        cli.Post("/auth/login", R"({"email":"bench@koravel.local","password":"bench-parola","rememberMe":true})",
                 "application/json");
    if (!login || login->status != 200) {
        std::cerr << "login failed\n";
        service.stop();
        server.join();
        return 1;
    }
    const httplib::Headers auth = {
        {"Authorization", "Bearer " + nlohmann::json::parse(login->body)["accessToken"].get<std::string>()}};

    std::atomic<int> delivered{0}, refused{0}, failed{0}, running{exports};
    std::mutex m;
    std::vector<double> deliveredSeconds;
    size_t bytes = 0;
    std::vector<double> healthMs;
    int healthFailed = 0;

    const auto start = Clock::now();
    std::thread health([&] {
        httplib::Client h("127.0.0.1", port);
        h.set_read_timeout(30, 0);
        while (running.load() > 0) {
            const auto t = Clock::now();
            auto r = h.Get("/health");
            const double ms = since(t) * 1000;
            if (r && r->status == 200)
                healthMs.push_back(ms);
            else
                ++healthFailed;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::vector<std::thread> clients;
    for (int i = 0; i < exports; ++i) {
        clients.emplace_back([&] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(130, 0);
            const auto t = Clock::now();
            auto r = c.Get("/reports/animals/export?format=pdf", auth);
            const double s = since(t);
            if (r && r->status == 200 && r->body.rfind("%PDF", 0) == 0) {
                ++delivered;
                std::lock_guard lock(m);
                deliveredSeconds.push_back(s);
                bytes = r->body.size();
            } else if (r && r->status == 429 && r->has_header("Retry-After")) {
                ++refused;
            } else {
                ++failed;
            }
            --running;
        });
    }
    for (auto& c : clients) c.join();
    const double burst = since(start);
    health.join();

    std::printf("%d parallel GET /reports/animals/export?format=pdf, %d breeding animals, loopback\n", exports,
                animals);
    std::printf("  delivered %d (PDF %.0f KiB), refused 429 %d, failed %d; all answered after %.1f s\n",
                delivered.load(), bytes / 1024.0, refused.load(), failed.load(), burst);
    std::printf("  delivered exports: fastest %.1f s, slowest %.1f s\n", percentile(deliveredSeconds, 0),
                percentile(deliveredSeconds, 1));
    std::printf("  /health meanwhile: %zu answers, p50 %.1f ms, p99 %.1f ms, max %.1f ms, failed %d\n", healthMs.size(),
                percentile(healthMs, 0.5), percentile(healthMs, 0.99), percentile(healthMs, 1), healthFailed);
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return failed.load() == 0 ? 0 : 1;
}
