// Sign-in, keys and registration as an attacker probes them: floods of made-up e-mails from one
// address, locks that must end, guessers on several addresses against the farm's one account, the
// gate of the slow password checks, closed registration and add-account, per-farm quotas, a replaced
// signing key, and the maintenance commands on a data folder that is not theirs. Peers are other
// loopback addresses (127.0.0.x) the client socket is bound to.
#include "checks.h"
#include "core/models/auth_result.h"
#include "db/connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace koravel;
using namespace koravel::test;

namespace {

// Runs the real service and its maintenance commands, and checks what they refuse as well as what
// they still let through. Slots that need a service start their own, because budgets, locks and
// settings would carry over from one slot to the next. Sign-ins that must come from a chosen
// address go through loginFrom, other requests through Api, and runCommand starts the same program
// as a separate process on a data folder. Slots that change files in that folder stop the service
// first. The Turkish messages are compared in full, so new wording in the service has to be
// repeated here.
const char* const kBusy =
    "Sunucu şu anda çok sayıda giriş isteğiyle meşgul. Lütfen birkaç saniye sonra tekrar deneyin.";
const char* const kRegistrationClosed =
    "Bu sunucuda yeni hesap açılamıyor. Hesap için sunucunun yöneticisine başvurun.";

// A sign-in over its own connection from `from` (a loopback address; empty: 127.0.0.1).
RawReply loginFrom(int port, const std::string& email, const std::string& password, const std::string& from = {})
{
    // The service tells callers apart by the address they connect from, so the address given in
    // from decides whose budget the sign-in uses.
    const std::string body = json{{"email", email}, {"password", password}, {"rememberMe", false}}.dump();
    return rawExchange(port, requestText(port, "POST", "/auth/login", body, {{"Connection", "close"}}), from);
}

// Finds a header whatever its letter case by searching a lower-cased copy of the head. The value
// is cut from the original, so its own case is kept. A missing header gives an empty string.
std::string headerOf(const RawReply& r, const std::string& name)
{
    std::string head = r.head, wanted = name + ":";
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes outside ASCII.
    for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (auto& ch : wanted) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Searching with the line break in front keeps the name from matching inside another header's
    // name or value.
    const auto at = head.find("\r\n" + wanted);
    if (at == std::string::npos) return {};
    // Skips the line break and the name with its colon: for Retry-After that is 2 + 12 characters
    // after the match.
    const auto start = at + 2 + wanted.size();
    std::string value = r.head.substr(start, r.head.find("\r\n", start) - start);
    // If the value is nothing but blanks, the search gives npos and the erase empties the string.
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

// Gives an empty string when the body is not JSON, not an object, or has no text under "message",
// so callers can compare without a parse error ending the test.
std::string messageOf(const RawReply& r)
{
    const json j = json::parse(r.body, nullptr, false);
    return j.is_object() && j.contains("message") && j["message"].is_string() ? j["message"].get<std::string>() : "";
}

std::string describe(const RawReply& r) { return std::to_string(r.status) + " " + r.head + "\n" + r.body; }

// A refusal that says when to come back: Retry-After in whole seconds, and the Turkish sentence.
void expectRefusal(const RawReply& r, int status, const std::string& message)
{
    // A failed check in here leaves just this helper; the slot is marked as failed, but its own
    // code runs on after the call.
    QVERIFY2(r.status == status, describe(r).c_str());
    QVERIFY2(messageOf(r) == message, describe(r).c_str());
    const std::string after = headerOf(r, "Retry-After");
    // Digits are checked before stoi is called, so a value in words or as a date fails the test
    // instead of throwing. Zero is refused too, as it would tell the client to come back at once.
    QVERIFY2(!after.empty() && after.find_first_not_of("0123456789") == std::string::npos && std::stoi(after) >= 1,
             describe(r).c_str());
}

// The exit code stays -1 when the program did not start, ran out of time or crashed, so it cannot
// be mistaken for one of the codes 0, 1 and 2 that the slots expect.
struct Command {
    int exitCode = -1;
    QString output;
};

// Runs koravel-service with `args`, `input` on its standard input.
Command runCommand(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    // Error output is merged in, so the slots can look for a message without knowing which stream
    // it was written to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(serviceBinary(), args);
    Command c;
    if (!p.waitForStarted(10000)) return c;
    p.write(input);
    // Closing the channel gives the program an end of input; a command that reads on would
    // otherwise wait until the time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // program is still running.
        p.waitForFinished();
        return c;
    }
    c.output = QString::fromUtf8(p.readAll());
    c.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return c;
}

// An answer without an id gives an empty string, so a failed create shows up in the status checks
// and not as an exception here.
std::string idOf(const Reply& r) { return r.body.is_object() ? r.body.value("id", "") : ""; }

// Takes the first category of the list. A newly registered farm already has default ones, so
// nothing has to be created, which would use up the quota under test.
std::string categoryId(const Api& api, const char* path)
{
    const auto list = api.get(path);
    return list.body.is_array() && !list.body.empty() ? list.body[0].value("id", "") : "";
}

}  // namespace

