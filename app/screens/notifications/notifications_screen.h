#pragma once
// The full list of notifications (up to 100), opened from the bell's panel or the More tab: each
// unread one is marked read when tapped, all at once with "Tümünü okundu işaretle"; one about an
// animal also opens that animal's detail over the list. It fetches its
// own list; its marks go through the hub, so every bell follows.
#include <QCoro/QCoroTask>
#include <QList>
#include <optional>

#include "core/models/user_notification.h"
#include "screens/notifications/notification_links.h"
#include "ui_kit/page.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace koravel {

class ApiClient;
class NotificationsHub;

class NotificationsScreen : public Page {
    Q_OBJECT
public:
    static constexpr int fetchLimit = 100;

    NotificationsScreen(ApiClient& api, NotificationsHub& hub, NotificationAnimalPage animalPage = {},
                        QWidget* parent = nullptr);

    const QList<UserNotification>& items() const { return _items; }
    int unreadCount() const { return _unreadCount; }
    bool isLoading() const { return _loading; }
    // True while a mark call runs (no second one starts).
    bool isMarking() const { return _marking; }
    std::optional<QString> errorText() const { return _error; }

    // Loads the list anew (opening, F5, "Tekrar dene").
    void reload() { _load(); }
    // What tapping an unread notification does.
    void markRead(const QString& id) { _markRead(id); }
    // What tapping a notification does: marks it read when unread, opens its animal when it has one.
    void open(const UserNotification& notification);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _markRead(QString id);
    QCoro::Task<> _markAllRead();
    QCoro::Task<> _showAnimal(QString animalId);
    void _render();
    void _renderList();

    ApiClient& _api;
    NotificationsHub& _hub;
    NotificationAnimalPage _animalPage;
    QList<UserNotification> _items;
    int _unreadCount = 0;
    bool _loading = true;
    bool _marking = false;
    std::optional<QString> _error;
    int _loads = 0;

    QPushButton* _markAll;
    QStackedWidget* _states;
    QWidget* _busy;
    QWidget* _failure;
    QLabel* _failureText;
    QWidget* _empty;
    QWidget* _listPage;
    QVBoxLayout* _list;
};

}  // namespace koravel
