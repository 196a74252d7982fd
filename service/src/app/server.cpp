#include "app/server.h"

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/local_proof.h"
#include "auth/sessions.h"
#include "auth/signing_key.h"
#include "db/database.h"
#include "demo/demo_farm.h"
#include "domain/dates.h"
#include "http/context.h"
#include "http/server.h"
#include "ops/reminder_rounds.h"
#include "platform/platform.h"
#include "routes/routes.h"
#include "store/idempotency.h"
#include "store/invitations.h"
#include "store/password_resets.h"
#include "store/sessions.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace koravel {

struct Service::Shared {
    std::unique_ptr<http::Services> services;
    std::vector<std::string> hosts;  // filled by bind(), read by every request after
};

namespace {

std::string _lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string _readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Requests from a browser page: a foreign Host (DNS rebinding) or a body that is not JSON (a form or
// text/plain post needs no preflight) are refused before anything else is read.
std::optional<http::Response> _screen(const std::vector<std::string>& hosts, const http::Request& r)
{
    const std::string host = _lower(r.header("Host"));
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
        http::Response res;
        res.status = 421;
        res.body = http::errorJson("Bu sunucu bu adres adına istek kabul etmiyor.");
        res.contentType = "application/json; charset=utf-8";
        return res;
    }
    const std::string length = r.header("Content-Length");
    const bool hasBody = !r.header("Transfer-Encoding").empty() || (!length.empty() && length != "0");
    if (hasBody) {
        std::string type = r.header("Content-Type");
        type = _lower(type.substr(0, type.find(';')));
        type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
        const bool file = r.fileTypes && std::find(r.fileTypes->begin(), r.fileTypes->end(), type) != r.fileTypes->end();
        if (type != "application/json" && !file) {
            http::Response res;
            res.status = 415;
            res.body = http::errorJson("İstek gövdesi JSON olmalı (Content-Type: application/json).");
            res.contentType = "application/json; charset=utf-8";
            return res;
        }
    }
    return std::nullopt;
}

}  // namespace

void ensureDataDir(const std::string& dir) { platform::ensurePrivateFolder(dir); }

void tightenDataFiles(const std::string& dir)
{
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string path = databasePath(dir) + suffix;
        const platform::FileState state = platform::inspectFile(path);
        if (state == platform::FileState::Missing) continue;
        if (state == platform::FileState::NotRegular || state == platform::FileState::OtherOwner)
            throw std::runtime_error(path + " is not a file of this user; refusing to use it");
        if (state == platform::FileState::OpenToOthers) platform::makeFilePrivate(path);
    }
}

std::string databasePath(const std::string& dataDir) { return dataDir + "/koravel.db"; }

std::vector<std::string> allowedHosts(const Settings& s, int port)
{
    const std::string p = std::to_string(port);
    const bool defaultPort = port == (s.tlsCert.empty() ? 80 : 443);
    std::vector<std::string> out;
    auto add = [&](std::string name) {
        name = _lower(name);
        if (name.find(':') != std::string::npos && name.front() != '[') name = "[" + name + "]";  // IPv6
        out.push_back(name + ":" + p);
        if (defaultPort) out.push_back(name);
    };
    for (const char* n : {"127.0.0.1", "::1", "localhost"}) add(n);
    add(s.host);
    for (const auto& extra : s.allowedHosts) {
        const auto colon = extra.rfind(':');
        const bool hasPort = colon != std::string::npos && extra.find(']') != std::string::npos
            ? colon > extra.find(']')
            : colon != std::string::npos && extra.find(':') == colon;
        if (hasPort) {
            out.push_back(_lower(extra));
        } else {
            add(extra);
            out.push_back(_lower(extra));  // behind a proxy on the default port the name comes bare
        }
    }
    return out;
}

