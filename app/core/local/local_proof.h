#pragma once
// The app's half of the local proof (service/README.md, "Local mode"): whatever answers /health at the
// built-in address is trusted with a password or a token only when it proves, with the key of the
// local service's data folder, that it is that service. Each question carries a fresh nonce, so an
// answer seen once cannot be replayed; only this user can read the key.
#include <QByteArray>
#include <QString>
#include <optional>

namespace koravel {

inline constexpr qsizetype kLocalProofKeyBytes = 32;

// 32 bytes of the system's cryptographic random source as 64 lowercase hex characters.
QByteArray newLocalProofNonce();

// The key in `<dataDir>/local-proof.key`: exactly 32 bytes of a regular file (not a link) of this
// user that group and others cannot open. Nothing when there is no such file.
std::optional<QByteArray> readLocalProofKey(const QString& dataDir);

// hex(HMAC-SHA256(key, "koravel-local-proof\n" + nonce)), lowercase.
QByteArray localProofFor(const QByteArray& key, const QByteArray& nonce);

// The proof the service sent against the one the key gives, in time independent of where they differ.
bool localProofMatches(const QByteArray& key, const QByteArray& nonce, const QByteArray& proof);

// The signature of a local password reset (POST /auth/local-reset) under the same key: it binds the
// e-mail as sent, the moment and the new password, so it serves for nothing else:
// hex(HMAC-SHA256(key, "koravel-local-reset\n" + email + "\n" + issuedAt + "\n" + hex(SHA-256(newPassword)))).
QByteArray localResetSignature(const QByteArray& key, const QByteArray& email, qint64 issuedAt,
                               const QByteArray& newPassword);

}  // namespace koravel
