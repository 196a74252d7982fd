/*
 * Builds the service's settings in layers: the defaults in Settings, then the environment, then
 * the command line, so a later layer replaces an earlier one, while the lists of hosts and proxies
 * grow instead. Numbers, switches and addresses pass through small checkers that throw
 * std::invalid_argument naming the variable or option at fault. Options may come in any order, so
 * rules that tie several of them together are tested only after the last argument. The data
 * folder's default is filled in last, when neither layer has given one.
 */
#include "app/settings.h"

#include "db/connection.h"
#include "demo/demo_farm.h"
#include "http/forwarded.h"
#include "platform/platform.h"

#include <cstdlib>
#include <stdexcept>

namespace koravel {

namespace {

// Accepts decimal text only when strtoll consumes it to the end: "30" passes, "30s" stops at the
// "s" and throws. A number too large for long long comes back as the type's limit, which the range
// test then refuses, so errno need not be read. Both bounds are inclusive.
std::int64_t _number(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max)
{
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < min || v > max) {
        throw std::invalid_argument(name + " expects a whole number between " + std::to_string(min) + " and " +
                                    std::to_string(max));
    }
    return v;
}

// The match is exact and case-sensitive: "Open" throws rather than falling back to either state.
bool _registration(const std::string& name, const std::string& text)
{
    if (text == "open") return true;
    if (text == "closed") return false;
    throw std::invalid_argument(name + " expects open or closed");
}

bool _onOff(const std::string& name, const std::string& text)
{
    if (text == "on") return true;
    if (text == "off") return false;
    throw std::invalid_argument(name + " expects on or off");
}

// Tests the scheme only: rfind with position 0 can match nowhere but at the start. The rest of the
// URL is passed on unchanged.
std::string _smtpUrl(const std::string& name, const std::string& text)
{
    if (text.rfind("smtp://", 0) != 0 && text.rfind("smtps://", 0) != 0)
        throw std::invalid_argument(name + " expects smtp://HOST:PORT or smtps://HOST:PORT");
    return text;
}

// An unset variable and one set to nothing both give an empty string, so callers cannot tell them
// apart. getenv's null must be caught here, as a std::string cannot be built from it.
std::string _env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Returns the canonical spelling rather than the text as typed, so the variable and the option
// store addresses in the same form.
std::string _proxyAddress(const std::string& name, const std::string& text)
{
    auto address = http::canonicalAddress(text);
    if (!address) throw std::invalid_argument(name + " expects an IPv4 or IPv6 address, not \"" + text + "\"");
    return *address;
}

// The windows of the fertility lists, in days (an inseminations count for repeat breeders).
void _fertilityWindows(fertility::Windows& w)
{
    // Without a variable the window keeps the value it came with. The largest bound used below is
    // 365, so the cast to int loses nothing.
    auto read = [](const char* name, int& value, std::int64_t min, std::int64_t max) {
        if (auto v = _env(name); !v.empty()) value = static_cast<int>(_number(name, v, min, max));
    };
    read("KORAVEL_HEAT_WATCH_FROM_DAYS", w.heatWatchFrom, 1, 60);
    read("KORAVEL_HEAT_WATCH_TO_DAYS", w.heatWatchTo, 1, 60);
    read("KORAVEL_PREGNANCY_CHECK_DAYS", w.pregnancyCheckFrom, 1, 200);
    read("KORAVEL_DRY_OFF_AHEAD_DAYS", w.dryOffAhead, 0, 90);
    read("KORAVEL_CALVING_AHEAD_DAYS", w.calvingAhead, 0, 90);
    read("KORAVEL_WAITING_PERIOD_DAYS", w.waitingPeriod, 1, 365);
    read("KORAVEL_REPEAT_BREEDER_SERVICES", w.repeatBreederServices, 2, 20);
    // Compared after both reads because one variable may be set alone and must then fit the
    // other's default. Equal values pass: 20 and 20 is accepted, 21 and 20 throws.
    if (w.heatWatchFrom > w.heatWatchTo)
        throw std::invalid_argument("KORAVEL_HEAT_WATCH_FROM_DAYS must not be above KORAVEL_HEAT_WATCH_TO_DAYS");
}

}  // namespace

std::string defaultDataDir() { return platform::defaultDataDir(); }

