#pragma once
// One asynchronous step that callers arriving while it runs join instead of starting it again:
// every caller of a run completes when that run ends, with its failure if it failed. A finished
// run is forgotten, so the next call starts a new one (a failed initialisation is tried again).
#include <QObject>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>

namespace koravel {

class JoinedRun : public QObject {
    Q_OBJECT
public:
    using Step = std::function<QCoro::Task<>()>;

    // Starts `step` unless a run is under way (then `step` is dropped) and waits for that run.
    QCoro::Task<> join(Step step);
    bool running() const { return bool(_current); }

signals:
    void ended();

private:
    struct Round {
        bool done = false;
        std::exception_ptr failure;
    };
    QCoro::Task<> _drive(Step step, std::shared_ptr<Round> round);

    std::shared_ptr<Round> _current;
};

}  // namespace koravel
