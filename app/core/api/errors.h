#pragma once
// The failures of the app, one small hierarchy. Screens show `prefix + error.textForm()`.
#include <QString>
#include <exception>
#include <string>

namespace koravel {

class KoravelError : public std::exception {
public:
    explicit KoravelError(QString message) : _message(std::move(message)), _utf8(_message.toStdString()) { }
    const QString& message() const { return _message; }
    // The text that reaches the user; each kind of failure says how it reads.
    virtual QString textForm() const { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

private:
    QString _message;
    std::string _utf8;
};

// The service answered with a status outside 200..299.
class ApiError : public KoravelError {
public:
    using KoravelError::KoravelError;
    QString textForm() const override { return QStringLiteral("Exception: ") + message(); }
};

// The request did not reach an answer.
class NetworkException : public KoravelError {
public:
    using KoravelError::KoravelError;
};

// The request, its body included, did not finish within its time-out.
class RequestTimeoutException : public NetworkException {
public:
    RequestTimeoutException();
};

// The session that made a request ended (sign-out, expiry, another sign-in) before the request
// finished: it is neither repeated nor allowed to touch the session that took over.
class SessionEndedError : public KoravelError {
public:
    SessionEndedError();
};

// The login's own failure: a 401 answer to the sign-in.
class LoginFailedException : public KoravelError {
public:
    LoginFailedException(QString message, bool passwordResetSuggested) :
        KoravelError(std::move(message)), _passwordResetSuggested(passwordResetSuggested)
    {
    }
    bool passwordResetSuggested() const { return _passwordResetSuggested; }

private:
    bool _passwordResetSuggested;
};

// Raised only when the session could not be written to the secure store.
class SessionStoreException : public KoravelError {
public:
    using KoravelError::KoravelError;
    QString textForm() const override { return QStringLiteral("SessionStoreException: ") + message(); }
};

// A success body that is not the record it should be (not JSON, a required key missing or mistyped).
class DecodeError : public KoravelError {
public:
    using KoravelError::KoravelError;
    QString textForm() const override { return QStringLiteral("FormatException: ") + message(); }
};

// The message of an error answer without a sentence of the service (not JSON, no "message" text):
// "Sunucu beklenmeyen bir yanıt verdi (HTTP 502). Lütfen biraz sonra tekrar deneyin."
QString unexpectedAnswerMessage(int status);

// "Exception: X" -> "X"; the sign-in family and ErrorState show the bare message.
QString withoutExceptionPrefix(const QString& textForm);

}  // namespace koravel
