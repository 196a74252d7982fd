/*
 * Accepts SMTP sessions on a background thread and keeps the mails they deliver. The constructor
 * opens the listener and starts _serve(), which runs one _session() at a time; each finished DATA
 * block is appended to _mails. _mutex guards _mails and _stopping, the state shared with the
 * test's thread, and _arrived wakes waitForMail(). The free functions at the end pick the text and
 * a code out of a captured mail.
 */
#include "smtp_stub.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>

namespace koravel::test {

namespace {

// send() may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
void _write(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// One line without its CRLF; false when the peer closed.
bool _readLine(int fd, std::string& buffer, std::string& line)
{
    // Bytes after the first CRLF stay in `buffer` for the next call, so a connection must keep
    // using the same one. A receive timeout also returns false.
    for (;;) {
        const auto end = buffer.find("\r\n");
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string _between(const std::string& line)
{
    const auto open = line.find('<'), close = line.rfind('>');
    return open != std::string::npos && close != std::string::npos && close > open
        ? line.substr(open + 1, close - open - 1)
        : std::string();
}

}  // namespace

SmtpStub::SmtpStub()
{
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(_listener, 8);
    // The port was bound as 0, so the number the system chose has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
    _port = ntohs(address.sin_port);
    // Started in the body because _mutex, _mails and _stopping are declared after _thread and must
    // exist before _serve() uses them.
    _thread = std::thread([this] { _serve(); });
}

SmtpStub::~SmtpStub()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    ::shutdown(_listener, SHUT_RDWR);
    // Joined before the descriptor is closed, so _serve() never polls a closed one. A session in
    // progress finishes first.
    _thread.join();
    ::close(_listener);
}

void SmtpStub::_serve()
{
    for (;;) {
        // The 100 ms limit makes the loop look at _stopping regularly even when no client
        // connects.
        pollfd p{_listener, POLLIN, 0};
        ::poll(&p, 1, 100);
        {
            std::lock_guard lock(_mutex);
            if (_stopping) return;
        }
        if (!(p.revents & POLLIN)) continue;
        const int client = ::accept(_listener, nullptr, nullptr);
        if (client < 0) continue;
        _session(client);  // one at a time: the tests mail one by one
        ::close(client);
    }
}

void SmtpStub::_session(int client)
{
    // Five seconds of silence end a session, so an idle client cannot hold the thread forever.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    _write(client, "220 stub ESMTP\r\n");
    std::string buffer, line;
    CapturedMail mail;
    while (_readLine(client, buffer, line)) {
        std::string verb = line.substr(0, 4);
        for (char& ch : verb) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (verb == "EHLO" || verb == "HELO") {
            _write(client, "250 stub\r\n");
        } else if (verb == "MAIL") {
            // A connection may carry several mails; this drops the previous one's recipients.
            mail = CapturedMail{};
            mail.from = _between(line);
            _write(client, "250 OK\r\n");
        } else if (verb == "RCPT") {
            mail.recipients.push_back(_between(line));
            _write(client, "250 OK\r\n");
        } else if (verb == "DATA") {
            _write(client, "354 go ahead\r\n");
            // Undoes SMTP dot stuffing: "..x" is stored as ".x", while a lone "." ends the
            // message.
            std::string data;
            while (_readLine(client, buffer, line) && line != ".") data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            mail.data = data;
            {
                std::lock_guard lock(_mutex);
                _mails.push_back(mail);
            }
            _arrived.notify_all();
            // Sent after storing, so a client that has this reply can rely on the mail being in
            // mails().
            _write(client, "250 OK queued\r\n");
        } else if (verb == "QUIT") {
            _write(client, "221 bye\r\n");
            return;
        } else {
            _write(client, "250 OK\r\n");  // RSET, NOOP
        }
    }
}

std::vector<CapturedMail> SmtpStub::mails() const
{
    std::lock_guard lock(_mutex);
    return _mails;
}

CapturedMail SmtpStub::waitForMail(std::size_t index, int ms) const
{
    std::unique_lock lock(_mutex);
    // The predicate covers a mail that arrived before the call as well as spurious wakeups; index
    // 1 needs two mails.
    _arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _mails.size() > index; });
    return _mails.size() > index ? _mails[index] : CapturedMail{};
}

std::string mailBodyText(const CapturedMail& mail)
{
    const auto blank = mail.data.find("\r\n\r\n");
    if (blank == std::string::npos) return {};
    // Decoding skips characters outside the base64 alphabet, so the line breaks in the body do no
    // harm.
    return QByteArray::fromBase64(QByteArray::fromStdString(mail.data.substr(blank + 4))).toStdString();
}

std::string sixDigitCode(const std::string& text)
{
    std::smatch m;
    // The neighbours must be non-digits or the text's edges: "code 123456." matches, "1234567"
    // does not. Group 2 leaves them out.
    static const std::regex sixDigits("(^|[^0-9])([0-9]{6})([^0-9]|$)");
    return std::regex_search(text, m, sixDigits) ? m[2].str() : std::string();
}

}  // namespace koravel::test
