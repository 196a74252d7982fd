#include "db/database.h"

#include "db/migrations.h"

#include <atomic>
#include <memory>
#include <unordered_map>

namespace koravel::db {

namespace {
std::atomic<std::uint64_t> _nextSerial{1};

struct ThreadConnections {
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> byDatabase;
};
thread_local ThreadConnections _threadConnections;
}  // namespace

Database::Database(std::string path) : _path(std::move(path)), _serial(_nextSerial++)
{
    Connection& c = conn();
    migrate(c);
}

Database::~Database()
{
    // Connections of other threads are owned by those threads; the pool threads end before this.
    _threadConnections.byDatabase.erase(_serial);
}

Connection& Database::conn()
{
    auto& slot = _threadConnections.byDatabase[_serial];
    if (!slot) {
        slot = std::make_unique<Connection>(_path);
        _configure(*slot);
    }
    return *slot;
}

void Database::_configure(Connection& c)
{
    if (c.dialect() != Dialect::Sqlite) return;
    c.exec("PRAGMA journal_mode=WAL");
    // FULL: the WAL is synced at every commit, so a 2xx answer survives a crash of the machine too.
    c.exec("PRAGMA synchronous=FULL");
    c.exec("PRAGMA foreign_keys=ON");
    c.exec("PRAGMA temp_store=MEMORY");
    c.exec("PRAGMA cache_size=-16000");
}

}  // namespace koravel::db
