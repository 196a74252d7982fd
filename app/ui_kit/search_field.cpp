/*
 * Places an icon and a clear button inside a line edit and turns Enter or a click on the button
 * into searchRequested(). _place() runs on each resize and show, so both children follow the
 * field's size.
 */
#include "ui_kit/search_field.h"

#include <QLabel>
#include <QToolButton>

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

SearchField::SearchField(const QString& objectName, const QString& placeholder, QWidget* parent) :
    QLineEdit(parent)
{
    setObjectName(objectName);
    setPlaceholderText(placeholder);
    setAccessibleName(placeholder);
    // Icon and clear button placed by hand: a line edit's own action slots ignore the style
    // sheet's height and padding.
    _icon = new QLabel(this);
    _icon->setPixmap(appIcon(QStringLiteral("search"), theme::mutedText).pixmap(20, 20));
    _icon->setFixedSize(20, 20);
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _clear = new QToolButton(this);
    _clear->setObjectName(objectName + QStringLiteral("Clear"));
    _clear->setIcon(appIcon(QStringLiteral("close"), theme::mutedText));
    _clear->setIconSize(QSize(18, 18));
    _clear->setToolTip(tr("Temizle"));
    _clear->setAccessibleName(tr("Temizle"));
    _clear->setCursor(Qt::ArrowCursor);
    _clear->setProperty("role", QStringLiteral("searchClear"));  // a small round button inside the field
    // Keeps the typed text clear of the two children: 26 on the icon's side, 30 on the button's.
    setTextMargins(26, 0, 30, 0);
    connect(this, &QLineEdit::returnPressed, this, &SearchField::searchRequested);
    connect(_clear, &QToolButton::clicked, this, [this] {
        // Emptied first, so a listener that reads the text on the signal gets an empty search.
        clear();
        emit searchRequested();
    });
}

void SearchField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    _place();
}

void SearchField::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    _place();
}

void SearchField::_place()
{
    _icon->move(12, (height() - _icon->height()) / 2);
    // 30 is the button's height from the searchClear rule in the style sheet; in a field 40 high
    // its top is at 5, the icon's at 10.
    _clear->move(width() - _clear->width() - 6, (height() - 30) / 2);
}

}  // namespace koravel
