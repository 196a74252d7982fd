/*
 * Runs the service as a child process and speaks HTTP to it on behalf of the tests.
 * ServiceProcess::start keeps the arguments and environment and hands over to restart, which
 * spawns the program, reads the chosen port from its standard output and polls /health, so port()
 * is meaningful only after a true result. Api opens a new client on that port for each request and
 * turns the answer into a Reply. rawExchange works below that client, on a bare socket, usually
 * with text from requestText. registerFarm and createAnimal build test data through Api.
 */
#include "harness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace koravel::test {

// An empty variable counts as unset, so the path compiled in by the build is used then too.
QString serviceBinary()
{
    QString fromEnv = qEnvironmentVariable("KORAVEL_SERVICE_BIN");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStringLiteral(KORAVEL_SERVICE_BIN_DEFAULT);
}

// The comparison is exact and case-sensitive: unset or any other text means the SQLite file.
bool testingPostgres() { return qEnvironmentVariable("KORAVEL_TEST_BACKEND") == QLatin1String("postgres"); }

namespace {

// The default folder applies only when the variable is unset.
QString _pgTool(const char* name)
{
    const QString dir = qEnvironmentVariable("KORAVEL_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
    return dir + "/" + name;
}

// createdb / dropdb against the test cluster; false when the tool fails.
bool _pgRun(const char* tool, const QStringList& args)
{
    QProcess p;
    // Merged so that readAll in the warning below also holds what the tool wrote to standard
    // error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(_pgTool(tool), QStringList{"-h", qEnvironmentVariable("KORAVEL_TEST_PG_HOST"), "-U", "koravel"} + args);
    // A tool that cannot be started fails here as well, because waitForFinished then returns
    // false.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", tool, p.readAll().constData());
        return false;
    }
    return true;
}

}  // namespace

QString newPostgresDatabase()
{
    const QString host = qEnvironmentVariable("KORAVEL_TEST_PG_HOST");
    if (host.isEmpty()) {
        qWarning("KORAVEL_TEST_BACKEND=postgres needs KORAVEL_TEST_PG_HOST (the cluster's socket folder)");
        return {};
    }
    // Id128 gives 32 hex digits without braces or hyphens, so the name needs no quoting or URL
    // encoding. With the prefix it is 40 characters, within PostgreSQL's 63-byte limit for
    // identifiers.
    const QString name = "koravel_" + QUuid::createUuid().toString(QUuid::Id128);
    if (!_pgRun("createdb", {name})) return {};
    // The authority after the two slashes is empty, so the host comes from the query, where it can
    // be a socket folder. The destructor of ServiceProcess cuts the name out of exactly this
    // shape.
    return "postgresql:///" + name + "?host=" + host + "&user=koravel";
}

ServiceProcess::ServiceProcess() = default;

// The service is stopped before its database is dropped, so it can still shut down in an orderly
// way.
ServiceProcess::~ServiceProcess()
{
    stop();
    if (!_database.isEmpty()) _pgRun("dropdb", {"--force", _database.section('/', 3).section('?', 0, 0)});
}

// On PostgreSQL the URL exists only after the first start; before that this gives the SQLite path.
QString ServiceProcess::database() const { return _database.isEmpty() ? dataFolder() + "/koravel.db" : _database; }

bool ServiceProcess::start(const QStringList& extraArgs, const std::map<QString, QString>& env)
{
    // The service closes a connection whose request it refuses early; writing on into it must fail the
    // write, not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // Kept so that a later restart runs with the same settings.
    _args = extraArgs;
    _env = env;
    return restart();
}

