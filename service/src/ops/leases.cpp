#include "ops/leases.h"

#include "platform/platform.h"

#include <algorithm>
#include <utility>

namespace koravel::ops {

std::string leaseFolder(const std::string& dataDir) { return dataDir + "/leases"; }

int liveLeases(const std::string& folder)
{
    int live = 0;
    for (const auto& name : platform::folderEntries(folder, ".lease"))
        if (platform::removeUnlessLocked(folder + "/" + name) == platform::LeaseState::Held) ++live;
    return live;
}

UnusedWatch::UnusedWatch(std::string folder, std::chrono::milliseconds grace, std::function<void()> stop)
    : _folder(std::move(folder)), _grace(grace), _stop(std::move(stop))
{
    platform::createFolder(_folder);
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
        // Waits for an app that is taking its lease right now.
        platform::FileLock gate = platform::FileLock::acquire(_folder + "/gate");
        if (liveLeases(_folder) > 0) {
            lastUsed = clock::now();
        } else if (clock::now() - lastUsed >= _grace) {
            // The gate stays locked until the process has ended: an app arriving now waits, then
            // finds no service and starts its own.
            gate.keepUntilExit();
            _stop();
            return;
        }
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
