// The gate in front of password checks. One argon2id check takes 64 MiB and a core for a tenth of a
// second or more, so at most `running` of them run at once and at most `waiting` more wait for their
// turn; anything beyond is refused at once (503), never queued without end. The waiting ones hold a
// worker thread each, so together they are kept below the worker count: /health and the other
// routes always find a worker.
#pragma once

#include "app/settings.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace koravel::auth {

class CheckGate {
public:
    CheckGate(int running, int waiting);
    CheckGate(const CheckGate&) = delete;
    CheckGate& operator=(const CheckGate&) = delete;

    // A place in the gate: taken without waiting, given back when it goes out of scope.
    class Ticket {
    public:
        explicit Ticket(CheckGate* gate) : _gate(gate) { }
        Ticket(Ticket&& other) noexcept : _gate(other._gate), _running(other._running) { other._gate = nullptr; }
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();
        void run();  // waits until fewer than `running` checks run, then counts as one of them

    private:
        void _leave();
        CheckGate* _gate;
        bool _running = false;
    };

    std::optional<Ticket> enter();  // nothing when the gate is full
    int inside() const;             // tickets held, for tests of the gate

private:
    mutable std::mutex _mutex;
    std::condition_variable _turn;
    const int _maxRunning, _maxInside;
    int _running = 0, _inside = 0;
};

// The gate of this process (one service per process): KORAVEL_PASSWORD_CHECKS_AT_ONCE checks (the core
// count by default) run; the workers but two may be inside it.
CheckGate& passwordGate(const Settings& s);

}  // namespace koravel::auth
