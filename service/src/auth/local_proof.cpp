#include "auth/local_proof.h"

#include "auth/crypto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace koravel::auth {

namespace {

constexpr std::string_view kProofLabel = "koravel-local-proof\n";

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno) + "; refusing to start");
    }
    struct stat st { };
    std::string key(kLocalProofKeyBytes + 1, '\0');
    ssize_t got = -1;
    std::string problem;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        problem = " is not a regular file; refusing to start";
    else if (st.st_uid != ::geteuid())
        problem = " belongs to another user; refusing to start (make this user its owner)";
    else if ((st.st_mode & 077) != 0)
        problem = " is open to group or others; refusing to start (delete it: a new key is made at the next start)";
    else
        got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (!problem.empty()) throw std::runtime_error(path + problem);
    if (got != static_cast<ssize_t>(kLocalProofKeyBytes))
        throw std::runtime_error(path +
                                 " holds no usable key; refusing to start (delete it: a new key is made at "
                                 "the next start)");
    key.resize(kLocalProofKeyBytes);
    return key;
}

// Writes a fresh key under a temporary name and links it into place; false when another process
// put one there first (that one is then used).
bool createKey(const std::string& dataDir, const std::string& path)
{
    const std::string temporary = dataDir + "/.local-proof.key." + crypto::randomHex(8);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + temporary + ": " + std::strerror(errno));
    const std::string key = crypto::randomBytes(kLocalProofKeyBytes);
    const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (!written) throw std::runtime_error("cannot write " + temporary);
    if (linked == 0) return true;
    if (linkError == EEXIST) return false;
    throw std::runtime_error("cannot create " + path + ": " + std::strerror(linkError));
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

}  // namespace koravel::auth
