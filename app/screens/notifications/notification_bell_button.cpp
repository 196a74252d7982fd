/*
 * Draws a bell button with an unread badge and opens a popup panel with the notifications beneath
 * it. Both widgets read the same hub and update on its changed signal, so neither has to tell the
 * other about a new count. The panel sends the marking requests itself but leaves opening pages to
 * the bell, because the panel is deleted once it closes. The coroutines take a LoadTicket before
 * their first await and test it afterwards before they touch members again.
 */
#include "screens/notifications/notification_bell_button.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "notifications/notifications_hub.h"
#include "screens/notifications/notification_tile.h"
#include "screens/notifications/notifications_screen.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setProperty("role", QStringLiteral("divider"));
    return line;
}

}  // namespace

// --- the bell ------------------------------------------------------------------------------------

NotificationBellButton::NotificationBellButton(NotificationsHub& hub, ApiClient& api, NotificationAnimalPage animalPage,
                                               QWidget* parent) :
    QToolButton(parent), _hub(hub), _api(api), _animalPage(std::move(animalPage))
{
    setObjectName(QStringLiteral("notificationBell"));
    setIcon(appIcon(QStringLiteral("notifications"), theme::text));
    setIconSize(QSize(22, 22));
    setToolTip(tr("Bildirimler"));
    setAccessibleName(tr("Bildirimler"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &NotificationBellButton::togglePanel);
    connect(&_hub, &NotificationsHub::changed, this, &NotificationBellButton::_showCount);
    _showCount();
}

// Zero and negative counts give an empty text, which paintEvent() takes as no badge at all. 99
// stays "99", while 100 becomes "99+", so the pill never holds more than three characters.
QString NotificationBellButton::badgeText(int unreadCount)
{
    if (unreadCount <= 0) return {};
    if (unreadCount < 100) return QString::number(unreadCount);
    return QStringLiteral("99+");
}

// Leaves 16 pixels on either side in a narrow window: 1000 gives 320, 340 gives 308. Below 32 the
// result is negative, which place() raises to 0.
int NotificationBellButton::panelWidth(int windowWidth) { return std::min(320, windowWidth - 32); }

QSize NotificationBellButton::sizeHint() const { return {44, 40}; }

NotificationsPanel* NotificationBellButton::panel() const { return _panel; }

void NotificationBellButton::_showCount()
{
    _shownCount = _hub.unreadCount();
    const QString badge = badgeText(_shownCount);
    setAccessibleDescription(badge.isEmpty() ? tr("Okunmamış bildirim yok") : badge + tr(" okunmamış bildirim"));
    update();
}

void NotificationBellButton::togglePanel()
{
    if (_panel && _panel->isVisible()) {
        _panel->close();
        return;
    }
    _openPanel();
}

void NotificationBellButton::_openPanel()
{
    if (_panel) _panel->close();
    _panel = new NotificationsPanel(_hub, this);
    _panel->place();
    _panel->show();
    _hub.refresh();  // not awaited: the panel redraws when the hub changes
}

QCoro::Task<> NotificationBellButton::_openAll()
{
    // Taken before the first suspension, so the test after push() can tell whether the bell may
    // still be used. The refresh then brings the badge up to date with what happened on the page.
    const LoadTicket t(this);
    if (_panel) _panel->close();
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    auto* screen = new NotificationsScreen(_api, _hub, _animalPage);
    (void)co_await stack->push(screen);
    if (!t) co_return;
    co_await _hub.refresh();
}

QCoro::Task<> NotificationBellButton::_showAnimal(QString animalId)
{
    const LoadTicket t(this);
    if (_panel) _panel->close();
    PageStack* stack = PageStack::of(this);
    // Without a page stack or a page factory there is nowhere to go, and the factory itself may
    // also return null. In each case the panel is already closed.
    if (!stack || !_animalPage) co_return;
    QWidget* page = _animalPage(animalId);
    if (!page) co_return;
    (void)co_await stack->push(page);
    if (!t) co_return;
    co_await _hub.refresh();
}

void NotificationBellButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    const QString badge = shownBadge();
    if (badge.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = textRoleFont(TextRole::CountBadge);
    p.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(badge);
    const int height = 16;
    // At least as wide as it is high, so a single digit sits in a circle and longer texts stretch
    // it into a pill.
    const int width = std::max(height, textWidth + 8);
    const QRect iconRect(QPoint((this->width() - iconSize().width()) / 2, (this->height() - iconSize().height()) / 2),
                         iconSize());
    // Hangs the pill on the icon's upper right. At 44 by 40 the 22-pixel icon starts at (11, 9),
    // so the pill starts at (23, 4). One 28 wide would end at x 50, so the next line shifts it
    // left to end at 43, the button's last column.
    QRect pill(iconRect.center().x() + 2, iconRect.top() - 5, width, height);
    if (pill.right() > rect().right()) pill.moveRight(rect().right());
    p.setPen(Qt::NoPen);
    p.setBrush(theme::error);
    p.drawRoundedRect(pill, height / 2.0, height / 2.0);
    p.setPen(theme::onError);
    p.drawText(pill, Qt::AlignCenter, badge);
}

// --- the panel -----------------------------------------------------------------------------------

NotificationsPanel::NotificationsPanel(NotificationsHub& hub, NotificationBellButton* bell) :
    QFrame(bell, Qt::Popup | Qt::FramelessWindowHint), _hub(hub), _bell(bell)
{
    setObjectName(QStringLiteral("notificationsPanel"));
    setAccessibleName(tr("Bildirimler"));
    // Closing is final: Qt deletes the panel afterwards, so _openPanel() builds a new one each
    // time.
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the corners outside the rounded rectangle of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // A press on the bell while the panel is open only closes it (the bell would open it again).
    setAttribute(Qt::WA_NoMouseReplay);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 6, 1, 6);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 4, 8, 4);
    auto* title = new QLabel(tr("Bildirimler"), this);
    title->setObjectName(QStringLiteral("panelTitle"));
    setTextRole(title, TextRole::CardTitle);
    head->addWidget(title, 1);
    auto* markAll = new QToolButton(this);
    markAll->setObjectName(QStringLiteral("panelMarkAll"));
    markAll->setIcon(appIcon(QStringLiteral("done_all"), theme::accent));
    markAll->setIconSize(QSize(20, 20));
    markAll->setToolTip(tr("Tümünü okundu işaretle"));
    markAll->setAccessibleName(tr("Tümünü okundu işaretle"));
    markAll->setFocusPolicy(Qt::StrongFocus);
    connect(markAll, &QToolButton::clicked, this, [this] { start(this, _markAllRead()); });
    _markAll = markAll;
    head->addWidget(markAll);
    column->addLayout(head);
    column->addWidget(divider(this));

    auto* list = new QWidget(this);
    list->setObjectName(QStringLiteral("panelList"));
    _list = new QVBoxLayout(list);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    column->addWidget(list);

    column->addWidget(divider(this));
    auto* seeAll = new QPushButton(tr("Tümünü gör"), this);
    seeAll->setObjectName(QStringLiteral("panelSeeAll"));
    setButtonKind(seeAll, ButtonKind::Text);
    connect(seeAll, &QPushButton::clicked, this, [this] {
        // Runs on the bell because _openAll() closes this panel first and then has to carry on
        // without it.
        if (_bell) _bell->_openAll();
    });
    column->addWidget(seeAll, 0, Qt::AlignHCenter);

    connect(&_hub, &NotificationsHub::changed, this, &NotificationsPanel::_render);
    // Fills the list from what the hub holds now. _list and _markAll must be set by this point, as
    // _render() uses both unchecked.
    _render();
}

