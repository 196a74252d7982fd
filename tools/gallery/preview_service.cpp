/*
 * Runs screens against a real HTTP exchange inside the gallery's own process, with one canned
 * answer for every request. PreviewServices starts the loopback server first, because the client
 * needs its port. PreviewWindow puts those services under its root widget, so deleting the root
 * frees them all. Server and client share a thread, so answers move only while events are
 * processed.
 */
#include "preview_service.h"

#include <QTcpSocket>
#include <QVBoxLayout>

#include "ui_kit/transient_messages.h"

namespace koravel::gallery {

FixedAnswerServer::FixedAnswerServer(int status, QByteArray jsonBody, QObject* parent) :
    QTcpServer(parent), _status(status), _body(std::move(jsonBody))
{
    // Port 0 lets the system pick a free one, which origin() then reads back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n") || _status == 0) return;
                // Content-Length counts bytes, not characters: a "ş" in a UTF-8 body counts as
                // two.
                socket->write("HTTP/1.1 " + QByteArray::number(_status) +
                              " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(_body.size()) + "\r\n\r\n" + _body);
                // Closes only after the pending bytes are written.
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

// Members are initialised in declaration order, so root exists when it becomes the owner of the
// services. The struct has no destructor, so a page function can keep it as a local and return
// root.
PreviewWindow::PreviewWindow(int status, const QByteArray& body) :
    root(new QWidget), stack(new PageStack), services(new PreviewServices(status, body, root))
{
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    new TransientMessages(root);
}

}  // namespace koravel::gallery
