// `koravel-service copy-to`: the service's database copied into another, empty one (SQLite into
// PostgreSQL, or one farm out of PostgreSQL into a new SQLite file), checked table by table.
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace koravel::ops {

// A refusal or a failed check: the message says what and why; nothing was left in the target.
class CopyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CopyRequest {
    std::string target;  // a postgresql:// URL (an empty database), or the path of a new SQLite file
    // The owner's e-mail of the one farm to copy; required out of a PostgreSQL database of several farms.
    std::optional<std::string> farmEmail;
};

// The check of one table: rows and checksum read back from the target, equal to the source's.
struct TableCheck {
    std::string table;
    std::int64_t rows = 0;
    std::string checksum;  // 32 hexadecimal digits
};

// The checksum of a table's rows, whatever their order: each row's values as texts (null apart from
// every text) hashed with SHA-256, the hashes added up. The position of a row in an insertion-ordered
// table is one of its values, so a copy that changes the order differs.
class TableChecksum {
public:
    void add(const std::vector<std::optional<std::string>>& row);
    std::int64_t rows() const { return _rows; }
    std::string hex() const;

private:
    std::int64_t _rows = 0;
    std::uint64_t _sum[2] = {0, 0};
};

// Copies everything (or the farm's rows and its accounts' ones) from `source` into the empty target in
// one transaction of the target, with the target's own schema, then reads every table back and
// compares its rows and checksum with the source's before the commit. Progress and the per-table
// checks go to `out`. Throws CopyError (refusals, a failed check) or db::DbError.
std::vector<TableCheck> copyDatabase(db::Connection& source, const CopyRequest& request, std::ostream& out);

}  // namespace koravel::ops
