// Settings of one run: command-line flags, with environment variables as fallbacks.
#pragma once

#include "domain/fertility.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8787;  // 0 picks a free port, printed on the first line of standard output
    std::string dataDir;
    // --database, KORAVEL_DATABASE_URL: a postgresql:// URL (a unix socket: postgresql:///db?host=/dir);
    // empty: the SQLite file in the data folder. The data folder keeps the key files either way.
    std::string database;
    std::string tlsCert, tlsKey;
    bool demo = false;
    std::string demoPassword;                   // KORAVEL_DEMO_PASSWORD, else the documented default
    std::string jwtSecret;                      // KORAVEL_JWT_SECRET; empty: the key file
    std::int64_t accessTokenSeconds = 15 * 60;  // --access-token-ttl, KORAVEL_ACCESS_TOKEN_TTL
    std::int64_t refreshDaysRemembered = 30;    // rememberMe true
    std::int64_t refreshHoursForgotten = 12;    // rememberMe false
    int loginMaxFailures = 5;                   // KORAVEL_LOGIN_MAX_FAILURES, per (e-mail, peer)
    std::int64_t loginLockSeconds = 5 * 60;     // KORAVEL_LOGIN_LOCK_SECONDS
    int passwordChecksPerMinute = 20;           // KORAVEL_PASSWORD_CHECKS_PER_MINUTE, per e-mail, all peers
    int peerPasswordChecksPerMinute = 30;       // KORAVEL_PEER_PASSWORD_CHECKS_PER_MINUTE, per peer, all e-mails
    int passwordChecksAtOnce = 0;               // KORAVEL_PASSWORD_CHECKS_AT_ONCE; 0: the number of cores
    bool registrationOpen = true;               // --registration open|closed, KORAVEL_REGISTRATION
    std::int64_t maxAnimalsPerFarm = 100000;    // KORAVEL_MAX_ANIMALS_PER_FARM
    std::int64_t maxRecordsPerFarm = 2000000;   // KORAVEL_MAX_RECORDS_PER_FARM
    std::int64_t refreshGraceSeconds = 30;      // KORAVEL_REFRESH_GRACE_SECONDS
    std::size_t maxBodyBytes = 1024 * 1024;     // --max-body, KORAVEL_MAX_BODY_BYTES
    int threads = 8;                            // --threads
    unsigned maxConnections = 512;              // --max-connections
    unsigned maxConnectionsPerPeer = 128;       // --max-connections-per-peer
    std::vector<std::string> allowedHosts;      // --allowed-host (repeatable), KORAVEL_ALLOWED_HOSTS
    // --trusted-proxy ADDR (repeatable), KORAVEL_TRUSTED_PROXIES (comma-separated): socket addresses whose
    // X-Forwarded-For / X-Real-IP name the client (canonical text, see http/forwarded.h).
    std::vector<std::string> trustedProxies;
    int exportThreads = 2;                             // --export-workers: exports drawn at once
    unsigned queueSeconds = 5;                         // --queue-wait: longest wait for a worker (503 after)
    std::size_t bodyBytesInFlight = 32u << 20;         // --max-body-in-flight: declared bodies being received
    std::size_t bodyBytesInFlightPerPeer = 4u << 20;   // --max-body-in-flight-per-peer
    bool accessLog = true;                      // --quiet turns it off
    // --reminder-interval, KORAVEL_REMINDER_INTERVAL_SECONDS: the due reminders of every farm are raised
    // at start and then this often (ops/reminder_rounds.h).
    int reminderIntervalSeconds = 5 * 60;
    bool exitWhenUnused = false;                // --exit-when-unused: stop once no app holds a lease (local mode)
    // --local-proof on|off, KORAVEL_LOCAL_PROOF: keep local-proof.key and answer the local proof and
    // POST /auth/local-reset with it. A farm server's units turn it off: its users reset by mail.
    bool localProof = true;
    // Mail for password reset codes (--smtp-url smtp://host:port or smtps://..., KORAVEL_SMTP_URL).
    // The user may sit in the URL, better in --smtp-user / KORAVEL_SMTP_USER; the password only in
    // KORAVEL_SMTP_PASSWORD (or the URL), so it never shows in the process list. Empty: no mail.
    std::string smtpUrl;
    std::string smtpUser;
    std::string smtpPassword;
    std::string mailFrom;                       // --mail-from, KORAVEL_MAIL_FROM: the sender of the codes
    std::int64_t resetCodeSeconds = 15 * 60;    // KORAVEL_RESET_CODE_SECONDS: how long a mailed code holds
    bool mailConfigured() const { return !smtpUrl.empty(); }
    fertility::Windows fertility;               // KORAVEL_HEAT_WATCH_FROM_DAYS ... (service/README.md, Settings)
};

std::string defaultDataDir();

// Parses the flags of the server mode; throws std::invalid_argument with a readable text.
Settings parseSettings(const std::vector<std::string>& args);
std::string usage();

}  // namespace koravel
