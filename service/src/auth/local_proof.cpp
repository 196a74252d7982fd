#include "auth/local_proof.h"

#include "auth/crypto.h"

#include "platform/platform.h"

#include <stdexcept>

namespace koravel::auth {

namespace {

constexpr std::string_view kProofLabel = "koravel-local-proof\n";
constexpr std::string_view kResetLabel = "koravel-local-reset\n";

std::string hex(std::string_view bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The key as it lies in `path`, after the checks every data file passes; nothing when it is missing.
std::optional<std::string> readKey(const std::string& path)
{
    platform::PrivateRead read = platform::readPrivateFile(path, kLocalProofKeyBytes);
    std::string problem;
    switch (read.state) {
    case platform::FileState::Missing: return std::nullopt;
    case platform::FileState::Private: break;
    case platform::FileState::NotRegular: problem = " is not a regular file; refusing to start"; break;
    case platform::FileState::OtherOwner:
        problem = " belongs to another user; refusing to start (make this user its owner)";
        break;
    case platform::FileState::OpenToOthers:
        problem = " is open to group or others; refusing to start (delete it: a new key is made at the next start)";
        break;
    }
    if (!problem.empty()) throw std::runtime_error(path + problem);
    if (read.bytes.size() != kLocalProofKeyBytes)
        throw std::runtime_error(path +
                                 " holds no usable key; refusing to start (delete it: a new key is made at "
                                 "the next start)");
    return std::move(read.bytes);
}

// Writes a fresh key under a temporary name and links it into place; false when another process
// put one there first (that one is then used).
bool createKey(const std::string& dataDir, const std::string& path)
{
    const std::string temporary = dataDir + "/.local-proof.key." + crypto::randomHex(8);
    if (!platform::createPrivateFile(temporary, crypto::randomBytes(kLocalProofKeyBytes)))
        throw std::runtime_error("cannot create " + temporary + ": it exists");
    return platform::publishNew(temporary, path);
}

}  // namespace

std::string loadLocalProofKey(const std::string& dataDir)
{
    const std::string path = dataDir + "/local-proof.key";
    if (auto key = readKey(path)) return *key;
    createKey(dataDir, path);
    // Whichever start won, the key in the file is the one every app reads.
    if (auto key = readKey(path)) return *key;
    throw std::runtime_error("cannot create " + path);
}

bool isLocalProofNonce(std::string_view nonce)
{
    if (nonce.size() < 32 || nonce.size() > 128) return false;
    for (char c : nonce)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> localProof(std::string_view key, const std::optional<std::string>& nonce)
{
    if (key.empty() || !nonce || !isLocalProofNonce(*nonce)) return std::nullopt;
    std::string message(kProofLabel);
    message += *nonce;
    return hex(crypto::hmacSha256(key, message));
}

std::string localResetSignature(std::string_view key, std::string_view email, std::int64_t issuedAt,
                                std::string_view newPassword)
{
    std::string message(kResetLabel);
    message += email;
    message += '\n';
    message += std::to_string(issuedAt);
    message += '\n';
    message += crypto::sha256Hex(newPassword);
    return hex(crypto::hmacSha256(key, message));
}

}  // namespace koravel::auth
