/*
 * Keeps the sign-in session as separate entries in the secure store and decides which of them may
 * be used again. Every public coroutine takes a turn from _turns and holds it until it ends, so
 * operations on several keys do not interleave. Code that already holds a turn must not await
 * another public coroutine here, as it would wait for itself; _migrateLegacyToken runs under the
 * turn of load. Failures of the store are logged and swallowed by load, clear and lastEmail, but
 * reach the caller of saveSession and updateTokens as SessionStoreException.
 */
#include "core/auth/session_store.h"

#include <QDateTime>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/auth/store_turns.h"
#include "core/log.h"

namespace koravel {

namespace {

// An empty token counts as no token, so neither is ever written as a refresh token.
bool present(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// Keys as named values: g++ 12 corrupts a coroutine frame when a temporary with a destructor is an
// argument of an awaited coroutine call, so coroutines here pass only named values.
const QString accessKey = SessionStore::kAccessToken();
const QString refreshKey = SessionStore::kRefreshToken();
const QString rememberKey = SessionStore::kRememberMe();
const QString emailKey = SessionStore::kLastEmail();
// load compares the stored flag with exactly this text; an absent flag or other text means no
// remembered session.
const QString trueText = QStringLiteral("true");
const QString falseText = QStringLiteral("false");

// A store failure as the caller of saveSession sees it.
SessionStoreException asSessionStoreException(const std::exception_ptr& failure)
{
    static const QString prefix = QStringLiteral("Oturum güvenli depoya yazılamadı: ");
    try {
        std::rethrow_exception(failure);
    } catch (const SessionStoreException& e) {
        // Already in the caller's type, so it passes on without a second prefix.
        return e;
    } catch (const KoravelError& e) {
        return SessionStoreException(prefix + e.textForm());
    } catch (const std::exception& e) {
        return SessionStoreException(prefix + QString::fromUtf8(e.what()));
    } catch (...) {
        return SessionStoreException(prefix + QStringLiteral("bilinmeyen hata"));
    }
}

}  // namespace

// Both stores are held by reference and must outlive this object. An empty clock is replaced by
// the system time.
SessionStore::SessionStore(SecureStore& secure, PreferencesStore& preferences, Clock now) :
    _secure(secure), _preferences(preferences),
    _now(now ? std::move(now) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })),
    _turns(std::make_unique<StoreTurns>())
{
}

// Defined here because the header only declares StoreTurns, and unique_ptr needs the complete type
// to delete it.
SessionStore::~SessionStore() = default;

bool SessionStore::isTokenValid(const QString& token, qint64 nowMs)
{
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() != 3) return false;
    // The middle piece holds the claims in base64url. A piece of 10 characters, for example, gets
    // two "=" to reach 12.
    QByteArray piece = pieces.at(1).toLatin1();
    while (piece.size() % 4 != 0) piece += '=';  // padding restored first
    const auto decoded =
        QByteArray::fromBase64Encoding(piece, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    // With exceptions off, bad JSON gives a discarded value, which the is_object test below turns
    // away.
    const nlohmann::json claims = nlohmann::json::parse(decoded.decoded.constBegin(), decoded.decoded.constEnd(),
                                                        nullptr, /*allow_exceptions=*/false);
    if (!claims.is_object()) return false;
    const auto exp = claims.find("exp");
    // A missing, textual or fractional exp is read as no expiry, so the token passes.
    if (exp == claims.end() || !(exp->is_number_integer() || exp->is_number_unsigned())) return true;
    // Tested while still unsigned: a value above the qint64 range would turn negative in the
    // conversion below and look long expired.
    if (exp->is_number_unsigned() && exp->get<quint64>() > quint64(std::numeric_limits<qint64>::max() / 1000))
        return true;  // far beyond any clock
    const qint64 seconds = exp->get<qint64>();
    if (seconds > std::numeric_limits<qint64>::max() / 1000) return true;
    // Together with the upper bound this keeps the multiplication by 1000 from overflowing.
    if (seconds < std::numeric_limits<qint64>::min() / 1000) return false;
    // The moment of expiry itself is too late: with exp 1700, 1699999 ms passes and 1700000 ms
    // does not.
    return nowMs < seconds * 1000;
}

QCoro::Task<> SessionStore::_migrateLegacyToken()
{
    const std::optional<QString> legacy = _preferences.string(SessionStore::kLegacySessionToken());
    if (!legacy) co_return;
    // A token already in the secure store wins; the legacy one is then only removed.
    if (!(co_await _secure.read(accessKey))) {
        co_await _secure.write(accessKey, *legacy);
        co_await _secure.write(rememberKey, trueText);
    }
    // Comes last, so a secure store that throws above leaves the old copy in the preferences.
    _preferences.remove(SessionStore::kLegacySessionToken());
}

