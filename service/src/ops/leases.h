// Leases of the app instances that use a service they started themselves (local mode).
//
// Each app instance holds an exclusive lock (flock; LockFileEx on Windows) on its own file `<data>/leases/<name>.lease` for as long as
// it runs; the kernel drops the lock when the process ends, however it ends. A service started with
// --exit-when-unused looks at those files every few hundred milliseconds and stops once none has been
// locked for the grace period. Both sides look only while holding the lock of `<data>/leases/gate`:
// an app takes its lease under the gate and then asks /health, and a service that decided to stop
// keeps the gate until it has exited, so an app never counts on a service that is going away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace koravel::ops {

std::string leaseFolder(const std::string& dataDir);

// Under the gate: the number of lease files whose holder still lives; the others are removed.
int liveLeases(const std::string& folder);

class UnusedWatch {
public:
    UnusedWatch(std::string folder, std::chrono::milliseconds grace, std::function<void()> stop);
    // Runs until no lease has lived for the grace period (then calls stop, keeping the gate locked
    // until the process ends) or until cancel().
    void run();
    void cancel();

private:
    bool _wait(std::chrono::milliseconds period);  // false once cancelled
    std::string _folder;
    std::chrono::milliseconds _grace;
    std::function<void()> _stop;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _cancelled = false;
};

}  // namespace koravel::ops
