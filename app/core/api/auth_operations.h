#pragma once
// The sign-in family of the service: login, registration and the password-reset request. These
// calls carry no bearer token, and a 401 is the login's own answer, never a reason to refresh.
#include <QString>
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"
#include "core/api/errors.h"
#include "core/models/auth_result.h"

namespace koravel {

class AuthOperations {
public:
    explicit AuthOperations(ApiSession& session) : _session(session) { }

    // POST "/auth/login". A 401 raises LoginFailedException (parseLoginFailure of the body).
    QCoro::Task<AuthResult> login(QString email, QString password, bool rememberMe);
    // POST "/auth/register", always asking to stay signed in. ("register" is a C++ keyword.)
    QCoro::Task<AuthResult> registerAccount(QString email, QString farmName, QString password, QString username);
    // POST "/auth/forgot-password"; the sentence to show the user.
    QCoro::Task<QString> forgotPassword(QString email);

    // DELETE "/auth/me" with the password as typed: the account and every record of its farm go.
    // An authenticated call under "/auth/", so a 401 is not refreshed and ends the session.
    QCoro::Task<> deleteAccount(QString password);

    static QString defaultResetSentMessage();

private:
    ApiSession& _session;
};

// The failure a 401 answer to the login stands for, read from its body.
LoginFailedException parseLoginFailure(const QString& text);

}  // namespace koravel
