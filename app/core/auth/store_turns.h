#pragma once
// One session-store operation at a time: a sign-out's clear never interleaves with the writes of
// a refresh that finished just before it, so no rotated token lands after the store was cleared.
//
//     co_await _turns->take();
//     const StoreTurns::Release release(*_turns);
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace koravel {

class StoreTurns : public QObject {
    Q_OBJECT
public:
    // Waits until no other operation holds the store, then holds it.
    QCoro::Task<> take()
    {
        while (_busy) co_await qCoro(this, &StoreTurns::released);
        _busy = true;
    }

    // Gives the store back when the operation ends, however it ends.
    class Release {
    public:
        explicit Release(StoreTurns& turns) : _turns(&turns) { }
        ~Release()
        {
            // The store may have gone while its secure store was still answering (closing the app).
            if (!_turns) return;
            // Waiters resume from the event loop, not inside the ending operation's frame.
            _turns->_busy = false;
            QMetaObject::invokeMethod(_turns.data(), &StoreTurns::released, Qt::QueuedConnection);
        }
        Release(const Release&) = delete;
        Release& operator=(const Release&) = delete;

    private:
        QPointer<StoreTurns> _turns;
    };

signals:
    void released();

private:
    bool _busy = false;
};

}  // namespace koravel