Service::Service(Settings settings) : _settings(std::move(settings)), _shared(std::make_unique<Shared>())
{
    crypto::init();
    ensureDataDir(_settings.dataDir);
    tightenDataFiles(_settings.dataDir);  // before opening: the WAL and SHM take the database's mode
    _db = std::make_unique<db::Database>(_settings.database.empty() ? databasePath(_settings.dataDir)
                                                                    : _settings.database);
    tightenDataFiles(_settings.dataDir);
    std::string key = auth::loadSigningKey(_settings.dataDir, _settings.jwtSecret);
    // A farm server (--local-proof off) has no key: no proof, no local reset.
    std::string proofKey = _settings.localProof ? auth::loadLocalProofKey(_settings.dataDir) : std::string();
    _shared->services =
        std::make_unique<http::Services>(http::Services{*_db, _settings, std::move(key), std::move(proofKey)});

    _housekeeping();
    if (_settings.demo) demo::ensureDemoFarm(*_db, std::cout, _settings.demoPassword);

    http::Limits limits;
    limits.maxBodyBytes = _settings.maxBodyBytes;
    limits.threads = _settings.threads;
    limits.maxConnections = _settings.maxConnections;
    limits.maxConnectionsPerPeer = _settings.maxConnectionsPerPeer;
    limits.exportThreads = _settings.exportThreads;
    limits.queueSeconds = _settings.queueSeconds;
    limits.bodyBytesInFlight = _settings.bodyBytesInFlight;
    limits.bodyBytesInFlightPerPeer = _settings.bodyBytesInFlightPerPeer;
    limits.trustedProxies.insert(_settings.trustedProxies.begin(), _settings.trustedProxies.end());
    std::string cert, tlsKey;
    if (!_settings.tlsCert.empty()) {
        cert = _readFile(_settings.tlsCert);
        tlsKey = _readFile(_settings.tlsKey);
    }
    _server = std::make_unique<http::Server>(limits, std::move(cert), std::move(tlsKey));
    _server->errorAnswer = &http::errorAnswer;
    Shared* shared = _shared.get();
    _server->screen = [shared](const http::Request& r) { return _screen(shared->hosts, r); };
    if (_settings.accessLog) {
        // Method, the path as received with anything unprintable escaped (one line each; never the
        // query, the headers or the body), and status.
        // A refused over-long path is cut to what a route can be (2 KiB), so one request cannot write
        // a line of tens of kilobytes.
        _server->logger = [](const http::Request& req, const http::Response& res) {
            constexpr std::size_t kLoggedPath = 2048;
            const bool cut = req.rawPath.size() > kLoggedPath;
            std::clog << http::escapeForLog(req.method) + " " +
                    http::escapeForLog(cut ? req.rawPath.substr(0, kLoggedPath) : req.rawPath) + (cut ? "..." : "") +
                    " " + std::to_string(res.status) + "\n";
        };
    }
    http::Router router(*_server, *_shared->services);
    routes::registerAll(router);
}

Service::~Service()
{
    _server.reset();     // first: its threads run handlers that use the services and the database
    _reminders.reset();  // joins its thread, which uses the database too
}

void Service::_housekeeping()
{
    // Sessions that ended long ago (with their rotated refresh tokens) and stale sign-in failures.
    auto& c = _db->conn();
    const std::int64_t now = clock::nowSeconds();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    store::sessions::sweep(c, now - 86400, now - 30 * 86400);
    auth::forgetOldAttempts(c, _settings, now);
    auth::adoptSessionsWithoutKey(c, _shared->services->signingKey);
    store::idempotency::sweep(c, now - http::kIdempotencySeconds);
    store::password_resets::sweep(c, now);
    store::invitations::sweep(c, now - 30 * 86400);
    auth::rekeyEmails(c);
    tx.commit();
}

int Service::bind()
{
    // The hosts are set before the server accepts its first connection.
    const int port = _server->bind(_settings.host, _settings.port);
    _shared->hosts = allowedHosts(_settings, port);
    _server->start();
    if (!_reminders) {
        _reminders = std::make_unique<ops::ReminderRounds>(*_db, std::chrono::seconds(_settings.reminderIntervalSeconds));
        _reminders->start();
    }
    return port;
}

bool Service::serve()
{
    _server->serve();
    return true;
}

int Service::start()
{
    int port = bind();
    std::cout << "koravel-service: listening on " << (_settings.tlsCert.empty() ? "http" : "https") << "://"
              << _settings.host << ":" << port << std::endl;
    return port;
}

int Service::run()
{
    start();
    return serve() ? 0 : 1;
}

void Service::stop()
{
    if (_server) _server->stop();
    if (_reminders) _reminders->stop();
}

}  // namespace koravel
