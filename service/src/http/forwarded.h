// Who a request comes from when it comes through a trusted proxy (the shipped nginx site): the
// proxy's X-Forwarded-For / X-Real-IP name the client; from anyone else those headers mean nothing.
#pragma once

#include <optional>
#include <set>
#include <string>

namespace koravel::http {

// An IPv4 or IPv6 address in one canonical text (inet_ntop's; an IPv4-mapped IPv6 address as plain
// IPv4); nullopt when the text is not an address.
std::optional<std::string> canonicalAddress(const std::string& text);

// The client named by a trusted proxy: the right-most X-Forwarded-For entry that is not itself a
// trusted proxy (entries further left were written by whoever the client is, so they are never
// believed), or X-Real-IP when there is no X-Forwarded-For. nullopt when nothing usable is named:
// an absent or malformed value (the socket's address then stands).
std::optional<std::string> forwardedClient(const std::string& forwardedFor, const std::string& realIp,
                                           const std::set<std::string>& trustedProxies);

}  // namespace koravel::http
