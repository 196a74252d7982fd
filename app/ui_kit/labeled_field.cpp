/*
 * Stacks a label, the caller's control and a helper line. Error, echo and note are kept apart, and
 * helperText() decides which of them show, so clearing an error brings the other two back. Each
 * setter stores its value and ends in _showHelper().
 */
#include "ui_kit/labeled_field.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui_kit/theme.h"

namespace koravel {

LabeledField::LabeledField(const QString& label, QWidget* control, const QString& note, QWidget* parent) :
    QWidget(parent), _control(control), _note(note)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    _label = new QLabel(label, this);
    _label->setTextFormat(Qt::PlainText);
    _label->setObjectName(QStringLiteral("fieldLabel"));
    _label->setFont(uiFont(13, QFont::DemiBold));
    _label->setBuddy(control);
    column->addWidget(_label);
    control->setParent(this);
    // A name the caller has already given the control wins over the label.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
    column->addWidget(control);
    _helper = new QLabel(this);
    _helper->setTextFormat(Qt::PlainText);
    _helper->setObjectName(QStringLiteral("fieldHelper"));
    _helper->setWordWrap(true);
    column->addWidget(_helper);
    // Focus given to the whole field lands in the control.
    setFocusProxy(control);
    _showHelper();
}

QString LabeledField::label() const { return _label->text(); }

void LabeledField::setErrorText(std::optional<QString> error)
{
    _error = std::move(error);
    _control->setProperty("error", _error.has_value());
    // A style sheet rule on a dynamic property is not re-evaluated when the property changes, so
    // the control is polished again.
    repolish(_control);
    _showHelper();
}

void LabeledField::setEcho(const QString& echo)
{
    if (echo == _echo) return;
    _echo = echo;
    _showHelper();
}

QString LabeledField::helperText() const
{
    if (_error) return *_error;
    if (_echo.isEmpty()) return _note;
    // Echo "= 5 L" and note "günlük" give "= 5 L · günlük".
    return _note.isEmpty() ? _echo : _echo + QStringLiteral(" · ") + _note;
}

void LabeledField::_showHelper()
{
    _helper->setText(helperText());
    setTextRole(_helper, _error ? TextRole::Error : TextRole::Caption);
    // An empty line is hidden, so it takes no height in the column.
    _helper->setVisible(!helperText().isEmpty());
}

}  // namespace koravel
