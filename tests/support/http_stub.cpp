/*
 * Answers HTTP requests on loopback with scripted responses, driven by the event loop of the
 * thread it lives in. Bytes collect per socket in _buffers until a head and its Content-Length
 * body are complete. The parsed request is then recorded, announced through requestReceived and
 * passed to _responseFor, and _answer writes the chosen response. Routes and handler are consulted
 * only at that point, so a test can change them between requests.
 */
#include "http_stub.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace koravel::test {

// The first match in sending order wins. An absent header and one with an empty value both give an
// empty array.
QByteArray StubRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

nlohmann::json StubRequest::json() const
{
    // The last argument turns exceptions off, so a malformed or empty body gives a discarded value
    // instead of throwing.
    return nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

StubResponse StubResponse::json(int status, const nlohmann::json& body)
{
    StubResponse response;
    response.status = status;
    const std::string text = body.dump();
    response.body = QByteArray(text.data(), qsizetype(text.size()));
    response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return response;
}

StubResponse StubResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    StubResponse response;
    response.status = status;
    response.body = body;
    response.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return response;
}

StubResponse& StubResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    // Appends without replacing: adding Content-Type to a json() response sends that header twice.
    headers.append(qMakePair(name, value));
    return *this;
}

StubResponse& StubResponse::delayed(int ms)
{
    delayBeforeHeadMs = ms;
    return *this;
}

StubResponse& StubResponse::stalled(int ms)
{
    stallInBodyMs = ms;
    return *this;
}

HttpStub::HttpStub(QObject* parent) : QObject(parent), _server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, which origin() reads back.
    if (!_server->listen(QHostAddress::LocalHost, 0)) qFatal("HttpStub: cannot listen on loopback");
    connect(_server, &QTcpServer::newConnection, this, &HttpStub::_onNewConnection);
}

HttpStub::~HttpStub() = default;

QString HttpStub::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort()); }

// Routes match exactly, so the path must be given decoded and without its query.
HttpStub& HttpStub::on(const QByteArray& method, const QString& path, StubResponse response)
{
    _routes[{method, path}].append(std::move(response));
    return *this;
}

void HttpStub::setHandler(std::function<std::optional<StubResponse>(const StubRequest&)> handler)
{
    _handler = std::move(handler);
}

QList<StubRequest> HttpStub::requests(const QByteArray& method, const QString& path) const
{
    QList<StubRequest> matching;
    for (const auto& request : _requests)
        if (request.method == method && request.path == path) matching.append(request);
    return matching;
}

void HttpStub::_onNewConnection()
{
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        _buffers[socket] = {};
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The entry goes before the socket does, so no key outlives its object. Deletion is
            // deferred because the socket is still emitting this signal.
            _buffers.erase(socket);
            socket->deleteLater();
        });
    }
}

void HttpStub::_onReadable(QTcpSocket* socket)
{
    // readyRead may deliver any fragment, so the head is parsed afresh on each call and nothing is
    // consumed until the request is complete.
    auto it = _buffers.find(socket);
    if (it == _buffers.end()) return;
    QByteArray& buffer = it->second;
    buffer += socket->readAll();

    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    StubRequest request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) return;
    request.method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const qsizetype questionMark = target.indexOf('?');
    // The query is cut off before decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?x=1" gives path "/a?b" and rawQuery "x=1".
    request.path = QUrl::fromPercentEncoding(questionMark < 0 ? target : target.left(questionMark));
    if (questionMark >= 0) request.rawQuery = target.mid(questionMark + 1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) contentLength = value.toLongLong();
    }
    // With headEnd at 60 and a Content-Length of 10, 74 bytes are needed; at 70 the method returns
    // and waits for more.
    if (buffer.size() < headEnd + 4 + contentLength) return;  // the body is still on its way
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffer.remove(0, headEnd + 4 + contentLength);

    // Recorded before the signal and the answer, so slots, the handler and the answered client
    // find it in requests().
    _requests.append(request);
    emit requestReceived(request);
    // Must come last: an abort in here emits disconnected at once, which erases the entry that
    // `buffer` refers to.
    _answer(socket, _responseFor(request));
}

StubResponse HttpStub::_responseFor(const StubRequest& request)
{
    if (_handler) {
        if (auto response = _handler(request)) return *response;
    }
    auto route = _routes.find({request.method, request.path});
    if (route == _routes.end() || route->second.isEmpty())
        return StubResponse::json(
            404,
            {{"message", "stub: no route for " + request.method.toStdString() + " " + request.path.toStdString()}});
    // With A and B queued, successive requests get A, B, B and so on, because the last entry is
    // never taken out.
    if (route->second.size() > 1) return route->second.takeFirst();
    return route->second.first();
}

void HttpStub::_answer(QTcpSocket* socket, const StubResponse& response)
{
    if (response.neverAnswer) return;
    QPointer<QTcpSocket> guarded(socket);
    // The response is captured by value because a delayed call runs after the caller's temporary
    // is gone. The QPointer turns null if the socket is deleted meanwhile.
    const auto sendHead = [guarded, response] {
        if (!guarded) return;
        if (response.dropConnection) {
            guarded->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        if (!response.withoutLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.resetInBody) {
            guarded->write(head + response.body.left(response.body.size() / 2));
            // Pushes the first half out now, since abort() discards whatever is still in Qt's
            // write buffer.
            guarded->flush();
            QTimer::singleShot(50, guarded, [guarded] {
                if (!guarded) return;
#ifdef Q_OS_UNIX
                // Linger on with zero seconds takes effect at close, so it must be set before
                // abort().
                const linger reset{1, 0};  // close with RST, as a crashing peer or a middlebox does
                ::setsockopt(int(guarded->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
                guarded->abort();
            });
            return;
        }
        if (response.stallInBodyMs <= 0) {
            guarded->write(head + response.body);
            // Unlike abort(), this lets pending data go out before closing.
            guarded->disconnectFromHost();
            return;
        }
        // Rounds down: a 5-byte body goes out as 2 bytes, then 3 after the pause.
        const qsizetype half = response.body.size() / 2;
        guarded->write(head + response.body.left(half));
        guarded->flush();
        QTimer::singleShot(response.stallInBodyMs, guarded, [guarded, rest = response.body.mid(half)] {
            if (!guarded) return;
            guarded->write(rest);
            guarded->disconnectFromHost();
        });
    };
    if (response.delayBeforeHeadMs > 0)
        QTimer::singleShot(response.delayBeforeHeadMs, socket, sendHead);
    else
        sendHead();
}

}  // namespace koravel::test
