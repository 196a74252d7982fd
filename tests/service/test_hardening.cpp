// The service under attack: bounded HTTP (sizes, encodings, slow and idle clients), browser reach
// (Host, Content-Type), sign-in throttling, refresh grace, idempotent POSTs, private files, validation
// of days and texts, and the access log. Outcomes only: every limit is generous for the sanitizers.
#include "checks.h"
#include "db/connection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace koravel::test;

namespace {

// A socket that sends what it is given, and notices when the service closes on it.
class Sock {
public:
    // A failed connect leaves _fd at -1, so the object still exists and connected() tells the
    // test. The later setsockopt and the destructor both skip a socket that is already closed.
    explicit Sock(int port)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(_fd);
            _fd = -1;
        }
        timeval limit{3, 0};  // a send the service does not take within this counts as refused
        // Only sends need a socket timeout, because read() waits in poll() and keeps its own time
        // limit.
        if (_fd >= 0) ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Sock()
    {
        if (_fd >= 0) ::close(_fd);
    }
    bool connected() const { return _fd >= 0; }

    // Bytes the service took before it stopped taking them (closed, reset, or blocked for seconds).
    size_t send(const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            // The kernel may take only part of the data, so the loop goes on from the first byte
            // not yet taken. MSG_NOSIGNAL turns a write to a closed connection into an error
            // return, where SIGPIPE would end the whole test program.
            ssize_t n = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // What arrives within ms, stopping early at a close; `closed` tells which.
    std::string read(int ms)
    {
        std::string in;
        QElapsedTimer t;
        t.start();
        while (!closed && t.elapsed() < ms) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[16384];
            ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            // Zero is an orderly close and a negative value an error such as a reset. Both count
            // as the service having let go of the connection.
            if (n <= 0)
                closed = true;
            else
                in.append(buf, static_cast<size_t>(n));
        }
        return in;
    }
    static int status(const std::string& answer)
    {
        // In "HTTP/1.1 415 ..." the code starts at index 9, and a size above 12 makes sure its
        // three digits have arrived. An empty or foreign answer gives 0, which the tests read as
        // closed without an answer.
        return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
    }
    // Set only by read(). A failed send() does not touch it, so a test has to read before it asks
    // whether the service closed.
    bool closed = false;

private:
    int _fd = -1;
};

// Builds a complete request head, blank line included. Host is always added here, so a request
// that needs another Host has to be written by hand.
std::string head(int port, const std::string& requestLine, const std::vector<std::string>& headers)
{
    std::string t = requestLine + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& h : headers) t += h + "\r\n";
    return t + "\r\n";
}

// Returns text so that a failed comparison shows either the octal mode or the word "missing".
QString mode(const QString& path)
{
    struct stat st { };
    if (::stat(path.toLocal8Bit().constData(), &st) != 0) return "missing";
    // The mask drops the file type bits: a regular file with mode 0100600 gives "600".
    return QString::number(st.st_mode & 0777, 8);
}

}  // namespace

// The tests share one running service and its database, so those that need an account register one
// under a name of their own. Tests that need other settings or a data folder in a special state
// start a second service as a local variable.
class TestHardening : public QObject {
    Q_OBJECT

    ServiceProcess _service;
    // Made after the start, since the port is known only then. Tests that need a token or extra
    // headers set them on an Api of their own, so that nothing leaks through this shared one.
    std::unique_ptr<Api> _api;
    int _port = 0;

private slots:
    void initTestCase()
    {
        // The port is read only after a successful start. If this check fails, Qt Test runs none
        // of the test functions.
        QVERIFY(_service.start());
        _port = _service.port();
        _api = std::make_unique<Api>(_port);
    }

    // ---- bounded HTTP ----