// Ends a running process first, then spawns a new one on the same data. Waiting for the port and
// for /health share one 60-second timer.
bool ServiceProcess::restart()
{
    stop();
    // Created on the first start only; later restarts find _database set and keep their records.
    if (testingPostgres() && _database.isEmpty()) {
        // A database of its own, so that the tests run side by side; it goes with this object.
        _database = newPostgresDatabase();
        if (_database.isEmpty()) return false;
        // The maintenance commands a test runs (add-account, reset-password) reach the same database.
        qputenv("KORAVEL_DATABASE_URL", _database.toUtf8());
    }
    _proc = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    if (!_database.isEmpty()) environment.insert("KORAVEL_DATABASE_URL", _database);
    // Inserted last, so a test's entry replaces an inherited variable, or the database URL above,
    // of the same name.
    for (const auto& [k, v] : _env) environment.insert(k, v);
    _proc->setProcessEnvironment(environment);
    // Standard output is searched for the port, so standard error goes to a file of its own.
    // Append keeps the log of earlier runs across restarts.
    _proc->setProcessChannelMode(QProcess::SeparateChannels);
    _proc->setStandardErrorFile(_data.filePath("stderr.log"), QIODevice::Append);
    // Port 0 lets the system pick a free port, so services of parallel tests do not collide.
    QStringList args = {"--listen", "127.0.0.1:0", "--data", dataFolder()};
    args += _args;
    _proc->start(serviceBinary(), args);
    if (!_proc->waitForStarted(10000)) return false;

    static const QRegularExpression listening("listening on https?://[^:]+:(\\d+)");
    QElapsedTimer timer;
    timer.start();
    // Cleared so that the line of an earlier run cannot supply its old port.
    _stdout.clear();
    _port = 0;
    while (_port == 0 && timer.elapsed() < 60000) {
        // A program that exits early, for example over a bad argument, fails at once instead of
        // using up the minute.
        if (_proc->state() != QProcess::Running) return false;
        _proc->waitForReadyRead(200);
        _stdout += QString::fromUtf8(_proc->readAllStandardOutput());
        auto m = listening.match(_stdout);
        if (m.hasMatch()) _port = m.captured(1).toInt();
    }
    if (_port == 0) return false;
    Api api(_port);
    while (timer.elapsed() < 60000) {
        // A refused connection gives status 0 and counts as not ready yet.
        if (api.get("/health").status == 200) return true;
        QThread::msleep(50);
    }
    return false;
}

// With no process held the answer is true. On a timeout the process stays running and owned, so
// the caller can wait again or stop it.
bool ServiceProcess::waitForExit(int ms)
{
    if (!_proc) return true;
    if (_proc->state() != QProcess::NotRunning && !_proc->waitForFinished(ms)) return false;
    // Collected before the reset so that output() holds the last lines too; stop and kill9 drop
    // unread output.
    _stdout += QString::fromUtf8(_proc->readAllStandardOutput());
    _proc.reset();
    return true;
}

// The program gets no chance to shut down, so a following restart works on whatever it had left in
// the data folder.
void ServiceProcess::kill9()
{
    if (!_proc) return;
    _proc->kill();
    _proc->waitForFinished(10000);
    _proc.reset();
}

// Allows 10 seconds for an orderly end before SIGKILL. Does nothing when no process is held, so
// repeated calls are harmless.
void ServiceProcess::stop()
{
    if (!_proc) return;
    if (_proc->state() == QProcess::Running) {
        _proc->terminate();
        if (!_proc->waitForFinished(10000)) {
            _proc->kill();
            _proc->waitForFinished(5000);
        }
    }
    _proc.reset();
}

// Form encoding, meant for query keys and values: "a b&ç" in UTF-8 becomes a+b%26%C3%A7.
std::string urlEncode(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would be an invalid argument to isalnum and a negative
    // index into hex.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

RawReply rawExchange(int port, const std::string& request, const std::string& fromAddress)
{
    // Returned unchanged, with status 0, when no socket or connection can be made.
    RawReply r;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return r;
    if (!fromAddress.empty()) {
        // The local port stays 0, so the system chooses one and only the address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, fromAddress.c_str(), &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return r;
    }
    timeval limit{30, 0};  // a service that neither reads nor closes fails the test instead of hanging it
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    for (size_t sent = 0; sent < request.size();) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        // A failed write ends only the sending: the service may have answered early and closed,
        // and that answer is still read below.
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string in;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    size_t wanted = std::string::npos;  // the whole answer's size once the head is known
    while (std::chrono::steady_clock::now() < until && in.size() < wanted) {
        pollfd p{fd, POLLIN, 0};
        // On a timeout the loop goes round again to check the deadline.
        if (::poll(&p, 1, 500) <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            r.closed = true;
            break;
        }
        in.append(buf, static_cast<size_t>(n));
        auto end = in.find("\r\n\r\n");
        if (end != std::string::npos && wanted == std::string::npos) {
            std::string head = in.substr(0, end);
            // Header names are case-insensitive, so the search runs on a lower-case copy.
            for (auto& ch : head) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            auto cl = head.find("content-length:");
            // The 4 covers the blank line and 15 is the length of "content-length:". With the head
            // ending at 120 and a length of 15, wanted is 139. Without the header the answer is
            // taken to end with the head.
            wanted = end + 4 + (cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 15)));
        }
    }
    // After a complete answer, wait a little for the close that should follow it.
    if (!r.closed) {
        pollfd p{fd, POLLIN, 0};
        char buf[256];
        // Bytes that arrive here are dropped; only an end of stream or an error counts as closed.
        if (::poll(&p, 1, 3000) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) r.closed = true;
    }
    ::close(fd);
    auto end = in.find("\r\n\r\n");
    r.head = in.substr(0, end);
    if (end != std::string::npos) r.body = in.substr(end + 4);
    // In "HTTP/1.1 200" the code starts at index 9 and the text has 12 characters; atoi stops at
    // the space after it.
    if (in.rfind("HTTP/1.", 0) == 0 && in.size() >= 12) r.status = std::atoi(in.c_str() + 9);
    return r;
}

