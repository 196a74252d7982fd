#pragma once
// The "Daha" destination: the menu of tools, help and account actions in two sections. It redraws
// the "Bildirimler" count whenever the notification hub changes.
#include <QHash>
#include <QWidget>
#include <functional>

namespace koravel {

class MenuTile;
class NotificationsHub;

class MoreTab : public QWidget {
    Q_OBJECT
public:
    // Object names of the entries (the tour points at some of them).
    static QString milkEntryKey() { return QStringLiteral("moreMilkEntry"); }
    static QString vaccineTypesKey() { return QStringLiteral("moreVaccineTypes"); }
    static QString vitaminTypesKey() { return QStringLiteral("moreVitaminTypes"); }
    static QString notificationsKey() { return QStringLiteral("moreNotifications"); }
    static QString guidedTourKey() { return QStringLiteral("moreGuidedTour"); }
    static QString helpKey() { return QStringLiteral("moreHelp"); }
    static QString aboutKey() { return QStringLiteral("moreAbout"); }
    static QString signOutKey() { return QStringLiteral("moreSignOut"); }
    static QString deleteAccountKey() { return QStringLiteral("moreDeleteAccount"); }

    // `titleAction` (may be null) sits at the end of the title bar; `onChoose` gets an entry's key.
    MoreTab(NotificationsHub& notifications, QWidget* titleAction, std::function<void(const QString& key)> onChoose,
            QWidget* parent = nullptr);

    MenuTile* tile(const QString& key) const { return _tiles.value(key); }

private:
    void _showCount();

    NotificationsHub& _notifications;
    QHash<QString, MenuTile*> _tiles;
};

}  // namespace koravel
