#include "auth/signing_key.h"

#include "auth/crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace koravel::auth {

std::string loadSigningKey(const std::string& dataDir, const std::string& fromSetting)
{
    if (!fromSetting.empty()) {
        if (fromSetting.size() < 32) throw std::runtime_error("KORAVEL_JWT_SECRET must be at least 32 characters");
        return fromSetting;
    }
    const std::string path = dataDir + "/signing.key";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        std::string key = crypto::base64UrlEncode(crypto::randomBytes(48));
        bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) {
            ::unlink(path.c_str());
            throw std::runtime_error("cannot write " + path);
        }
        return key;
    }
    if (errno != EEXIST) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    // A key someone else could have read or replaced cannot be trusted to sign sessions: refuse it.
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error(path + " is not a regular file; refusing to start");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error(path + " belongs to another user; refusing to start (make this user its owner)");
    if ((st.st_mode & 077) != 0)
        throw std::runtime_error(path + " is readable by others; refusing to start (run chmod 600 on it)");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string key = ss.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
    if (key.size() < 32) throw std::runtime_error(path + " holds no usable key");
    return key;
}

std::string signingKeyId(const std::string& key)
{
    return crypto::sha256Hex("koravel-signing-key:" + key).substr(0, 16);
}

}  // namespace koravel::auth
