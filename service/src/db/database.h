// The farm database: one SQLite file in WAL mode, one connection per worker thread.
#pragma once

#include "db/sqlite.h"

#include <string>
#include <cstdint>

namespace koravel::db {

class Database {
public:
    // Opens (creating when needed) the file and brings its schema to the newest version.
    explicit Database(std::string path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The calling thread's own connection, opened on first use.
    Connection& conn();
    const std::string& path() const { return _path; }

private:
    void _configure(Connection& c);
    std::string _path;
    std::uint64_t _serial;
};

}  // namespace koravel::db
