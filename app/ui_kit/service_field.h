#pragma once
// The service names a refused field by its wire key ("pricePerLiter"); a form says it with its own
// label and puts the focus on that field. Each form lists its keys with their fields and labels.
#include <QList>
#include <QString>
#include <exception>

class QWidget;

namespace koravel {

struct ServiceField {
    const char* key;  // as the service names it
    QWidget* field;   // what gets the focus
    QString label;    // as the form shows it
};

struct LabelledFailure {
    QString text;             // `text` with the quoted key replaced by the quoted label
    QWidget* field = nullptr;  // the field it names, when it is one of the form's
};

// `text` is the failure's text form; `failure` the failure itself (a FieldError names its key).
LabelledFailure labelServiceFailure(const std::exception_ptr& failure, const QString& text,
                                    const QList<ServiceField>& fields);

}  // namespace koravel
