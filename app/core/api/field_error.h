#pragma once
// A refusal that the service tied to one field of the request (the "field" of its answer), so the
// form that sent it can name and mark its own field instead of the wire key.
#include <QString>
#include <exception>
#include <optional>

#include "core/api/errors.h"

namespace koravel {

class FieldError : public ApiError {
public:
    FieldError(QString message, QString field) : ApiError(std::move(message)), _field(std::move(field)) { }
    const QString& field() const { return _field; }

private:
    QString _field;
};

// The field a failure names: set only for a FieldError.
std::optional<QString> failedField(const std::exception_ptr& failure);

}  // namespace koravel
