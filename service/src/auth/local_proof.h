// Local mode: before the app on this computer sends a password or a token to whatever answers at
// the local address, the service proves it is the koravel-service of the app's own data folder.
// The proof is an HMAC, under a key only this user can read, of a nonce the app chose for this
// question (GET /health?nonce=...), so another program on the port can neither know nor replay it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace koravel::auth {

inline constexpr std::size_t kLocalProofKeyBytes = 32;

// "local-proof.key" in the data folder: 32 random bytes, mode 0600. Made when missing (written whole
// under a temporary name first, so neither a second service starting at the same moment nor an app
// ever reads half a key). Refuses to start on a file that is not a regular file of this user, is open
// to group or others, or is not 32 bytes long.
std::string loadLocalProofKey(const std::string& dataDir);

// What the app may send: 32 to 128 lowercase hexadecimal characters.
bool isLocalProofNonce(std::string_view nonce);

// hex(HMAC-SHA256(key, "koravel-local-proof\n" + nonce)) for a well-formed nonce; nothing for a
// missing or malformed one (the health answer then carries no proof).
std::optional<std::string> localProof(std::string_view key, const std::optional<std::string>& nonce);

// Local mode's password reset (POST /auth/local-reset): the app proves with the same key that the
// farmer at this computer may set a new password. The signature binds the e-mail, the moment and the
// new password (by its SHA-256), so it serves for nothing else:
// hex(HMAC-SHA256(key, "koravel-local-reset\n" + email + "\n" + issuedAt + "\n" + hex(SHA-256(newPassword)))).
std::string localResetSignature(std::string_view key, std::string_view email, std::int64_t issuedAt,
                                std::string_view newPassword);

}  // namespace koravel::auth
