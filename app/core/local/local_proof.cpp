/*
 * Makes and checks the keyed hashes by which the app and the local service recognise each other. A
 * caller makes a nonce, sends it, reads the key from the data folder and passes key, nonce and the
 * returned proof to localProofMatches, which computes the proof again and compares. Password
 * resets are signed with the same key under a different prefix.
 */
#include "core/local/local_proof.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace koravel {

QByteArray newLocalProofNonce()
{
    QByteArray raw(32, Qt::Uninitialized);
    // fillRange counts 32-bit words, so 32 bytes are 8 of them.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    return raw.toHex();
}

std::optional<QByteArray> readLocalProofKey(const QString& dataDir)
{
    const QString path = dataDir + QStringLiteral("/local-proof.key");
#ifdef Q_OS_UNIX
    // Checked on the open file itself, so what is checked is what is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st { };
    // One byte more than a key is asked for: a longer file then reads as 33 bytes and is refused,
    // not cut to fit.
    QByteArray key(kLocalProofKeyBytes + 1, '\0');
    ssize_t got = -1;
    // Mode 0600 passes; 0640 leaves 040 under the mask and fails. A failed check leaves got at -1,
    // so the file is closed on every path.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        got = ::read(fd, key.data(), size_t(key.size()));
    ::close(fd);
    if (got != kLocalProofKeyBytes) return std::nullopt;
    key.truncate(kLocalProofKeyBytes);
    return key;
#else
    // Elsewhere the data folder's own protection (the user's profile) keeps the key private.
    if (QFileInfo(path).isSymLink()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray key = file.read(kLocalProofKeyBytes + 1);
    if (key.size() != kLocalProofKeyBytes) return std::nullopt;
    return key;
#endif
}

QByteArray localProofFor(const QByteArray& key, const QByteArray& nonce)
{
    return QMessageAuthenticationCode::hash(QByteArrayLiteral("koravel-local-proof\n") + nonce, key,
                                            QCryptographicHash::Sha256)
        .toHex();
}

QByteArray localResetSignature(const QByteArray& key, const QByteArray& email, qint64 issuedAt,
                               const QByteArray& newPassword)
{
    // The hashed password is plain hex, so it cannot bring a line break into the message.
    const QByteArray message = QByteArrayLiteral("koravel-local-reset\n") + email + '\n' + QByteArray::number(issuedAt) +
        '\n' + QCryptographicHash::hash(newPassword, QCryptographicHash::Sha256).toHex();
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex();
}

bool localProofMatches(const QByteArray& key, const QByteArray& nonce, const QByteArray& proof)
{
    const QByteArray expected = localProofFor(key, nonce);
    if (proof.size() != expected.size()) return false;  // the length tells nothing about the key
    unsigned char difference = 0;
    // Differences are gathered over the whole length; returning at the first one would let the
    // timing show how much of the proof was right.
    for (qsizetype i = 0; i < expected.size(); ++i) difference |= static_cast<unsigned char>(expected[i] ^ proof[i]);
    return difference == 0;
}

}  // namespace koravel
