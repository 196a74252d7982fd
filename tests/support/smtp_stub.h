#pragma once
// A mail server on loopback speaking just enough SMTP for libcurl (greeting, EHLO, MAIL, RCPT, DATA,
// QUIT), on its own thread so a test may block on an HTTP call while the service mails. It keeps every
// message it was given.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace koravel::test {

struct CapturedMail {
    std::string from;                     // MAIL FROM:<...>
    std::vector<std::string> recipients;  // RCPT TO:<...>
    std::string data;                     // what came after DATA, without the final "."
};

class SmtpStub {
public:
    SmtpStub();  // listens on 127.0.0.1 at a free port
    ~SmtpStub();
    SmtpStub(const SmtpStub&) = delete;
    SmtpStub& operator=(const SmtpStub&) = delete;

    int port() const { return _port; }
    std::vector<CapturedMail> mails() const;
    // The mail number `index` (0 the first), waiting up to `ms` for it; empty data when none came.
    CapturedMail waitForMail(std::size_t index, int ms = 5000) const;

private:
    void _serve();
    void _session(int client);

    int _listener = -1;
    int _port = 0;
    std::thread _thread;
    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::vector<CapturedMail> _mails;
    bool _stopping = false;
};

// The text of a base64 body of `mail` (the part after the blank line), decoded.
std::string mailBodyText(const CapturedMail& mail);
// The first run of six digits in `text`, or empty.
std::string sixDigitCode(const std::string& text);

}  // namespace koravel::test
