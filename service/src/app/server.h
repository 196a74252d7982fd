// One running service: the data folder, the database, the signing key and the HTTP(S) server.
#pragma once

#include "app/settings.h"

#include <memory>

namespace httplib {
class Server;
}

namespace koravel {

namespace db {
class Database;
}

class Service {
public:
    explicit Service(Settings settings);  // opens the data folder and the database; throws on failure
    ~Service();
    // Binds, prints "koravel-service: listening on http(s)://HOST:PORT" and serves until stop().
    int run();
    int bind();    // the port bound (the chosen one when the setting is 0); throws when it cannot
    bool serve();  // serves on the bound port until stop()
    void stop();
    db::Database& database() { return *_db; }

private:
    void _housekeeping();
    Settings _settings;
    std::unique_ptr<db::Database> _db;
    std::unique_ptr<httplib::Server> _server;
    struct Shared;
    std::unique_ptr<Shared> _shared;
};

// Creates the folder (and parents) with owner-only permissions when missing.
void ensureDataDir(const std::string& dir);
std::string databasePath(const std::string& dataDir);

}  // namespace koravel
