#pragma once
// What a successful sign-in or registration gives: the tokens of the new session.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct AuthResult {
    QString token;  // the access token
    std::optional<QString> refreshToken;

    // `accessToken` (required text) and `refreshToken` (optional text); DecodeError otherwise.
    static AuthResult fromJson(const nlohmann::json& value);
};

}  // namespace koravel
