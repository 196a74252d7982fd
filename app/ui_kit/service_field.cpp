/*
 * Finds which form field a service failure names, and rewrites the message with that field's
 * label.
 */
#include "ui_kit/service_field.h"

#include "core/api/field_error.h"

namespace koravel {

LabelledFailure labelServiceFailure(const std::exception_ptr& failure, const QString& text,
                                    const QList<ServiceField>& fields)
{
    LabelledFailure labelled{text, nullptr};
    const std::optional<QString> key = failedField(failure);
    if (!key) return labelled;
    for (const ServiceField& known : fields) {
        if (*key != QLatin1String(known.key)) continue;
        labelled.field = known.field;
        // "\"pricePerLiter\" alanı 2 ondalıktan …" → "\"Fiyat / Litre (₺)\" alanı 2 ondalıktan …"
        const QString quotedKey = QLatin1Char('"') + *key + QLatin1Char('"');
        // The quotes are part of the search, so the same word unquoted elsewhere in the message
        // stays as it is.
        labelled.text.replace(quotedKey, QLatin1Char('"') + known.label + QLatin1Char('"'));
        return labelled;
    }
    // The key is not one of this form's, so the text stays unchanged and no field is named.
    return labelled;
}

}  // namespace koravel
