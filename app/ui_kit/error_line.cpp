#include "ui_kit/error_line.h"

#include <QAccessible>

#include "ui_kit/theme.h"

namespace koravel {

ErrorLine::ErrorLine(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);  // the service's words, never markup
    setWordWrap(true);
    setFont(uiFont(13));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, theme::error);
    setPalette(pal);
    hide();
}

void ErrorLine::setError(const std::optional<QString>& text)
{
    const QString shown = text.value_or(QString());
    const bool changed = shown != this->text();
    setText(shown);
    setVisible(text.has_value());
    if (changed && text) {
        // A screen reader hears a new error without moving the focus off the field.
        QAccessibleEvent event(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace koravel
