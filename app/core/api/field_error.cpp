/*
 * Rethrows a stored exception to learn its type; anything but a FieldError, null included, yields
 * no field.
 */
#include "core/api/field_error.h"

namespace koravel {

std::optional<QString> failedField(const std::exception_ptr& failure)
{
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const FieldError& e) {
        return e.field();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace koravel
