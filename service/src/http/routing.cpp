/*
 * Splits a route pattern once, at construction, into literal and id segments, then compares each
 * path with that list from left to right. Both sides are cut at every slash, so empty segments
 * count: "/" is one empty literal, and "/a/" does not match "/a".
 */
#include "http/routing.h"

#include <stdexcept>

namespace koravel::http {

bool isIdToken(std::string_view s)
{
    // Refusing the empty token keeps "/animals//read" from matching "/animals/{id}/read".
    if (s.empty() || s.size() > kMaxIdBytes) return false;
    for (const char ch : s) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
            ch == '-' || ch == '_';
        if (!ok) return false;
    }
    return true;
}

PathPattern::PathPattern(const std::string& pattern) : _text(pattern)
{
    if (pattern.empty() || pattern.front() != '/') throw std::invalid_argument("route pattern must start with /");
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = pattern.find('/', start);
        const std::string segment = pattern.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        Segment s;
        if (segment == "{id}") {
            s.id = true;
        } else if (segment.find_first_of("{}") != std::string::npos) {
            // A parameter must fill its whole segment, so "x{id}" throws as well.
            throw std::invalid_argument("unknown parameter in route pattern " + pattern);
        } else {
            s.literal = segment;
        }
        _segments.push_back(std::move(s));
        if (slash == std::string::npos) break;
        // After a trailing slash, start equals the size; substr accepts that and yields a final
        // empty segment.
        start = slash + 1;
    }
}

bool PathPattern::match(std::string_view path, std::vector<std::string>& params) const
{
    // A failed match can leave earlier ids here, so read params only after true.
    params.clear();
    if (path.empty() || path.front() != '/') return false;
    std::size_t start = 1;
    for (std::size_t i = 0; i < _segments.size(); ++i) {
        const std::size_t slash = path.find('/', start);
        const bool last = i + 1 == _segments.size();
        // The last segment of the pattern must also be the last of the path, and no other may be.
        if (last != (slash == std::string_view::npos)) return false;
        const std::string_view segment = path.substr(start, last ? std::string_view::npos : slash - start);
        const Segment& s = _segments[i];
        if (s.id) {
            if (!isIdToken(segment)) return false;
            params.emplace_back(segment);
        } else if (segment != s.literal) {
            return false;
        }
        // On the last segment npos + 1 wraps to 0, but the loop ends before start is used.
        start = slash + 1;
    }
    return true;
}

}  // namespace koravel::http
