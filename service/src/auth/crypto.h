// Small cryptographic helpers: randomness and password hashing (libsodium), digests and MACs (OpenSSL).
#pragma once

#include <string>
#include <string_view>

namespace koravel::crypto {

void init();  // once at start (sodium_init)

std::string randomBytes(size_t count);
std::string randomHex(size_t byteCount);  // identifiers
std::string randomToken();                // 32 random bytes, base64url
std::string sha256Hex(std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);  // raw 32 bytes
bool constantTimeEquals(std::string_view a, std::string_view b);

std::string base64UrlEncode(std::string_view data);
bool base64UrlDecode(std::string_view text, std::string& out);

// argon2id with libsodium's interactive limits; the result embeds salt and parameters.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// Spends the time of one verification, for unknown accounts (no timing hint that the e-mail exists):
// waits as long as this process's real checks take, without their memory and CPU.
void burnPasswordCheck(std::string_view password);

}  // namespace koravel::crypto
