// The platform layer on POSIX systems (what the service runs on today: Linux).
#ifndef _WIN32

#include "platform/platform.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace koravel::platform {

namespace {

// A variable that is unset and one that is set but empty look the same to the callers.
std::string _env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The error number is a parameter so that callers can save errno before a close() or unlink()
// overwrites it.
[[noreturn]] void _fail(const std::string& what, const std::string& path, int error)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

// Type is judged first, then owner, then mode. Any group or other bit counts as open: 0640 & 077
// leaves 040, so OpenToOthers, while 0600 leaves 0, so Private.
FileState _stateOf(const struct stat& st)
{
    if (!S_ISREG(st.st_mode)) return FileState::NotRegular;
    if (st.st_uid != ::geteuid()) return FileState::OtherOwner;
    if ((st.st_mode & 077) != 0) return FileState::OpenToOthers;
    return FileState::Private;
}

// write() may take fewer bytes than offered: if 4 of 10 are taken, the next call offers the 6 from
// offset 4. An interrupted call is repeated; false means an error or no progress.
bool _writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void _sync(const std::string& path, int flags)
{
    // A path that cannot be opened is passed over without an error, and the result of fsync() is
    // not reported either.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::string defaultDataDir()
{
    std::string xdg = _env("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg + "/koravel-service";
    std::string home = _env("HOME");
    if (!home.empty()) return home + "/.local/share/koravel-service";
    // With neither variable set, the folder is relative to the directory the process was started
    // in.
    return "./koravel-data";
}

void restrictNewFiles() { ::umask(077); }

void ensurePrivateFolder(const std::string& dir)
{
    // Makes one folder at each slash and one at the end: "/a/b" creates "/a", then "/a/b". The
    // slash at index 0 is skipped because the path before it is empty. Folders that exist are
    // accepted, and only the last one has its owner and mode checked below.
    for (size_t i = 0; i <= dir.size(); ++i) {
        if (i == dir.size() || (dir[i] == '/' && i > 0)) {
            const std::string path = dir.substr(0, i);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) _fail("cannot create", path, errno);
        }
    }
    struct stat st { };
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(dir + " is not a folder");
    if (st.st_uid != ::geteuid())
        throw std::runtime_error("the data folder " + dir + " belongs to another user; refusing to use it");
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        throw std::runtime_error("cannot make " + dir + " private (0700): " + std::strerror(errno));
}

// Parents must exist already, and the mode of a folder that is already there stays as it is.
void createFolder(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) _fail("cannot create", dir, errno);
}

FileState inspectFile(const std::string& path)
{
    struct stat st { };
    // Any lstat() failure counts as missing, including a parent folder that may not be searched.
    if (::lstat(path.c_str(), &st) != 0) return FileState::Missing;
    return _stateOf(st);
}

void makeFilePrivate(const std::string& path)
{
    if (::chmod(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make " + path + " private (0600): " + std::strerror(errno));
}

PrivateRead readPrivateFile(const std::string& path, std::size_t maxBytes)
{
    PrivateRead out;
    // Not blocking: a FIFO put in the key's place must not hang the start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return out;
        // O_NOFOLLOW makes open() fail with ELOOP when the last part of the path is a link.
        if (errno == ELOOP) {
            out.state = FileState::NotRegular;
            return out;
        }
        _fail("cannot open", path, errno);
    }
    struct stat st { };
    // Looks at the open descriptor, not the path, so the file that was checked is the one that is
    // read even if the name is changed meanwhile. If fstat() fails, nothing is read.
    out.state = ::fstat(fd, &st) == 0 ? _stateOf(st) : FileState::NotRegular;
    if (out.state == FileState::Private) {
        // One byte over the limit: with maxBytes 64 up to 65 are read, and a result of 65 tells
        // the caller the file is too long.
        out.bytes.resize(maxBytes + 1);
        std::size_t got = 0;
        while (got < out.bytes.size()) {
            const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                _fail("cannot read", path, error);
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.bytes.resize(got);
    }
    ::close(fd);
    return out;
}

bool createPrivateFile(const std::string& path, const std::string& bytes)
{
    // O_EXCL makes the existence check and the creation one step, so of two processes creating the
    // same path only one gets a descriptor.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        _fail("cannot create", path, errno);
    }
    const bool ok = _writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    // A half-written file left here would make the next call return false, as if a complete one
    // were in place.
    if (!ok) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    return true;
}

std::string createTempFile(const std::string& prefix)
{
    // mkostemp() replaces the six X's in place, so after the call pattern holds the real name.
    std::string pattern = prefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600
    if (fd < 0) _fail("cannot create a temporary file", prefix + "XXXXXX", errno);
    ::fchmod(fd, 0600);
    ::close(fd);
    return pattern;
}

bool publishNew(const std::string& temporary, const std::string& path)
{
    // link() never replaces: of two processes publishing at once, exactly one succeeds.
    const int linked = ::link(temporary.c_str(), path.c_str());
    // Saved before unlink(), which may change errno. Both names must be on one file system for
    // link() to work, which holds when the temporary file is made beside its target.
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return true;
    if (error == EEXIST) return false;
    _fail("cannot create", path, error);
}

void replaceFile(const std::string& temporary, const std::string& path)
{
    // rename() swaps the name in one step but cannot cross file systems, so the temporary file has
    // to be on the target's own.
    if (::rename(temporary.c_str(), path.c_str()) != 0) _fail("cannot move a file to", path, errno);
}

void syncFile(const std::string& path) { _sync(path, O_RDONLY); }

void syncFolder(const std::string& dir) { _sync(dir, O_RDONLY | O_DIRECTORY); }

bool exists(const std::string& path)
{
    struct stat st { };
    // Follows links, so a link whose destination is missing counts as not existing.
    return ::stat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::vector<std::string> folderEntries(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // The length test comes first because the subtraction would wrap for a name shorter than
        // the suffix. For "a.lease" and ".lease" the comparison starts at 7 - 6 = 1.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    ::closedir(d);
    return names;
}

// ---- file locks ----

FileLock FileLock::acquire(const std::string& path)
{
    // The lock belongs to this open file; O_CLOEXEC keeps a program started by the process from
    // inheriting it and holding the lock longer.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) _fail("cannot open", path, errno);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            _fail("cannot lock", path, error);
        }
    }
    return FileLock(fd);
}

// The moved-from lock is left with -1, so its destructor does not close the descriptor and drop
// the lock.
FileLock::FileLock(FileLock&& other) noexcept : _handle(std::exchange(other._handle, -1)) { }

FileLock::~FileLock()
{
    if (_handle >= 0) ::close(static_cast<int>(_handle));
}

// Forgetting the descriptor keeps the destructor from closing it; the kernel closes it, and so
// unlocks, when the process ends.
void FileLock::keepUntilExit() { _handle = -1; }

LeaseState removeUnlessLocked(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return LeaseState::Unknown;
    LeaseState state = LeaseState::Unknown;
    // LOCK_NB makes a held lock answer at once with EWOULDBLOCK instead of waiting for the holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(path.c_str());  // while locked: its holder is gone, and no new one can take this file
        state = LeaseState::Removed;
    } else if (errno == EWOULDBLOCK) {
        state = LeaseState::Held;
    }
    ::close(fd);
    return state;
}

