// The engines behind db::Connection (connection.h); only connection.cpp picks one.
#pragma once

#include "db/connection.h"

#include <string>
#include <vector>

namespace koravel::db {

std::unique_ptr<Backend> openSqlite(const std::string& path);
std::unique_ptr<Backend> openPostgres(const std::string& url);

// A statement text for PostgreSQL: `:name` parameters become `$1`, `$2`, ... (one number per name).
struct Translated {
    std::string text;
    std::vector<std::string> names;  // the name of $1, $2, ...
};
Translated translateNamed(const std::string& sql);

}  // namespace koravel::db