// Keep this in step with parseSettings, which knows the options of the first form only. The
// commands such as backup, and --version, would throw there as unknown options, so a caller has to
// deal with them first.
std::string usage()
{
    return "usage: koravel-service [--listen HOST:PORT] [--data DIR] [--database postgresql://...] [--demo]\n"
           "                       [--tls-cert FILE --tls-key FILE]\n"
           "                       [--access-token-ttl SECONDS] [--max-body BYTES] [--threads N] [--quiet]\n"
           "                       [--allowed-host NAME]... [--max-connections N] [--max-connections-per-peer N]\n"
           "                       [--trusted-proxy ADDR]... [--export-workers N] [--queue-wait SECONDS]\n"
           "                       [--max-body-in-flight BYTES] [--max-body-in-flight-per-peer BYTES]\n"
           "                       [--exit-when-unused] [--registration open|closed] [--reminder-interval SECONDS]\n"
           "                       [--local-proof on|off]\n"
           "                       [--smtp-url smtp://HOST:PORT|smtps://HOST:PORT --mail-from ADDRESS] [--smtp-user NAME]\n"
           "       koravel-service reset-password EMAIL [--data DIR] [--password-stdin]\n"
           "       koravel-service add-account EMAIL --username NAME --farm FARM [--data DIR] [--password-stdin]\n"
           "       koravel-service backup PATH [--data DIR]\n"
           "       koravel-service restore PATH [--data DIR]\n"
           "       koravel-service demo-farm [--data DIR]\n"
           "       koravel-service copy-to postgresql://...|FILE [--farm EMAIL] [--data DIR] [--database URL]\n"
           "       koravel-service --version\n";
}

