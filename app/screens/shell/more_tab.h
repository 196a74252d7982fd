#pragma once
// The "Daha" destination: the menu that the features registered, in two sections (tools and
// settings, then the dangerous operations). Choosing an entry pushes its page over the shell or runs
// its action. The counts beside the titles are redrawn whenever the notification hub changes.
#include <QHash>
#include <QWidget>
#include <QCoro/QCoroTask>

#include "screens/feature_registry.h"

namespace koravel {

class MenuTile;

class MoreTab : public QWidget {
    Q_OBJECT
public:
    explicit MoreTab(ShellContext& shell, QWidget* parent = nullptr);

    // The tile of an entry, by the entry's key.
    MenuTile* tile(const QString& key) const { return _tiles.value(key); }

private:
    void _showCounts();
    QCoro::Task<> _choose(MenuEntry entry);

    ShellContext& _shell;
    std::vector<MenuEntry> _entries;
    QHash<QString, MenuTile*> _tiles;
};

}  // namespace koravel
