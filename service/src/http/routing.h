// Route patterns by path segments: "/animals/{id}/read" is the literal segments "animals" and "read"
// around one id parameter. Matching walks the path once, with no recursion and no backtracking, so
// its cost is the path's length whatever the path holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace koravel::http {

// Longer request paths are refused (414) before any route is looked at.
inline constexpr std::size_t kMaxPathBytes = 2048;
// An {id} parameter: 1 to 64 ASCII letters, digits, '-' or '_' (the service's ids are 32 hex digits).
inline constexpr std::size_t kMaxIdBytes = 64;

bool isIdToken(std::string_view s);

class PathPattern {
public:
    // Throws std::invalid_argument for a pattern that does not start with "/" or names an unknown
    // parameter type (only {id} is known).
    explicit PathPattern(const std::string& pattern);

    // True when the decoded path matches the whole pattern; `params` then holds the parameters in
    // order (each one whole segment, so never with a "/").
    bool match(std::string_view path, std::vector<std::string>& params) const;
    const std::string& text() const { return _text; }

private:
    struct Segment {
        std::string literal;
        bool id = false;
    };
    std::vector<Segment> _segments;
    std::string _text;
};

}  // namespace koravel::http
