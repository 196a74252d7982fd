// The HTTP layer as an attacker and a crowd of farmers meet it: long paths, forwarded clients behind
// a trusted proxy, the export lane, the wait for a worker, bodies on their way, and the heads the
// library answers by itself. Outcomes only; every limit is generous for the sanitizers.
#include "auth/accounts.h"
#include "checks.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "http/forwarded.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

using namespace koravel::test;

namespace {

// A connection from a chosen loopback address (127.0.0.x) that sends what it is given and is read
// when the test wants: for requests held half-sent and connections held open.
class Peer {
public:
    Peer(int port, const std::string& from = "127.0.0.1")
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(_fd);
            _fd = -1;
        }
        timeval limit{10, 0};
        if (_fd >= 0) ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Peer() { close(); }
    bool connected() const { return _fd >= 0; }
    void close()
    {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    bool send(const std::string& data)
    {
        for (size_t sent = 0; sent < data.size();) {
            const ssize_t n = ::send(_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // One whole answer (head and the body its Content-Length gives), or what came before a close or
    // the time limit.
    std::string answer(int ms)
    {
        QElapsedTimer t;
        t.start();
        size_t wanted = std::string::npos;
        while (!closed && _in.size() < wanted && t.elapsed() < ms) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            _in.append(buf, static_cast<size_t>(n));
            const auto end = _in.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                std::string head = _in.substr(0, end);
                for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                const auto cl = head.find("content-length:");
                wanted = end + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15)));
            }
        }
        std::string out = _in.substr(0, std::min(wanted, _in.size()));
        _in.erase(0, out.size());
        return out;
    }
    bool closed = false;

private:
    int _fd = -1;
    std::string _in;
};

