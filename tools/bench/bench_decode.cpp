// Benchmark: decoding one page of 50 animals as the app does (the body parsed as UTF-8 JSON, then
// AnimalPage::fromJson through the strict record reader) against the bare JSON parse of the same
// bytes. Prints the median time per page of each and their ratio.
//
//   bench_decode [--page FILE] [--rounds N]
// FILE: an answer of GET /animals as the service sent it; without it a page in the service's form
// is made up (every field filled the way the demo farm fills it).
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/models/animal.h"

using namespace koravel;
using Clock = std::chrono::steady_clock;

namespace {

QByteArray madeUpPage()
{
    nlohmann::ordered_json data = nlohmann::ordered_json::array();
    for (int i = 0; i < 50; ++i) {
        const bool cow = i % 3 != 0;
        char id[40], mother[40], birth[16];
        std::snprintf(id, sizeof id, "6f1c2a4e-%04x-4b7d-9e21-%012x", i, 0x5a3b00 + i);
        std::snprintf(mother, sizeof mother, "9d0e5b1a-%04x-4c2f-8a10-%012x", i, 0x7c1d00 + i);
        std::snprintf(birth, sizeof birth, "20%02d-%02d-%02d", 15 + i % 9, 1 + i % 12, 1 + i % 28);
        data.push_back({
            {"id", id},
            {"animalNo", std::to_string(100 + i)},
            {"earTagNo", "TR35" + std::to_string(10004000 + i * 7)},
            {"farmNo", i % 4 == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json("Ç-" + std::to_string(i))},
            {"birthDate", birth},
            {"gender", cow ? "FEMALE" : "MALE"},
            {"purpose", i % 5 == 0 ? "FATTENING" : "BREEDING"},
            {"category", cow ? "BREEDING_COW" : "CALF_MALE"},
            {"magnetApplied", i % 2 == 0},
            {"magnetAppliedAt", i % 2 == 0 ? nlohmann::ordered_json("2025-05-02") : nlohmann::ordered_json(nullptr)},
            {"status", "ALIVE"},
            {"statusChangedAt", nullptr},
            {"motherId", i % 3 == 1 ? nlohmann::ordered_json(mother) : nlohmann::ordered_json(nullptr)},
            {"calvingCount", cow ? i % 5 : 0},
        });
    }
    const nlohmann::ordered_json page = {{"data", data}, {"total", 416}, {"page", 1}, {"limit", 50}};
    return QByteArray::fromStdString(page.dump());
}

// The median of `rounds` batches, each of `perBatch` runs, in microseconds per run.
template <typename Run>
double medianMicros(int rounds, int perBatch, Run run)
{
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < perBatch; ++i) run();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / perBatch);
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QByteArray body;
    int rounds = 31;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--page") == 0) {
            QFile file(QString::fromLocal8Bit(argv[i + 1]));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i + 1]);
                return 1;
            }
            body = file.readAll();
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    if (body.isEmpty()) body = madeUpPage();

    const AnimalPage check = AnimalPage::fromJson(decodeJsonBody(body));
    std::printf("page: %lld animals, %lld bytes\n", static_cast<long long>(check.data.size()),
                static_cast<long long>(body.size()));

    const int perBatch = 200;
    volatile std::size_t sink = 0;  // keeps the work from being optimised away
    // Interleaved, so a busy machine slows both alike.
    std::vector<double> raw, decoded;
    for (int r = 0; r < rounds; ++r) {
        raw.push_back(medianMicros(1, perBatch, [&] {
            sink = sink + nlohmann::json::parse(body.constBegin(), body.constEnd()).size();
        }));
        decoded.push_back(medianMicros(1, perBatch, [&] {
            sink = sink + std::size_t(AnimalPage::fromJson(decodeJsonBody(body)).data.size());
        }));
    }
    std::sort(raw.begin(), raw.end());
    std::sort(decoded.begin(), decoded.end());
    const double rawUs = raw[raw.size() / 2], decodedUs = decoded[decoded.size() / 2];
    std::printf("raw JSON parse:          %8.1f us per page (median of %d x %d)\n", rawUs, rounds, perBatch);
    std::printf("parse + AnimalPage:      %8.1f us per page\n", decodedUs);
    std::printf("ratio:                   %8.2f x (goal <= 2)\n", decodedUs / rawUs);
    return 0;
}
