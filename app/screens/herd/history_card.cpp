/*
 * Lays out one history entry as a card that acts like a button. The constructor turns the entry
 * into child labels once, and they are not rebuilt afterwards. Mouse and keyboard both end in the
 * clicked signal, and the card leaves it to the receiver to decide what opens. Hover is kept in a
 * flag that the enter and leave handlers set and paintEvent reads, while focus is asked from the
 * widget at paint time.
 */
#include "screens/herd/history_card.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

HistoryCard::HistoryCard(const HistoryEntry& entry, QWidget* parent) : QWidget(parent), _entry(entry)
{
    setObjectName(QStringLiteral("historyCard"));
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both Tab and a click focus the card; without it keyPressEvent would get no
    // keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(entry.title + QLatin1Char(' ') + entry.date);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);

    auto* icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(appIcon(entry.icon, theme::accent).pixmap(20, 20));
    icon->setProperty("role", QStringLiteral("historyIcon"));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* head = new QHBoxLayout;
    auto* title = new QLabel(entry.title, this);
    // Entry texts are shown as plain text, so anything in them that looks like markup appears as
    // typed.
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("historyTitle"));
    setTextRole(title, TextRole::Strong);
    // The stretch gives the title all the spare width, which pushes the date to the right edge.
    head->addWidget(title, 1);
    auto* date = new QLabel(entry.date, this);
    date->setTextFormat(Qt::PlainText);
    date->setObjectName(QStringLiteral("historyDate"));
    date->setFont(monoFont(12, QFont::DemiBold));
    head->addWidget(date);
    texts->addLayout(head);
    // Each detail gets its own label, and an entry without details simply has a shorter card.
    for (const QString& line : entry.details) {
        auto* detail = new QLabel(line, this);
        detail->setTextFormat(Qt::PlainText);
        detail->setObjectName(QStringLiteral("historyDetail"));
        setTextRole(detail, TextRole::Muted);
        texts->addWidget(detail);
    }
    row->addLayout(texts, 1);

    auto* pencil = new QLabel(this);
    pencil->setPixmap(appIcon(entry.trailingIcon, theme::mutedText).pixmap(18, 18));
    row->addWidget(pencil, 0, Qt::AlignVCenter);
}

void HistoryCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Focus changes the border alone, hover the border and the fill. No focus handler is needed,
    // as QWidget repaints itself when focus comes or goes.
    p.setPen(QPen(_hovered || hasFocus() ? theme::outline : theme::divider, 1));
    p.setBrush(_hovered ? theme::surfaceHigh : theme::surface);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void HistoryCard::enterEvent(QEnterEvent*)
{
    _hovered = true;
    update();
}

void HistoryCard::leaveEvent(QEvent*)
{
    _hovered = false;
    update();
}

void HistoryCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that took the press also gets the release, even when the pointer has left it. The
    // position test therefore lets the user cancel by dragging off the card before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void HistoryCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    // Other keys go to the base class, which ignores them so that the parent can handle them.
    QWidget::keyPressEvent(event);
}

}  // namespace koravel
