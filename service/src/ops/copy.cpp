/*
 * Copies a whole database, or one farm's rows, into an empty target and proves the copy before
 * committing it. copyDatabase() settles the farm and the target, prepares the target's schema, and
 * opens a read transaction on the source and a write transaction on the target. Between them
 * _copyTables() writes the rows, then reads both sides back and compares row counts and
 * order-independent checksums. A PostgreSQL target is filled in place, while an SQLite target is
 * built under a temporary name and published after the commit.
 */
#include "ops/copy.h"

#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/migrations.h"
#include "platform/platform.h"
#include "store/transfer.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <set>

namespace koravel::ops {

namespace transfer = store::transfer;

// Each value is written with its kind and length, so different rows cannot run together into the
// same text. The row ("ab", null, "") becomes "T2:ab;N;T0:;", which keeps null apart from the
// empty text.
void TableChecksum::add(const std::vector<std::optional<std::string>>& row)
{
    std::string encoded;
    for (const auto& value : row) {
        if (!value) {
            encoded += "N;";
            continue;
        }
        encoded += "T" + std::to_string(value->size()) + ":" + *value + ";";
    }
    const std::string digest = crypto::sha256Hex(encoded);
    // The first 32 of the digest's 64 hex digits feed two 64-bit sums, 16 digits each. Unsigned
    // addition wraps on overflow and gives the same result in any order, and a repeated row still
    // changes the sum.
    _sum[0] += std::stoull(digest.substr(0, 16), nullptr, 16);
    _sum[1] += std::stoull(digest.substr(16, 16), nullptr, 16);
    ++_rows;
}

std::string TableChecksum::hex() const
{
    // Two numbers of 16 digits, padded with zeros, plus the ending null make 33 characters. A
    // table without rows gives 32 zeros.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(_sum[0]),
                  static_cast<unsigned long long>(_sum[1]));
    return text;
}

namespace {

std::string _folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

TableChecksum _checksum(db::Connection& db, const transfer::Table& table, const std::vector<std::string>& columns,
                        const std::optional<std::string>& farmId)
{
    TableChecksum sum;
    transfer::readRows(db, table, columns, farmId, [&](const transfer::Row& row) { sum.add(row); });
    return sum;
}

// The tables of both databases must be the service's own, column for column.
void _checkSchema(db::Connection& source, db::Connection& target)
{
    std::set<std::string> known;
    for (const auto& t : transfer::tables()) known.insert(t.name);
    for (auto* db : {&source, &target}) {
        // Checked both ways: a table outside the known list would be left behind silently, and a
        // missing one would fail in the middle of the copy.
        const auto names = transfer::tableNames(*db);
        for (const auto& name : names) {
            if (!known.count(name))
                throw CopyError("copy-to: the " + std::string(db == &source ? "source" : "target") +
                                " database has a table this koravel-service does not know (" + name +
                                "); copy it with the koravel-service version that made it");
        }
        for (const auto& t : transfer::tables()) {
            if (std::find(names.begin(), names.end(), t.name) == names.end())
                throw CopyError("copy-to: the table " + std::string(t.name) + " is missing in the " +
                                (db == &source ? "source" : "target") + " database");
        }
    }
    for (const auto& t : transfer::tables()) {
        // Sorted before comparing, because the two databases may list the same columns in a
        // different order.
        auto a = transfer::columns(source, t), b = transfer::columns(target, t);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            throw CopyError("copy-to: the columns of the table " + std::string(t.name) +
                            " differ between the source and the target database");
    }
}

// Relies on the tables being there already, so it runs after the migration and the schema check.
void _requireEmpty(db::Connection& target, const std::string& shown)
{
    for (const auto& t : transfer::tables()) {
        if (transfer::hasRows(target, t.name))
            throw CopyError("copy-to: " + shown + " is not empty (the table " + t.name +
                            " has rows); copy-to copies into an empty database only");
    }
}

// Copies and checks every table inside the target's open transaction; throws on any difference.
std::vector<TableCheck> _copyTables(db::Connection& source, db::Connection& target,
                                    const std::optional<std::string>& farmId)
{
    transfer::TriggersOff triggers(target);
    std::vector<std::pair<const transfer::Table*, std::vector<std::string>>> copied;
    for (const auto& t : transfer::tables()) {
        // Sign-in counters and rate windows belong to e-mails and addresses, not to a farm.
        if (farmId && t.owner == transfer::Owner::Nobody) continue;
        // The source's column list serves the reading, the writing and both checksums, so values
        // line up even where the target orders its columns differently.
        auto columns = transfer::columns(source, t);
        try {
            transfer::RowWriter writer(target, t, columns);
            transfer::readRows(source, t, columns, farmId, [&](const transfer::Row& row) { writer.add(row); });
            // Inside the try block, so a database error raised while finishing is also reported
            // with the table's name.
            writer.finish();
        } catch (const db::DbError& e) {
            throw CopyError("copy-to: the rows of the table " + std::string(t.name) + " could not be copied (" +
                            e.what() + "); nothing was copied");
        }
        // Keeps the table's address, which relies on transfer::tables() handing out a list that
        // outlives this loop. Tables skipped above never enter copied, so they are neither
        // compared nor reported.
        copied.emplace_back(&t, std::move(columns));
    }
    triggers.restore();
    transfer::continueIdentities(target);

    std::vector<TableCheck> checks;
    std::string differences;
    for (const auto& [table, columns] : copied) {
        // The source is narrowed to the farm again, while the target is read whole: it started
        // empty, so any row beyond the farm's own shows up as a difference.
        const TableChecksum from = _checksum(source, *table, columns, farmId);
        const TableChecksum to = _checksum(target, *table, columns, std::nullopt);
        if (from.rows() != to.rows() || from.hex() != to.hex()) {
            differences += std::string(differences.empty() ? "" : "; ") + table->name + ": " +
                std::to_string(from.rows()) + " rows, checksum " + from.hex() + " in the source, " +
                std::to_string(to.rows()) + " rows, checksum " + to.hex() + " in the copy";
        }
        checks.push_back(TableCheck{table->name, to.rows(), to.hex()});
    }
    // Thrown after the loop so that one message names every table that differs, and before the
    // caller reaches its commit.
    if (!differences.empty())
        throw CopyError("copy-to: the copy differs from the source (" + differences + "); nothing was copied");
    return checks;
}

void _print(std::ostream& out, const std::vector<TableCheck>& checks)
{
    size_t width = 0;
    for (const auto& c : checks) width = std::max(width, c.table.size());
    for (const auto& c : checks) {
        out << "  " << std::left << std::setw(static_cast<int>(width)) << c.table << std::right << std::setw(10)
            << c.rows << " rows  checksum " << c.checksum << "  same as the source\n";
    }
}

}  // namespace