QCoro::Task<SessionRecord> SessionStore::load()
{
    co_await _turns->take();
    // Must follow take(): a Release made earlier would give back a turn held by another operation.
    const StoreTurns::Release release(*_turns);
    SessionRecord record;
    try {
        co_await _migrateLegacyToken();
        // Checked after the migration, which may have just written the flag. A session saved
        // without "remember me" has its access token in the store, yet it ends here with the empty
        // record.
        if (co_await _secure.read(rememberKey) != trueText) co_return SessionRecord{};
        record.accessToken = co_await _secure.read(accessKey);
        record.refreshToken = co_await _secure.read(refreshKey);
        record.rememberMe = true;
    } catch (...) {
        qCDebug(lcStore) << "session not loaded:" << failureKind(std::current_exception());
        // A new record, so tokens read before the failure are not returned as half a session.
        co_return SessionRecord{};
    }
    // Only the access token is dropped; the record can still carry a refresh token and rememberMe.
    if (record.accessToken && !isTokenValid(*record.accessToken)) record.accessToken.reset();
    co_return record;
}

QCoro::Task<> SessionStore::saveSession(QString accessToken, QString email, std::optional<QString> refreshToken,
                                        bool rememberMe)
{
    // One flat body: g++ 12 mis-resumed a nested helper coroutine awaited from here.
    co_await _turns->take();
    const StoreTurns::Release release(*_turns);
    std::exception_ptr failure;
    bool readBackDiffers = false;
    try {
        co_await _secure.write(accessKey, accessToken);
        co_await _secure.write(rememberKey, rememberMe ? trueText : falseText);
        if (!rememberMe) {
            // Clears what an earlier remembered session may have left behind.
            co_await _secure.remove(refreshKey);
            co_await _secure.remove(emailKey);
        } else {
            co_await _secure.write(emailKey, email);
            if (present(refreshToken)) {
                co_await _secure.write(refreshKey, *refreshToken);
                // Detects a store that accepts the write without keeping the value. The turn is
                // still held, so no other operation of this object can change the key in between.
                const std::optional<QString> readBack = co_await _secure.read(refreshKey);
                readBackDiffers = readBack != refreshToken;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw asSessionStoreException(failure);
    if (readBackDiffers) throw SessionStoreException(QStringLiteral("Refresh token yazıldı ama geri okunamadı."));
}

QCoro::Task<> SessionStore::updateTokens(QString accessToken, std::optional<QString> refreshToken,
                                         std::function<bool()> stillCurrent)
{
    co_await _turns->take();
    const StoreTurns::Release release(*_turns);
    std::exception_ptr failure;
    try {
        if (!stillCurrent || stillCurrent()) co_await _secure.write(accessKey, accessToken);
        // Asked again because the session may have ended while the first write was awaited.
        // Without a callback both writes go ahead.
        if (present(refreshToken) && (!stillCurrent || stillCurrent()))
            co_await _secure.write(refreshKey, *refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    // Also the way out when stillCurrent refused a write, so a normal return does not prove that
    // the tokens were stored.
    if (!failure) co_return;
    qCDebug(lcStore) << "tokens not updated:" << failureKind(failure);
    // Half a pair (or the old refresh token, which the service has just replaced) would be
    // presented at the next start: take both out; a store that refuses this too is past helping.
    try {
        co_await _secure.remove(accessKey);
        co_await _secure.remove(refreshKey);
    } catch (...) {
        qCDebug(lcStore) << "stale tokens not removed:" << failureKind(std::current_exception());
    }
    // Reports the write that failed first, even if the removal failed as well.
    throw asSessionStoreException(failure);
}

QCoro::Task<> SessionStore::clear(bool keepEmail)
{
    co_await _turns->take();
    const StoreTurns::Release release(*_turns);
    try {
        co_await _secure.remove(accessKey);
        co_await _secure.remove(refreshKey);
        co_await _secure.remove(rememberKey);
        if (!keepEmail) co_await _secure.remove(emailKey);
    } catch (...) {
        // Not passed on, so signing out continues even when the store refuses.
        qCDebug(lcStore) << "session not cleared:" << failureKind(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> SessionStore::lastEmail()
{
    co_await _turns->take();
    const StoreTurns::Release release(*_turns);
    try {
        co_return co_await _secure.read(emailKey);
    } catch (...) {
        qCDebug(lcStore) << "last e-mail not read:" << failureKind(std::current_exception());
        // The caller sees the same result for a failed read as for an address that was never
        // stored.
        co_return std::nullopt;
    }
}

}  // namespace koravel
