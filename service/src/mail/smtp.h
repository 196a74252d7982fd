// Mail out through an SMTP server with libcurl: the password reset codes of a farm server.
#pragma once

#include "app/settings.h"

#include <string>

namespace koravel::mail {

struct Message {
    std::string to;       // one address
    std::string subject;  // UTF-8
    std::string body;     // UTF-8 plain text, lines separated by "\n"
};

// The whole text as it goes over the wire (headers, base64 body, CRLF line ends).
std::string compose(const Settings& s, const Message& m, std::int64_t now);

// Sends within a few seconds at most (kept short: a worker waits for it). False when it could not,
// with `problem` for the log: libcurl's description, never the URL's user or password.
bool send(const Settings& s, const Message& m, std::string& problem);

}  // namespace koravel::mail
