// Spreadsheet import: a read table's columns matched to a kind's fields, every row checked by the rules
// of the record's own routes, and what each row would do (dry run) or did (apply: all valid rows in the
// caller's one write transaction; rows in error are skipped). Matching on the existing records is one
// read per kind, never a query per row.
#pragma once

#include "app/settings.h"
#include "db/connection.h"
#include "import/sheet.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <variant>
#include <string>
#include <vector>

namespace koravel::import {

using Json = nlohmann::ordered_json;

enum class Kind { Animals, MilkYield, Expenses };

struct Field {
    const char* key;
    const char* label;  // the header the take-out files write
    bool required;
    std::vector<const char*> aliases;
};
const std::vector<Field>& fields(Kind kind);

// Field key -> column index, in the order of the kind's fields.
using Mapping = std::vector<std::pair<std::string, std::size_t>>;
// Headers are matched on their label first, then on the aliases, each column used once.
Mapping detectMapping(Kind kind, const std::vector<std::string>& headers);

struct Options {
    bool dryRun = true;
    // col.<key>: a column index, or nothing to leave the field unmapped.
    std::map<std::string, std::optional<std::size_t>> overrides;
};

// The header row's texts, as wide as the widest row.
std::vector<std::string> headersOf(const Table& table);

// A required field without a column: 400 naming "mapping"; the rest of the answer is the preview of
// what was read, so the farmer can choose the columns.
struct MissingColumn {
    std::string message;
    Json preview;  // sheets, sheet, headers, fields, mapping
};

// The answer of POST /import/<kind> (see service/README.md), or MissingColumn. Throws HttpError for a
// farm over its quota (apply).
std::variant<Json, MissingColumn> run(db::Connection& db, const Settings& settings, const std::string& farmId, Kind kind,
                                      const Table& table, const Options& options);

}  // namespace koravel::import
