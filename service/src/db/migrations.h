#pragma once

#include "db/connection.h"

namespace koravel::db {

// Applies every schema step above PRAGMA user_version, each in its own transaction.
void migrate(Connection& conn);
int schemaVersion();

}  // namespace koravel::db
