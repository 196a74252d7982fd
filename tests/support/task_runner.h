#pragma once
// Runs QCoro tasks from a test: the value or the exception they ended with, under a deadline.
//
//   auto result = runTask(api.logout());          // waits, up to 10 s
//   QCOMPARE(result.errorText(), "Exception: X");  // text form of a KoravelError
//
//   auto pending = startTask(api.call("GET", "/a"));  // several at once
//   QVERIFY(waitUntil([&] { return pending->finished; }));
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/api/errors.h"

namespace koravel::test {

template <typename T>
struct TaskResult {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    bool failed() const { return bool(error); }
    // The text form of the failure (a KoravelError), or its what(), or empty when none.
    QString errorText() const
    {
        if (!error) return {};
        try {
            std::rethrow_exception(error);
        } catch (const KoravelError& e) {
            return e.textForm();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("<unknown failure>");
        }
    }
    template <typename E>
    bool failedWith() const
    {
        if (!error) return false;
        try {
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

// Processes events until `done` holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = std::monostate{};
        } else {
            out->value = co_await task;
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
}
}  // namespace detail

template <typename T>
std::shared_ptr<TaskResult<T>> startTask(QCoro::Task<T> task)
{
    auto out = std::make_shared<TaskResult<T>>();
    detail::capture(std::move(task), out);
    return out;
}

// Waits for the task; a task still running at the deadline is reported as not finished.
template <typename T>
TaskResult<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto out = startTask(std::move(task));
    waitUntil([&] { return out->finished; }, timeoutMs);
    return *out;
}

}  // namespace koravel::test
