// koravel-service: the farm service API over HTTP + SQLite. See service/README.md.
#include "app/server.h"
#include "app/settings.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "db/database.h"
#include "demo/demo_farm.h"
#include "http/context.h"
#include "koravel_version.h"
#include "ops/backup.h"
#include "ops/copy.h"
#include "ops/leases.h"
#include "platform/platform.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The data folder of a maintenance command, checked as the service checks it (a folder or database
// of another user is refused: files made by root there would lock the service out), and its database.
// `mustExist`: refuse a folder without a database instead of starting an empty one.
std::unique_ptr<koravel::db::Database> openDataFolder(const std::string& dataDir, bool mustExist)
{
    // On PostgreSQL (KORAVEL_DATABASE_URL, as for the service) the records are not in the folder.
    if (const std::string url = koravel::parseSettings({}).database; !url.empty())
        return std::make_unique<koravel::db::Database>(url);
    if (mustExist && !koravel::platform::exists(koravel::databasePath(dataDir)))
        throw std::runtime_error("no database at " + koravel::databasePath(dataDir));
    koravel::ensureDataDir(dataDir);
    koravel::tightenDataFiles(dataDir);  // before opening: the WAL and SHM take the database's mode
    auto database = std::make_unique<koravel::db::Database>(koravel::databasePath(dataDir));
    koravel::tightenDataFiles(dataDir);
    return database;
}

// A new password for a command: one line of standard input, or generated (then `generated` is set).
std::optional<std::string> commandPassword(bool fromStdin, bool& generated)
{
    generated = !fromStdin;
    if (!fromStdin) return koravel::crypto::randomToken().substr(0, 12);
    std::string password;
    std::getline(std::cin, password);
    if (password.size() < 6) {
        std::cerr << "koravel-service: the password needs at least 6 characters\n";
        return std::nullopt;
    }
    return password;
}

// `koravel-service reset-password EMAIL [--data DIR] [--password-stdin]`: sets a new password (read from
// standard input, or generated and printed) and ends every session of the account.
int resetPassword(const std::vector<std::string>& args)
{
    std::string email, dataDir;
    bool fromStdin = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size())
            dataDir = args[++i];
        else if (args[i] == "--password-stdin")
            fromStdin = true;
        else if (email.empty() && args[i].rfind("--", 0) != 0)
            email = args[i];
        else {
            std::cerr << koravel::usage();
            return 2;
        }
    }
    if (email.empty()) {
        std::cerr << koravel::usage();
        return 2;
    }
    if (dataDir.empty()) dataDir = koravel::parseSettings({}).dataDir;
    koravel::crypto::init();
    bool generated = false;
    const auto password = commandPassword(fromStdin, generated);
    if (!password) return 2;
    auto database = openDataFolder(dataDir, true);
    auto& c = database->conn();
    auto user = koravel::auth::findByEmail(c, email);
    if (!user) {
        std::cerr << "koravel-service: no account with the e-mail " << email << "\n";
        return 1;
    }
    std::string hash = koravel::crypto::hashPassword(*password);
    koravel::db::Transaction tx(c, koravel::db::Transaction::Kind::Write);
    koravel::auth::setPasswordHash(c, user->userId, hash);
    koravel::auth::revokeAllOfUser(c, user->userId);
    koravel::auth::clearLoginFailures(c, koravel::auth::emailKey(email));
    tx.commit();
    if (generated)
        std::cout << "koravel-service: new password of " << user->email << ": " << *password << "\n";
    else
        std::cout << "koravel-service: the password of " << user->email << " was changed\n";
    return 0;
}