void NotificationsPanel::place()
{
    if (!_bell) return;
    QWidget* window = _bell->window();
    const int width = NotificationBellButton::panelWidth(window->width());
    setFixedWidth(std::max(0, width));
    adjustSize();
    // Right-aligned with the bell, then kept inside the window with a 16-pixel margin.
    const QPoint below = _bell->mapToGlobal(QPoint(_bell->width(), _bell->height() + gap));
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    int x = below.x() - width;
    // With a window from x 0 to 999 and a panel 320 wide, a bell ending at 995 would put x at 675;
    // this caps it at 664, so the panel ends at 983 with 16 pixels left.
    x = std::min(x, area.right() - 16 - width + 1);
    // Applied last, so the left margin wins when both cannot be kept.
    x = std::max(x, area.left() + 16);
    move(x, below.y());
}

QString NotificationsPanel::shownNote() const { return _note ? _note->text() : QString(); }

void NotificationsPanel::_render()
{
    // takeAt() hands over the layout item, which is deleted here, but not its widget. The widget
    // is hidden at once and deleted later, since a redraw may come while a tile's own click is
    // still being handled.
    while (QLayoutItem* item = _list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old label is about to be deleted, and shownNote() must not read it.
    _note = nullptr;
    _markAll->setVisible(_hub.unreadCount() > 0);
    const QList<UserNotification>& items = _hub.items();
    if (items.isEmpty()) {
        const QString text = _hub.loading() ? tr("Yükleniyor…")
            : _hub.failed()                 ? tr("Bildirimler yüklenemedi")
                                            : tr("Henüz bildirim yok");
        _note = new QLabel(text);
        _note->setObjectName(QStringLiteral("panelNote"));
        _note->setAlignment(Qt::AlignCenter);
        _note->setContentsMargins(16, 24, 16, 24);
        setTextRole(_note, TextRole::Muted);
        _list->addWidget(_note);
    } else {
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0) _list->addWidget(divider(nullptr));
            const UserNotification& n = items.at(i);
            std::function<void()> tap;
            const QString id = n.id;
            const bool unread = n.isUnread();
            // The animal counts only when the bell has a page factory. Otherwise a read
            // notification gets an empty tap, and an unread one is just marked.
            const std::optional<QString> animal = _bell && _bell->_animalPage ? n.animalId : std::nullopt;
            if (unread || animal)
                tap = [this, id, unread, animal] {
                    if (unread) start(this, _markRead(id));
                    if (animal && _bell) start(_bell.data(), _bell->_showAnimal(*animal));
                };
            _list->addWidget(new NotificationTile(n, tap, true));
        }
    }
    // During construction the panel is not yet visible and _openPanel() places it. Once open, its
    // height changes with the rows, so it is fitted again.
    if (isVisible()) {
        adjustSize();
        place();
    }
}

