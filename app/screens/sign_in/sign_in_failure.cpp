/*
 * Rethrows a captured exception so that its type picks the wording; std::rethrow_exception needs a
 * non-null pointer, so call this only with a real failure.
 */
#include "screens/sign_in/sign_in_failure.h"

#include <QObject>

#include "core/api/errors.h"

namespace koravel {

QString signInFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KoravelError& e) {
        return withoutExceptionPrefix(e.textForm());
    } catch (const std::exception& e) {
        return withoutExceptionPrefix(QString::fromUtf8(e.what()));
    } catch (...) {
        return QObject::tr("Bilinmeyen bir hata oluştu.");
    }
}

}  // namespace koravel