std::vector<TableCheck> copyDatabase(db::Connection& source, const CopyRequest& request, std::ostream& out)
{
    const bool toPostgres = db::isPostgresUrl(request.target);
    // Output and the not-empty refusal use this form of the target instead of the raw URL.
    const std::string shown = db::redacted(request.target);

    // One farm out of a database of many: never a farm's rows other than its own.
    std::optional<std::string> farmId;
    std::string farmName;
    if (request.farmEmail) {
        const auto owner = auth::findByEmail(source, *request.farmEmail);
        if (!owner)
            throw CopyError("copy-to: no account with the e-mail " + *request.farmEmail + " in the source database");
        farmId = owner->farmId;
        farmName = owner->farmName;
    } else if (source.dialect() == db::Dialect::Postgres) {
        const std::int64_t farms = transfer::farmCount(source);
        if (farms > 1)
            throw CopyError("copy-to: the source database holds " + std::to_string(farms) +
                            " farms; name the farm to copy with --farm <owner's e-mail>");
    }

    // The target: an empty PostgreSQL database, or a new SQLite file that takes its name only once the
    // copy is complete and checked.
    std::string temporary;
    if (!toPostgres) {
        if (platform::exists(request.target))
            throw CopyError("copy-to: " + request.target + " already exists; copy-to writes a new file only");
        temporary = platform::createTempFile(request.target + ".partial-");  // 0600: it holds password hashes
    }
    std::vector<TableCheck> checks;
    try {
        {
            // Lives in the inner block, so the connection is closed before the finished file is
            // flushed and published.
            db::Connection target(toPostgres ? request.target : temporary);
            if (!toPostgres) target.exec("PRAGMA foreign_keys=ON");
            db::migrate(target);
            _checkSchema(source, target);
            if (toPostgres) _requireEmpty(target, shown);

            out << "koravel-service: copying "
                << (farmId ? "the farm \"" + farmName + "\" of " + *request.farmEmail : std::string("every farm"))
                << " into " << shown << std::endl;
            // The source is read in one snapshot while the service may keep serving; the target is
            // written in one transaction, so a failure leaves it as empty as it was.
            db::Transaction read(source, db::Transaction::Kind::Read);
            // Opened after the migration and the checks, so only the copied rows and the identity
            // update depend on its commit.
            db::Transaction write(target, db::Transaction::Kind::Write);
            // SQLite checks the references at the commit; PostgreSQL at once (the tables come in order).
            if (!toPostgres) target.exec("PRAGMA defer_foreign_keys=ON");
            // Copying and both checksum passes fall within the same two transactions, so rows the
            // service changes in the source meanwhile do not appear as differences.
            checks = _copyTables(source, target, farmId);
            // In SQLite the deferred reference checks happen here; a violation throws and the
            // temporary file is removed below.
            write.commit();
            read.commit();
        }
        if (!toPostgres) {
            platform::syncFile(temporary);
            if (!platform::publishNew(temporary, request.target))
                throw CopyError("copy-to: " + request.target + " appeared while copying; it was left as it is");
            // The temporary name is gone once published; emptying it tells the handler below that
            // there is nothing left to remove.
            temporary.clear();
            platform::syncFolder(_folderOf(request.target));
        }
    } catch (...) {
        if (!temporary.empty()) platform::removeFile(temporary);
        throw;
    }
    // Reached only after the commit and, for a file, its publishing, so "same as the source" is
    // not printed for a copy that was dropped.
    _print(out, checks);
    std::int64_t rows = 0;
    for (const auto& c : checks) rows += c.rows;
    out << "koravel-service: copied " << checks.size() << " tables, " << rows << " rows, into " << shown
        << "; every table has the source's row count and checksum" << std::endl;
    return checks;
}

}  // namespace koravel::ops
