#pragma once
// The guard a coroutine takes before its first co_await and tests after every suspension: it stays
// valid while its owner lives and, where a newer load supersedes an older one, while no newer
// ticket has been taken from the same counter.
//
//     const LoadTicket t(this, _loads);   // starts a new load
//     auto page = co_await _api->animals().listAnimals(...);
//     if (!t) co_return;                  // closed, or a newer load started, while we waited
//
// A plain object, not a coroutine: g++ 12 mishandles some coroutine helpers awaited from a `try`.
#include <QObject>
#include <QPointer>

namespace koravel {

class LoadTicket {
public:
    // Valid while `owner` lives.
    explicit LoadTicket(QObject* owner) : _owner(owner) { }
    // Starts a new load of `owner`: valid while `owner` lives and `loads` has not moved on.
    // `loads` is a counter that belongs to `owner`.
    LoadTicket(QObject* owner, int& loads) : _owner(owner), _loads(&loads), _generation(++loads) { }
    // Joins load `generation`, started elsewhere from the counter `loads` of `owner`.
    LoadTicket(QObject* owner, const int& loads, int generation) :
        _owner(owner), _loads(&loads), _generation(generation)
    {
    }

    // The counter is read only while its owner lives.
    explicit operator bool() const { return _owner && (!_loads || *_loads == _generation); }
    int generation() const { return _generation; }

private:
    QPointer<QObject> _owner;
    const int* _loads = nullptr;
    int _generation = 0;
};

}  // namespace koravel
