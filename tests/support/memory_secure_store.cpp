#include "memory_secure_store.h"

namespace koravel::test {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    log << QStringLiteral("read ") + key;
    if (failReads) throw SecureStoreError(QStringLiteral("The secure store is locked"));
    std::optional<QString> stored;
    if (values.contains(key)) stored = values.value(key);
    if (readFilter) stored = readFilter(key, stored);
    co_return stored;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    log << QStringLiteral("write ") + key;
    if (failWrites) throw SecureStoreError(QStringLiteral("The secure store refused the write"));
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    log << QStringLiteral("remove ") + key;
    if (failWrites) throw SecureStoreError(QStringLiteral("The secure store refused the removal"));
    values.remove(key);
    co_return;
}

}  // namespace koravel::test