// ---- stop signals ----

struct StopSignals::State {
    sigset_t set;
    // Guards the three fields below, which wait() and wake() touch from different threads.
    std::mutex mutex;
    // Not reset once set, so a wake() that comes before wait() makes wait() return immediately.
    bool woken = false;
    bool waiting = false;
    pthread_t waiter{};
};

StopSignals::StopSignals() : _state(new State)
{
    sigemptyset(&_state->set);
    sigaddset(&_state->set, SIGINT);
    sigaddset(&_state->set, SIGTERM);
    // Blocked here, so every thread started later has them blocked too and only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &_state->set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals() { delete _state; }

void StopSignals::wait()
{
    {
        std::lock_guard lock(_state->mutex);
        if (_state->woken) return;
        _state->waiter = pthread_self();
        _state->waiting = true;
    }
    // A wake() between the unlock and sigwait leaves its signal pending on this thread: not lost.
    int sig = 0;
    sigwait(&_state->set, &sig);
    // With waiting cleared under the lock, a later wake() no longer signals a thread that may have
    // ended.
    std::lock_guard lock(_state->mutex);
    _state->waiting = false;
}

void StopSignals::wake()
{
    std::lock_guard lock(_state->mutex);
    _state->woken = true;
    // SIGTERM is blocked in the waiting thread and is in the set sigwait() takes, so it ends the
    // wait instead of the process. Sent under the lock, so the waiter cannot leave wait() in
    // between.
    if (_state->waiting) pthread_kill(_state->waiter, SIGTERM);
}

// ---- time ----

std::tm utcTime(std::time_t t)
{
    // Filled through the reentrant call, so threads do not share one static result.
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

std::tm localTime(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

// ---- sockets ----

Listener listenTcp(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("cannot listen on " + where + ": unknown address");
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    // Lets a restarted service bind its port while old connections on it are still in TIME_WAIT.
    int one = 1;
    // The chain stops at the first failing call, so errno still describes that call when it is
    // saved, ahead of the cleanup.
    bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 511) == 0;
    const int error = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(error));
    }
    // Asks the socket for its real port, since with port 0 the system picks one at bind().
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    const int boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return Listener{fd, boundPort};
}

std::optional<std::string> canonicalIp(const std::string& text)
{
    // INET6_ADDRSTRLEN counts the ending null, so text that long cannot be an address.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return ::inet_ntop(AF_INET, &v4, out, sizeof out);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, &v6.s6_addr[12], 4);
        return ::inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    // Parsing and printing again settles case and zeros: "2001:DB8:0:0:0:0:0:1" becomes
    // "2001:db8::1".
    return ::inet_ntop(AF_INET6, &v6, out, sizeof out);
}

std::string addressText(const sockaddr* a)
{
    if (!a) return {};
    // Starts as zeros, so another address family yields an empty string. Unlike canonicalIp(), a
    // mapped IPv4 address keeps its IPv6 form here.
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
}

bool peerHungUp(Socket s)
{
#ifdef POLLRDHUP
    // POLLRDHUP reports the other end's close even while unread data is still waiting.
    pollfd p{static_cast<int>(s), POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#else
    pollfd p{static_cast<int>(s), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    // Peeks so that the byte stays for the real reader; a result of 0 is the end of the stream.
    // Unread data hides a half-close here until it has been read.
    return (p.revents & POLLIN) && ::recv(static_cast<int>(s), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#endif
}

void shutdownSocket(Socket s) { ::shutdown(static_cast<int>(s), SHUT_RDWR); }

void closeSocket(Socket s) { ::close(static_cast<int>(s)); }

void returnFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace koravel::platform

#endif  // !_WIN32
