/*
 * Turns typed text into a JSON number, whole where the text allows it.
 */
#include "core/json/request_body.h"

#include "core/typed_number.h"

namespace koravel {

std::optional<Body> typedNumber(const QString& typed)
{
    const std::optional<TypedNumber> number = readTypedNumber(typed);
    if (!number) return std::nullopt;
    if (!number->hasMark) {
        bool ok = false;
        const qint64 whole = number->plain.toLongLong(&ok);
        if (ok) return Body(whole);
    }
    // Whole numbers too large for qint64 also end up here.
    return Body(number->value);
}

}  // namespace koravel
