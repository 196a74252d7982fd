// The farm database: one SQLite file in WAL mode, or a PostgreSQL database (a postgresql:// URL);
// one connection per worker thread.
#pragma once

#include "db/connection.h"

#include <string>
#include <cstdint>

namespace koravel::db {

class Database {
public:
    // Opens (creating when needed) the file, or connects to the server, and brings the schema to the
    // newest version.
    explicit Database(std::string target);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The calling thread's own connection, opened on first use.
    Connection& conn();
    const std::string& path() const { return _path; }  // the file, or the URL (with its password)
    bool isPostgres() const { return isPostgresUrl(_path); }

private:
    void _configure(Connection& c);
    std::string _path;
    std::uint64_t _serial;
};

}  // namespace koravel::db
