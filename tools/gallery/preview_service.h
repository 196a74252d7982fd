#pragma once
// Stand-ins the gallery's screen pages run against: a loopback server that gives every request the
// same answer (or none), and a session store that remembers nothing.
#include <QByteArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "core/api/api_client.h"
#include "core/auth/secure_store.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"
#include "ui_kit/page_stack.h"

namespace koravel::gallery {

class FixedAnswerServer : public QTcpServer {
public:
    // `status` 0: keep every request waiting (a screen stays busy).
    FixedAnswerServer(int status, QByteArray jsonBody, QObject* parent = nullptr);
    QString origin() const;

private:
    int _status;
    QByteArray _body;
};

class EmptySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
};

// Everything a screen page needs, owned by the page it serves.
struct PreviewServices : QObject {
    PreviewServices(int status, const QByteArray& body, QObject* owner);

    FixedAnswerServer* server;
    QTemporaryDir dir;
    EmptySecureStore secure;
    std::unique_ptr<PreferencesStore> prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<ApiClient> api;
};

// The window: a page stack with transient messages, as the root lays it out, over PreviewServices.
struct PreviewWindow {
    QWidget* root;
    PageStack* stack;
    PreviewServices* services;

    PreviewWindow(int status, const QByteArray& body);
};

}  // namespace koravel::gallery