// Expects the arguments without the program's name, which would be refused as an unknown option.
// The first bad value throws, and no partly filled Settings is returned.
Settings parseSettings(const std::vector<std::string>& args)
{
    Settings s;
    // Assigned without a test, so an unset variable leaves an empty string; for the data folder
    // that emptiness is what triggers the default at the end.
    s.dataDir = _env("KORAVEL_DATA");
    s.database = _env("KORAVEL_DATABASE_URL");
    s.jwtSecret = _env("KORAVEL_JWT_SECRET");
    s.demoPassword = _env("KORAVEL_DEMO_PASSWORD");
    if (s.demoPassword.empty()) s.demoPassword = demo::kDefaultPassword;
    // From here on most variables are tested first, so that an empty one leaves the default in
    // place instead of failing as a malformed number.
    if (auto v = _env("KORAVEL_ACCESS_TOKEN_TTL"); !v.empty())
        s.accessTokenSeconds = _number("KORAVEL_ACCESS_TOKEN_TTL", v, 1, 86400);
    if (auto v = _env("KORAVEL_LOGIN_MAX_FAILURES"); !v.empty())
        s.loginMaxFailures = static_cast<int>(_number("KORAVEL_LOGIN_MAX_FAILURES", v, 1, 1000));
    if (auto v = _env("KORAVEL_LOGIN_LOCK_SECONDS"); !v.empty())
        s.loginLockSeconds = _number("KORAVEL_LOGIN_LOCK_SECONDS", v, 1, 86400);
    if (auto v = _env("KORAVEL_PASSWORD_CHECKS_PER_MINUTE"); !v.empty())
        s.passwordChecksPerMinute = static_cast<int>(_number("KORAVEL_PASSWORD_CHECKS_PER_MINUTE", v, 1, 10000));
    if (auto v = _env("KORAVEL_PEER_PASSWORD_CHECKS_PER_MINUTE"); !v.empty())
        s.peerPasswordChecksPerMinute =
            static_cast<int>(_number("KORAVEL_PEER_PASSWORD_CHECKS_PER_MINUTE", v, 1, 100000));
    if (auto v = _env("KORAVEL_PASSWORD_CHECKS_AT_ONCE"); !v.empty())
        s.passwordChecksAtOnce = static_cast<int>(_number("KORAVEL_PASSWORD_CHECKS_AT_ONCE", v, 1, 256));
    if (auto v = _env("KORAVEL_REGISTRATION"); !v.empty())
        s.registrationOpen = _registration("KORAVEL_REGISTRATION", v);
    if (auto v = _env("KORAVEL_MAX_ANIMALS_PER_FARM"); !v.empty())
        s.maxAnimalsPerFarm = _number("KORAVEL_MAX_ANIMALS_PER_FARM", v, 1, 1000000000);
    if (auto v = _env("KORAVEL_MAX_RECORDS_PER_FARM"); !v.empty())
        s.maxRecordsPerFarm = _number("KORAVEL_MAX_RECORDS_PER_FARM", v, 1, 1000000000);
    // Zero is a valid value here; "unset" is decided by the empty text, not by the number.
    if (auto v = _env("KORAVEL_REFRESH_GRACE_SECONDS"); !v.empty())
        s.refreshGraceSeconds = _number("KORAVEL_REFRESH_GRACE_SECONDS", v, 0, 600);
    // Takes one comma-separated piece per turn, trims spaces and drops empty pieces: "a.example,
    // ,b.example" gives two names. For a piece of spaces only, the first erase clears it, and the
    // second starts at npos + 1, which wraps to 0. Without a further comma the rest becomes empty,
    // which ends the loop.
    for (std::string rest = _env("KORAVEL_ALLOWED_HOSTS"); !rest.empty();) {
        const auto comma = rest.find(',');
        std::string name = rest.substr(0, comma);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) s.allowedHosts.push_back(name);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    // Split like the allowed hosts, but each piece must be an address: a single bad one throws and
    // rejects the whole list.
    for (std::string rest = _env("KORAVEL_TRUSTED_PROXIES"); !rest.empty();) {
        const auto comma = rest.find(',');
        std::string name = rest.substr(0, comma);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) s.trustedProxies.push_back(_proxyAddress("KORAVEL_TRUSTED_PROXIES", name));
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
    if (auto v = _env("KORAVEL_REMINDER_INTERVAL_SECONDS"); !v.empty())
        s.reminderIntervalSeconds = static_cast<int>(_number("KORAVEL_REMINDER_INTERVAL_SECONDS", v, 1, 86400));
    // The upper bound, 64 << 20, is 67108864 bytes (64 MiB); --max-body has the same range.
    if (auto v = _env("KORAVEL_MAX_BODY_BYTES"); !v.empty())
        s.maxBodyBytes = static_cast<std::size_t>(_number("KORAVEL_MAX_BODY_BYTES", v, 1024, 64 << 20));
    // No command-line option sets these windows, so their order can be checked at once.
    _fertilityWindows(s.fertility);
    if (auto v = _env("KORAVEL_LOCAL_PROOF"); !v.empty()) s.localProof = _onOff("KORAVEL_LOCAL_PROOF", v);
    if (auto v = _env("KORAVEL_SMTP_URL"); !v.empty()) s.smtpUrl = _smtpUrl("KORAVEL_SMTP_URL", v);
    s.smtpUser = _env("KORAVEL_SMTP_USER");
    // Comes from the environment only; no option sets it.
    s.smtpPassword = _env("KORAVEL_SMTP_PASSWORD");
    s.mailFrom = _env("KORAVEL_MAIL_FROM");
    if (auto v = _env("KORAVEL_RESET_CODE_SECONDS"); !v.empty())
        s.resetCodeSeconds = _number("KORAVEL_RESET_CODE_SECONDS", v, 1, 86400);

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i onto the value, so the loop does not read it again as an option. The reference a
        // stays on the option itself, so messages still name the option after the step.
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
            return args[++i];
        };
        if (a == "--listen") {
            std::string v = value();
            // The last colon splits host from port, which lets an IPv6 host keep its own:
            // "::1:8080" gives "::1" and 8080. Brackets, if typed, stay in the host. ":8080" is
            // refused for its missing host, and "localhost:" fails in _number on the empty port.
            // Port 0 leaves the choice to bind().
            auto colon = v.rfind(':');
            if (colon == std::string::npos || colon == 0) throw std::invalid_argument("--listen expects HOST:PORT");
            s.host = v.substr(0, colon);
            s.port = static_cast<int>(_number("--listen port", v.substr(colon + 1), 0, 65535));
        } else if (a == "--data") {
            s.dataDir = value();
        } else if (a == "--database") {
            // Replaces the SQLite file, yet the data folder is still needed: Service loads its
            // keys from there.
            s.database = value();
            if (!db::isPostgresUrl(s.database))
                throw std::invalid_argument("--database takes a postgresql:// URL (the SQLite file is in --data)");
        } else if (a == "--demo") {
            s.demo = true;
        } else if (a == "--tls-cert") {
            s.tlsCert = value();
        } else if (a == "--tls-key") {
            s.tlsKey = value();
        } else if (a == "--access-token-ttl") {
            s.accessTokenSeconds = _number(a, value(), 1, 86400);
        } else if (a == "--max-body") {
            // Raising this can require raising both in-flight limits too, as the check after the
            // loop wants them at least as large.
            s.maxBodyBytes = static_cast<std::size_t>(_number(a, value(), 1024, 64 << 20));
        } else if (a == "--threads") {
            s.threads = static_cast<int>(_number(a, value(), 1, 256));
        } else if (a == "--allowed-host") {
            std::string v = value();
            // One name per option, so a comma is refused here although the variable uses it as
            // separator. A port may follow the name; allowedHosts() handles both forms.
            if (v.empty() || v.find_first_of(" /,") != std::string::npos)
                throw std::invalid_argument("--allowed-host expects a host name");
            s.allowedHosts.push_back(v);
        } else if (a == "--max-connections") {
            s.maxConnections = static_cast<unsigned>(_number(a, value(), 4, 100000));
        } else if (a == "--max-connections-per-peer") {
            s.maxConnectionsPerPeer = static_cast<unsigned>(_number(a, value(), 1, 100000));
        } else if (a == "--trusted-proxy") {
            s.trustedProxies.push_back(_proxyAddress(a, value()));
        } else if (a == "--export-workers") {
            s.exportThreads = static_cast<int>(_number(a, value(), 1, 16));
        } else if (a == "--queue-wait") {
            s.queueSeconds = static_cast<unsigned>(_number(a, value(), 1, 60));
        } else if (a == "--max-body-in-flight") {
            // The LL matters: 4 << 30 does not fit a 32-bit int, while 4LL << 30 is 4294967296.
            s.bodyBytesInFlight = static_cast<std::size_t>(_number(a, value(), 1024, 4LL << 30));
        } else if (a == "--max-body-in-flight-per-peer") {
            s.bodyBytesInFlightPerPeer = static_cast<std::size_t>(_number(a, value(), 1024, 4LL << 30));
        } else if (a == "--registration") {
            s.registrationOpen = _registration(a, value());
        } else if (a == "--reminder-interval") {
            s.reminderIntervalSeconds = static_cast<int>(_number(a, value(), 1, 86400));
        } else if (a == "--local-proof") {
            s.localProof = _onOff(a, value());
        } else if (a == "--smtp-url") {
            s.smtpUrl = _smtpUrl(a, value());
        } else if (a == "--smtp-user") {
            s.smtpUser = value();
        } else if (a == "--mail-from") {
            s.mailFrom = value();
        } else if (a == "--exit-when-unused") {
            s.exitWhenUnused = true;
        } else if (a == "--quiet") {
            s.accessLog = false;
        } else {
            throw std::invalid_argument("unknown option " + a);
        }
    }
    // Tested here because the two may come from different layers, such as the URL from the
    // environment and the sender from --mail-from.
    if (s.mailConfigured() && s.mailFrom.empty())
        throw std::invalid_argument("--smtp-url needs --mail-from (or KORAVEL_MAIL_FROM), the sender of the mails");
    // True when exactly one is given. Service turns TLS on by the certificate alone, so a lone key
    // would otherwise leave it on plain HTTP.
    if (s.tlsCert.empty() != s.tlsKey.empty()) throw std::invalid_argument("--tls-cert and --tls-key go together");
    // Otherwise a body the size limit allows could never be received.
    if (s.bodyBytesInFlightPerPeer < s.maxBodyBytes || s.bodyBytesInFlight < s.bodyBytesInFlightPerPeer)
        throw std::invalid_argument("--max-body-in-flight >= --max-body-in-flight-per-peer >= --max-body expected");
    // Also catches an empty value given to --data.
    if (s.dataDir.empty()) s.dataDir = defaultDataDir();
    return s;
}

}  // namespace koravel