int statusOf(const std::string& answer)
{
    return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string bodyOf(const std::string& answer)
{
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string messageOf(const std::string& answer)
{
    const auto j = json::parse(bodyOf(answer), nullptr, false);
    return j.is_object() && j.contains("message") && j["message"].is_string() ? j["message"].get<std::string>() : "";
}

bool hasHeader(const std::string& answer, const std::string& nameAndValue)
{
    return answer.substr(0, answer.find("\r\n\r\n")).find("\r\n" + nameAndValue + "\r\n") != std::string::npos;
}

std::string login(int port, const std::string& email, const std::string& password,
                  const std::map<std::string, std::string>& headers = {})
{
    return requestText(port, "POST", "/auth/login", json{{"email", email}, {"password", password}}.dump(), headers);
}

int loginStatus(int port, const std::string& email, const std::string& password,
                const std::map<std::string, std::string>& headers, const std::string& from = {})
{
    return rawExchange(port, login(port, email, password, headers), from).status;
}

QString stderrOf(const ServiceProcess& s)
{
    QFile f(s.dataDir() + "/stderr.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Waits (bounded) until the service's log holds the text.
bool logShows(const ServiceProcess& s, const QString& text, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (stderrOf(s).contains(text)) return true;
        QThread::msleep(100);
    }
    return false;
}

// Adds breeding animals to the farm of `email` straight into the database of a running service.
void addBreedingAnimals(const ServiceProcess& s, const std::string& email, int count)
{
    koravel::db::Database database(s.database().toStdString());
    auto& c = database.conn();
    const auto user = koravel::auth::findByEmail(c, email);
    QVERIFY(user);
    koravel::db::Transaction tx(c, koravel::db::Transaction::Kind::Write);
    for (int i = 1; i <= count; ++i) {
        koravel::herd::AnimalFields f;
        f.animalNo = "A" + std::to_string(i);
        f.earTagNo = "TR" + std::to_string(10000000 + i);
        f.birthDate = "2020-03-0" + std::to_string(1 + i % 9);
        f.gender = "FEMALE";
        koravel::herd::insertAnimal(c, user->farmId, f);
    }
    tx.commit();
}

}  // namespace

class TestAttackHttp : public QObject {
    Q_OBJECT

    ServiceProcess _service;
    int _port = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(_service.start());
        _port = _service.port();
    }

    // ---- paths ----

    void longPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString tooLong = "İstenen adres çok uzun.", unknown = "İstenen adres bulunamadı.";
        // Once a stack overflow of the pattern matcher: a letter per level of recursion.
        QTest::newRow("26,500 letters after /animals/") << "/animals/" + QString(26500, 'a') << 414 << tooLong;
        QTest::newRow("one byte over 2 KiB") << "/" + QString(2048, 'a') << 414 << tooLong;
        QTest::newRow("2 KiB as sent, short once decoded") << "/animals/" + QString("%41").repeated(700) << 414 << tooLong;
        QTest::newRow("exactly 2 KiB") << "/" + QString(2047, 'a') << 404 << unknown;
        QTest::newRow("1,500 characters on a known route") << "/animals/" + QString(1491, 'b') << 404 << unknown;
        QTest::newRow("an id of 65 characters") << "/animals/" + QString(65, 'c') << 404 << unknown;
        QTest::newRow("an encoded slash in an id") << "/animals/abc%2Fdef" << 404 << unknown;
    }
    void longPaths()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, message);
        // No token: routing comes before authentication, and these never reach a handler.
        const auto r = rawExchange(_port, requestText(_port, "GET", path.toStdString()));
        QVERIFY2(r.status == status, (std::to_string(r.status) + " " + r.head.substr(0, 200)).c_str());
        QCOMPARE(QString::fromStdString(json::parse(r.body, nullptr, false).value("message", "")), message);
        EXPECT_STATUS(Api(_port).get("/health"), 200);
        // The access log names the request in one bounded line, however long the path was.
        QVERIFY(logShows(_service, "GET /health 200\n"));
        for (const QString& line : stderrOf(_service).split('\n'))
            QVERIFY2(line.size() <= 2100, qPrintable(line.left(80) + "... of " + QString::number(line.size())));
    }

    // ---- forwarded clients ----

    void forwardedClient_data()
    {
        QTest::addColumn<QString>("forwardedFor");
        QTest::addColumn<QString>("realIp");
        QTest::addColumn<QString>("client");  // empty: nobody usable is named
        QTest::newRow("one hop") << "203.0.113.7" << "" << "203.0.113.7";
        QTest::newRow("a forged entry left of the proxy's") << "198.51.100.9, 203.0.113.7" << "" << "203.0.113.7";
        QTest::newRow("trusted hops on the right are skipped") << "203.0.113.7, 10.0.0.2" << "" << "203.0.113.7";
        QTest::newRow("only trusted hops") << "10.0.0.2,127.0.0.1" << "" << "10.0.0.2";
        QTest::newRow("garbage further left is never read") << "<script>, 203.0.113.7" << "" << "203.0.113.7";
        QTest::newRow("garbage on the right") << "203.0.113.7, bozuk" << "" << "";
        QTest::newRow("empty entry") << "203.0.113.7," << "" << "";
        QTest::newRow("IPv6 in brackets with a port") << "[2001:DB8::1]:443" << "" << "2001:db8::1";
        QTest::newRow("IPv4 with a port") << "203.0.113.7:5000" << "" << "203.0.113.7";
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:203.0.113.7" << "" << "203.0.113.7";
        QTest::newRow("a name is not an address") << "ciftlik.example.org" << "" << "";
        QTest::newRow("X-Real-IP without X-Forwarded-For") << "" << "203.0.113.8" << "203.0.113.8";
        QTest::newRow("X-Forwarded-For wins over X-Real-IP") << "203.0.113.7" << "203.0.113.8" << "203.0.113.7";
        QTest::newRow("neither") << "" << "" << "";
    }
    void forwardedClient()
    {
        QFETCH(QString, forwardedFor);
        QFETCH(QString, realIp);
        QFETCH(QString, client);
        const std::set<std::string> trusted = {"127.0.0.1", "10.0.0.2"};
        const auto named = koravel::http::forwardedClient(forwardedFor.toStdString(), realIp.toStdString(), trusted);
        QCOMPARE(QString::fromStdString(named.value_or("")), client);
    }

    void throttlingFollowsTheForwardedClient()
    {
        ServiceProcess proxied;
        QVERIFY(proxied.start({"--trusted-proxy", "127.0.0.1"}));
        const int port = proxied.port();
        const auto a = registerFarm(Api(port), "proxied");
        const std::map<std::string, std::string> clientA = {{"X-Forwarded-For", "203.0.113.7"}},
                                                 clientB = {{"X-Forwarded-For", "198.51.100.9"}},
                                                 forgedB = {{"X-Forwarded-For", "198.51.100.9, 203.0.113.7"}};
        for (int i = 0; i < 5; ++i) QCOMPARE(loginStatus(port, a.email, "yanlis", clientA), 401);
        QCOMPARE(loginStatus(port, a.email, "yanlis", clientA), 429);
        // Naming another address in front of the proxy's entry does not leave the throttle.
        QCOMPARE(loginStatus(port, a.email, a.password, forgedB), 429);
        // Another farmer behind the same proxy is a client of their own.
        QCOMPARE(loginStatus(port, a.email, "yanlis", clientB), 401);
        QCOMPARE(loginStatus(port, a.email, a.password, clientB), 200);
        QCOMPARE(loginStatus(port, a.email, a.password, {{"X-Real-IP", "192.0.2.44"}}), 200);
    }

    void forwardedHeadersOfUntrustedPeersAreIgnored()
    {
        // The test's own service trusts no proxy: whatever X-Forwarded-For says, it is one client.
        const auto a = registerFarm(Api(_port), "untrusted");
        for (int i = 0; i < 5; ++i) {
            const std::map<std::string, std::string> h = {{"X-Forwarded-For", "203.0.113." + std::to_string(i + 1)},
                                                          {"X-Real-IP", "198.51.100." + std::to_string(i + 1)}};
            QCOMPARE(loginStatus(_port, a.email, "yanlis", h), 401);
        }
        QCOMPARE(loginStatus(_port, a.email, a.password, {{"X-Forwarded-For", "192.0.2.99"}}), 429);
        // A peer that is really another one still signs in.
        QCOMPARE(loginStatus(_port, a.email, a.password, {}, "127.0.0.2"), 200);
    }

    void aTrustedProxyHasNoPerPeerConnectionLimit()
    {
        ServiceProcess proxied;
        QVERIFY(proxied.start({"--trusted-proxy", "127.0.0.1", "--max-connections-per-peer", "2"}));
        const int port = proxied.port();
        const std::string health = requestText(port, "GET", "/health");
        // Connections are counted when they are accepted: all of them are open before any is used.
        std::vector<std::unique_ptr<Peer>> proxy, other;
        for (int i = 0; i < 6; ++i) proxy.push_back(std::make_unique<Peer>(port, "127.0.0.1"));
        for (int i = 0; i < 3; ++i) other.push_back(std::make_unique<Peer>(port, "127.0.0.2"));
        // The proxy's six are all served; any other peer keeps the limit of two.
        for (auto& p : proxy) {
            QVERIFY(p->connected() && p->send(health));
            QCOMPARE(statusOf(p->answer(30000)), 200);
        }
        // (Which of the three is refused depends on the order the service accepted them in.)
        int served = 0, refused = 0;
        for (auto& p : other) {
            p->send(health);
            const int status = statusOf(p->answer(30000));
            served += status == 200;
            refused += status == 0 && p->closed;
        }
        QCOMPARE(served, 2);
        QCOMPARE(refused, 1);
    }

    // ---- lanes ----

    void parallelExportsAreAnsweredOrRefusedNeverLost()
    {
        ServiceProcess service;
        QVERIFY(service.start({"--threads", "2", "--export-workers", "2"}));
        const int port = service.port();
        const auto a = registerFarm(Api(port), "exports");
        addBreedingAnimals(service, a.email, 3000);

        const std::string request = requestText(port, "GET", "/reports/animals/export?format=pdf",
                                                {}, {{"Authorization", "Bearer " + a.accessToken}});
        std::vector<RawReply> replies(8);
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        for (auto& r : replies) {
            threads.emplace_back([&] {
                r = rawExchange(port, request);
                ++finished;
            });
        }
        // The ordinary lane and /health stay open while the export lane is full.
        int healthChecks = 0;
        Api api(port);
        api.token = a.accessToken;
        while (finished.load() < static_cast<int>(replies.size())) {
            EXPECT_STATUS(api.get("/health"), 200);
            EXPECT_STATUS(api.get("/animals", {{"limit", "1"}}), 200);
            ++healthChecks;
            QThread::msleep(100);
        }
        for (auto& t : threads) t.join();
        int delivered = 0, refused = 0;
        for (const auto& r : replies) {
            if (r.status == 200) {
                QVERIFY(r.body.rfind("%PDF", 0) == 0);
                ++delivered;
            } else {
                QVERIFY2(r.status == 429, (std::to_string(r.status) + " " + r.head).c_str());
                QVERIFY2(r.head.find("\r\nRetry-After: ") != std::string::npos, r.head.c_str());
                QCOMPARE(QString::fromStdString(json::parse(r.body).value("message", "")),
                         QString("Şu anda başka raporlar hazırlanıyor. Lütfen biraz sonra tekrar deneyin."));
                ++refused;
            }
        }
        QVERIFY2(delivered >= 1 && refused >= 1, qPrintable(QString("%1 delivered, %2 refused").arg(delivered).arg(refused)));
        QVERIFY(healthChecks >= 1);
        // The lane is free again once they are done.
        EXPECT_STATUS(api.get("/reports/animals/export", {{"format", "xlsx"}}), 200);
    }

    void anExportWhoseClientLeftStops()
    {
        ServiceProcess service;
        QVERIFY(service.start({"--export-workers", "1"}));
        const int port = service.port();
        const auto a = registerFarm(Api(port), "gone");
        addBreedingAnimals(service, a.email, 3000);
        {
            Peer leaving(port);
            QVERIFY(leaving.send(requestText(port, "GET", "/reports/animals/export?format=pdf", {},
                                             {{"Authorization", "Bearer " + a.accessToken}})));
            QThread::msleep(500);  // usually mid-drawing by now; either way it must not be finished
        }
        // 499 in the access log: the connection closed without an answer, the drawing was not finished.
        QVERIFY2(logShows(service, "GET /reports/animals/export 499\n"), qPrintable(stderrOf(service).right(2000)));
        QVERIFY(!stderrOf(service).contains("GET /reports/animals/export 200"));
        Api api(port);
        api.token = a.accessToken;
        EXPECT_STATUS(api.get("/reports/animals/export", {{"format", "xlsx"}}), 200);
    }

    void aRequestWaitingTooLongForAWorkerGets503()
    {
        ServiceProcess service;
        QVERIFY(service.start({"--threads", "1", "--queue-wait", "1"}));
        const int port = service.port();
        const auto a = registerFarm(Api(port), "queue");
        const std::map<std::string, std::string> auth = {{"Authorization", "Bearer " + a.accessToken}};
        // The one worker waits for the database's write lock, which the test holds.
        koravel::db::Connection holder(service.database().toStdString());
        holder.exec(service.onPostgres() ? "BEGIN; LOCK TABLE animals IN ACCESS EXCLUSIVE MODE" : "BEGIN IMMEDIATE");
        Peer first(port), second(port);
        QVERIFY(first.send(requestText(port, "POST", "/animals", R"({"animalNo":"1","earTagNo":"TR1"})", auth)));
        QThread::msleep(300);
        QVERIFY(second.send(requestText(port, "POST", "/animals", R"({"animalNo":"2","earTagNo":"TR2"})", auth)));
        const std::string waited = second.answer(60000);
        QCOMPARE(statusOf(waited), 503);
        QVERIFY2(hasHeader(waited, "Retry-After: 5"), waited.c_str());
        QCOMPARE(QString::fromStdString(messageOf(waited)),
                 QString("Sunucu şu anda çok meşgul. Lütfen birazdan tekrar deneyin."));
        EXPECT_STATUS(Api(port).get("/health"), 200);  // its own lane
        holder.exec("ROLLBACK");
        QCOMPARE(statusOf(first.answer(60000)), 201);
    }

    // ---- bodies on their way ----

    void bodiesInFlightAreCapped()
    {
        ServiceProcess service;
        QVERIFY(service.start({"--max-body", "65536", "--max-body-in-flight-per-peer", "131072",
                               "--max-body-in-flight", "262144"}));
        const int port = service.port();
        const std::string body = "{}" + std::string(65534, ' ');
        const std::string whole = requestText(port, "POST", "/auth/login", body);
        const std::string asking = requestText(port, "POST", "/auth/login", body, {{"Expect", "100-continue"}});
        const std::string head = asking.substr(0, asking.size() - body.size());
        auto heldFrom = [&](const std::string& from) {
            auto p = std::make_unique<Peer>(port, from);
            p->send(head);
            // "100 Continue": the head was taken and its body counted; all but the end of it follows.
            const std::string going = p->answer(30000);
            if (statusOf(going) != 100) qWarning("no 100 Continue: %s", going.c_str());
            p->send(body.substr(0, 60000));
            return p;
        };
        auto refusedFrom = [&](const std::string& from) {
            Peer p(port, from);
            p.send(head);
            return p.answer(30000);
        };
        std::vector<std::unique_ptr<Peer>> held;
        held.push_back(heldFrom("127.0.0.1"));
        held.push_back(heldFrom("127.0.0.1"));
        const std::string perPeer = refusedFrom("127.0.0.1");  // 128 KiB of this peer on their way
        held.push_back(heldFrom("127.0.0.2"));
        held.push_back(heldFrom("127.0.0.2"));
        const std::string total = refusedFrom("127.0.0.3");  // 256 KiB in all
        for (const std::string& refused : {perPeer, total}) {
            QCOMPARE(statusOf(refused), 503);
            QVERIFY2(hasHeader(refused, "Retry-After: 5"), refused.c_str());
            QCOMPARE(QString::fromStdString(messageOf(refused)),
                     QString("Sunucu şu anda çok meşgul. Lütfen birazdan tekrar deneyin."));
        }
        // Finished bodies give their share back: each held request is answered (the login reads "{}").
        for (auto& p : held) {
            QVERIFY(p->send(body.substr(60000)));
            QCOMPARE(statusOf(p->answer(30000)), 400);
        }
        int status = 0;
        for (int attempt = 0; attempt < 50 && status != 400; ++attempt) {
            status = rawExchange(port, whole, "127.0.0.3").status;
            if (status != 400) QThread::msleep(100);
        }
        QCOMPARE(status, 400);
    }

    // ---- heads the library reads first ----

    void malformedHeads_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("jsonAnswer");
        // Ours: a length that two readers could read differently is refused with the usual JSON.
        QTest::newRow("two Content-Length lines") << QByteArray("Content-Length: 2\r\nContent-Length: 3\r\n") << 400 << true;
        // The library's own answers, in HTML, before the service sees the request (the shipped proxy
        // refuses these itself, see service/README.md). "+2" even gets its status line twice.
        QTest::newRow("Content-Length: +2") << QByteArray("Content-Length: +2\r\n") << 400 << false;
    }
    void malformedHeads()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        QFETCH(bool, jsonAnswer);
        Peer p(_port);
        p.send("POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) +
               "\r\nContent-Type: application/json\r\n" + headers.toStdString() + "\r\n{}");
        const std::string answer = p.answer(30000);
        QVERIFY2(statusOf(answer) == status, answer.substr(0, 300).c_str());
        QCOMPARE(!messageOf(answer).empty(), jsonAnswer);
        p.answer(5000);
        QVERIFY2(p.closed, "the connection stayed open after a refused head");
        EXPECT_STATUS(Api(_port).get("/health"), 200);
    }

    void headsOverTheMemoryLimit_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("status");
        QTest::newRow("request line of 40 KiB") << "/animals/" + QString(40000, 'a') << "" << 414;
        QTest::newRow("a header of 40 KiB") << "/health" << "X-Pad: " + QString(40000, 'a') << 431;
    }
    void headsOverTheMemoryLimit()
    {
        QFETCH(QString, line);
        QFETCH(QString, header);
        QFETCH(int, status);
        // Past 32 KiB the head does not fit the connection's memory and the library answers by itself, in
        // HTML; the rest of the head is left unread, so the close may come as a reset that loses it.
        Peer p(_port);
        p.send("GET " + line.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_port) + "\r\n" +
               (header.isEmpty() ? "" : header.toStdString() + "\r\n") + "\r\n");
        const std::string answer = p.answer(30000);
        QVERIFY2(statusOf(answer) == status || statusOf(answer) == 0, answer.substr(0, 300).c_str());
        QVERIFY(messageOf(answer).empty());
        p.answer(5000);
        QVERIFY(p.closed);
        EXPECT_STATUS(Api(_port).get("/health"), 200);
    }
};

QTEST_GUILESS_MAIN(TestAttackHttp)
#include "test_attack_http.moc"
