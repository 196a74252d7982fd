// Benchmark: GET /reports/animals/export (PDF and XLSX) for a farm of 10,000 breeding animals.
//
// Seeds a fresh data folder through the service core (animals, half of them with two births), starts
// the real service in-process on a free loopback port and times each export. Peak memory is the
// process's high-water mark (VmHWM) during the export, reset before it through /proc/self/clear_refs;
// the resident size before the export is printed beside it.
//
//   bench_report_export [--animals N] [--rounds R] [--data DIR]
#include "app/server.h"
#include "bench_farm.h"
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
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace koravel;

namespace {

// Finds the line that starts with key and reads the number after it: "VmRSS:   1234 kB" gives
// 1234, as atol skips the blanks and stops at the unit. The key must include the colon. Returns -1
// when no line matches.
long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    }
    return -1;
}

// User plus system time of all threads of the process, so it counts the service's work and also
// this client's share.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Writing 5 makes Linux set VmHWM back to the current resident size. The temporary stream is
// closed at the end of the statement, so the reset is done before the next line runs.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv)
{
    int animals = 10000, rounds = 3;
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
            (std::filesystem::temp_directory_path() / ("koravel-bench-export-" + std::to_string(::getpid()))).string();
    }
    // Clears the folder, including one given with --data, so the reports hold only the animals
    // seeded below.
    std::filesystem::remove_all(dataDir);
    crypto::init();

    auto t0 = std::chrono::steady_clock::now();
    // Done before the service exists, so the two do not work on the database at the same time.
    bench::seed(dataDir, animals);
    std::cout << "seeded " << animals << " breeding animals in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() << " s\n";

    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    int port = service.bind();
    std::thread server([&] { service.serve(); });

    httplib::Client cli("127.0.0.1", port);
    cli.set_read_timeout(300, 0);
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

    std::printf("GET /reports/animals/export, %d breeding animals, loopback, %d rounds\n", animals, rounds);
    for (const char* format : {"pdf", "xlsx"}) {
        std::vector<double> seconds, cpu;
        long peakKb = 0, beforeKb = 0;
        size_t bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            // Overwritten in each round, so the printed "RSS before" belongs to the last round,
            // while the peak is the highest of all rounds.
            beforeKb = statusKb("VmRSS:");
            // Comes before both clocks start, so the reset costs no measured time.
            resetPeak();
            auto start = std::chrono::steady_clock::now();
            const double cpuStart = cpuSeconds();
            auto res = cli.Get(std::string("/reports/animals/export?format=") + format, auth);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            // This can exceed the elapsed time when several threads work at once.
            cpu.push_back(cpuSeconds() - cpuStart);
            if (!res || res->status != 200) {
                std::cerr << "export failed: " << format << "\n";
                // Leaves without unwinding main, so the still joinable server thread is not
                // destroyed.
                std::exit(1);
            }
            bytes = res->body.size();
            peakKb = std::max(peakKb, statusKb("VmHWM:"));
        }
        // Sorting puts the median at size / 2 and the slowest at the back: 3 rounds take index 1,
        // 4 rounds index 2, the upper of the middle two. At least one round is needed. CPU times
        // are sorted on their own, so their median may come from another round than the elapsed
        // one.
        std::sort(seconds.begin(), seconds.end());
        std::sort(cpu.begin(), cpu.end());
        std::printf(
            "  %-4s  median %6.2f s (CPU %5.2f s)  max %6.2f s  file %7.1f KiB  RSS before %6.1f MiB  peak %6.1f MiB\n",
            format, seconds[seconds.size() / 2], cpu[cpu.size() / 2], seconds.back(), bytes / 1024.0, beforeKb / 1024.0,
            peakKb / 1024.0);
    }
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return 0;
}
