#include "preview_service.h"

#include <QTcpSocket>

namespace koravel::gallery {

FixedAnswerServer::FixedAnswerServer(int status, QByteArray jsonBody, QObject* parent) :
    QTcpServer(parent), _status(status), _body(std::move(jsonBody))
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n") || _status == 0) return;
                socket->write("HTTP/1.1 " + QByteArray::number(_status) +
                              " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(_body.size()) + "\r\n\r\n" + _body);
                socket->disconnectFromHost();
            });
        }
    });
}

QString FixedAnswerServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

QCoro::Task<std::optional<QString>> EmptySecureStore::read(QString) { co_return std::nullopt; }
QCoro::Task<> EmptySecureStore::write(QString, QString) { co_return; }
QCoro::Task<> EmptySecureStore::remove(QString) { co_return; }

PreviewServices::PreviewServices(int status, const QByteArray& body, QObject* owner) :
    QObject(owner), server(new FixedAnswerServer(status, body, this))
{
    prefs = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini")));
    store = std::make_unique<SessionStore>(secure, *prefs);
    api = std::make_unique<ApiClient>(server->origin(), QStringLiteral("preview"));
}

}  // namespace koravel::gallery
