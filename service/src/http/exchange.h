// One request as the handlers see it, and the answer they fill in. Independent of the HTTP library.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace koravel::http {

struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Request {
    std::string method;
    std::string rawPath;  // as received (still percent-encoded): what the access log prints, escaped
    std::string path;     // decoded
    std::string body;
    std::string peer;                                // the peer's address, without the port
    std::vector<std::string> matches;                // [0] the whole path, then the groups of the route's pattern
    std::multimap<std::string, std::string> params;  // decoded query
    std::map<std::string, std::string, CaseLess> headers;

    std::string header(const std::string& name) const;  // empty when absent
    bool hasParam(const std::string& key) const { return params.count(key) != 0; }
    std::string paramValue(const std::string& key) const;  // the first value, empty when absent
};

struct Response {
    int status = 200;
    std::string body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

// Percent-decoding; `plusIsSpace` for query parts.
std::string percentDecode(const std::string& s, bool plusIsSpace);
// The text with every byte outside printable ASCII written as %XX: safe for one log line.
std::string escapeForLog(const std::string& s);

}  // namespace koravel::http