    void attacks_data()
    {
        QTest::addColumn<QString>("attack");
        QTest::newRow("gzip body: 415, never inflated") << "gzip";
        QTest::newRow("5 MB chunked body: refused before it is sent") << "chunked";
        QTest::newRow("5 MB declared body: 413 before it is sent") << "length";
        QTest::newRow("20 MB request line without an end") << "line";
        QTest::newRow("20,000 headers of 8 KB") << "headers";
    }
    void attacks()
    {
        QFETCH(QString, attack);
        Sock s(_port);
        QVERIFY(s.connected());
        const size_t big = 5u << 20;
        if (attack == "gzip" || attack == "chunked" || attack == "length") {
            std::vector<std::string> h = {"Content-Type: application/json"};
            int expected = 0;
            if (attack == "gzip") {
                h.push_back("Content-Encoding: gzip");
                // The declared length is over the limit as well, yet 415 is expected: the encoding
                // has to win over the size.
                h.push_back("Content-Length: " + std::to_string(big));
                expected = 415;
            } else if (attack == "chunked") {
                h.push_back("Transfer-Encoding: chunked");
                // A chunked body announces no size in the head, so it is refused for lacking a
                // length, before any chunk is sent.
                expected = 411;
            } else {
                h.push_back("Content-Length: " + std::to_string(big));
                expected = 413;
            }
            // Only the head goes out here. If the service waited for the body before answering,
            // the read below would run into its 30 seconds and the status would be 0.
            s.send(head(_port, "POST /auth/login HTTP/1.1", h));
            // The answer comes from the head alone, and the connection is closed: the body is never read.
            const std::string answer = s.read(30000);
            QCOMPARE(Sock::status(answer), expected);
            QVERIFY2(answer.find("\"message\"") != std::string::npos, answer.c_str());
            QVERIFY(s.closed);
            std::string body(big, attack == "gzip" ? '\x1f' : 'a');
            // The kernel may still accept some bytes after the service has closed, so the check
            // asks for less than the whole body and not for zero.
            QVERIFY(s.send(body) < body.size());
        } else if (attack == "line") {
            const std::string line = "GET /" + std::string(20u << 20, 'a');
            // The line is a little over 20 MB and never ends, so a service that kept buffering
            // would take all of it. A short send shows that it stopped.
            QVERIFY(s.send(line) < line.size());
            const std::string answer = s.read(30000);
            const int status = Sock::status(answer);
            // Status 0 is allowed because a close in the middle of sending can reset the
            // connection and lose the answer. If an answer does arrive, it must be a 4xx.
            QVERIFY2(status == 0 || (status >= 400 && status < 500), answer.substr(0, 200).c_str());
            QVERIFY(s.closed);
        } else {
            size_t sent = s.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) + "\r\n");
            const std::string pad(8192, 'x');
            bool refused = false;
            // All headers together would come to more than 160 MB. The loop ends at the first line
            // that is not taken whole, so a service with a limit sees only a part of that.
            for (int i = 0; i < 20000 && !refused; ++i) {
                const std::string line = "X-Pad-" + std::to_string(i) + ": " + pad + "\r\n";
                const size_t n = s.send(line);
                sent += n;
                refused = n < line.size();
            }
            QVERIFY2(refused, "all 20,000 headers were taken");
            const std::string answer = s.read(30000);
            const int status = Sock::status(answer);
            QVERIFY2(status == 0 || (status >= 400 && status < 500), answer.substr(0, 200).c_str());
            QVERIFY(s.closed);
        }
        // The service is still there for everyone else.
        EXPECT_STATUS(_api->get("/health"), 200);
    }

    void slowAndIdleClientsHoldNobodyBack()
    {
        std::vector<std::unique_ptr<Sock>> dribblers, idle;
        // Eight of each kind: as many dribblers as the service has workers. If each slow client
        // held a worker, none would be left for the /health checks below.
        for (int i = 0; i < 8; ++i) {
            dribblers.push_back(std::make_unique<Sock>(_port));
            QVERIFY(dribblers.back()->connected());
            // The head stops inside a header value, with no line end. Each later "a" only makes
            // that value longer, so the request is never complete.
            dribblers.back()->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) + "\r\nX-Slow: ");
            idle.push_back(std::make_unique<Sock>(_port));
            QVERIFY(idle.back()->connected());
            idle.back()->send(head(_port, "GET /health HTTP/1.1", {}));
            QCOMPARE(Sock::status(idle.back()->read(10000)), 200);  // answered, then kept alive and silent
        }
        QElapsedTimer held;
        held.start();
        int checks = 0;
        // For the first 8 seconds each round checks /health. After that the loop only waits for
        // the dribblers to be cut, and gives up at 25 seconds.
        while (held.elapsed() < 25000) {
            bool allCut = true;
            for (auto& d : dribblers) {
                if (!d->closed) {
                    d->send("a");  // a byte every second or so: never silent long enough for the idle limit
                    // The answer does not matter here; reading is what notices a close. With eight
                    // silent connections a round spends about 800 ms in these reads.
                    d->read(50);
                }
                allCut = allCut && d->closed;
            }
            if (held.elapsed() < 8000) {
                QElapsedTimer t;
                t.start();
                EXPECT_STATUS(_api->get("/health"), 200);
                QVERIFY2(t.elapsed() < 5000, qPrintable(QString("/health took %1 ms").arg(t.elapsed())));
                ++checks;
            } else if (allCut) {
                break;
            }
            QThread::msleep(900);
        }
        // A round takes about 1.7 s, 800 ms of reads and 900 ms of sleep, so about five checks fit
        // into 8 seconds. Fewer than four would mean that the service was hardly tested under
        // load.
        QVERIFY(checks >= 4);
        // Neither kind keeps its connection: the head has a deadline, silence has a limit.
        for (auto& d : dribblers) QVERIFY2(d->closed, "a dribbling client kept its connection");
        for (auto& i : idle) {
            // Nothing has read from these sockets since their first answer, so a close that
            // happened long ago shows only now.
            i->read(10000);
            QVERIFY2(i->closed, "an idle kept-alive connection was never closed");
        }
    }

    // ---- browser reach ----

    void browserReach_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("status");
        // Data functions run after initTestCase, so the port is already known when the rows are
        // built.
        const QString port = QString::number(_service.port());
        QTest::newRow("text/plain body") << "127.0.0.1:" + port << "text/plain" << 415;
        QTest::newRow("form body") << "127.0.0.1:" + port << "application/x-www-form-urlencoded" << 415;
        // An empty type makes the test leave the header out altogether, not send it empty.
        QTest::newRow("no type") << "127.0.0.1:" + port << "" << 415;
        // The type is right in both 421 rows, so only the Host can be the reason for the refusal.
        // The next row shows that the port counts too, not just the name.
        QTest::newRow("foreign host (rebinding)") << "evil.example:" + port << "application/json" << 421;
        QTest::newRow("right name, wrong port") << "127.0.0.1:1"
                                                << "application/json" << 421;
        // The three rows with 400 are the ones that get through: both loopback names, letter case
        // in host and type, and a charset parameter must not matter.
        QTest::newRow("localhost") << "localhost:" + port << "application/json" << 400;
        QTest::newRow("IPv6 loopback") << "[::1]:" + port << "application/json; charset=utf-8" << 400;
        QTest::newRow("upper case") << "LOCALHOST:" + port << "Application/JSON" << 400;
    }
    void browserReach()
    {
        QFETCH(QString, host);
        QFETCH(QString, contentType);
        QFETCH(int, status);
        // A body the login refuses (400) shows that the request got through to the handler.
        const std::string body = R"({"email": 1})";
        // Written by hand and not with head(), because the Host is what varies here.
        std::string t = "POST /auth/login HTTP/1.1\r\nHost: " + host.toStdString() + "\r\n";
        if (!contentType.isEmpty()) t += "Content-Type: " + contentType.toStdString() + "\r\n";
        t += "Origin: http://evil.example\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        auto r = rawExchange(_port, t);
        QVERIFY2(r.status == status, (std::to_string(r.status) + " " + r.head + r.body).c_str());
        // With exceptions turned off, a body that is not JSON parses to a discarded value, and
        // contains() is then false. The test fails with the body shown and does not throw.
        QVERIFY2(json::parse(r.body, nullptr, false).contains("message"), r.body.c_str());
        // Each row sends a foreign Origin. Without any Access-Control header in the answer, a
        // browser does not let a page from that origin read it.
        QVERIFY2(r.head.find("Access-Control") == std::string::npos, r.head.c_str());
    }

    // The counterpart of the "no type" row above: the demand for a JSON type must not hit requests
    // that carry no body.
    void bodilessRequestsNeedNoType()
    {
        Api api(_port);
        auto a = registerFarm(api, "bodiless");
        api.token = a.accessToken;
        EXPECT_STATUS(api.post("/notifications/read-all"), 204);
        EXPECT_STATUS(api.get("/animals"), 200);
        auto id = createAnimal(api, "1")["id"].get<std::string>();
        EXPECT_STATUS(api.del("/animals/" + id), 204);
    }

    // ---- sign-in throttling ----

    void parallelWrongLoginsStopAtTheLimit()
    {
        auto a = registerFarm(*_api, "parallel");
        // The threads only count, and the checks run on the main thread after the joins, since Qt
        // Test's check macros just return from the function they stand in.
        std::atomic<int> wrong{0}, locked{0}, other{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 24; ++i) {  // three times the worker count
            threads.emplace_back([&] {
                Api api(_port);
                auto r = api.post("/auth/login", {{"email", a.email}, {"password", "yanlis-parola"}});
                (r.status == 401 ? wrong : r.status == 429 ? locked : other)++;
            });
        }
        for (auto& t : threads) t.join();
        QCOMPARE(other.load(), 0);
        // The limit must hold while attempts race: if each thread looked at the count before any
        // had recorded its failure, far more than five passwords would be checked.
        QVERIFY2(wrong.load() >= 1 && wrong.load() <= 5, qPrintable(QString("%1 password checks").arg(wrong.load())));
        QCOMPARE(wrong.load() + locked.load(), 24);

        // The same peer is locked out even with the right password; another peer signs in.
        auto r = _api->post("/auth/login", {{"email", a.email}, {"password", a.password}});
        EXPECT_ERROR(r, 429, "");
        QVERIFY(r.body["message"].get<std::string>().find("dakika sonra") != std::string::npos);
        auto body = json{{"email", a.email}, {"password", a.password}}.dump();
        auto fromOther = rawExchange(_port, requestText(_port, "POST", "/auth/login", body), "127.0.0.2");
        QVERIFY2(fromOther.status == 200, (fromOther.head + fromOther.body).c_str());
        QVERIFY(json::parse(fromOther.body).contains("accessToken"));
    }

    void checksPerAccountAreCappedAcrossPeers()
    {
        // A second service where one e-mail gets three password checks a minute from all peers together.
        ServiceProcess service;
        QVERIFY(service.start({}, {{"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "3"}}));
        Api api(service.port());
        auto a = registerFarm(api, "botnet");
        const auto wrong = json{{"email", a.email}, {"password", "yanlis"}}.dump();
        std::vector<int> statuses;
        for (int peer = 2; peer < 7; ++peer) {
            auto r = rawExchange(service.port(), requestText(service.port(), "POST", "/auth/login", wrong),
                                 "127.0.0." + std::to_string(peer));
            statuses.push_back(r.status);
        }
        QCOMPARE(statuses, (std::vector<int>{401, 401, 401, 429, 429}));
    }

    void wrongPasswordsOnAccountDeletionAreThrottled()
    {
        Api api(_port);
        auto a = registerFarm(api, "delete-me");
        api.token = a.accessToken;
        for (int i = 0; i < 5; ++i) EXPECT_ERROR(api.del("/auth/me", {{"password", "yanlis"}}), 403, "");
        EXPECT_ERROR(api.del("/auth/me", {{"password", "yanlis"}}), 429, "");
        // The right password is refused as well. If it were let through, the change from 429 to
        // success would tell a guesser which one it is.
        EXPECT_ERROR(api.del("/auth/me", {{"password", a.password}}), 429, "");
        EXPECT_STATUS(api.get("/animals"), 200);  // the account is still there
    }

    // ---- refresh grace ----

    void refreshRepeatedWithinGraceGivesTheSamePair()
    {
        auto a = registerFarm(*_api, "grace");
        // Four refreshes with one token at once (a lost answer and its retries): one pair for all.
        std::vector<Reply> replies(4);
        std::vector<std::thread> threads;
        for (auto& r : replies) {
            threads.emplace_back([&, token = a.refreshToken] {
                r = Api(_port).post("/auth/refresh", {{"refreshToken", token}});
            });
        }
        for (auto& t : threads) t.join();
        for (const auto& r : replies) {
            EXPECT_STATUS(r, 200);
            QCOMPARE(r.body["refreshToken"], replies[0].body["refreshToken"]);
            QCOMPARE(r.body["accessToken"], replies[0].body["accessToken"]);
        }
        // The token is still replaced on refresh; the grace only makes repeats agree on the same
        // replacement.
        QVERIFY(replies[0].body["refreshToken"] != a.refreshToken);
        // The session lives on with that pair.
        Api api(_port);
        api.token = replies[0].body["accessToken"];
        EXPECT_STATUS(api.get("/animals"), 200);
        auto next = _api->post("/auth/refresh", {{"refreshToken", replies[0].body["refreshToken"]}});
        EXPECT_STATUS(next, 200);
        api.token = next.body["accessToken"];
        EXPECT_STATUS(api.get("/animals"), 200);
    }

    void reuseAfterGraceRevokesTheFamily()
    {
        ServiceProcess service;
        // With no grace at all, the second use of a token counts as reuse even when it follows at
        // once, so the test needs no waiting.
        QVERIFY(service.start({}, {{"KORAVEL_REFRESH_GRACE_SECONDS", "0"}}));
        Api api(service.port());
        auto a = registerFarm(api, "nograce");
        auto first = api.post("/auth/refresh", {{"refreshToken", a.refreshToken}});
        EXPECT_STATUS(first, 200);
        EXPECT_ERROR(api.post("/auth/refresh", {{"refreshToken", a.refreshToken}}), 401, "");
        // The pair from the first, rightful refresh dies too. After a reuse the service cannot
        // tell which holder is the real one, so both the access token and the new refresh token
        // must stop working.
        api.token = first.body["accessToken"];
        EXPECT_ERROR(api.get("/animals"), 401, "");
        EXPECT_ERROR(api.post("/auth/refresh", {{"refreshToken", first.body["refreshToken"]}}), 401, "");
    }

    // ---- idempotent POSTs ----

    void repeatedPostActsOnce()
    {
        Api api(_port);
        auto a = registerFarm(api, "idem");
        api.token = a.accessToken;
        // The header stays on this client for each request until headers.clear() below, which is
        // why the post of animal 79 carries the same key.
        api.headers["Idempotency-Key"] = "kayit-1";
        const json animal = {{"animalNo", "77"}, {"earTagNo", "TR77"}};
        auto first = api.post("/animals", animal);
        EXPECT_STATUS(first, 201);
        auto again = api.post("/animals", animal);
        EXPECT_STATUS(again, 201);
        // Equal bytes, the generated id included, show that the first answer was repeated and no
        // second record was made.
        QCOMPARE(again.raw, first.raw);

        // Racing repeats of another record: still one record, one answer.
        std::vector<Reply> replies(4);
        std::vector<std::thread> threads;
        for (auto& r : replies) {
            threads.emplace_back([&] {
                Api racer(_port);
                racer.token = a.accessToken;
                racer.headers["Idempotency-Key"] = "kayit-2";
                r = racer.post("/animals", {{"animalNo", "78"}, {"earTagNo", "TR78"}});
            });
        }
        for (auto& t : threads) t.join();
        for (const auto& r : replies) {
            EXPECT_STATUS(r, 201);
            QCOMPARE(r.raw, replies[0].raw);
        }

        auto other = api.post("/animals", {{"animalNo", "79"}, {"earTagNo", "TR79"}});  // key kayit-1 again
        // A key belongs to the request it was first used with. Repeating the old answer for a
        // different body would tell the client that animal 79 was saved.
        EXPECT_ERROR(other, 422, "");
        api.headers.clear();
        auto list = api.get("/animals");
        // Animals 77 and 78. The repeats added nothing, and neither did the refused 79.
        QCOMPARE(list.body["total"].get<int>(), 2);

        // Another account may use the same key for its own record.
        Api stranger(_port);
        stranger.token = registerFarm(stranger, "idem-other").accessToken;
        stranger.headers["Idempotency-Key"] = "kayit-1";
        EXPECT_STATUS(stranger.post("/animals", animal), 201);

        // Deleting an account deletes its kept answers, and only its own.
        koravel::db::Connection db(_service.database().toStdString());
        const char* count = "SELECT count(*) FROM idempotent_answers";
        const std::int64_t before = db.scalar(count);
        // At least three answers are kept: two for this account and one for the stranger. Other
        // tests share the database, so the exact number is not fixed.
        QVERIFY(before >= 3);
        stranger.headers.clear();
        // The password has to be the one registerFarm gives its accounts.
        EXPECT_STATUS(stranger.del("/auth/me", {{"password", "parola123"}}), 204);
        QCOMPARE(db.scalar(count), before - 1);
    }

    // ---- files ----

    void dataFolderAndFilesArePrivate()
    {
        ServiceProcess service;
        const QString dir = service.dataDir() + "/data";
        QVERIFY(QDir().mkpath(dir));
        // The folder exists with open permissions before the first start, so the test shows that
        // the service tightens a folder it finds, not only one it creates.
        QVERIFY(QFile::setPermissions(dir,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther));
        QCOMPARE(mode(dir), QString("755"));
        QVERIFY(service.start());
        Api api(service.port());
        // Writes to the database before the modes are checked, as the -wal and -shm files belong
        // to a database in use.
        registerFarm(api, "files");
        QCOMPARE(mode(dir), QString("700"));
        for (const char* f : {"/koravel.db", "/koravel.db-wal", "/koravel.db-shm", "/signing.key"}) {
            if (service.onPostgres() && QString(f).startsWith("/koravel.db")) continue;  // no database file
            QCOMPARE(mode(dir + f), QString("600"));
        }

        // A key file that others can read, or that belongs to someone else, stops the start.
        service.stop();
        QFile::setPermissions(dir + "/signing.key",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
        QVERIFY(!service.restart());
        QVERIFY(QFile::setPermissions(dir + "/signing.key", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // The start works again once only the mode is put back, so the refusal before it came from
        // the permissions and nothing else.
        QVERIFY(service.restart());
        service.stop();
        // The skip ends the function here, so the checks of the log text below also run only as
        // root.
        if (::geteuid() != 0) QSKIP("changing a file's owner needs root");
        // The mode is still 600, which leaves the owner as the only thing wrong with the file.
        QCOMPARE(::chown((dir + "/signing.key").toLocal8Bit().constData(), 65534, 65534), 0);
        QVERIFY(!service.restart());
        // The texts of both refused starts are looked for in this one file, so it has to keep its
        // content across restarts.
        QFile log(service.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains("signing.key") && text.contains("another user"), qPrintable(text));
        QVERIFY2(text.contains("readable by others"), qPrintable(text));
    }

    // ---- validation ----

    void daysAndTexts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::newRow("birth before 1900")
            << "/animals" << QByteArray(R"({"animalNo":"A1","earTagNo":"E1","birthDate":"1899-12-31"})") << 400
            << "birthDate";
        // The doubled backslash sends a JSON escape, not a raw byte. The character comes into
        // being only when the service parses the body, so checking the raw request would not find
        // it.
        QTest::newRow("NUL in a tag") << "/animals" << QByteArray("{\"animalNo\":\"A\\u0000\",\"earTagNo\":\"E2\"}")
                                      << 400 << "animalNo";
        QTest::newRow("right-to-left override")
            << "/animals" << QByteArray("{\"animalNo\":\"A3\",\"earTagNo\":\"E\\u202e3\"}") << 400 << "earTagNo";
        QTest::newRow("zero-width space")
            << "/animals" << QByteArray("{\"animalNo\":\"A\\u200b4\",\"earTagNo\":\"E4\"}") << 400 << "animalNo";
        QTest::newRow("line break in a tag")
            << "/animals" << QByteArray("{\"animalNo\":\"A\\n5\",\"earTagNo\":\"E5\"}") << 400 << "animalNo";
        QTest::newRow("plain tag") << "/animals" << QByteArray(R"({"animalNo":"Ü-6","earTagNo":"E6"})") << 201 << "";
        // U followed by the combining diaeresis U+0308 is the same text as the "Ü" of the row
        // before, so it must count as a duplicate. The ear tag differs, which leaves the animal
        // number as the only clash.
        QTest::newRow("the same tag decomposed")
            << "/animals" << QByteArray("{\"animalNo\":\"U\\u0308-6\",\"earTagNo\":\"E7\"}") << 409 << "";
    }
    void daysAndTexts()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, field);
        // Static, so that all rows act on one account. The 409 row relies on this and on the plain
        // tag row having run first; run alone, it would find no duplicate.
        static Api api = [this] {
            Api a(_port);
            a.token = registerFarm(a, "texts").accessToken;
            return a;
        }();
        auto r = api.postRaw(path.toStdString(), body.toStdString());
        if (status >= 400)
            EXPECT_ERROR(r, status, field.toStdString());
        else
            EXPECT_STATUS(r, status);
    }

    void futureDays()
    {
        // KORAVEL_TODAY fixes today at 2026-03-01 for this service: the last day allowed is 2028-03-01.
        ServiceProcess service;
        QVERIFY(service.start({}, {{"KORAVEL_TODAY", "2026-03-01"}}));
        Api api(service.port());
        api.token = registerFarm(api, "future").accessToken;
        const std::string cow = createAnimal(api, "1", {{"gender", "FEMALE"}})["id"];
        auto type = api.post("/vaccine-types", {{"name", "Şap"}, {"intervalDays", 180}});
        EXPECT_STATUS(type, 201);
        const std::string typeId = type.body["id"];
        // A planned application ahead of today is accepted; one beyond the range is not.
        EXPECT_STATUS(
            api.post("/vaccine-records", {{"animalId", cow}, {"vaccineTypeId", typeId}, {"givenDate", "2026-03-20"}}),
            201);
        EXPECT_ERROR(
            api.post("/vaccine-records", {{"animalId", cow}, {"vaccineTypeId", typeId}, {"givenDate", "2999-12-31"}}),
            400, "givenDate");
        EXPECT_ERROR(api.post("/reproductive-events",
                              {{"animalId", cow}, {"eventType", "INSEMINATION"}, {"eventDate", "2999-12-31"}}),
                     400, "eventDate");
        // The list must still build with the planned application, 19 days ahead, among the
        // records.
        EXPECT_STATUS(api.get("/notifications"), 200);
        // A birth ahead of today: no calf born in the future; the event alone is kept.
        auto calf = api.post("/reproductive-events",
                             {{"animalId", cow},
                              {"eventType", "BIRTH"},
                              {"eventDate", "2026-03-05"},
                              {"calfAnimalNo", "B1"},
                              {"calfEarTagNo", "TRB1"}});
        // The refusal covers the whole event: the same birth is accepted right after without the
        // calf fields, and the total of 1 at the end shows that no calf was left behind.
        EXPECT_ERROR(calf, 400, "calfAnimalNo");
        EXPECT_STATUS(
            api.post("/reproductive-events", {{"animalId", cow}, {"eventType", "BIRTH"}, {"eventDate", "2026-03-05"}}),
            201);
        QCOMPARE(api.get("/animals").body["total"].get<int>(), 1);
    }

    void emailsFoldWithoutTheTurkishRule()
    {
        Api api(_port);
        auto reg = [&](const std::string& email) {
            return api.post("/auth/register",
                            {{"username", "A"}, {"farmName", "F"}, {"email", email}, {"password", "parola123"}});
        };
        // The two addresses differ only in their first letter, dotless ı against i. Folding one
        // into the other would turn the second registration into a 409 and lock that person out.
        EXPECT_STATUS(reg("ılgın@example.com"), 201);
        EXPECT_STATUS(reg("ilgın@example.com"), 201);  // another address, another account
        EXPECT_STATUS(reg("Ayse.Kaya@Example.com"), 201);
        EXPECT_ERROR(reg("ayse.kaya@example.COM"), 409, "");
        // Login has to fold the address in the same way as registration, or an account could not
        // be reached with other capitals.
        EXPECT_STATUS(api.post("/auth/login", {{"email", "AYSE.KAYA@example.com"}, {"password", "parola123"}}), 200);
    }

    // ---- the access log ----

    void accessLogEscapesThePath()
    {
        // The path carries an encoded line feed and escape character, and the query a secret. The
        // log must keep the path encoded as it was sent and drop the query.
        auto r = rawExchange(_port, requestText(_port, "GET", "/yok%0AGET%20/sahte%20200%1B[31m?token=gizli"));
        QCOMPARE(r.status, 404);
        // Here the escape byte is sent raw. The service may refuse or answer this request, so the
        // reply is not checked; only what reaches the log counts.
        auto raw =
            rawExchange(_port, "GET /ham\x1b[2J HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) + "\r\n\r\n");
        // The log line may be written after the answer has gone out, so the service gets a moment
        // before the file is read.
        QThread::msleep(200);
        QFile log(_service.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY2(text.contains("GET /yok%0AGET%20/sahte%20200%1B[31m 404\n"), text.right(500).constData());
        // The log belongs to the shared service, so this also covers the lines left by earlier
        // tests.
        QVERIFY(!text.contains('\x1b'));
        QVERIFY(!text.contains("gizli"));
        // Had the %0A been written decoded, the rest of the path would stand on a line of its own
        // and look like a request for /sahte answered with 200.
        for (const QByteArray& line : text.split('\n')) QVERIFY2(!line.startsWith("GET /sahte"), line.constData());
        Q_UNUSED(raw);
    }
};

// Runs without a display. The include after it is needed because a class with Q_OBJECT is defined
// in a .cpp file, so the code moc generates has to be compiled in here.
QTEST_GUILESS_MAIN(TestHardening)
#include "test_hardening.moc"
