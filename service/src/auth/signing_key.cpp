#include "auth/signing_key.h"

#include "auth/crypto.h"
#include "platform/platform.h"

#include <stdexcept>

namespace koravel::auth {

std::string loadSigningKey(const std::string& dataDir, const std::string& fromSetting)
{
    if (!fromSetting.empty()) {
        if (fromSetting.size() < 32) throw std::runtime_error("KORAVEL_JWT_SECRET must be at least 32 characters");
        return fromSetting;
    }
    const std::string path = dataDir + "/signing.key";
    std::string fresh = crypto::base64UrlEncode(crypto::randomBytes(48));
    if (platform::createPrivateFile(path, fresh)) return fresh;
    // A key someone else could have read or replaced cannot be trusted to sign sessions: refuse it.
    constexpr std::size_t kMaxKeyBytes = 64 * 1024;
    platform::PrivateRead read = platform::readPrivateFile(path, kMaxKeyBytes);
    switch (read.state) {
    case platform::FileState::Private: break;
    case platform::FileState::Missing:
    case platform::FileState::NotRegular: throw std::runtime_error(path + " is not a regular file; refusing to start");
    case platform::FileState::OtherOwner:
        throw std::runtime_error(path + " belongs to another user; refusing to start (make this user its owner)");
    case platform::FileState::OpenToOthers:
        throw std::runtime_error(path + " is readable by others; refusing to start (run chmod 600 on it)");
    }
    std::string key = std::move(read.bytes);
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.size() < 32 || key.size() > kMaxKeyBytes) throw std::runtime_error(path + " holds no usable key");
    return key;
}

std::string signingKeyId(const std::string& key)
{
    return crypto::sha256Hex("koravel-signing-key:" + key).substr(0, 16);
}

}  // namespace koravel::auth
