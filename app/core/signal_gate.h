#pragma once
// Awaiting a signal of an object that may be destroyed first: QCoro's signal waiter never resumes
// then, and the waiting coroutine leaks. The gate opens on the signal or on the object's end.
//
//     SignalGate settled(this, &Screen::reportSettled);
//     co_await qCoro(&settled, &SignalGate::opened);
//     if (!t) co_return;  // the screen may be gone
#include <QObject>

namespace koravel {

class SignalGate : public QObject {
    Q_OBJECT
public:
    template <typename Sender, typename Signal>
    SignalGate(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, &SignalGate::open);
        connect(sender, &QObject::destroyed, this, &SignalGate::open);
    }

signals:
    void opened();

private:
    void open() { emit opened(); }
};

}  // namespace koravel