// `koravel-service add-account EMAIL --username NAME --farm FARM [--data DIR] [--password-stdin]`: a new
// account with its farm, for a server whose registration is closed. The names and the e-mail follow the
// rules of POST /auth/register; the password is read from standard input, or generated and printed.
int addAccount(const std::vector<std::string>& args)
{
    std::string dataDir;
    nlohmann::json fields = nlohmann::json::object();
    bool fromStdin = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--data" && hasValue)
            dataDir = args[++i];
        else if (args[i] == "--username" && hasValue)
            fields["username"] = args[++i];
        else if (args[i] == "--farm" && hasValue)
            fields["farmName"] = args[++i];
        else if (args[i] == "--password-stdin")
            fromStdin = true;
        else if (!fields.contains("email") && args[i].rfind("--", 0) != 0)
            fields["email"] = args[i];
        else {
            std::cerr << koravel::usage();
            return 2;
        }
    }
    if (!fields.contains("email") || !fields.contains("username") || !fields.contains("farmName")) {
        std::cerr << koravel::usage();
        return 2;
    }
    std::string email, username, farmName;
    try {
        const koravel::http::Body body(fields);
        username = body.requiredText("username");
        farmName = body.requiredText("farmName");
        email = body.requiredText("email", 254);
        if (!koravel::auth::plausibleEmail(email))
            koravel::http::badField("email", "geçerli bir e-posta adresi olmalı.");
    } catch (const koravel::http::HttpError& e) {
        std::cerr << "koravel-service: " << e.what() << "\n";
        return 2;
    }
    if (dataDir.empty()) dataDir = koravel::parseSettings({}).dataDir;
    koravel::crypto::init();
    bool generated = false;
    const auto password = commandPassword(fromStdin, generated);
    if (!password) return 2;
    auto database = openDataFolder(dataDir, false);
    auto& c = database->conn();
    const std::string hash = koravel::crypto::hashPassword(*password);
    koravel::db::Transaction tx(c, koravel::db::Transaction::Kind::Write);
    auto user = koravel::auth::createAccount(c, email, username, farmName, hash);
    if (!user) {
        std::cerr << "koravel-service: an account with the e-mail " << email << " already exists\n";
        return 1;
    }
    tx.commit();
    std::cout << "koravel-service: account " << user->email << " created with the farm " << user->farmName << "\n";
    if (generated) std::cout << "koravel-service: its password: " << *password << "\n";
    return 0;
}

// The positional argument and the data folder of a maintenance command: `NAME [ARG] [--data DIR]`.
struct CommandArgs {
    std::string argument, dataDir;
};

std::optional<CommandArgs> commandArgs(const std::vector<std::string>& args, bool wantsArgument)
{
    CommandArgs out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--data" && i + 1 < args.size())
            out.dataDir = args[++i];
        else if (wantsArgument && out.argument.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0)
            out.argument = args[i];
        else
            return std::nullopt;
    }
    if (wantsArgument && out.argument.empty()) return std::nullopt;
    if (out.dataDir.empty()) out.dataDir = koravel::parseSettings({}).dataDir;
    return out;
}

// backup and restore copy the embedded SQLite file; a PostgreSQL database has pg_dump and pg_restore.
bool refusedForPostgres(const char* command)
{
    const char* url = std::getenv("KORAVEL_DATABASE_URL");
    if (!url || !*url || std::string_view(url).starts_with("sqlite:")) return false;
    std::cerr << "koravel-service: " << command
              << " copies the embedded SQLite database only; KORAVEL_DATABASE_URL names a PostgreSQL database: use "
                 "pg_dump and pg_restore (service/README.md, \"Run a hosted service\")\n";
    return true;
}

// `koravel-service backup PATH [--data DIR]`: a consistent copy of the database while it is in use.
int backup(const std::vector<std::string>& args)
{
    auto a = commandArgs(args, true);
    if (!a) {
        std::cerr << koravel::usage();
        return 2;
    }
    if (refusedForPostgres("backup")) return 2;
    // As another user (root) SQLite could leave a WAL or SHM file the service can no longer open.
    koravel::ensureDataDir(a->dataDir);
    koravel::ops::backupDatabase(koravel::databasePath(a->dataDir), a->argument);
    std::cout << "koravel-service: backup written to " << a->argument << "\n";
    return 0;
}

// `koravel-service restore PATH [--data DIR]`: the database becomes the backup's contents (service stopped).
int restore(const std::vector<std::string>& args)
{
    auto a = commandArgs(args, true);
    if (!a) {
        std::cerr << koravel::usage();
        return 2;
    }
    if (refusedForPostgres("restore")) return 2;
    koravel::ensureDataDir(a->dataDir);
    koravel::tightenDataFiles(a->dataDir);
    koravel::ops::restoreDatabase(a->argument, koravel::databasePath(a->dataDir));
    koravel::tightenDataFiles(a->dataDir);
    std::cout << "koravel-service: " << koravel::databasePath(a->dataDir) << " restored from " << a->argument << "\n";
    return 0;
}

