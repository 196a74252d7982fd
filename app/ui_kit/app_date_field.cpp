/*
 * Combines a label, a line edit with a formatter, a calendar mark and a helper line into one date
 * input. Typed text passes through the validator and is forwarded by textChanged, but it is not
 * checked at that point. A check starts with validate(), which hands its result to setErrorText;
 * that stores the error, restyles the input and lets _showHelper choose between error and hint.
 */
#include "ui_kit/app_date_field.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/dates.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/tr_date_input_formatter.h"

namespace koravel {

namespace {
constexpr int calendarIconSize = 18;
}  // namespace

AppDateField::AppDateField(const QString& label, bool required, std::optional<QDate> notAfter, const QString& hint,
                           QWidget* parent) :
    QWidget(parent),
    _hint(hint), _required(required), _notAfter(notAfter)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _label = new QLabel(label, this);
    _label->setTextFormat(Qt::PlainText);
    _label->setObjectName(QStringLiteral("dateFieldLabel"));
    _label->setFont(uiFont(13, QFont::DemiBold));
    column->addWidget(_label);

    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("dateFieldInput"));
    _input->setPlaceholderText(tr("GG.AA.YYYY"));
    _input->setValidator(new TrDateInputFormatter(_input));
    _input->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    _input->setAccessibleName(label);
    _input->setAccessibleDescription(tr("GG.AA.YYYY"));
    // A marker, not a button: dates are typed. Placed by hand, since a line edit's own action
    // slot ignores the style sheet's height and padding.
    _calendar = new QLabel(_input);
    _calendar->setObjectName(QStringLiteral("dateFieldCalendarIcon"));
    _calendar->setPixmap(
        appIcon(QStringLiteral("calendar_today"), theme::mutedText).pixmap(calendarIconSize, calendarIconSize));
    _calendar->setFixedSize(calendarIconSize, calendarIconSize);
    _calendar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reserves 26 pixels on the right, the icon's 18 plus 8, so that typed text does not run under
    // the icon.
    _input->setTextMargins(0, 0, calendarIconSize + 8, 0);
    // The icon belongs to no layout and gets its position only from the resize events this filter
    // sees.
    _input->installEventFilter(this);
    _label->setBuddy(_input);
    // Focus given to the whole field lands in the line edit, so a form can call setFocus() on the
    // field itself.
    setFocusProxy(_input);
    column->addWidget(_input);

    _helper = new QLabel(this);
    _helper->setTextFormat(Qt::PlainText);
    _helper->setObjectName(QStringLiteral("dateFieldHelper"));
    _helper->setWordWrap(true);
    column->addWidget(_helper);
    // Needs both the input and the helper to exist. No error is stored yet, so this shows the hint
    // or hides the line.
    _showHelper();

    connect(_input, &QLineEdit::textChanged, this, &AppDateField::textChanged);
    connect(_input, &QLineEdit::returnPressed, this, &AppDateField::submitted);
}

bool AppDateField::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the icon 12 pixels from the right edge and centred vertically: in an input 200 by 40
    // it moves to x 170, y 11. The event is only observed and still reaches the line edit.
    if (watched == _input && event->type() == QEvent::Resize)
        _calendar->move(_input->width() - calendarIconSize - 12, (_input->height() - calendarIconSize) / 2);
    return QWidget::eventFilter(watched, event);
}

QString AppDateField::text() const { return _input->text(); }

void AppDateField::setText(const QString& text) { _input->setText(TrDateInputFormatter::format(text)); }

std::optional<QString> AppDateField::validate()
{
    // A passing check stores no error, which also clears the one left by an earlier check.
    setErrorText(validateTrDateInput(_input->text(), _required, _notAfter));
    return _error;
}

void AppDateField::setErrorText(std::optional<QString> error)
{
    _error = std::move(error);
    _input->setProperty("error", _error.has_value());
    // Qt does not reapply style sheet rules when a dynamic property changes, so without this the
    // input would keep its former look.
    repolish(_input);
    _showHelper();
}

// Asks isHidden() rather than isVisible(), so the answer is also right while the form itself has
// not been shown.
QString AppDateField::helperText() const { return _helper->isHidden() ? QString() : _helper->text(); }

void AppDateField::_showHelper()
{
    if (_error) {
        _helper->setText(*_error);
        setTextRole(_helper, TextRole::Error);
        _input->setAccessibleDescription(*_error);
    } else {
        _helper->setText(_hint);
        setTextRole(_helper, TextRole::Caption);
        _input->setAccessibleDescription(_hint.isEmpty() ? tr("GG.AA.YYYY") : _hint);
    }
    _helper->setVisible(!_helper->text().isEmpty());
}

}  // namespace koravel
