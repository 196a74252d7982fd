#pragma once
// Keeps the session between runs in the secure store: tokens, "stay signed in", last e-mail.
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/auth/secure_store.h"
#include "core/prefs.h"

namespace koravel {

class StoreTurns;

struct SessionRecord {
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    bool rememberMe = false;
};

class SessionStore {
public:
    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    SessionStore(SecureStore& secure, PreferencesStore& preferences, Clock now = {});
    ~SessionStore();

    // Never fails: any failure gives the empty record.
    QCoro::Task<SessionRecord> load();
    // No signature check, no margin: only whether `exp` lies ahead.
    static bool isTokenValid(const QString& token, qint64 nowMs);
    bool isTokenValid(const QString& token) const { return isTokenValid(token, _now()); }
    // Raises SessionStoreException.
    QCoro::Task<> saveSession(QString accessToken, QString email, std::optional<QString> refreshToken, bool rememberMe);
    // Raises SessionStoreException when the store refuses a write; it then removes both tokens
    // (best effort), so the next start asks to sign in instead of presenting a stale token.
    // `stillCurrent`, tested before each write, stops writing tokens of a session that ended.
    QCoro::Task<> updateTokens(QString accessToken, std::optional<QString> refreshToken,
                               std::function<bool()> stillCurrent = {});
    QCoro::Task<> clear(bool keepEmail);
    QCoro::Task<std::optional<QString>> lastEmail();

    // The keys in the stores.
    static QString kAccessToken() { return QStringLiteral("zeyo_access_token"); }
    static QString kRefreshToken() { return QStringLiteral("zeyo_refresh_token"); }
    static QString kRememberMe() { return QStringLiteral("zeyo_remember_me"); }
    static QString kLastEmail() { return QStringLiteral("zeyo_last_email"); }
    static QString kLegacySessionToken() { return QStringLiteral("zeyo_session_token"); }

private:
    QCoro::Task<> _migrateLegacyToken();

    SecureStore& _secure;
    PreferencesStore& _preferences;
    Clock _now;
    std::unique_ptr<StoreTurns> _turns;  // one operation at a time
};

}  // namespace koravel
