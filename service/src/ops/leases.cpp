#include "ops/leases.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace koravel::ops {

namespace {

bool _endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Locks the gate, waiting for an app that is taking its lease right now.
int _lockGate(const std::string& folder)
{
    const std::string path = folder + "/gate";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd);
            throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
        }
    }
    return fd;
}

}  // namespace

std::string leaseFolder(const std::string& dataDir) { return dataDir + "/leases"; }

int liveLeases(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (_endsWith(name, ".lease")) names.push_back(name);
    }
    ::closedir(dir);

    int live = 0;
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());  // its holder is gone
        } else if (errno == EWOULDBLOCK) {
            ++live;
        }
        ::close(fd);
    }
    return live;
}

UnusedWatch::UnusedWatch(std::string folder, std::chrono::milliseconds grace, std::function<void()> stop)
    : _folder(std::move(folder)), _grace(grace), _stop(std::move(stop))
{
    if (::mkdir(_folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + _folder + ": " + std::strerror(errno));
}

bool UnusedWatch::_wait(std::chrono::milliseconds period)
{
    std::unique_lock lock(_mutex);
    return !_wake.wait_for(lock, period, [this] { return _cancelled; });
}

void UnusedWatch::run()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(250), _grace);
    auto lastUsed = clock::now();
    while (_wait(period)) {
        const int gate = _lockGate(_folder);
        if (liveLeases(_folder) > 0) {
            lastUsed = clock::now();
        } else if (clock::now() - lastUsed >= _grace) {
            // The gate stays locked (the descriptor is never closed) until the process has ended:
            // an app arriving now waits, then finds no service and starts its own.
            _stop();
            return;
        }
        ::close(gate);
    }
}

void UnusedWatch::cancel()
{
    {
        std::lock_guard lock(_mutex);
        _cancelled = true;
    }
    _wake.notify_all();
}

}  // namespace koravel::ops
