// One running service: the data folder, the database, the signing key and the HTTP(S) server.
#pragma once

#include "app/settings.h"

#include <memory>
#include <string>
#include <vector>

namespace koravel {

namespace db {
class Database;
}
namespace http {
class Server;
}
namespace ops {
class ReminderRounds;
}

class Service {
public:
    explicit Service(Settings settings);  // opens the data folder and the database; throws on failure
    ~Service();
    // Binds, prints "koravel-service: listening on http(s)://HOST:PORT" and serves until stop().
    int run();
    int start();  // binds and prints the "listening" line; the port

    // The port bound (the chosen one when the setting is 0); throws when it cannot. Starts the rounds
    // of due reminders too.
    int bind();
    bool serve();  // serves on the bound port until stop()
    void stop();  // also ends the reminder rounds (joined when the service is destroyed)
    db::Database& database() { return *_db; }

private:
    void _housekeeping();
    Settings _settings;
    std::unique_ptr<db::Database> _db;
    std::unique_ptr<http::Server> _server;
    std::unique_ptr<ops::ReminderRounds> _reminders;  // from bind() on
    struct Shared;
    std::unique_ptr<Shared> _shared;
};

// Creates the folder (and parents) with owner-only permissions when missing, and tightens the data
// folder itself to 0700; refuses a data folder that belongs to another user (platform::ensurePrivateFolder:
// on Windows a protected access list for the user alone).
void ensureDataDir(const std::string& dir);
// The database file and its WAL and SHM companions, where present, made 0600.
void tightenDataFiles(const std::string& dir);
// The Host names a request may carry (lower case): loopback names and the listen address, each with
// the port, and the extra names of the settings.
std::vector<std::string> allowedHosts(const Settings& s, int port);
std::string databasePath(const std::string& dataDir);

}  // namespace koravel
