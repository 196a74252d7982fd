#pragma once
// How the sign-in screens hand a new session to the root: access token, refresh token, stay
// signed in, e-mail. The root stores the session and shows the home shell.
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace koravel {

using SessionStarted = std::function<QCoro::Task<>(QString accessToken, std::optional<QString> refreshToken,
                                                   bool rememberMe, QString email)>;

}  // namespace koravel
