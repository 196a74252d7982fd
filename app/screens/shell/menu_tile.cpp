/*
 * Paints a clickable menu card by hand on top of QAbstractButton, which supplies the clicking and
 * the keyboard activation. The event handlers and setCount() change small state fields, and
 * paintEvent() derives the whole picture from those fields, the look and the current size. The
 * icon and the chevron keep fixed distances from the edges, so the text between them takes up a
 * change of width and is elided when it does not fit.
 */
#include "screens/shell/menu_tile.h"

#include <QFocusEvent>
#include <QPainter>

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

MenuTile::MenuTile(const MenuTileLook& look, QWidget* parent) : QAbstractButton(parent), _look(look)
{
    setObjectName(look.key);
    if (look.anchor) TourAnchors::attach(this, *look.anchor);
    setText(look.title);
    setAccessibleName(look.title);
    setAccessibleDescription(look.subtitle);
    setToolTip(look.subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QString MenuTile::countText(int count)
{
    // A negative count is treated like 0. The empty result is what makes paintEvent() leave the
    // pill out and give its room to the title.
    if (count <= 0) return {};
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void MenuTile::setCount(int count)
{
    _count = count;
    // The pill is painted, not a child widget, so the accessible name has to carry the count. The
    // two-argument arg() fills both places at once, so a "%2" inside a title would stay as it is.
    setAccessibleName(count > 0 ? QStringLiteral("%1 (%2)").arg(_look.title, countText(count)) : _look.title);
    update();
}

void MenuTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuTile::focusInEvent(QFocusEvent* event)
{
    // A click also gives focus, because the policy is StrongFocus, but with another reason, so it
    // draws no ring. The flag is set before the base handler, whose default behaviour requests the
    // repaint.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void MenuTile::focusOutEvent(QFocusEvent* event)
{
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void MenuTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = _look.danger ? theme::error : theme::accent;

    // The half-pixel inset centres a 1-pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen((hasFocus() && _keyboardFocus) ? theme::accent : (_hovered ? theme::outline : theme::divider),
                  (hasFocus() && _keyboardFocus) ? 1.5 : 1));
    p.setBrush(_hovered || isDown() ? theme::surfaceHigh : theme::surface);
    p.drawRoundedRect(card, 14, 14);

    const QRect square(16, (height() - 40) / 2, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(tone, 0.14));
    p.drawRoundedRect(QRectF(square), 12, 12);
    appIcon(_look.icon, tone).paint(&p, square.adjusted(10, 10, -10, -10));

    // QRect::right() is the last pixel inside the square. At the default 320 x 72 the square
    // covers x 16 to 55, the text starts at 70, the chevron at 284, and 206 pixels are left for
    // the text.
    const int textLeft = square.right() + 15;
    const int chevronLeft = width() - 16 - 20;
    const int textWidth = chevronLeft - 8 - textLeft;

    const QFont titleFont = textRoleFont(TextRole::Strong);
    const QFont subtitleFont = textRoleFont(TextRole::Caption);
    const QFontMetrics titleMetrics(titleFont), subtitleMetrics(subtitleFont);
    const int blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    const int top = (height() - blockHeight) / 2;

    const QString pill = countText(_count);
    const QFont pillFont = textRoleFont(TextRole::CountPill);
    const QFontMetrics pillMetrics(pillFont);
    const int pillWidth = pill.isEmpty() ? 0 : qMax(22, pillMetrics.horizontalAdvance(pill) + 14);
    // The pill's width and gap come off before the title is elided, so a long title cannot push
    // the pill into the chevron: of 206 pixels, a 22-pixel pill leaves the title 176.
    const int titleRoom = textWidth - (pill.isEmpty() ? 0 : pillWidth + 8);
    const QString title = titleMetrics.elidedText(_look.title, Qt::ElideRight, qMax(0, titleRoom));
    p.setFont(titleFont);
    p.setPen(_look.danger ? theme::error : theme::text);
    const QRect titleRect(textLeft, top, titleMetrics.horizontalAdvance(title) + 1, titleMetrics.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);

    if (!pill.isEmpty()) {
        const QRectF pillRect(titleRect.right() + 8, titleRect.center().y() - 9, pillWidth, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::mainButton);
        p.drawRoundedRect(pillRect, 9, 9);
        p.setFont(pillFont);
        p.setPen(Qt::white);
        p.drawText(pillRect, Qt::AlignCenter, pill);
    }

    p.setFont(subtitleFont);
    p.setPen(theme::mutedText);
    p.drawText(QRect(textLeft, titleRect.bottom() + 3, textWidth, subtitleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(_look.subtitle, Qt::ElideRight, textWidth));

    appIcon(QStringLiteral("chevron_right"), theme::mutedText)
        .paint(&p, QRect(chevronLeft, (height() - 20) / 2, 20, 20));
}

}  // namespace koravel
