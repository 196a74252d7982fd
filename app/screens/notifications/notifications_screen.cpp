/*
 * Shows the full notification list from its own copy of the items and unread count. A load fetches
 * both through the API client, rebuilds the tiles and then picks which page of the stack is
 * visible. A mark call goes through the hub and, once it succeeds, is applied to the local copy
 * without another fetch. Redrawing is split in two: _renderList rebuilds the tiles when the items
 * change, while _render just sets the button and the visible page. After a wait in a load or mark
 * call, the ticket is tested before any member is touched.
 */
#include "screens/notifications/notifications_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "notifications/notifications_hub.h"
#include "screens/notifications/notification_tile.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

NotificationsScreen::NotificationsScreen(ApiClient& api, NotificationsHub& hub, NotificationAnimalPage animalPage,
                                         QWidget* parent) :
    Page(tr("Bildirimler"), QStringLiteral("notificationsScreen"), parent),
    _api(api), _hub(hub), _animalPage(std::move(animalPage))
{
    _markAll = new QPushButton(tr("Tümünü okundu işaretle"));
    _markAll->setObjectName(QStringLiteral("markAllRead"));
    setButtonKind(_markAll, ButtonKind::Text);
    connect(_markAll, &QPushButton::clicked, this, [this] { start(this, _markAllRead()); });
    titleBar()->addAction(_markAll);

    // The four states share one stack, so one of them shows at a time. Their pages are built once
    // here and owned by the stack; _render merely switches between them.
    _states = new QStackedWidget;
    _states->setObjectName(QStringLiteral("notificationsBody"));

    auto* busyHolder = new QWidget;
    auto* busyColumn = new QVBoxLayout(busyHolder);
    busyColumn->addWidget(new BusyIndicator(36), 0, Qt::AlignCenter);
    _busy = busyHolder;
    _busy->setObjectName(QStringLiteral("notificationsLoading"));
    _states->addWidget(_busy);

    _failure = new QWidget;
    auto* failureColumn = new QVBoxLayout(_failure);
    failureColumn->addStretch(1);
    _failureText = new QLabel;
    _failureText->setObjectName(QStringLiteral("notificationsError"));
    // The message ends with the text of the error, so it is shown literally and any markup in it
    // is not interpreted.
    _failureText->setTextFormat(Qt::PlainText);
    _failureText->setWordWrap(true);
    _failureText->setAlignment(Qt::AlignCenter);
    failureColumn->addWidget(_failureText);
    auto* retry = new QPushButton(tr("Tekrar dene"));
    retry->setObjectName(QStringLiteral("notificationsRetry"));
    setButtonKind(retry, ButtonKind::Outlined);
    connect(retry, &QPushButton::clicked, this, &NotificationsScreen::reload);
    failureColumn->addWidget(retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);
    _states->addWidget(_failure);

    _empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->setContentsMargins(0, 120, 0, 0);
    auto* emptyText = new QLabel(tr("Henüz bildirim yok"));
    emptyText->setObjectName(QStringLiteral("notificationsEmpty"));
    emptyText->setAlignment(Qt::AlignHCenter);
    setTextRole(emptyText, TextRole::Muted);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    _states->addWidget(_empty);

    auto* listBody = new QWidget;
    listBody->setObjectName(QStringLiteral("notificationsList"));
    _list = new QVBoxLayout(listBody);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    // This stretch stays the last item of the layout: _renderList inserts before it and clears
    // down to it. It also keeps a short list at the top.
    _list->addStretch(1);
    _listPage = Page::scrolling(listBody);
    _states->addWidget(_listPage);

    setContent(_states, Width::Wide, false);
    showContent();

    // The desktop's pull to refresh.
    addRefreshAction([this] { reload(); });
    // The load comes last because it runs up to its first wait at once, and its _render call needs
    // the widgets built above.
    start(this, _load());
}

QCoro::Task<> NotificationsScreen::_load()
{
    const LoadTicket t(this, _loads);
    _loading = true;
    _error.reset();
    _render();
    const int limit = fetchLimit;
    const Outcome<NotificationList> received = co_await attempt(_api.notifications().fetchNotifications(limit));
    if (!t) co_return;
    if (received) {
        _items = received->items;
        _unreadCount = received->unreadCount;
    } else {
        // The items and count of an earlier load stay as they were; the error page covers them,
        // and the button still follows the old count.
        _error = tr("Bildirimler yüklenemedi: ") + received.error();
    }
    _loading = false;
    _renderList();
    _render();
}

