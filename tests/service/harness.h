// Starts the real koravel-service on a free loopback port with a temporary data folder, and talks
// JSON over HTTP with it. With KORAVEL_TEST_BACKEND=postgres (the service_pg.* tests) each service
// gets its own database in the cluster whose socket folder KORAVEL_TEST_PG_HOST names.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

namespace koravel::test {

using nlohmann::json;

struct Reply {
    int status = 0;  // 0: no answer (connection failure)
    json body;       // parsed JSON, or null when the body is empty or not JSON
    std::string raw;
    std::string contentType;
    std::string contentDisposition;
};

// The path of the program under test: $KORAVEL_SERVICE_BIN or the build's own.
QString serviceBinary();

class ServiceProcess {
public:
    ServiceProcess();
    ~ServiceProcess();
    // Starts the program on 127.0.0.1 with a free port; waits for its "listening" line and GET /health.
    // extraArgs are appended; env entries are added to the environment.
    bool start(const QStringList& extraArgs = {}, const std::map<QString, QString>& env = {});
    bool restart();  // same data folder and settings
    void kill9();    // SIGKILL, then reap
    void stop();     // SIGTERM, then reap
    // True once the program has ended by itself within `ms` (it is then reaped).
    bool waitForExit(int ms);
    int port() const { return _port; }
    QString dataDir() const { return _data.path(); }
    QString dataFolder() const { return _data.filePath("data"); }  // what --data names
    QString output() const { return _stdout; }
    // Where the service keeps its records: the SQLite file in the data folder, or its PostgreSQL URL.
    QString database() const;
    bool onPostgres() const { return !_database.isEmpty(); }

private:
    QTemporaryDir _data;
    std::unique_ptr<QProcess> _proc;
    QStringList _args;
    std::map<QString, QString> _env;
    QString _stdout;
    QString _database;  // PostgreSQL: the URL of this service's own database
    int _port = 0;
};

// The backend of this test run, from KORAVEL_TEST_BACKEND: true for PostgreSQL.
bool testingPostgres();
// A new empty database in the test cluster, as a postgresql:// URL; empty when that fails.
QString newPostgresDatabase();

std::string urlEncode(const std::string& s);

// One exchange over a plain socket, for what a well-behaved client never sends: the request text as
// given (nothing added), optionally from another loopback address (127.0.0.x) as a second peer.
struct RawReply {
    int status = 0;  // 0: no status line
    std::string head, body;
    bool closed = false;  // the service closed the connection after answering
};
RawReply rawExchange(int port, const std::string& request, const std::string& fromAddress = {});
// A request text with Host 127.0.0.1:port, and a JSON body with its length when body is not empty.
std::string requestText(int port, const std::string& method, const std::string& path, const std::string& body = {},
                        const std::map<std::string, std::string>& headers = {});

class Api {
public:
    explicit Api(int port) : _port(port) { }
    std::string token;                           // sent as "Authorization: Bearer ..." when not empty
    std::map<std::string, std::string> headers;  // sent with every request

    Reply get(const std::string& path, const std::map<std::string, std::string>& query = {}) const;
    Reply post(const std::string& path, const json& body = nullptr) const;  // null: no body
    Reply postRaw(const std::string& path, const std::string& body) const;
    // A body of another type than JSON (an uploaded file).
    Reply postFile(const std::string& path, const std::string& body, const std::string& contentType) const;
    Reply patch(const std::string& path, const json& body) const;
    Reply del(const std::string& path, const json& body = nullptr) const;

private:
    Reply _send(const std::string& method, const std::string& path, const std::string& body,
                const char* type = "application/json; charset=utf-8") const;
    int _port;
};

struct Account {
    std::string email, password, accessToken, refreshToken;
};

// Registers a new farm with a unique e-mail and returns its tokens (QVERIFY-style failure on error).
Account registerFarm(const Api& api, const std::string& tag = "farm");
// Creates an animal and returns its JSON; fields are merged over {"animalNo", "earTagNo"}.
json createAnimal(const Api& api, const std::string& no, json fields = json::object());

}  // namespace koravel::test
