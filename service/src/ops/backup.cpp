/*
 * Backup and restore run on one page copy, _copy(), wrapped in checks. A backup is copied into a
 * temporary file, checked, flushed and then renamed over the target. A restore checks the backup
 * file first, then copies its pages into the live database and checks the result. Connections are
 * held in Handle, so a thrown error closes them, and failures leave as std::runtime_error.
 */
#include "ops/backup.h"

#include "db/migrations.h"
#include "platform/platform.h"

#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace koravel::ops {

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

Handle _open(const std::string& path, int flags)
{
    // SQLite can hand back a connection even when opening fails, so raw goes into the Handle
    // before rc is looked at. The error branch can then read its message, and the connection is
    // closed as the exception leaves.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    // Ten seconds, in milliseconds: a statement that meets another connection's lock keeps trying
    // that long before it reports busy.
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

void _exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite and is copied before sqlite3_free() releases it.
        std::string what = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string(sql) + ": " + what);
    }
}

// First column of the first row as text. No row and a NULL value both come back as an empty
// string, which restoreDatabase() uses as "not found".
std::string _single(sqlite3* db, const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        // The text lives in the statement, so it is copied into value before sqlite3_finalize().
        const auto* text = sqlite3_column_text(stmt, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return value;
}

// Copies every page of `from` into `to`, waiting out writers instead of failing on them.
void _copy(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) throw std::runtime_error(std::string("backup cannot start: ") + sqlite3_errmsg(to));
    int rc;
    do {
        // Up to 256 pages a step, so the source is not locked for the whole copy. Busy and locked
        // pause 20 ms and repeat the step; any other error ends the loop.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("backup failed: ") + sqlite3_errstr(rc));
}

void _checkSound(sqlite3* db, const std::string& path)
{
    // quick_check answers with the single row "ok" for a sound file, otherwise with rows of
    // problems, of which the first goes into the message.
    const std::string check = _single(db, "PRAGMA quick_check");
    if (check != "ok") throw std::runtime_error(path + " is damaged: " + check);
}

// "/a/b.db" gives "/a", "/b.db" gives "/", and "b.db" gives ".".
std::string _folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void backupDatabase(const std::string& databaseFile, const std::string& target)
{
    if (!platform::exists(databaseFile)) throw std::runtime_error("no database at " + databaseFile);
    Handle source = _open(databaseFile, SQLITE_OPEN_READWRITE);

    // The copy grows under a temporary name beside the target and takes its name only when complete,
    // so an interrupted backup never leaves a half file where the last good one was.
    const std::string temporary = platform::createTempFile(target + ".partial-");  // 0600
    try {
        {
            Handle copy = _open(temporary, SQLITE_OPEN_READWRITE);
            _copy(source.get(), copy.get());
            // A single self-contained file: no WAL beside it to lose when it is moved or copied.
            _exec(copy.get(), "PRAGMA journal_mode=DELETE");
            _checkSound(copy.get(), temporary);
        }
        // The inner block has closed the copy by now. Contents are flushed before the rename and
        // the folder after it, so the target name does not reach the disk ahead of its data.
        platform::syncFile(temporary);
        platform::replaceFile(temporary, target);
        platform::syncFolder(_folderOf(target));
    } catch (...) {
        platform::removeFile(temporary);
        throw;
    }
}

void restoreDatabase(const std::string& source, const std::string& databaseFile)
{
    if (!platform::isRegularFile(source)) throw std::runtime_error("no backup file at " + source);
    Handle backup = _open(source, SQLITE_OPEN_READONLY);
    _checkSound(backup.get(), source);
    // An empty or non-numeric answer becomes 0, which the next test refuses along with a database
    // whose version was never set.
    const int version = std::atoi(_single(backup.get(), "PRAGMA user_version").c_str());
    if (version < 1 || _single(backup.get(), "SELECT name FROM sqlite_master WHERE name = 'users'").empty())
        throw std::runtime_error(source + " is not a Koravel database");
    if (version > db::schemaVersion())
        throw std::runtime_error(source + " comes from a newer koravel-service (schema " + std::to_string(version) +
                                 "); restore it with that version");

    // Copied into the live file through SQLite, so its WAL stays consistent with what is written.
    Handle live = _open(databaseFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    _copy(backup.get(), live.get());
    _checkSound(live.get(), databaseFile);
}

}  // namespace koravel::ops
