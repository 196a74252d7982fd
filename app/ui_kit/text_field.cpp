/*
 * Stacks a label, a line edit and a helper line, and keeps an icon and an optional eye button
 * inside the edit. Text and masking live in the line edit itself; _error and _hint are the state
 * behind the helper line, which _showHelper() fills from them. validate() is the one place that
 * sets _error, so an error stays up while the user types until the form validates again. An event
 * filter on the edit repositions the decorations when it resizes.
 */
#include "ui_kit/text_field.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {
constexpr int iconSize = 18;
constexpr int eyeSize = 32;
}  // namespace

QString TextField::showPasswordText() { return QObject::tr("Şifreyi göster"); }
QString TextField::hidePasswordText() { return QObject::tr("Şifreyi gizle"); }

TextField::TextField(const QString& label, const QString& iconName, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    _label = new QLabel(label, this);
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(uiFont(13, QFont::DemiBold));
    column->addWidget(_label);

    _input = new QLineEdit(this);
    _input->setAccessibleName(label);
    // Decorations are placed by hand: a line edit's own action slots ignore the style sheet's
    // height and padding.
    _icon = new QLabel(_input);
    _icon->setPixmap(appIcon(iconName, theme::mutedText).pixmap(iconSize, iconSize));
    _icon->setFixedSize(iconSize, iconSize);
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _icon->setVisible(!iconName.isEmpty());
    // With an icon the text starts 18 + 8 = 26 further in; without one only the normal padding
    // applies.
    _input->setTextMargins(iconName.isEmpty() ? 0 : iconSize + 8, 0, 0, 0);
    // Installed after _icon exists, because the handler moves it.
    _input->installEventFilter(this);
    _label->setBuddy(_input);
    setFocusProxy(_input);
    column->addWidget(_input);

    _helper = new QLabel(this);
    _helper->setTextFormat(Qt::PlainText);
    _helper->setWordWrap(true);
    column->addWidget(_helper);
    _showHelper();

    connect(_input, &QLineEdit::returnPressed, this, &TextField::submitted);
}

QString TextField::text() const { return _input->text(); }

void TextField::setText(const QString& text) { _input->setText(text); }

void TextField::setHint(const QString& hint)
{
    _hint = hint;
    _showHelper();
}

void TextField::setPassword(bool password)
{
    if (!password) {
        _input->setEchoMode(QLineEdit::Normal);
        return;
    }
    if (!_eye) {
        _eye = new QToolButton(_input);
        // The name is taken once, when the eye is built, so setObjectName() has to come before
        // setPassword().
        _eye->setObjectName(objectName().isEmpty() ? QStringLiteral("eyeButton")
                                                   : objectName() + QStringLiteral("Eye"));
        _eye->setCursor(Qt::PointingHandCursor);
        _eye->setFixedSize(eyeSize, eyeSize);
        _eye->setIconSize(QSize(iconSize, iconSize));
        _eye->setProperty("role", QStringLiteral("fieldEye"));  // smaller than a tool button: inside the field
        // Stays out of the tab order: Tab moves between fields, the mask is a pointer action.
        _eye->setFocusPolicy(Qt::NoFocus);
        connect(_eye, &QToolButton::clicked, this, [this] {
            // Only a click emits maskToggled(); setMasked() called from code stays silent.
            setMasked(!isMasked());
            emit maskToggled(isMasked());
        });
        // Leaves the icon's margin as it was and reserves 32 + 4 = 36 for the eye.
        _input->setTextMargins(_input->textMargins().left(), 0, eyeSize + 4, 0);
        _placeDecorations();
    }
    setMasked(true);
}

bool TextField::isMasked() const { return _input->echoMode() == QLineEdit::Password; }

void TextField::setMasked(bool masked)
{
    _input->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (!_eye) return;
    // Icon and tip describe what the next click does, not the present state.
    _eye->setIcon(appIcon(masked ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), theme::mutedText));
    const QString tip = masked ? showPasswordText() : hidePasswordText();
    _eye->setToolTip(tip);
    _eye->setAccessibleName(tip);
}

std::optional<QString> TextField::validate()
{
    // Without a rule any text passes and an earlier error is cleared.
    _error = _rule ? _rule(_input->text()) : std::nullopt;
    _input->setProperty("error", _error.has_value());
    // The style sheet matches its error border on the property, so the border changes only after a
    // repolish.
    repolish(_input);
    _showHelper();
    return _error;
}

// isHidden() is about this label alone; isVisible() would also be false whenever a parent is not
// shown.
QString TextField::helperText() const { return _helper->isHidden() ? QString() : _helper->text(); }

void TextField::_showHelper()
{
    // An error outranks the hint; a hint set meanwhile is stored and appears once validation
    // passes.
    if (_error) {
        _helper->setText(*_error);
        setTextRole(_helper, TextRole::Error);
        _input->setAccessibleDescription(*_error);
    } else {
        _helper->setText(_hint);
        setTextRole(_helper, TextRole::Caption);
        _input->setAccessibleDescription(_hint);
    }
    _helper->setVisible(!_helper->text().isEmpty());
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input && event->type() == QEvent::Resize) _placeDecorations();
    return QWidget::eventFilter(watched, event);
}

void TextField::_placeDecorations()
{
    // In an input 40 high the icon's top is at 11 and the eye's at 4.
    _icon->move(12, (_input->height() - iconSize) / 2);
    if (_eye) _eye->move(_input->width() - eyeSize - 6, (_input->height() - eyeSize) / 2);
}

}  // namespace koravel
