/*
 * Feeds a field's echo from its edit's text, once at the call and then on each textChanged.
 */
#include "ui_kit/number_echo.h"

#include <QLineEdit>

#include "ui_kit/labeled_field.h"

namespace koravel {

void echoTypedNumber(LabeledField* field, QLineEdit* edit, NumberKind kind)
{
    const auto echo = [field, kind](const QString& text) { field->setEcho(typedNumberEcho(text, kind)); };
    QObject::connect(edit, &QLineEdit::textChanged, field, echo);
    // Text set before the connection sent no signal here, so it is echoed now.
    echo(edit->text());
}

}  // namespace koravel
