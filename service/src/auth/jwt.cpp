#include "auth/jwt.h"

#include "auth/crypto.h"

#include <nlohmann/json.hpp>

namespace koravel::jwt {

namespace {
const std::string _header = crypto::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
}

std::string sign(const Claims& claims, const std::string& key)
{
    nlohmann::ordered_json payload = {
        {"sub", claims.userId},   {"farm", claims.farmId},   {"sid", claims.sessionId},
        {"iat", claims.issuedAt}, {"exp", claims.expiresAt},
    };
    std::string signingInput = _header + "." + crypto::base64UrlEncode(payload.dump());
    return signingInput + "." + crypto::base64UrlEncode(crypto::hmacSha256(key, signingInput));
}

std::optional<Claims> verify(const std::string& token, const std::string& key, std::int64_t now)
{
    auto firstDot = token.find('.');
    if (firstDot == std::string::npos) return std::nullopt;
    auto secondDot = token.find('.', firstDot + 1);
    if (secondDot == std::string::npos || token.find('.', secondDot + 1) != std::string::npos) return std::nullopt;

    std::string signingInput = token.substr(0, secondDot);
    std::string signature;
    if (!crypto::base64UrlDecode(std::string_view(token).substr(secondDot + 1), signature)) return std::nullopt;
    if (!crypto::constantTimeEquals(signature, crypto::hmacSha256(key, signingInput))) return std::nullopt;

    std::string headerText, payloadText;
    if (!crypto::base64UrlDecode(std::string_view(token).substr(0, firstDot), headerText)) return std::nullopt;
    if (!crypto::base64UrlDecode(std::string_view(token).substr(firstDot + 1, secondDot - firstDot - 1), payloadText))
        return std::nullopt;
    auto header = nlohmann::json::parse(headerText, nullptr, false);
    auto payload = nlohmann::json::parse(payloadText, nullptr, false);
    if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
    if (!payload.is_object()) return std::nullopt;
    auto text = [&](const char* k) { return payload.contains(k) && payload[k].is_string(); };
    auto integer = [&](const char* k) { return payload.contains(k) && payload[k].is_number_integer(); };
    if (!text("sub") || !text("farm") || !text("sid") || !integer("exp") || !integer("iat")) return std::nullopt;

    Claims c{payload["sub"], payload["farm"], payload["sid"], payload["iat"], payload["exp"]};
    if (c.expiresAt <= now) return std::nullopt;
    return c;
}

}  // namespace koravel::jwt
