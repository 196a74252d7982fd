// The year's fertility figures of a farm, kept with the farm's fertility version they were computed
// at. The figures change only when a reproductive event is written or an animal's sex or farm
// changes, and every such write moves the version in the same transaction (schema triggers), so a
// kept answer is served exactly while it is still the answer, on every instance of a shared
// database: each one compares with the version it reads.
#pragma once

#include "domain/fertility.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace koravel::fertility {

class SummaryCache {
public:
    explicit SummaryCache(std::size_t capacity = 1024) : _capacity(capacity) { }

    std::optional<Summary> find(const std::string& farmId, int year, std::int64_t version);
    // Keeps `s`; the least recently used answer goes when more than the capacity are kept.
    void keep(const std::string& farmId, int year, std::int64_t version, const Summary& s);

private:
    struct Entry {
        std::int64_t version = 0;
        Summary summary;
        std::uint64_t used = 0;
    };
    std::mutex _mutex;
    std::map<std::pair<std::string, int>, Entry> _entries;
    std::uint64_t _tick = 0;
    std::size_t _capacity;
};

}  // namespace koravel::fertility
