/*
 * Keeps secrets in a map behind the coroutine interface of SecureStore. Each operation first waits
 * in _answerLater() if asynchronous, then logs itself, and only then applies the injected
 * failures, so refused calls appear in the log too.
 */
#include "memory_secure_store.h"

#include <QCoro/QCoroTimer>

namespace koravel::test {

QCoro::Task<> MemorySecureStore::_answerLater()
{
    // The coroutine's own copy of the pointer keeps the flag readable after the store is
    // destroyed. Throwing here stops the caller before it touches a member.
    const std::shared_ptr<bool> alive = _alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!*alive) throw SecureStoreError(QStringLiteral("The secure store is gone"));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (asynchronous) co_await _answerLater();
    log << QStringLiteral("read ") + key;
    if (failReads) throw SecureStoreError(QStringLiteral("The secure store is locked"));
    std::optional<QString> stored;
    // Keeps a missing key (nullopt) apart from a stored empty string.
    if (values.contains(key)) stored = values.value(key);
    if (readFilter) stored = readFilter(key, stored);
    co_return stored;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (asynchronous) co_await _answerLater();
    log << QStringLiteral("write ") + key;
    if (failWrites || refusedWrites.contains(key))
        throw SecureStoreError(QStringLiteral("The secure store refused the write"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (asynchronous) co_await _answerLater();
    log << QStringLiteral("remove ") + key;
    if (failWrites) throw SecureStoreError(QStringLiteral("The secure store refused the removal"));
    values.remove(key);
    co_return;
}

}  // namespace koravel::test
