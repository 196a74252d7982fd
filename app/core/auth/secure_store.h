#pragma once
// The platform's protected key-value store, as the session store needs it.
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/errors.h"

namespace koravel {

// A read, write or removal the store refused.
class SecureStoreError : public KoravelError {
public:
    using KoravelError::KoravelError;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // nullopt when the key is absent; SecureStoreError when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing an absent key is not a failure.
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace koravel
