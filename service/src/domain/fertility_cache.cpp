/*
 * Keeps and finds yearly summaries by farm and year under one mutex, with a growing tick marking
 * the latest use.
 */
#include "domain/fertility_cache.h"

#include <algorithm>

namespace koravel::fertility {

std::optional<Summary> SummaryCache::find(const std::string& farmId, int year, std::int64_t version)
{
    const std::lock_guard lock(_mutex);
    auto it = _entries.find({farmId, year});
    // Any other version is a miss, older or newer; the entry stays until `keep` replaces it.
    if (it == _entries.end() || it->second.version != version) return std::nullopt;
    it->second.used = ++_tick;
    return it->second.summary;
}

void SummaryCache::keep(const std::string& farmId, int year, std::int64_t version, const Summary& s)
{
    const std::lock_guard lock(_mutex);
    // A new key starts with `used` 0, which no filled entry has.
    Entry& e = _entries[{farmId, year}];
    // An answer read under an older version (a slower request) never replaces a newer one.
    if (e.used != 0 && e.version > version) return;
    e.version = version;
    e.summary = s;
    e.used = ++_tick;
    if (_entries.size() <= _capacity) return;
    // One call adds at most one entry, so one removal suffices.
    auto oldest = std::min_element(_entries.begin(), _entries.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    _entries.erase(oldest);
}

}  // namespace koravel::fertility
