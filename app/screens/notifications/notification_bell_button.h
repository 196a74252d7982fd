#pragma once
// The bell in the title bars of the main screens: the unread count as a badge ("99+" from 100,
// hidden at 0) and, when pressed, the panel of the latest notifications below it. Every bell reads
// the one NotificationsHub and redraws when it changes.
#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QCoro/QCoroTask>
#include <QSet>

#include "screens/notifications/notification_links.h"

class QLabel;
class QVBoxLayout;

namespace koravel {

class ApiClient;
class NotificationsHub;
class NotificationsPanel;

class NotificationBellButton : public QToolButton {
    Q_OBJECT
public:
    NotificationBellButton(NotificationsHub& hub, ApiClient& api, NotificationAnimalPage animalPage = {},
                           QWidget* parent = nullptr);

    // The badge for an unread count: empty (hidden) at 0, the number below 100, else "99+".
    static QString badgeText(int unreadCount);
    // The panel's width in a window `windowWidth` wide: 320, or the window less 32 when narrower.
    static int panelWidth(int windowWidth);

    QString shownBadge() const { return badgeText(_shownCount); }
    // The panel while it is open, else null.
    NotificationsPanel* panel() const;
    // What pressing the bell does: closes the open panel, else opens it and refreshes the hub.
    void togglePanel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _showCount();
    void _openPanel();
    // "Tümünü gör": the full list over the current page, then the hub anew.
    QCoro::Task<> _openAll();
    // A tapped notification's animal over the current page (the panel closes first).
    QCoro::Task<> _showAnimal(QString animalId);

    NotificationsHub& _hub;
    ApiClient& _api;
    NotificationAnimalPage _animalPage;
    int _shownCount = 0;
    QPointer<NotificationsPanel> _panel;

    friend class NotificationsPanel;
};

// The drop-down under the bell: the heading with "Tümünü okundu işaretle" while something is
// unread, the hub's latest notifications (an unread one is marked read when tapped, one about an
// animal opens its detail), and
// "Tümünü gör". It lives only while open.
class NotificationsPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int radius = 12;
    static constexpr int gap = 4;  // between the bell and the panel

    NotificationsPanel(NotificationsHub& hub, NotificationBellButton* bell);

    // Under the bell, no wider than `NotificationBellButton::panelWidth` of its window.
    void place();
    // The centred line while there is nothing to list ("Yükleniyor…", ...), else empty.
    QString shownNote() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _render();
    QCoro::Task<> _markRead(QString id);
    QCoro::Task<> _markAllRead();

    NotificationsHub& _hub;
    QPointer<NotificationBellButton> _bell;
    QWidget* _markAll;
    QVBoxLayout* _list;
    QLabel* _note = nullptr;
    QSet<QString> _marking;  // ids whose mark call runs: a second tap sends nothing
    bool _markingAll = false;
};

}  // namespace koravel
