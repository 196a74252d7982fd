#pragma once
// A scriptable HTTP server on loopback for client tests. It records every request and answers
// with scripted status, headers and body, optionally late, stalled inside the body, or not at all.
//
//   HttpStub stub;
//   stub.on("GET", "/animals", StubResponse::json(200, {{"data", json::array()}}));
//   ApiClient api(stub.origin());
//   ... stub.requests("GET", "/animals").size() ...
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace koravel::test {

struct StubRequest {
    QByteArray method;
    QString path;         // decoded
    QByteArray rawQuery;  // as sent, without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    nlohmann::json json() const;  // the body as JSON (discarded value when not JSON)
};

struct StubResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayBeforeHeadMs = 0;    // nothing is sent before this
    int stallInBodyMs = 0;        // head and half the body, then this pause, then the rest
    bool dropConnection = false;  // close without answering
    bool neverAnswer = false;     // keep the connection open and silent
    bool withoutLength = false;   // no Content-Length: the body ends when the connection closes
    bool resetInBody = false;     // head and half the body, then the connection is reset

    static StubResponse json(int status, const nlohmann::json& body);
    static StubResponse dropped()
    {
        StubResponse r;
        r.dropConnection = true;
        return r;
    }
    static StubResponse silent()
    {
        StubResponse r;
        r.neverAnswer = true;
        return r;
    }
    static StubResponse text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
    StubResponse& withHeader(const QByteArray& name, const QByteArray& value);
    StubResponse& delayed(int ms);
    StubResponse& stalled(int ms);
    StubResponse& unsized()
    {
        withoutLength = true;
        return *this;
    }
    StubResponse& resetMidBody()
    {
        resetInBody = true;
        return *this;
    }
};

class HttpStub : public QObject {
    Q_OBJECT
public:
    explicit HttpStub(QObject* parent = nullptr);
    ~HttpStub() override;

    // "http://127.0.0.1:<port>"
    QString origin() const;

    // Queues answers for a route; the last one queued repeats for later requests.
    HttpStub& on(const QByteArray& method, const QString& path, StubResponse response);
    // Takes over routing: a handler that returns nullopt falls back to the queued routes.
    void setHandler(std::function<std::optional<StubResponse>(const StubRequest&)> handler);

    const QList<StubRequest>& requests() const { return _requests; }
    QList<StubRequest> requests(const QByteArray& method, const QString& path) const;
    void clearRequests() { _requests.clear(); }

signals:
    void requestReceived(const koravel::test::StubRequest& request);

private:
    struct Connection;
    void _onNewConnection();
    void _onReadable(QTcpSocket* socket);
    StubResponse _responseFor(const StubRequest& request);
    void _answer(QTcpSocket* socket, const StubResponse& response);

    QTcpServer* _server;
    QList<StubRequest> _requests;
    std::map<std::pair<QByteArray, QString>, QList<StubResponse>> _routes;
    std::function<std::optional<StubResponse>(const StubRequest&)> _handler;
    std::map<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace koravel::test

// Test tables carry scripted answers.
Q_DECLARE_METATYPE(koravel::test::StubResponse)
