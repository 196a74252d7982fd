#pragma once
// The sign-in family of the service: login, registration and the password-reset request. These
// calls carry no bearer token, and a 401 is the login's own answer, never a reason to refresh.
#include <QString>
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"
#include "core/api/errors.h"
#include "core/models/auth_result.h"

namespace koravel {

// The answer to a reset request. `mail` false: this server sends no mail, so the message says whom to ask.
struct ResetRequestAnswer {
    QString message;
    bool mail = false;
};

class AuthOperations {
public:
    explicit AuthOperations(ApiSession& session) : _session(session) { }

    // POST "/auth/login". A 401 raises LoginFailedException (parseLoginFailure of the body).
    QCoro::Task<AuthResult> login(QString email, QString password, bool rememberMe);
    // POST "/auth/register", always asking to stay signed in. ("register" is a C++ keyword.)
    QCoro::Task<AuthResult> registerAccount(QString email, QString farmName, QString password, QString username);
    // POST "/auth/forgot-password": the sentence to show the user, and whether a code was mailed.
    QCoro::Task<ResetRequestAnswer> forgotPassword(QString email);
    // POST "/auth/reset-password": the mailed six-digit code sets the new password (204).
    QCoro::Task<> resetPasswordWithCode(QString email, QString code, QString newPassword);
    // POST "/auth/local-reset", local mode only: the new password signed with the local service's key
    // (core/local/local_proof.h), at `issuedAt` (Unix seconds).
    QCoro::Task<> localReset(QString email, QString newPassword, QByteArray key, qint64 issuedAt);

    // DELETE "/auth/me" with the password as typed: the account and every record of its farm go.
    // An authenticated call under "/auth/", so a 401 is not refreshed and ends the session.
    QCoro::Task<> deleteAccount(QString password);

    // The sentences of an answer that carries none: a code was mailed, or this server sends no mail.
    static QString defaultResetSentMessage();
    static QString noMailMessage();

private:
    ApiSession& _session;
};

// The failure a 401 answer to the login stands for, read from its body.
LoginFailedException parseLoginFailure(const QString& text);

}  // namespace koravel
