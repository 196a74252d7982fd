/*
 * Lets overlapping callers share one run of a step. The first join creates a Round and starts
 * _drive; later ones find it in _current, and all of them wait for its done flag and take its
 * failure. Each holds the Round by shared_ptr, so the result outlasts both _current and this
 * object.
 */
#include "core/joined_run.h"

#include <QPointer>
#include <stdexcept>

#include "core/signal_gate.h"

namespace koravel {

QCoro::Task<> JoinedRun::join(Step step)
{
    const QPointer<JoinedRun> self(this);
    std::shared_ptr<Round> round = _current;
    if (!round) {
        round = std::make_shared<Round>();
        // Set before _drive starts, since a step that ends at once has _current reset inside that
        // call.
        _current = round;
        _drive(std::move(step), round);  // may end before returning here
    }
    while (!round->done && self) {
        SignalGate gate(this, &JoinedRun::ended);  // opens on the end of the run or of this object
        co_await qCoro(&gate, &SignalGate::opened);
    }
    if (!round->done) throw std::runtime_error("the run's owner ended first");
    if (round->failure) std::rethrow_exception(round->failure);
}

QCoro::Task<> JoinedRun::_drive(Step step, std::shared_ptr<Round> round)
{
    const QPointer<JoinedRun> self(this);
    try {
        co_await step();
    } catch (...) {
        round->failure = std::current_exception();
    }
    // Recorded before the check on self because the Round outlives the owner; members may be
    // touched only after that check.
    round->done = true;
    if (!self) co_return;
    // Cleared before the signal, so a caller woken by it can start a new run.
    if (_current == round) _current.reset();
    emit ended();
}

}  // namespace koravel
