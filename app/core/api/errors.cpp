/*
 * Supplies the fixed Turkish texts of failures and strips the prefix that ApiError adds to its
 * text form.
 */
#include "core/api/errors.h"

#include "core/api/transport_errors.h"

namespace koravel {

RequestTimeoutException::RequestTimeoutException() : NetworkException(transportTimeoutMessage()) { }

SessionEndedError::SessionEndedError() : KoravelError(QStringLiteral("Oturum kapandığı için işlem tamamlanmadı.")) { }

QString unexpectedAnswerMessage(int status)
{
    return QStringLiteral("Sunucu beklenmeyen bir yanıt verdi (HTTP %1). Lütfen biraz sonra tekrar deneyin.")
        .arg(status);
}

QString withoutExceptionPrefix(const QString& textForm)
{
    // Removed once and only at the very start: "FormatException: X" stays whole.
    static const QString prefix = QStringLiteral("Exception: ");
    return textForm.startsWith(prefix) ? textForm.mid(prefix.size()) : textForm;
}

}  // namespace koravel
