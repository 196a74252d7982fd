/*
 * Sets up one logging category per area, each enabled from info level upward by default, and names
 * a failure by rethrowing it and matching its class. Except for NetworkException, whose message is
 * appended, the result is a fixed string, so other exceptions' message text does not get into a
 * log line through it.
 */
#include "core/log.h"

#include "core/api/errors.h"

namespace koravel {

Q_LOGGING_CATEGORY(lcTransport, "koravel.transport", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSession, "koravel.session", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "koravel.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "koravel.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNotifications, "koravel.notifications", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLocal, "koravel.local", QtInfoMsg)

QString failureKind(std::exception_ptr failure)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered first.
    if (!failure) return QStringLiteral("no failure");
    // The first matching handler wins, so a new class must stand above any of its bases, or it is
    // reported under the base's name.
    try {
        std::rethrow_exception(failure);
    } catch (const RequestTimeoutException&) {
        return QStringLiteral("RequestTimeoutException");
    } catch (const NetworkException& e) {
        return QStringLiteral("NetworkException: ") + e.message();  // one of the transport's own sentences
    } catch (const ApiError&) {
        return QStringLiteral("ApiError");
    } catch (const LoginFailedException&) {
        return QStringLiteral("LoginFailedException");
    } catch (const SessionStoreException&) {
        return QStringLiteral("SessionStoreException");
    } catch (const DecodeError&) {
        return QStringLiteral("DecodeError");
    } catch (const KoravelError&) {
        return QStringLiteral("KoravelError");
    } catch (const std::exception&) {
        return QStringLiteral("std::exception");
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

}  // namespace koravel
