/*
 * Limits how many password checks run and wait at once. enter() hands out a Ticket or refuses
 * without blocking, run() on that ticket blocks until a running slot is free, and the ticket's end
 * gives back both. The counters change only under the gate's mutex, and a ticket points at its
 * gate, so the gate must outlive it.
 */
#include "auth/check_gate.h"

#include <algorithm>
#include <thread>

namespace koravel::auth {

CheckGate::CheckGate(int running, int waiting) :
    _maxRunning(std::max(1, running)), _maxInside(std::max(1, running) + std::max(0, waiting))
{
}

std::optional<CheckGate::Ticket> CheckGate::enter()
{
    std::lock_guard lock(_mutex);
    if (_inside >= _maxInside) return std::nullopt;
    ++_inside;
    return Ticket(this);
}

int CheckGate::inside() const
{
    std::lock_guard lock(_mutex);
    return _inside;
}

void CheckGate::Ticket::run()
{
    if (!_gate || _running) return;
    std::unique_lock lock(_gate->_mutex);
    // The condition is tested again after every wake-up, so a spurious one, or a slot another
    // thread took first, just waits on.
    _gate->_turn.wait(lock, [this] { return _gate->_running < _gate->_maxRunning; });
    ++_gate->_running;
    _running = true;
}

CheckGate::Ticket& CheckGate::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        // Without this the place held so far would stay counted in _inside for good.
        _leave();
        _gate = other._gate;
        _running = other._running;
        other._gate = nullptr;
    }
    return *this;
}

CheckGate::Ticket::~Ticket() { _leave(); }

void CheckGate::Ticket::_leave()
{
    if (!_gate) return;
    bool wasRunning = false;
    {
        std::lock_guard lock(_gate->_mutex);
        --_gate->_inside;
        wasRunning = _running;
        if (_running) --_gate->_running;
    }
    if (wasRunning) _gate->_turn.notify_one();
    _gate = nullptr;
    _running = false;
}

CheckGate& passwordGate(const Settings& s)
{
    static CheckGate gate = [&] {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const int running = s.passwordChecksAtOnce > 0 ? s.passwordChecksAtOnce : cores;
        // Running and waiting checks together leave two workers for everything else.
        const int inside = std::max(running, s.threads - 2);
        // With 4 cores, 8 threads and no setting: running 4, inside max(4, 6) = 6, so 2 may wait.
        return CheckGate(running, inside - running);
    }();
    return gate;
}

}  // namespace koravel::auth