std::string requestText(int port, const std::string& method, const std::string& path, const std::string& body,
                        const std::map<std::string, std::string>& headers)
{
    std::string t = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [k, v] : headers) t += k + ": " + v + "\r\n";
    if (!body.empty()) {
        // A test can send its own type, but the lookup needs this exact spelling.
        if (!headers.count("Content-Type")) t += "Content-Type: application/json\r\n";
        t += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return t + "\r\n" + body;
}

// A new client each time means no connection is carried over between calls. A failed exchange
// returns the default Reply.
Reply Api::_send(const std::string& method, const std::string& path, const std::string& body, const char* type) const
{
    httplib::Client cli("127.0.0.1", _port);
    cli.set_connection_timeout(10, 0);
    cli.set_read_timeout(60, 0);
    cli.set_url_encode(false);  // urlEncode already did it
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    for (const auto& [k, v] : this->headers) headers.emplace(k, v);
    auto call = [&]() -> httplib::Result {
        if (method == "GET") return cli.Get(path, headers);
        if (method == "POST" && body.empty()) return cli.Post(path, headers);
        if (method == "POST") return cli.Post(path, headers, body, type);
        if (method == "PATCH") return cli.Patch(path, headers, body, type);
        if (method == "DELETE" && body.empty()) return cli.Delete(path, headers);
        // Reached by a DELETE with a body, and by any method not named above.
        return cli.Delete(path, headers, body, type);
    };
    auto res = call();
    Reply r;
    if (!res) return r;
    r.status = res->status;
    r.raw = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.contentDisposition = res->get_header_value("Content-Disposition");
    // Parsing without exceptions marks empty or invalid text as discarded; it becomes null here,
    // while raw keeps the text.
    r.body = json::parse(res->body, nullptr, false);
    if (r.body.is_discarded()) r.body = nullptr;
    return r;
}

// Only the query is encoded; the path must already be fit for a URL. {"limit": "50"} on
// /notifications gives /notifications?limit=50.
Reply Api::get(const std::string& path, const std::map<std::string, std::string>& query) const
{
    std::string full = path;
    char sep = '?';
    for (const auto& [k, v] : query) {
        full += sep + urlEncode(k) + "=" + urlEncode(v);
        sep = '&';
    }
    return _send("GET", full, {});
}

Reply Api::post(const std::string& path, const json& body) const
{
    return _send("POST", path, body.is_null() ? std::string() : body.dump());
}

// Sent as it stands but labelled JSON, so a test can post malformed text.
Reply Api::postRaw(const std::string& path, const std::string& body) const { return _send("POST", path, body); }

Reply Api::postFile(const std::string& path, const std::string& body, const std::string& contentType) const
{
    return _send("POST", path, body, contentType.c_str());
}

// A null here is sent as the text null, unlike in post and del, where it means no body.
Reply Api::patch(const std::string& path, const json& body) const { return _send("PATCH", path, body.dump()); }

Reply Api::del(const std::string& path, const json& body) const
{
    return _send("DELETE", path, body.is_null() ? std::string() : body.dump());
}

// The api is const, so its token is not set: the caller copies accessToken into it to act as this
// farm.
Account registerFarm(const Api& api, const std::string& tag)
{
    static std::atomic<int> counter{0};
    Account a;
    a.email = tag + "-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(counter++) +
        "@example.com";
    a.password = "parola123";
    auto r = api.post("/auth/register",
                      {{"username", "Ali"},
                       {"farmName", "Test Çiftliği"},
                       {"email", a.email},
                       {"password", a.password},
                       {"rememberMe", true}});
    if (r.status != 201) qWarning("register failed: %d %s", r.status, r.raw.c_str());
    a.accessToken = r.body.value("accessToken", "");
    a.refreshToken = r.body.value("refreshToken", "");
    return a;
}

json createAnimal(const Api& api, const std::string& no, json fields)
{
    json body = {{"animalNo", no}, {"earTagNo", "TR" + no}};
    // Merged last, so a test can replace either default; "7" alone gives the ear tag TR7.
    body.update(fields);
    auto r = api.post("/animals", body);
    if (r.status != 201) qWarning("create animal failed: %d %s", r.status, r.raw.c_str());
    return r.body;
}

}  // namespace koravel::test
