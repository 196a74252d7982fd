/*
 * Finds a client's address from a comma-separated chain of forwarded entries, or from the single
 * `realIp` when that chain is blank. The chain is split at its commas and walked from the right,
 * each entry being stripped of blanks, brackets and port before it is put in canonical form. The
 * walk ends at the first address missing from `trustedProxies`; that lookup compares plain text,
 * so the set has to hold addresses in the form `canonicalAddress` returns.
 */
#include "http/forwarded.h"

#include "platform/platform.h"

#include <vector>

namespace koravel::http {

namespace {

std::string _trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A forwarded entry: an address, "[v6]" or "[v6]:port", or "v4:port" (some proxies add the port).
std::optional<std::string> _entryAddress(const std::string& entry)
{
    std::string s = _trim(entry);
    if (!s.empty() && s.front() == '[') {
        const auto close = s.find(']');
        if (close == std::string::npos) return std::nullopt;
        const std::string rest = s.substr(close + 1);
        // After the bracket comes nothing, or a colon and at least one digit: "[::1]:443" passes,
        // "[::1]:" and "[::1]x" do not.
        if (!rest.empty() && (rest.front() != ':' || rest.size() < 2 ||
                              rest.find_first_not_of("0123456789", 1) != std::string::npos))
            return std::nullopt;
        return canonicalAddress(s.substr(1, close - 1));
    }
    const auto colon = s.find(':');
    // Just one colon means a port follows; with two or more it is a bare IPv6 address, which must
    // stay whole.
    if (colon != std::string::npos && s.find(':', colon + 1) == std::string::npos) {
        const std::string port = s.substr(colon + 1);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        s = s.substr(0, colon);
    }
    return canonicalAddress(s);
}

}  // namespace

std::optional<std::string> canonicalAddress(const std::string& text) { return platform::canonicalIp(text); }

std::optional<std::string> forwardedClient(const std::string& forwardedFor, const std::string& realIp,
                                           const std::set<std::string>& trustedProxies)
{
    if (_trim(forwardedFor).empty()) return realIp.empty() ? std::nullopt : _entryAddress(realIp);
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (;;) {
        const auto comma = forwardedFor.find(',', start);
        entries.push_back(forwardedFor.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::optional<std::string> nearest;
    // Proxies append on the right, so entries further left may be the client's own invention. With
    // only p in the set, "a, b, p" gives b, and a is not even parsed.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto address = _entryAddress(*it);
        if (!address) return std::nullopt;  // a malformed chain names nobody
        nearest = address;
        if (!trustedProxies.count(*address)) return address;
    }
    return nearest;  // every hop a trusted proxy: the farthest of them
}

}  // namespace koravel::http
