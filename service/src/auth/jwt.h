// HS256 JSON Web Tokens for the access token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::jwt {

struct Claims {
    std::string userId;     // "sub"
    std::string farmId;     // "farm"
    std::string sessionId;  // "sid"
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;
};

std::string sign(const Claims& claims, const std::string& key);
// The claims when the signature is right and "exp" lies after now; otherwise nothing.
std::optional<Claims> verify(const std::string& token, const std::string& key, std::int64_t now);

}  // namespace koravel::jwt
