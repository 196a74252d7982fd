#pragma once
// An in-memory secure store with failure injection and a log of every access, in order.
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/auth/secure_store.h"

namespace koravel::test {

class MemorySecureStore : public SecureStore {
public:
    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;    // writes and removals
    QStringList refusedWrites;  // keys whose writes alone are refused
    // Lets a test change what a read returns (e.g. a store that loses what was written).
    std::function<std::optional<QString>(const QString& key, std::optional<QString> stored)> readFilter;
    bool asynchronous = true;  // answer from the event loop, as a real store does
    QStringList log;           // "read KEY", "write KEY", "remove KEY"

    ~MemorySecureStore() override { *_alive = false; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    // A call still waiting when the store goes away fails instead of touching freed memory.
    QCoro::Task<> _answerLater();
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace koravel::test
