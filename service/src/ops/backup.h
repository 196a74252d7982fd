// Copies of the farm database made with SQLite's online backup: consistent while the service
// keeps serving, because the copy is taken page by page inside SQLite's own locking.
#pragma once

#include <string>

namespace koravel::ops {

// Writes a consistent copy of the database at `databaseFile` to `target` (mode 0600; an existing
// file is replaced only once the new copy is complete and checked). Throws std::runtime_error.
void backupDatabase(const std::string& databaseFile, const std::string& target);

// Replaces the contents of the database at `databaseFile` (created when missing) with the backup at
// `source`, after checking that the backup is a sound database of this service. Meant for a stopped
// service. Throws std::runtime_error.
void restoreDatabase(const std::string& source, const std::string& databaseFile);

}  // namespace koravel::ops
