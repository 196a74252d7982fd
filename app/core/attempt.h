#pragma once
// The one way a screen awaits an operation that may fail, and the one way it starts work that
// nobody awaits.
//
//     const LoadTicket t(this);
//     const Outcome<AnimalStats> stats = co_await attempt(_api.animals().getAnimalStats());
//     if (!t) co_return;                       // closed while we waited
//     if (!stats) co_return showFailure(stats.error());
//     _show(*stats);
//
//     start(this, _load());                    // runs to its end; nothing waits for it
//
// `attempt` is an awaiter, not a coroutine: the failure is caught in `await_resume`, so the screen
// checks it outside any `try` (g++ 12 mis-resumes coroutines awaited inside one, and `co_await` is
// not allowed in a `catch`; see docs/architecture.md, "Compiler notes").
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/api/errors.h"

namespace koravel {

// What went wrong: the failure itself (for its kind, or a closer look) and its text form, the text
// a screen shows after its prefix.
class Failure {
public:
    explicit Failure(std::exception_ptr exception) : _exception(std::move(exception)), _text(_textOf(_exception)) { }
    const std::exception_ptr& exception() const { return _exception; }
    const QString& text() const { return _text; }

private:
    static QString _textOf(const std::exception_ptr& exception)
    {
        try {
            std::rethrow_exception(exception);
        } catch (const KoravelError& e) {
            return e.textForm();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QObject::tr("Bilinmeyen bir hata oluştu.");
        }
    }

    std::exception_ptr _exception;
    QString _text;
};

// The end of an attempt: the value, or the failure. True when it succeeded.
template <typename T>
class Outcome {
public:
    explicit Outcome(T value) : _value(std::move(value)) { }
    explicit Outcome(Failure failure) : _failure(std::move(failure)) { }

    explicit operator bool() const { return _value.has_value(); }
    T& operator*() { return *_value; }
    const T& operator*() const { return *_value; }
    T* operator->() { return &*_value; }
    const T* operator->() const { return &*_value; }
    // The failure's text form; empty when it succeeded.
    QString error() const { return _failure ? _failure->text() : QString(); }
    std::exception_ptr exception() const { return _failure ? _failure->exception() : nullptr; }

private:
    std::optional<T> _value;
    std::optional<Failure> _failure;
};

template <>
class Outcome<void> {
public:
    Outcome() = default;
    explicit Outcome(Failure failure) : _failure(std::move(failure)) { }
    // Whether an operation succeeded, where its record is not needed.
    template <typename T>
    Outcome(const Outcome<T>& other)
    {
        if (!other) _failure.emplace(other.exception());
    }

    explicit operator bool() const { return !_failure; }
    QString error() const { return _failure ? _failure->text() : QString(); }
    std::exception_ptr exception() const { return _failure ? _failure->exception() : nullptr; }

private:
    std::optional<Failure> _failure;
};

// `co_await attempt(task)` gives the task's Outcome: never throws what the task threw.
template <typename T>
class Attempt {
public:
    explicit Attempt(QCoro::Task<T> task) : _task(std::move(task)), _inner(_task.operator co_await()) { }

    bool await_ready() const noexcept { return _inner.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { _inner.await_suspend(awaiting); }
    Outcome<T> await_resume()
    {
        try {
            if constexpr (std::is_void_v<T>) {
                _inner.await_resume();
                return Outcome<void>();
            } else {
                return Outcome<T>(_inner.await_resume());
            }
        } catch (...) {
            return Outcome<T>(Failure(std::current_exception()));
        }
    }

private:
    QCoro::Task<T> _task;
    decltype(std::declval<const QCoro::Task<T>&>().operator co_await()) _inner;
};

template <typename T>
Attempt<T> attempt(QCoro::Task<T>&& task)
{
    return Attempt<T>(std::move(task));
}

// Work nobody awaits: the task runs to its end. What it throws is lost, so such a task reports its
// own failures (an `attempt` inside).
template <typename T, typename Context>
void start(Context* context, QCoro::Task<T>&& task)
{
    QCoro::connect(std::move(task), context, [] { });
}

// As above, and `then` runs when the task has finished, if `context` still lives.
template <typename T, typename Context, typename Then>
void start(Context* context, QCoro::Task<T>&& task, Then then)
{
    QCoro::connect(std::move(task), context, std::move(then));
}

}  // namespace koravel
