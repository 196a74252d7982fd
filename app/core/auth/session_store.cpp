#include "core/auth/session_store.h"

#include <QDateTime>
#include <limits>
#include <nlohmann/json.hpp>

namespace koravel {

namespace {

bool present(const std::optional<QString>& value) { return value && !value->isEmpty(); }

}  // namespace

SessionStore::SessionStore(SecureStore& secure, PreferencesStore& preferences, Clock now)
    : _secure(secure), _preferences(preferences), _now(now ? std::move(now) : Clock([] {
          return QDateTime::currentMSecsSinceEpoch();
      }))
{
}

bool SessionStore::isTokenValid(const QString& token, qint64 nowMs)
{
    const QStringList pieces = token.split(QLatin1Char('.'));
    if (pieces.size() != 3) return false;
    QByteArray piece = pieces.at(1).toLatin1();
    while (piece.size() % 4 != 0) piece += '=';  // padding restored first
    const auto decoded = QByteArray::fromBase64Encoding(
        piece, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const nlohmann::json claims =
        nlohmann::json::parse(decoded.decoded.constBegin(), decoded.decoded.constEnd(), nullptr, /*allow_exceptions=*/false);
    if (!claims.is_object()) return false;
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !(exp->is_number_integer() || exp->is_number_unsigned())) return true;
    if (exp->is_number_unsigned() && exp->get<quint64>() > quint64(std::numeric_limits<qint64>::max() / 1000))
        return true;  // far beyond any clock
    const qint64 seconds = exp->get<qint64>();
    if (seconds > std::numeric_limits<qint64>::max() / 1000) return true;
    if (seconds < std::numeric_limits<qint64>::min() / 1000) return false;
    return nowMs < seconds * 1000;
}

QCoro::Task<> SessionStore::_migrateLegacyToken()
{
    const std::optional<QString> legacy = _preferences.string(kLegacySessionToken);
    if (!legacy) co_return;
    if (!(co_await _secure.read(kAccessToken))) {
        co_await _secure.write(kAccessToken, *legacy);
        co_await _secure.write(kRememberMe, QStringLiteral("true"));
    }
    _preferences.remove(kLegacySessionToken);
}

QCoro::Task<SessionRecord> SessionStore::load()
{
    SessionRecord record;
    try {
        co_await _migrateLegacyToken();
        if (co_await _secure.read(kRememberMe) != QStringLiteral("true")) co_return SessionRecord{};
        record.accessToken = co_await _secure.read(kAccessToken);
        record.refreshToken = co_await _secure.read(kRefreshToken);
        record.rememberMe = true;
    } catch (...) {
        co_return SessionRecord{};
    }
    if (record.accessToken && !isTokenValid(*record.accessToken)) record.accessToken.reset();
    co_return record;
}

QCoro::Task<> SessionStore::_writeSession(QString accessToken, QString email, std::optional<QString> refreshToken,
                                          bool rememberMe)
{
    co_await _secure.write(kAccessToken, accessToken);
    co_await _secure.write(kRememberMe, rememberMe ? QStringLiteral("true") : QStringLiteral("false"));
    if (!rememberMe) {
        co_await _secure.remove(kRefreshToken);
        co_await _secure.remove(kLastEmail);
        co_return;
    }
    co_await _secure.write(kLastEmail, email);
    if (!present(refreshToken)) co_return;
    co_await _secure.write(kRefreshToken, *refreshToken);
    if (co_await _secure.read(kRefreshToken) != refreshToken)
        throw SessionStoreException(QStringLiteral("Refresh token yazıldı ama geri okunamadı."));
}

QCoro::Task<> SessionStore::saveSession(QString accessToken, QString email, std::optional<QString> refreshToken,
                                        bool rememberMe)
{
    try {
        co_await _writeSession(accessToken, email, refreshToken, rememberMe);
    } catch (const SessionStoreException&) {
        throw;
    } catch (const KoravelError& e) {
        throw SessionStoreException(QStringLiteral("Oturum güvenli depoya yazılamadı: ") + e.textForm());
    } catch (const std::exception& e) {
        throw SessionStoreException(QStringLiteral("Oturum güvenli depoya yazılamadı: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SessionStore::updateTokens(QString accessToken, std::optional<QString> refreshToken)
{
    try {
        co_await _secure.write(kAccessToken, accessToken);
        if (present(refreshToken)) co_await _secure.write(kRefreshToken, *refreshToken);
    } catch (...) {
        // The next start asks to sign in again at worst.
    }
}

QCoro::Task<> SessionStore::clear(bool keepEmail)
{
    try {
        co_await _secure.remove(kAccessToken);
        co_await _secure.remove(kRefreshToken);
        co_await _secure.remove(kRememberMe);
        if (!keepEmail) co_await _secure.remove(kLastEmail);
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> SessionStore::lastEmail()
{
    try {
        co_return co_await _secure.read(kLastEmail);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace koravel