// The id is taken by value because the coroutine outlives the call, and the caller's string may be
// gone by the time the answer arrives.
QCoro::Task<> NotificationsScreen::_markRead(QString id)
{
    if (_marking) co_return;  // one mark call at a time: a second tap sends nothing
    bool unread = false;
    // The tapped tile holds a copy from when it was built, so the read state is looked up in the
    // current items. An unknown or already read id sends nothing.
    for (const UserNotification& n : _items)
        if (n.id == id && n.isUnread()) unread = true;
    if (!unread) co_return;
    const LoadTicket t(this);
    _marking = true;
    _render();
    const Outcome<void> done = co_await attempt(_hub.markRead(id));
    if (!t) co_return;
    if (!done) {
        TransientMessages::showFor(this, tr("Okundu işaretlenemedi: ") + done.error());
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        for (UserNotification& n : _items)
            if (n.id == id && n.isUnread()) n = n.markedRead(now);
        // The count is the service's and may cover more than the loaded items: with 130 unread and
        // 100 loaded, one mark gives 129. The test keeps it from going below 0.
        if (_unreadCount > 0) --_unreadCount;
        _renderList();
    }
    // Reached after success and failure alike, so a failed call enables the button again and the
    // next tap can retry.
    _marking = false;
    _render();
}

QCoro::Task<> NotificationsScreen::_markAllRead()
{
    // The count is tested rather than the items, since unread notifications may lie beyond the
    // loaded ones.
    if (_marking || _unreadCount == 0) co_return;
    const LoadTicket t(this);
    _marking = true;
    _render();
    const Outcome<void> done = co_await attempt(_hub.markAllRead());
    if (!t) co_return;
    if (!done) {
        TransientMessages::showFor(this, tr("Bildirimler okundu işaretlenemedi: ") + done.error());
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        for (UserNotification& n : _items)
            if (n.isUnread()) n = n.markedRead(now);
        _unreadCount = 0;
        _renderList();
    }
    _marking = false;
    _render();
}

// The mark call and the animal page start side by side; neither waits for the other, so a failed
// mark does not stop the page. The notification belongs to the tap's captures, which the tile
// keeps alive by running a copy even if the list is rebuilt meanwhile.
void NotificationsScreen::open(const UserNotification& notification)
{
    if (notification.isUnread()) start(this, _markRead(notification.id));
    if (notification.animalId && _animalPage) start(this, _showAnimal(*notification.animalId));
}

QCoro::Task<> NotificationsScreen::_showAnimal(QString animalId)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    // The stack is looked up before the page is made, so without one no page is built that nothing
    // would own.
    if (!stack) co_return;
    QWidget* page = _animalPage(animalId);
    if (!page) co_return;
    (void)co_await stack->push(page);
}

void NotificationsScreen::_renderList()
{
    // Everything but the closing stretch goes; the tiles are built anew from the list.
    while (_list->count() > 1) {
        QLayoutItem* item = _list->takeAt(0);
        if (QWidget* w = item->widget()) {
            // Taking the layout item does not remove its widget, which is still a child of the
            // list. It is hidden at once, and deleted from the event loop because it may be the
            // tile whose tap is still running.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int row = 0;
    for (const UserNotification& n : _items) {
        // Dividers go between tiles, not after the last: 3 items give 5 widgets ahead of the
        // stretch.
        if (row > 0) {
            auto* line = new QFrame;
            line->setFixedHeight(1);
            line->setProperty("role", QStringLiteral("divider"));
            _list->insertWidget(_list->count() - 1, line);
        }
        std::function<void()> tap;
        // The notification is captured by value because a load replaces _items. A read one with no
        // animal page to open gets an empty tap, which makes its tile inert.
        if (n.isUnread() || (n.animalId && _animalPage)) tap = [this, n] { open(n); };
        _list->insertWidget(_list->count() - 1, new NotificationTile(n, tap, false));
        ++row;
    }
}

void NotificationsScreen::_render()
{
    _markAll->setEnabled(_unreadCount != 0 && !_marking);
    // The order matters: a running load hides an earlier error, and an error hides items kept from
    // an earlier load.
    if (_loading) {
        _states->setCurrentWidget(_busy);
    } else if (_error) {
        _failureText->setText(*_error);
        _states->setCurrentWidget(_failure);
    } else if (_items.isEmpty()) {
        _states->setCurrentWidget(_empty);
    } else {
        _states->setCurrentWidget(_listPage);
    }
}

}  // namespace koravel