// `koravel-service copy-to TARGET [--farm EMAIL] [--data DIR] [--database URL]`: the service's database (the
// one it is configured with) copied into an empty PostgreSQL database or a new SQLite file, and checked.
int copyTo(const std::vector<std::string>& args)
{
    std::string target, dataDir, database;
    koravel::ops::CopyRequest request;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--data" && hasValue)
            dataDir = args[++i];
        else if (args[i] == "--database" && hasValue)
            database = args[++i];
        else if (args[i] == "--farm" && hasValue)
            request.farmEmail = args[++i];
        else if (target.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0)
            target = args[i];
        else {
            std::cerr << koravel::usage();
            return 2;
        }
    }
    if (target.empty()) {
        std::cerr << koravel::usage();
        return 2;
    }
    if (!database.empty() && !koravel::db::isPostgresUrl(database)) {
        std::cerr << "koravel-service: --database takes a postgresql:// URL (the SQLite file is in --data)\n";
        return 2;
    }
    request.target = target;
    const koravel::Settings settings = koravel::parseSettings({});
    if (database.empty()) database = settings.database;
    if (dataDir.empty()) dataDir = settings.dataDir;
    std::unique_ptr<koravel::db::Database> source;
    if (!database.empty()) {
        source = std::make_unique<koravel::db::Database>(database);
    } else {
        source = openDataFolder(dataDir, true);
    }
    try {
        koravel::ops::copyDatabase(source->conn(), request, std::cout);
    } catch (const koravel::ops::CopyError& e) {
        std::cerr << "koravel-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

// `koravel-service demo-farm [--data DIR]`: creates the demo farm once and prints its sign-in.
int demoFarm(const std::vector<std::string>& args)
{
    auto a = commandArgs(args, false);
    if (!a) {
        std::cerr << koravel::usage();
        return 2;
    }
    koravel::Settings settings = koravel::parseSettings({"--data", a->dataDir});
    koravel::crypto::init();
    koravel::ensureDataDir(a->dataDir);
    koravel::tightenDataFiles(a->dataDir);
    koravel::db::Database database(koravel::databasePath(a->dataDir));
    koravel::tightenDataFiles(a->dataDir);
    koravel::demo::ensureDemoFarm(database, std::cout, settings.demoPassword);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    koravel::platform::restrictNewFiles();  // every file the service makes (database, WAL, SHM, key) is for its user alone
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << koravel::usage();
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::cout << "koravel-service " << KORAVEL_VERSION << "\n";
        return 0;
    }
    try {
        if (!args.empty() && args[0] == "reset-password") {
            return resetPassword(std::vector<std::string>(args.begin() + 1, args.end()));
        }
        if (!args.empty() && args[0] == "add-account") {
            return addAccount(std::vector<std::string>(args.begin() + 1, args.end()));
        }
        const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
        if (!args.empty() && args[0] == "backup") return backup(rest);
        if (!args.empty() && args[0] == "restore") return restore(rest);
        if (!args.empty() && args[0] == "demo-farm") return demoFarm(rest);
        if (!args.empty() && args[0] == "copy-to") return copyTo(rest);
        koravel::Settings settings = koravel::parseSettings(args);

        // SIGINT and SIGTERM (Ctrl+C and the console's end on Windows) end the server cleanly; they are
        // taken by one thread.
        koravel::platform::StopSignals stopSignals;

        const bool exitWhenUnused = settings.exitWhenUnused;
        const std::string leases = koravel::ops::leaseFolder(settings.dataDir);
        koravel::Service service(std::move(settings));
        service.start();  // before the waiter thread: a failure here ends the program plainly
        std::thread waiter([&] {
            stopSignals.wait();
            service.stop();
        });
        // Local mode: the app that started the service holds a lease; the service ends once no app does.
        std::unique_ptr<koravel::ops::UnusedWatch> watch;
        std::thread watcher;
        if (exitWhenUnused) {
            watch = std::make_unique<koravel::ops::UnusedWatch>(leases, std::chrono::seconds(2), [&] {
                std::cout << "koravel-service: no app uses the service any more; stopping" << std::endl;
                service.stop();
            });
            watcher = std::thread([&] {
                try {
                    watch->run();
                } catch (const std::exception& e) {
                    std::cerr << "koravel-service: " << e.what() << "; stopping\n";
                    service.stop();
                }
            });
        }
        int rc = service.serve() ? 0 : 1;
        // Wake the waiter if the server ended by itself.
        stopSignals.wake();
        waiter.join();
        if (watch) {
            watch->cancel();
            watcher.join();
        }
        return rc;
    } catch (const std::invalid_argument& e) {
        std::cerr << "koravel-service: " << e.what() << "\n" << koravel::usage();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "koravel-service: " << e.what() << "\n";
        return 1;
    }
}
