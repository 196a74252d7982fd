// koravel-service: the farm service API over HTTP + SQLite. See service/README.md.
#include "app/server.h"
#include "app/settings.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "auth/sessions.h"
#include "db/database.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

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
    std::string password;
    if (fromStdin) {
        std::getline(std::cin, password);
        if (password.size() < 6) {
            std::cerr << "koravel-service: the password needs at least 6 characters\n";
            return 2;
        }
    } else {
        password = koravel::crypto::randomToken().substr(0, 12);
    }
    koravel::db::Database database(koravel::databasePath(dataDir));
    auto& c = database.conn();
    auto user = koravel::auth::findByEmail(c, email);
    if (!user) {
        std::cerr << "koravel-service: no account with the e-mail " << email << "\n";
        return 1;
    }
    std::string hash = koravel::crypto::hashPassword(password);
    koravel::db::Transaction tx(c, koravel::db::Transaction::Kind::Write);
    koravel::auth::setPasswordHash(c, user->userId, hash);
    koravel::auth::revokeAllOfUser(c, user->userId);
    koravel::auth::clearLoginFailures(c, koravel::auth::emailKey(email));
    tx.commit();
    if (fromStdin)
        std::cout << "koravel-service: the password of " << user->email << " was changed\n";
    else
        std::cout << "koravel-service: new password of " << user->email << ": " << password << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    ::umask(077);  // every file the service makes (database, WAL, SHM, key) is for its user alone
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << koravel::usage();
        return 0;
    }
    try {
        if (!args.empty() && args[0] == "reset-password") {
            return resetPassword(std::vector<std::string>(args.begin() + 1, args.end()));
        }
        koravel::Settings settings = koravel::parseSettings(args);

        // SIGINT and SIGTERM end the server cleanly; they are taken by one thread with sigwait.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        signal(SIGPIPE, SIG_IGN);

        koravel::Service service(std::move(settings));
        service.start();  // before the waiter thread: a failure here ends the program plainly
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            service.stop();
        });
        int rc = service.serve() ? 0 : 1;
        // Wake the waiter if the server ended by itself.
        pthread_kill(waiter.native_handle(), SIGTERM);
        waiter.join();
        return rc;
    } catch (const std::invalid_argument& e) {
        std::cerr << "koravel-service: " << e.what() << "\n" << koravel::usage();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "koravel-service: " << e.what() << "\n";
        return 1;
    }
}
