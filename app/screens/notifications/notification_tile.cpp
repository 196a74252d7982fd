/*
 * Draws one notification as a list row and runs its tap action on a click or key press. The
 * constructor copies the notification and builds the icon, the texts and the unread dot from it
 * once, so a changed read state needs a new tile. Title and body sit in labels that keep the full
 * text and cut it again through clampedText when they are resized. The same cut answers the
 * layout's question of how tall a label is at a given width, so height and shown text come from
 * the same lines.
 */
#include "screens/notifications/notification_tile.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "notifications/notification_format.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// A plain-text label cut to a number of lines at whatever width it is given.
class ClampedLabel : public QLabel {
public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent) : QLabel(parent), _full(text), _maxLines(maxLines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        // The ignored width hint keeps a long title from widening the row: the label takes the
        // width the layout has left.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }

    // As tall as the cut text at the given width: never the height of the whole text, so a tile is
    // no taller than its lines.
    bool hasHeightForWidth() const override { return true; }
    // Cuts the text for the width asked about, which may differ from the current one, since a
    // layout asks before it resizes. The inner width is at least 1 because clampedText hands back
    // the whole text at 0. The 100000 is just room to measure in.
    int heightForWidth(int width) const override
    {
        const QMargins m = contentsMargins();
        const int inner = qMax(1, width - m.left() - m.right());
        const QString shown = NotificationTile::clampedText(_full, font(), inner, _maxLines);
        return fontMetrics().boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, shown).height() + m.top() +
            m.bottom();
    }
    QSize sizeHint() const override
    {
        const int width = this->width() > 1 ? this->width() : 240;
        return {QLabel::sizeHint().width(), heightForWidth(width)};
    }
    // Width 0 lets a narrow window shrink the label and cut more, while the height keeps the cut
    // lines from being squeezed.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        const QString shown = NotificationTile::clampedText(_full, font(), contentsRect().width(), _maxLines);
        // A new text asks for a new layout, which may resize the label again, so an unchanged cut
        // is not set a second time.
        if (shown != text()) setText(shown);
        QLabel::resizeEvent(event);
    }

private:
    QString _full;
    int _maxLines;
};

}  // namespace

QString NotificationTile::clampedText(const QString& text, const QFont& font, int width, int maxLines)
{
    if (width <= 0 || maxLines <= 0 || text.isEmpty()) return text;
    // One paragraph: the service's line breaks become spaces, so the lines counted are the drawn ones.
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    // A word wider than the line is broken inside, so it counts as several lines instead of
    // running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QPair<int, int>> spans;  // start and length of each line
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the start and length are read: it decides how many
        // characters this line takes and where the next one begins.
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (spans.size() <= maxLines) return text;
    QStringList lines;
    for (int i = 0; i < maxLines - 1; ++i) lines << flat.mid(spans.at(i).first, spans.at(i).second).trimmed();
    const QString rest = flat.mid(spans.at(maxLines - 1).first).trimmed();
    const QFontMetrics metrics(font);
    const QString ellipsis(QChar(0x2026));
    QString last = metrics.elidedText(rest, Qt::ElideRight, width);
    if (!last.endsWith(ellipsis))
        last = metrics.elidedText(rest, Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis)) + ellipsis;
    lines << last;
    return lines.join(QLatin1Char('\n'));
}

NotificationTile::NotificationTile(const UserNotification& notification, std::function<void()> tap, bool compact,
                                   QWidget* parent) :
    QFrame(parent),
    _notification(notification), _tap(std::move(tap)), _compact(compact),
    _iconName(notificationIconFor(notification.type))
{
    setObjectName(QStringLiteral("notificationTile_") + notification.id);
    const bool unread = notification.isUnread();
    const int maxLines = compact ? 2 : 4;
    const bool threeLine = !notification.body.isEmpty() && !compact;
    // A tile without an action takes no keyboard focus and keeps the normal cursor, so it does not
    // look pressable.
    if (_tap) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    // Makes Qt repaint the tile when the pointer enters or leaves, which the hover tint in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    const QString time = formatNotificationTimestamp(notification.createdAt);
    setAccessibleName(notification.title);
    QStringList description;
    // Screen readers get the uncut body, and the unread state in words, because on screen that
    // state shows just as colour, weight and a dot.
    if (!notification.body.isEmpty()) description << notification.body;
    description << time;
    if (unread) description << tr("Okunmadı");
    setAccessibleDescription(description.join(QStringLiteral(", ")));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, compact ? 8 : (threeLine ? 14 : 10), 16, compact ? 8 : (threeLine ? 14 : 10));
    row->setSpacing(compact ? 12 : 16);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("notificationIcon"));
    icon->setPixmap(
        appIcon(_iconName, unread ? theme::accent : theme::mutedText).pixmap(compact ? 20 : 24, compact ? 20 : 24));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(compact ? 1 : 3);
    _title = new ClampedLabel(notification.title, maxLines, this);
    _title->setObjectName(QStringLiteral("notificationTitle"));
    if (compact)
        setTextRole(_title, unread ? TextRole::SmallStrong : TextRole::Small);
    else
        setTextRole(_title, unread ? TextRole::CardTitle : TextRole::Lead);
    texts->addWidget(_title);
    if (!notification.body.isEmpty()) {
        _body = new ClampedLabel(notification.body, maxLines, this);
        _body->setObjectName(QStringLiteral("notificationBody"));
        setTextRole(_body, compact ? TextRole::Footnote : TextRole::Body);
        texts->addWidget(_body);
    }
    _time = new QLabel(time, this);
    _time->setObjectName(QStringLiteral("notificationTime"));
    _time->setTextFormat(Qt::PlainText);
    setTextRole(_time, TextRole::Caption);
    texts->addWidget(_time);
    // The stretch gives the texts the width left beside the icon and dot, and that is the width
    // they are cut to.
    row->addLayout(texts, 1);

    if (unread) {
        auto* dot = new QWidget(this);
        dot->setObjectName(QStringLiteral("unreadDot"));
        dot->setFixedSize(8, 8);
        row->addWidget(dot, 0, Qt::AlignVCenter);
    }
}

QString NotificationTile::shownTitle() const { return _title->text(); }
QString NotificationTile::shownBody() const { return _body ? _body->text() : QString(); }
QString NotificationTile::shownTime() const { return _time->text(); }

void NotificationTile::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (_notification.isUnread()) p.fillRect(rect(), theme::withAlpha(theme::accent, 0.08));
    if (_tap && (underMouse() || hasFocus())) p.fillRect(rect(), theme::withAlpha(theme::text, 0.05));
    if (hasFocus()) {
        p.setPen(QPen(theme::accent, 1));
        // A 1 pixel pen is centred on its path, so half a pixel inwards puts the frame on whole
        // pixels: on a 300 by 60 tile it runs from 0.5, 0.5 to 299.5, 59.5.
        p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QFrame::paintEvent(event);
}

void NotificationTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (_tap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The local copy keeps the running function and its captures alive if the tile goes, and
        // the return right after it leaves the tile's members untouched. A release outside the
        // tile runs nothing, so dragging off cancels the tap.
        const auto tap = _tap;  // may release this tile (the list redraws)
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void NotificationTile::keyPressEvent(QKeyEvent* event)
{
    if (_tap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const auto tap = _tap;
        tap();
        return;
    }
    // Other keys go on to the base class, which leaves them to the parents, such as the scroll
    // area around a list.
    QFrame::keyPressEvent(event);
}

}  // namespace koravel
