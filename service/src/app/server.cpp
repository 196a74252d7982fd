#include "app/server.h"

#include "auth/crypto.h"
#include "auth/signing_key.h"
#include "db/database.h"
#include "domain/dates.h"
#include "demo/demo_farm.h"
#include "http/context.h"
#include "routes/routes.h"

#include <httplib.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace koravel {

struct Service::Shared {
    std::unique_ptr<http::Services> services;
};

void ensureDataDir(const std::string& dir)
{
    std::string path;
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            path = dir.substr(0, i);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
        }
    }
}

std::string databasePath(const std::string& dataDir) { return dataDir + "/koravel.db"; }

Service::Service(Settings settings) : _settings(std::move(settings)), _shared(std::make_unique<Shared>())
{
    crypto::init();
    ensureDataDir(_settings.dataDir);
    _db = std::make_unique<db::Database>(databasePath(_settings.dataDir));
    std::string key = auth::loadSigningKey(_settings.dataDir, _settings.jwtSecret);
    _shared->services = std::make_unique<http::Services>(http::Services{*_db, _settings, std::move(key)});

    _housekeeping();
    if (_settings.demo) demo::ensureDemoFarm(*_db, std::cout, _settings.demoPassword);

    if (!_settings.tlsCert.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(_settings.tlsCert.c_str(), _settings.tlsKey.c_str());
        if (!tls->is_valid()) throw std::runtime_error("the TLS certificate or key cannot be loaded");
        _server = std::move(tls);
    } else {
        _server = std::make_unique<httplib::Server>();
    }
    const int threads = _settings.threads;
    _server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    _server->set_payload_max_length(_settings.maxBodyBytes);
    _server->set_read_timeout(20, 0);
    _server->set_write_timeout(20, 0);
    _server->set_keep_alive_timeout(30);
    _server->set_tcp_nodelay(true);  // head and body go out as separate writes: no Nagle wait between them
    http::installErrorHandlers(*_server);
    if (_settings.accessLog) {
        // Method, path (never the query, the headers or the body) and status.
        _server->set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::clog << req.method << " " << req.path << " " << res.status << "\n";
        });
    }
    http::Router router(*_server, *_shared->services);
    routes::registerAll(router);
}

Service::~Service() = default;

void Service::_housekeeping()
{
    // Sessions that ended long ago (with their rotated refresh tokens) and stale sign-in failures.
    auto& c = _db->conn();
    const std::int64_t now = clock::nowSeconds();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    auto sessions = c.prepare("DELETE FROM sessions WHERE expires_at < ? OR revoked_at < ?");
    sessions.bindAll(now - 86400, now - 30 * 86400);
    sessions.run();
    auto failures = c.prepare("DELETE FROM login_failures WHERE last_failed_at < ?");
    failures.bindAll(now - 86400);
    failures.run();
    tx.commit();
}

int Service::bind()
{
    int port = _settings.port;
    if (port == 0) {
        port = _server->bind_to_any_port(_settings.host);
        if (port < 0) throw std::runtime_error("cannot listen on " + _settings.host);
    } else if (!_server->bind_to_port(_settings.host, port)) {
        throw std::runtime_error("cannot listen on " + _settings.host + ":" + std::to_string(port));
    }
    return port;
}

bool Service::serve() { return _server->listen_after_bind(); }

int Service::run()
{
    int port = bind();
    std::cout << "koravel-service: listening on " << (_settings.tlsCert.empty() ? "http" : "https") << "://"
              << _settings.host << ":" << port << std::endl;
    return serve() ? 0 : 1;
}

void Service::stop()
{
    if (_server) _server->stop();
}

}  // namespace koravel