// Holds no members, so nothing is passed from one slot to the next. What the slots share are the
// loopback addresses, which is harmless as each service keeps its own counts.
class TestAttackAuth : public QObject {
    Q_OBJECT

private slots:
    // ---- password checks ----

    void madeUpEmailsFromOneAddressRunOutOfBudget()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        const int port = svc.port();
        Api api(port);
        const Account owner = registerFarm(api, "owner");

        // 64 parallel sign-ins, each with a new made-up e-mail, while /health is asked all along.
        std::atomic<bool> flooding{true};
        // Written by the health thread alone and read after that thread is joined, so it needs no
        // lock.
        std::vector<int> healthStatuses;
        std::thread health([&] {
            while (flooding) {
                healthStatuses.push_back(Api(port).get("/health").status);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        std::mutex m;
        std::map<int, int> statuses;
        std::vector<RawReply> tooMany;
        std::vector<std::thread> flood;
        for (int i = 0; i < 64; ++i) {
            // The index is captured by value because the loop variable moves on while the threads
            // are still starting.
            flood.emplace_back([&, i] {
                auto r = loginFrom(port, "uydurma-" + std::to_string(i) + "@example.com", "tahmin123");
                // Taken after the sign-in has returned, so the lock guards the two containers
                // without lining up the requests themselves.
                std::lock_guard lock(m);
                ++statuses[r.status];
                if (r.status == 429) tooMany.push_back(r);
            });
        }
        for (auto& t : flood) t.join();
        // Then one at a time: the budget of 30 checks a minute runs out, whatever the gate let through.
        int checked = statuses[401];
        // The gate may have answered many of the parallel sign-ins with 503 before they used any
        // budget. Even if it turned away all 64, 30 single checks use the budget up and the 31st
        // must be refused. The loop does not run at all if the flood already brought a 429.
        for (int i = 0; i < 31 && tooMany.empty(); ++i) {
            auto r = loginFrom(port, "sirayla-" + std::to_string(i) + "@example.com", "tahmin123");
            QVERIFY2(r.status == 401 || r.status == 429, describe(r).c_str());
            if (r.status == 401) ++checked;
            if (r.status == 429) tooMany.push_back(r);
        }
        flooding = false;
        health.join();

        // In the flood a 503 from the gate is as acceptable as a 429 from the budget; a 500 or a
        // dropped connection is not.
        for (const auto& [status, count] : statuses)
            QVERIFY2(status == 401 || status == 429 || status == 503, qPrintable(QString("status %1").arg(status)));
        // A 401 means that the password was really checked, so adding up the 401 answers of both
        // phases gives the number of slow checks this address obtained.
        QVERIFY2(checked <= 30, qPrintable(QString("%1 password checks from one address").arg(checked)));
        QVERIFY(!tooMany.empty());
        for (const auto& r : tooMany)
            expectRefusal(r, 429, "Çok fazla başarısız giriş denemesi yapıldı. Lütfen 1 dakika sonra tekrar deneyin.");
        QVERIFY(!healthStatuses.empty());
        // The health path has to answer throughout, which shows that the password checks did not
        // take up all the workers.
        for (int s : healthStatuses) QCOMPARE(s, 200);

        // What the flood left behind is bounded by the budget.
        koravel::db::Connection db(svc.database().toStdString());
        // Well over 30 e-mails may have been tried by now. One row for each would let strangers
        // fill the table, so refused sign-ins must not leave any.
        QVERIFY(db.scalar("SELECT count(*) FROM login_attempts") <= 30);

        // Another address has its own budget: the owner signs in from there.
        auto fromOther = loginFrom(port, owner.email, owner.password, "127.0.0.2");
        QVERIFY2(fromOther.status == 200, describe(fromOther).c_str());
        // The same address stays refused, for a real account too.
        auto again = loginFrom(port, owner.email, owner.password);
        QVERIFY2(again.status == 429, describe(again).c_str());
    }

    void aLockEndsAndTheCountStartsAgain()
    {
        ServiceProcess svc;
        // A short lock keeps the test quick: the third failure in a row locks the account for this
        // address for two seconds.
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_LOGIN_MAX_FAILURES", "3"}, {"KORAVEL_LOGIN_LOCK_SECONDS", "2"}}));
        Api api(svc.port());
        const Account a = registerFarm(api, "lock");
        auto login = [&](const std::string& password) {
            return api.post("/auth/login", {{"email", a.email}, {"password", password}, {"rememberMe", false}});
        };
        for (int i = 0; i < 3; ++i) EXPECT_STATUS(login("yanlis-parola"), 401);
        // The password is right, but during the lock it does not help: the answer is 429 and not
        // 200.
        EXPECT_ERROR(login(a.password), 429, "");

        // Longer than the lock of two seconds by more than a second, so the next try surely falls
        // after its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
        // One wrong guess after the lock counts as the first of a new series: no new lock.
        auto wrong = login("yanlis-parola");
        EXPECT_STATUS(wrong, 401);
        EXPECT_LOGIN_FAILURE(wrong.body);
        // The hint to reset the password belongs to a longer run of failures, so its absence shows
        // that the three old ones no longer count.
        QCOMPARE(wrong.body["passwordResetSuggested"].get<bool>(), false);
        // The second failure of the new series, one short of the limit of three, so the right
        // password is accepted next.
        EXPECT_STATUS(login("yanlis-parola"), 401);
        EXPECT_STATUS(login(a.password), 200);
    }

    void guessersOnFourAddressesDoNotLockOutTheOwner()
    {
        // Eight checks a minute for peers that already failed at the e-mail: the four guessers spend them.
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "8"}}));
        const int port = svc.port();
        Api api(port);
        const Account owner = registerFarm(api, "shared");
        std::map<int, int> statuses;
        // The first round is free of the shared limit, as no address has failed yet. Rounds two
        // and three use up its eight checks, and the eight sign-ins of the last two rounds get
        // 429.
        for (int round = 0; round < 5; ++round) {
            for (int peer = 2; peer <= 5; ++peer) {
                auto r =
                    loginFrom(port, owner.email, "tahmin-" + std::to_string(round), "127.0.0." + std::to_string(peer));
                ++statuses[r.status];
            }
        }
        // Five rounds of four make 20 sign-ins. The sum shows that none ended in another status,
        // such as a 503 from the gate.
        QCOMPARE(statuses[401] + statuses[429], 20);
        QCOMPARE(statuses[401], 12);  // each guesser's first check, then the eight of the window

        // The owner, at an address without failures, signs in; the guessers stay refused.
        auto ownerIn = loginFrom(port, owner.email, owner.password, "127.0.0.6");
        QVERIFY2(ownerIn.status == 200, describe(ownerIn).c_str());
        QVERIFY(json::parse(ownerIn.body).contains("accessToken"));
        for (int peer = 2; peer <= 5; ++peer) {
            // Uses the right password on purpose: an address that has used up its chances is
            // refused before the password counts, so it cannot learn that the guess was correct.
            auto r = loginFrom(port, owner.email, owner.password, "127.0.0." + std::to_string(peer));
            QVERIFY2(r.status == 429, describe(r).c_str());
        }
    }

    void slowChecksBeyondTheGateAnswer503()
    {
        // One check at a time and two workers of four inside the gate; the rate windows out of the way.
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet", "--threads", "4"},
                          {{"KORAVEL_PASSWORD_CHECKS_AT_ONCE", "1"},
                           {"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"},
                           {"KORAVEL_PEER_PASSWORD_CHECKS_PER_MINUTE", "1000"}}));
        const int port = svc.port();
        Api api(port);
        const Account a = registerFarm(api, "gate");
        std::mutex m;
        std::vector<RawReply> replies;
        std::vector<std::thread> threads;
        for (int i = 0; i < 24; ++i) {
            // Each from its own address: parallel checks of one (e-mail, peer) count as failures until
            // they end, and would lock it.
            threads.emplace_back([&, i] {
                auto r = loginFrom(port, a.email, a.password, "127.0.0." + std::to_string(10 + i));
                std::lock_guard lock(m);
                replies.push_back(r);
            });
        }
        for (auto& t : threads) t.join();
        int ok = 0, busy = 0;
        for (const auto& r : replies) {
            if (r.status == 200) {
                ++ok;
            } else {
                expectRefusal(r, 503, kBusy);
                ++busy;
            }
        }
        // How many get through depends on timing, so the test asks just for at least one on each
        // side.
        QVERIFY2(ok >= 1 && busy >= 1, qPrintable(QString("%1 signed in, %2 refused").arg(ok).arg(busy)));
        // Refused checks were not counted as failures, and the gate is empty again.
        auto after = loginFrom(port, a.email, a.password);
        QVERIFY2(after.status == 200, describe(after).c_str());
    }

    // ---- registration ----

    void closedRegistrationRefuses_data()
    {
        // Registration can be closed by an argument or by an environment variable. Each row uses
        // one of them alone, so neither can hide a failure of the other.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("variable");
        QTest::newRow("flag") << QStringList{"--registration", "closed"} << QString();
        QTest::newRow("environment") << QStringList{} << QString("closed");
    }
    void closedRegistrationRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, variable);
        std::map<QString, QString> env;
        // Set only for the row that needs it, since an empty variable would be a setting of its
        // own.
        if (!variable.isEmpty()) env["KORAVEL_REGISTRATION"] = variable;
        ServiceProcess svc;
        QVERIFY(svc.start(args << "--quiet", env));
        Api api(svc.port());
        auto r = api.post(
            "/auth/register",
            {{"username", "Ali"}, {"farmName", "Yayla"}, {"email", "yeni@example.com"}, {"password", "parola123"}});
        EXPECT_ERROR(r, 403, "");
        QCOMPARE(r.body["message"].get<std::string>(), std::string(kRegistrationClosed));
        // The refused registration left no account behind: its e-mail and password do not sign in.
        EXPECT_STATUS(api.post("/auth/login", {{"email", "yeni@example.com"}, {"password", "parola123"}}), 401);
    }

    // Reads the unit file from the source tree, because what is shipped there decides whether a
    // farm server starts out closed.
    void theFarmServerUnitClosesRegistration()
    {
        QFile unit(QStringLiteral(KORAVEL_SOURCE_DIR) + "/service/deploy/koravel-service.service");
        QVERIFY(unit.open(QIODevice::ReadOnly));
        // Compares whole lines, so the setting does not count if it is commented out or has
        // something added to it.
        QVERIFY(unit.readAll().split('\n').contains("Environment=KORAVEL_REGISTRATION=closed"));
    }

    // A misspelt value must stop the start. Falling back to a default could leave registration
    // open while the owner believes it is closed.
    void unknownRegistrationSettingStopsTheStart()
    {
        ServiceProcess svc;
        QVERIFY(!svc.start({"--registration", "kapali"}));
    }

    void addAccountCreatesAnAccountThatSignsIn()
    {
        ServiceProcess svc;
        // The service keeps running with registration closed while the command works on the same
        // data folder, and the new account can sign in without a restart.
        QVERIFY(svc.start({"--quiet", "--registration", "closed"}));
        Api api(svc.port());
        const QString data = svc.dataFolder();

        // The password comes over standard input. The line break that ends it is not part of it,
        // as the sign-in below works without one.
        auto made = runCommand({"add-account", "Sahip@Example.com", "--username", "Ayşe", "--farm", "Yayla Çiftliği",
                                "--data", data, "--password-stdin"},
                               "gizli-parola\n");
        QVERIFY2(made.exitCode == 0, qPrintable(made.output));
        QVERIFY(!made.output.contains("gizli-parola"));
        // The account was made with capitals in its e-mail and is found in lower case.
        auto login = api.post("/auth/login", {{"email", "sahip@example.com"}, {"password", "gizli-parola"}});
        EXPECT_STATUS(login, 200);
        READ_RECORD(signedIn, AuthResult::fromJson, login.body);
        QVERIFY(!signedIn.token.isEmpty());
        QCOMPARE(login.body["user"]["farmName"].get<std::string>(), std::string("Yayla Çiftliği"));
        // The farm and user names came as program arguments, so this also checks that Turkish
        // letters survive the command line.
        QCOMPARE(login.body["user"]["username"].get<std::string>(), std::string("Ayşe"));

        // The same e-mail again (any letter case) is refused; the first password still holds.
        auto twice = runCommand(
            {"add-account", "SAHIP@example.com", "--username", "B", "--farm", "C", "--data", data, "--password-stdin"},
            "baska-parola\n");
        // Exit code 1 stands for a well-formed command that could not be carried out; bad input
        // gives 2, as the refusal rows further down show.
        QCOMPARE(twice.exitCode, 1);
        QVERIFY2(twice.output.contains("already exists"), qPrintable(twice.output));
        EXPECT_STATUS(api.post("/auth/login", {{"email", "sahip@example.com"}, {"password", "gizli-parola"}}), 200);

        // Without --password-stdin a password is made and printed once.
        auto generated =
            runCommand({"add-account", "ikinci@example.com", "--username", "Veli", "--farm", "Ova", "--data", data});
        QVERIFY2(generated.exitCode == 0, qPrintable(generated.output));
        const QString marker = "its password: ";
        // Takes everything after the marker up to the end of the output, so the command must print
        // nothing after the password but blanks and line breaks.
        const int at = generated.output.indexOf(marker);
        QVERIFY2(at >= 0, qPrintable(generated.output));
        const std::string password = generated.output.mid(at + marker.size()).trimmed().toStdString();
        QCOMPARE(password.size(), size_t(12));
        EXPECT_STATUS(api.post("/auth/login", {{"email", "ikinci@example.com"}, {"password", password}}), 200);
    }

    // The command must not be a way around the rules for accounts. The e-mail and farm rows expect
    // the service's own Turkish field messages, the other two the command's English ones.
    void addAccountRefusesWhatRegistrationRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("says");
        QTest::newRow("not an e-mail") << QStringList{"kimse", "--username", "A", "--farm", "F"}
                                       << QByteArray("parola123\n")
                                       << "\"email\" alanı geçerli bir e-posta adresi olmalı.";
        QTest::newRow("blank farm") << QStringList{"a@b.c", "--username", "A", "--farm", "  "}
                                    << QByteArray("parola123\n") << "\"farmName\" alanı boş olamaz.";
        // Five characters, one below the minimum of six.
        QTest::newRow("short password") << QStringList{"a@b.c", "--username", "A", "--farm", "F"}
                                        << QByteArray("12345\n") << "at least 6 characters";
        QTest::newRow("no farm") << QStringList{"a@b.c", "--username", "A"} << QByteArray("parola123\n") << "usage:";
    }
    void addAccountRefusesWhatRegistrationRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // The folder does not exist yet, so the check at the end can tell whether the command
        // created a database before it looked at its input.
        const QString data = dir.filePath("data");
        auto r = runCommand(QStringList{"add-account"} << args << "--data" << data << "--password-stdin", input);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.output.contains(says), qPrintable(r.output));
        QVERIFY(!QFileInfo::exists(data + "/koravel.db"));  // refused before anything was written
    }

    // ---- quotas ----

    void quotasRefuseWhatWouldPassThem()
    {
        ServiceProcess svc;
        // Tiny limits, so that two animals and four records are enough to reach them.
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_MAX_ANIMALS_PER_FARM", "2"}, {"KORAVEL_MAX_RECORDS_PER_FARM", "4"}}));
        Api api(svc.port());
        api.token = registerFarm(api, "quota").accessToken;
        const std::string animalsFull =
            "Bu çiftlik için hayvan sınırına ulaşıldı (en fazla 2 hayvan). Yeni hayvan eklemek için satılmış ya da "
            "ölmüş hayvanların kayıtlarını silin ya da sunucunun yöneticisine başvurun.";
        const std::string recordsFull = "Bu çiftlik için kayıt sınırına ulaşıldı (en fazla 4 kayıt). Yeni kayıt için "
                                        "eski kayıtları silin ya da sunucunun yöneticisine başvurun.";

        // The cow and the bull fill the animal quota of two. Neither counts as a record, as four
        // records still fit afterwards.
        const std::string cow =
            createAnimal(api, "1", {{"gender", "FEMALE"}, {"birthDate", "2022-01-01"}}).value("id", "");
        const std::string bull =
            createAnimal(api, "2", {{"gender", "MALE"}, {"birthDate", "2022-01-01"}}).value("id", "");
        auto third = api.post("/animals", {{"animalNo", "3"}, {"earTagNo", "TR3"}});
        EXPECT_ERROR(third, 409, "");
        // A taken number or ear tag is answered with 409 as well, so only the message proves that
        // the quota was the reason.
        QCOMPARE(third.body["message"].get<std::string>(), animalsFull);

        // Four records of different kinds fill the farm's quota (its default categories do not count).
        auto type = api.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 180}});
        EXPECT_STATUS(type, 201);
        auto record = api.post("/vaccine-records",
                               {{"animalId", cow}, {"vaccineTypeId", idOf(type)}, {"givenDate", "2026-01-10"}});
        EXPECT_STATUS(record, 201);
        EXPECT_STATUS(api.post("/reproductive-events",
                               {{"animalId", cow}, {"eventType", "INSEMINATION"}, {"eventDate", "2025-06-01"}}),
                      201);
        auto milk = api.post("/finance/milk-yield", {{"date", "2026-01-05"}, {"liters", 100}, {"pricePerLiter", 12}});
        EXPECT_STATUS(milk, 201);

        // The refused requests need real category ids; otherwise an unknown category, and not the
        // quota, could be what stops them.
        const std::string monthly = categoryId(api, "/finance/expense-categories");
        const std::string yearly = categoryId(api, "/finance/yearly-expense-categories");
        struct Create {
            const char* what;
            std::string path;
            json body;
        };
        // One request for each kind of record, each acceptable but for the full quota. A path that
        // forgets to check the quota shows up under its name in what.
        const std::vector<Create> refused = {
            {"expense", "/finance/expenses", {{"categoryId", monthly}, {"amount", 50}, {"expenseDate", "2026-01-05"}}},
            {"yearly expense", "/finance/yearly-expenses", {{"categoryId", yearly}, {"amount", 50}, {"year", 2026}}},
            {"category", "/finance/expense-categories", {{"name", "Kira"}}},
            {"debt", "/finance/debts", {{"name", "Yem borcu"}}},
            {"care type", "/vitamin-types", {{"name", "AD3E"}, {"intervalDays", 90}}},
            {"bulk care",
             "/vaccine-records/bulk",
             {{"vaccineTypeId", idOf(type)}, {"givenDate", "2026-02-01"}, {"target", "ALL"}}},
            {"another milk day",
             "/finance/milk-yield",
             {{"date", "2026-01-06"}, {"liters", 90}, {"pricePerLiter", 12}}},
            {"event", "/reproductive-events", {{"animalId", cow}, {"eventType", "BIRTH"}, {"eventDate", "2026-01-20"}}},
        };
        for (const auto& c : refused) {
            auto r = api.post(c.path, c.body);
            QVERIFY2(r.status == 409, (std::string(c.what) + ": " + std::to_string(r.status) + " " + r.raw).c_str());
            QCOMPARE(r.body["message"].get<std::string>(), recordsFull);
        }
        // Replacing a milk day adds no record; a bulk dry run stores nothing.
        EXPECT_STATUS(api.post("/finance/milk-yield", {{"date", "2026-01-05"}, {"liters", 120}, {"pricePerLiter", 12}}),
                      200);
        EXPECT_STATUS(
            api.post("/vaccine-records/bulk",
                     {{"vaccineTypeId", idOf(type)}, {"givenDate", "2026-02-01"}, {"target", "ALL"}, {"dryRun", true}}),
            200);
        // A deletion makes room again.
        EXPECT_STATUS(api.del("/vaccine-records/" + idOf(record)), 204);
        // The deleted vaccine record made one place and this expense takes it, so the farm is at
        // four records again.
        EXPECT_STATUS(api.post(refused[0].path, refused[0].body), 201);

        // A birth with a calf needs room for an animal too: refused whole, nothing half stored.
        EXPECT_STATUS(api.del("/finance/milk-yield/" + idOf(milk)), 204);
        // Removing the milk day leaves room for a record but not for a third animal. The event
        // alone would fit; it is the calf that does not, so the message must be the one about
        // animals.
        auto birth = api.post("/reproductive-events",
                              {{"animalId", cow},
                               {"eventType", "BIRTH"},
                               {"eventDate", "2026-01-20"},
                               {"calfGender", "FEMALE"},
                               {"calfAnimalNo", "BUZ"},
                               {"calfEarTagNo", "TRBUZ"}});
        EXPECT_ERROR(birth, 409, "");
        QCOMPARE(birth.body["message"].get<std::string>(), animalsFull);
        QCOMPARE(api.get("/animals").body["total"].get<int>(), 2);
        // With the bull gone there is one animal left, and the number 3 refused at the start is
        // now accepted.
        EXPECT_STATUS(api.del("/animals/" + bull), 204);
        EXPECT_STATUS(api.post("/animals", {{"animalNo", "3"}, {"earTagNo", "TR3"}}), 201);

        // Another farm has quotas of its own.
        Api other(svc.port());
        other.token = registerFarm(other, "quota-other").accessToken;
        EXPECT_STATUS(other.post("/animals", {{"animalNo", "1"}, {"earTagNo", "TR1"}}), 201);
    }

    // Makes an old database by undoing the later schema steps on a new one, then starts the
    // service on it and checks that animals are counted and sessions still valid.
    void olderDatabaseGetsCountsAndKeepsSessions()
    {
        if (testingPostgres()) QSKIP("an SQLite file of an older schema: PostgreSQL databases start at the base step");
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        const Account a = registerFarm(api, "older");
        api.token = a.accessToken;
        for (const char* no : {"1", "2", "3"}) createAnimal(api, no);
        svc.stop();
        {
            // Back to the schema before sessions carried their key and farms their counts.
            koravel::db::Connection db((svc.dataFolder() + "/koravel.db").toStdString());
            // The index goes before the column because SQLite refuses to drop a column that an
            // index still uses. The same holds for triggers, which is why they are dropped first
            // below.
            db.exec("DROP TABLE notification_reads; DROP TABLE farm_invitations; DROP TABLE farm_members; DROP INDEX sessions_farm; ALTER TABLE sessions DROP COLUMN farm_id;");  // later
            db.exec("DROP TABLE password_reset_codes; DROP TABLE used_reset_signatures;");  // of a later step
            db.exec("DROP TRIGGER reproductive_events_fertility_added; DROP TRIGGER reproductive_events_fertility_changed;"
                    "DROP TRIGGER reproductive_events_fertility_removed; DROP TRIGGER animals_fertility_changed;"
                    "ALTER TABLE farms DROP COLUMN fertility_version;");  // of a later step
            // Dropping a table also drops its triggers, so any that belong to these two are gone
            // before the counting triggers are listed.
            db.exec("DROP TABLE treatments; DROP TABLE medicines;");  // of a later step, with their triggers
            db.exec("DROP INDEX reproductive_events_history;"  // of a later step: the index it replaced
                    "CREATE INDEX reproductive_events_animal ON reproductive_events(animal_id, event_date);");
            // The names are collected first and the triggers dropped afterwards: the inner block
            // ends the query, as the schema cannot be changed while a statement is still reading
            // it.
            std::vector<std::string> drops;
            {
                // An underscore is a wildcard in LIKE, so it is escaped to match itself. Both
                // patterns are needed, because a name ending in "_uncounted" does not end in
                // "_counted".
                auto st = db.prepare("SELECT 'DROP TRIGGER ' || name FROM sqlite_master WHERE type = 'trigger' AND "
                                     "(name LIKE '%\\_counted' ESCAPE '\\' OR name LIKE '%\\_uncounted' ESCAPE '\\')");
                while (st.step()) drops.push_back(st.text(0));
            }
            // Guards the list itself: when a counting trigger is added or renamed, this fails here
            // and not later in a confusing way at the upgrade.
            QCOMPARE(drops.size(), size_t(22));
            for (const auto& d : drops) db.exec(d.c_str());
            // Setting user_version back to 3 makes the service take the file for an old one and
            // run the later steps at its next start.
            db.exec("DROP INDEX login_attempts_peer; DROP INDEX login_attempts_age; DROP INDEX rate_windows_age;"
                    "ALTER TABLE sessions DROP COLUMN key_id; ALTER TABLE farms DROP COLUMN animal_count;"
                    "ALTER TABLE farms DROP COLUMN record_count; PRAGMA user_version = 3;");
        }
        // With a limit of four, the three animals already stored leave room for one. If the
        // upgrade started the count at zero, the fifth animal would be accepted below.
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_MAX_ANIMALS_PER_FARM", "4"}}));
        Api after(svc.port());
        // The refresh token was issued before the key column was dropped, so the upgrade must keep
        // older sessions usable.
        auto renewed = after.post("/auth/refresh", {{"refreshToken", a.refreshToken}});
        EXPECT_STATUS(renewed, 200);
        after.token = renewed.body["accessToken"];
        EXPECT_STATUS(after.post("/animals", {{"animalNo", "4"}, {"earTagNo", "TR4"}}), 201);
        EXPECT_ERROR(after.post("/animals", {{"animalNo", "5"}, {"earTagNo", "TR5"}}), 409, "");
    }

    // ---- keys ----

    void aReplacedKeyEndsEverySession()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        const Account a = registerFarm(api, "key");

        // A restart with the same key keeps the session.
        QVERIFY(svc.restart());
        Api same(svc.port());
        auto kept = same.post("/auth/refresh", {{"refreshToken", a.refreshToken}});
        EXPECT_STATUS(kept, 200);
        // A refresh hands out new tokens; these are the latest ones, and they are tried again
        // after the key has changed.
        const std::string refresh = kept.body["refreshToken"], access = kept.body["accessToken"];
        same.token = access;
        // Shows that the access token works under the old key, so that its refusal later can be
        // put down to the new key.
        EXPECT_STATUS(same.get("/animals"), 200);

        svc.stop();
        const QString keyFile = svc.dataFolder() + "/signing.key";
        QFile key(keyFile);
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("yepyeni-bir-imza-anahtari-0123456789-abcdefghijklmnop\n");
        key.close();
        QVERIFY(QFile::setPermissions(keyFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(svc.restart());

        Api after(svc.port());
        EXPECT_ERROR(after.post("/auth/refresh", {{"refreshToken", refresh}}), 401, "");
        after.token = access;
        // Both tokens must fail: the refresh token would otherwise quietly bring a session of the
        // old key back to life.
        EXPECT_ERROR(after.get("/animals"), 401, "");
        // Signing in again works under the new key, refresh included.
        auto login = after.post("/auth/login", {{"email", a.email}, {"password", a.password}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
        EXPECT_STATUS(after.post("/auth/refresh", {{"refreshToken", login.body["refreshToken"]}}), 200);
    }

    // ---- maintenance commands on the data folder ----

    void commandsRefuseAFolderNotTheirs_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        // Two commands with three faults each make six rows.
        for (const char* command : {"reset-password", "add-account"}) {
            for (const char* fault : {"folder of another user", "database of another user", "database is a link"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(command, fault))) << QString(command) << QString(fault);
        }
    }
    void commandsRefuseAFolderNotTheirs()
    {
        QFETCH(QString, command);
        if (testingPostgres()) QSKIP("the owner and links of the SQLite file");
        QFETCH(QString, fault);
        // Giving a file to another user takes root, so for an ordinary user just the rows with the
        // link run.
        if (fault.contains("another user") && ::geteuid() != 0) QSKIP("changing a file's owner needs root");
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        const Account a = registerFarm(Api(svc.port()), "folder");
        svc.stop();
        const QString data = svc.dataFolder();
        const QString database = data + "/koravel.db";
        // Read after the service has stopped and before the fault is set up, so any later
        // difference comes from the command.
        const QByteArray before = [&] {
            QFile f(database);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        QTemporaryDir elsewhere;
        if (fault == "folder of another user") {
            QCOMPARE(::chown(data.toLocal8Bit().constData(), 65534, 65534), 0);
        } else if (fault == "database of another user") {
            QCOMPARE(::chown(database.toLocal8Bit().constData(), 65534, 65534), 0);
        } else {
            // The real database is moved away and linked back. Its contents stay valid, so the
            // link itself is the one thing to object to.
            QVERIFY(QFile::rename(database, elsewhere.filePath("koravel.db")));
            QVERIFY(QFile::link(elsewhere.filePath("koravel.db"), database));
        }
        // Both commands are complete and would succeed on a sound folder, so a refusal can be put
        // down to the fault.
        const QStringList args = command == "reset-password"
            ? QStringList{"reset-password", QString::fromStdString(a.email), "--data", data, "--password-stdin"}
            : QStringList{"add-account", "yeni@example.com", "--username", "A", "--farm", "F", "--data",
                          data,          "--password-stdin"};
        auto r = runCommand(args, "yeni-parola\n");
        QVERIFY2(r.exitCode == 1, qPrintable(QString::number(r.exitCode) + " " + r.output));
        // The folder is told apart from the file in the message: a foreign folder has its own
        // text, while a foreign database and a link share one.
        QVERIFY2(r.output.contains(fault == "folder of another user" ? "belongs to another user"
                                                                     : "is not a file of this user"),
                 qPrintable(r.output));

        // Nothing was written, and the files are as they were.
        QFileInfo info(fault == "database is a link" ? elsewhere.filePath("koravel.db") : database);
        QFile f(info.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared byte for byte. For the link this is the file it points to, which the command
        // must not have written through.
        QCOMPARE(f.readAll(), before);
        // The command must not take the file over for its own user either.
        if (fault == "database of another user") QCOMPARE(info.ownerId(), uint(65534));
    }

    void commandsMakeTheFolderPrivate()
    {
        if (testingPostgres()) QSKIP("the mode of the SQLite file");
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        const Account a = registerFarm(Api(svc.port()), "private");
        svc.stop();
        const QString data = svc.dataFolder();
        // Readable by everyone: 0755 for the folder here and 0644 for the database below. The
        // command has to tighten both.
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(data, open));
        QVERIFY(QFile::setPermissions(data + "/koravel.db",
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ReadOther));
        auto r = runCommand({"reset-password", QString::fromStdString(a.email), "--data", data, "--password-stdin"},
                            "yeni-parola\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.output));
        struct stat st { };
        QCOMPARE(::stat(data.toLocal8Bit().constData(), &st), 0);
        // The mask keeps the permission bits and leaves out the file type that st_mode also holds.
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat((data + "/koravel.db").toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // A folder without a database is not made into an empty farm by reset-password.
        QTemporaryDir empty;
        auto none =
            runCommand({"reset-password", "kimse@example.com", "--data", empty.filePath("data"), "--password-stdin"},
                       "yeni-parola\n");
        QCOMPARE(none.exitCode, 1);
        QVERIFY2(none.output.contains("no database"), qPrintable(none.output));
        // A mistyped path must not leave a new folder behind, so the command looks for the
        // database before it creates anything.
        QVERIFY(!QFileInfo::exists(empty.filePath("data")));
    }
};

QTEST_GUILESS_MAIN(TestAttackAuth)
#include "test_attack_auth.moc"
