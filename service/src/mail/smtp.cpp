/*
 * Builds the full text of a message and hands it to an SMTP server through libcurl, holding the
 * calling thread until the exchange ends. send() composes the text first; libcurl then pulls it in
 * pieces through a read callback that keeps its position in a Payload on send()'s stack. Sender
 * address and From header come from the same setting, the first cut down to the bare address.
 * Calls use separate curl handles and share libcurl's global set-up, done once before the first
 * handle.
 */
#include "mail/smtp.h"

#include "auth/crypto.h"
#include "domain/dates.h"
#include "platform/platform.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace koravel::mail {

namespace {

constexpr long kConnectSeconds = 5;  // the whole exchange: kSendSeconds
constexpr long kSendSeconds = 10;

std::string _base64(std::string_view bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size() because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the unsigned casts, a UTF-8 byte above 0x7F could be sign-extended where char is
        // signed and overwrite its neighbours' bits.
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int s : {18, 12, 6, 0}) out.push_back(alphabet[(v >> s) & 63]);
    }
    // One or two bytes remain, and '=' fills the group to four characters: "M" (0x4D) gives
    // indexes 19 and 16, so "TQ==".
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// "Name <a@b>" gives "a@b"; a bare address stays as it is.
std::string _address(const std::string& sender)
{
    const auto open = sender.rfind('<');
    const auto close = sender.rfind('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return sender.substr(open + 1, close - open - 1);
    return sender;
}

// Uses fixed English names, as mail dates require, whatever the locale; 0 gives "Thu, 01 Jan 1970
// 00:00:00 +0000".
std::string _date(std::int64_t now)
{
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm tm = platform::utcTime(static_cast<std::time_t>(now));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[tm.tm_wday], tm.tm_mday,
                  months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

struct Payload {
    std::string text;
    // Never exceeds text.size(), so the subtraction in _read cannot wrap.
    std::size_t sent = 0;
};

// Once the text is used up this returns 0, which libcurl takes as the end of the mail.
size_t _read(char* buffer, size_t size, size_t count, void* user)
{
    auto* p = static_cast<Payload*>(user);
    const std::size_t n = std::min(size * count, p->text.size() - p->sent);
    std::memcpy(buffer, p->text.data() + p->sent, n);
    p->sent += n;
    return n;
}

void _globalInit()
{
    // Workers may send at the same moment; call_once makes the others wait until the set-up has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string compose(const Settings& s, const Message& m, std::int64_t now)
{
    std::string out;
    out += "Date: " + _date(now) + "\r\n";
    out += "From: " + s.mailFrom + "\r\n";
    out += "To: " + m.to + "\r\n";
    out += "Subject: =?UTF-8?B?" + _base64(m.subject) + "?=\r\n";
    out += "Message-ID: <" + crypto::randomHex(16) + "@koravel>\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    // The second CRLF is the empty line that ends the headers.
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    std::string body;
    for (char c : m.body) {
        if (c == '\n') body += "\r\n";
        else body.push_back(c);
    }
    const std::string encoded = _base64(body);
    // MIME allows at most 76 characters in a base64 line: 100 characters become lines of 76 and
    // 24.
    for (std::size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

bool send(const Settings& s, const Message& m, std::string& problem)
{
    _globalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        problem = "libcurl could not start";
        return false;
    }
    // libcurl keeps only a pointer to this, so it must live until curl_easy_perform returns.
    Payload payload{compose(s, m, clock::nowSeconds())};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + m.to + ">").c_str());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipientList(recipients, &curl_slist_free_all);
    const std::string from = "<" + _address(s.mailFrom) + ">";
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, s.smtpUrl.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for the time-outs
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kSendSeconds);
    if (!s.smtpUser.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, s.smtpUser.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.smtpPassword.c_str());
    }
    // A password never goes over a plain connection: smtp:// with a user must be upgraded with
    // STARTTLS; without one (a relay of the local network) TLS is used when offered.
    const bool credentials = !s.smtpUser.empty() || s.smtpUrl.find('@') != std::string::npos;
    curl_easy_setopt(h, CURLOPT_USE_SSL, credentials ? CURLUSESSL_ALL : CURLUSESSL_TRY);
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &_read);
    curl_easy_setopt(h, CURLOPT_READDATA, &payload);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        problem = curl_easy_strerror(result);
        return false;
    }
    return true;
}

}  // namespace koravel::mail