QCoro::Task<> NotificationsPanel::_markRead(QString id)
{
    if (_marking.contains(id)) co_return;  // the first tap's call stands for this one
    const LoadTicket t(this);
    const QPointer<NotificationBellButton> bell = _bell;
    _marking.insert(id);
    const Outcome<void> done = co_await attempt(_hub.markRead(id));
    // Frees the id after success and failure alike, so a failed call can be tried again with
    // another tap.
    if (t) _marking.remove(id);
    // The message belongs to the screen of the bell: the panel may have closed meanwhile.
    if (!done && bell) TransientMessages::showFor(bell.data(), tr("Okundu işaretlenemedi: ") + done.error());
}

QCoro::Task<> NotificationsPanel::_markAllRead()
{
    // Further presses are dropped until the running call has ended, whether it succeeded or not.
    if (_markingAll) co_return;
    const LoadTicket t(this);
    const QPointer<NotificationBellButton> bell = _bell;
    _markingAll = true;
    const Outcome<void> done = co_await attempt(_hub.markAllRead());
    if (t) _markingAll = false;
    if (!done && bell) TransientMessages::showFor(bell.data(), tr("Bildirimler okundu işaretlenemedi: ") + done.error());
}

void NotificationsPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::outline, 1));
    p.setBrush(theme::surfaceHigh);
    // The half-pixel inset centres the 1-pixel outline on the pixel grid, which keeps it sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace koravel
