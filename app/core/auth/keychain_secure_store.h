#pragma once
// SecureStore over QtKeychain: Secret Service on Linux, Credential Manager on Windows. The
// insecure plain-text fallback is off: without a protected store every call fails cleanly.
#include "core/auth/secure_store.h"

namespace koravel {

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Koravel"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

}  // namespace koravel
