// One request as the handlers see it, and the answer they fill in. Independent of the HTTP library.
#pragma once

#include <functional>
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
    std::string peer;        // the client's address, without the port: the socket's, or the one a trusted proxy names
    std::string socketPeer;  // the address of the socket's other end (the proxy, when there is one)
    std::vector<std::string> matches;                // [0] the whole path, then the parameters of the route's pattern
    std::multimap<std::string, std::string> params;  // decoded query
    std::map<std::string, std::string, CaseLess> headers;
    // True once nobody waits for the answer any more (the client closed the connection, its deadline
    // cut it, or the service is stopping); long work asks it now and then and stops. Unset: never.
    std::function<bool()> gone;
    // The Content-Types the route takes besides JSON (none for most routes); set before `screen` looks.
    const std::vector<std::string>* fileTypes = nullptr;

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
