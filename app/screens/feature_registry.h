#pragma once
// What each feature adds to the signed-in app, collected in one place. A feature folder has one
// register<Feature>(FeatureRegistry&) that adds its shell destinations, its More-menu entries, the
// links through which other features' screens open its pages, and its hooks; the home shell and the
// More tab build themselves from the registry. Nothing else has to change when a feature lands.
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <optional>
#include <vector>

#include "ui_kit/tour_anchors.h"

class QWidget;

namespace koravel {

class ApiClient;
class FeatureRegistry;
class HomeShell;
class NotificationsHub;

// What a screen opened from the shell is given.
struct ShellContext {
    ApiClient& api;
    NotificationsHub& notifications;
    const FeatureRegistry& features;
    std::function<void()> logout;              // the root's end of session (sign-out)
    std::function<void()> startGuidedTour;     // the shell's guided tour
    QString webSite;                           // the service's web site
    std::function<bool(const QUrl&)> openUrl;  // the URL opener
    std::optional<QString> localDataDir;       // in local mode, the local service's data folder
};

using ShellScreenFactory = std::function<QWidget*(ShellContext& shell)>;

// One of the sidebar's destinations. Without `open` the destination shows a pending page. The
// shell puts its title-bar action (the bell) first in the title bar of the screen `open` builds.
// Members default to empty, so a registration names only what it sets (here and in MenuEntry).
struct ShellDestination {
    QString key{};  // the object name of its sidebar item
    int order = 0;  // its place in the sidebar, from 0 at the top
    QString label{};
    QString icon{};          // outlined when not selected
    QString selectedIcon{};  // filled when selected
    ShellScreenFactory open{};
    std::optional<TourAnchor> anchor{};  // carried by its sidebar item
};

enum class MenuSection { Tools, Danger };

// One entry of the More tab: either a page pushed over the shell, or an action run at once.
struct MenuEntry {
    QString key{};  // the entry's object name
    MenuSection section = MenuSection::Tools;
    int order = 0;  // its place within the section, whatever the order of registration
    QString title{};
    QString subtitle{};
    QString icon{};
    ShellScreenFactory page{};
    // `from` is the More tab the entry was chosen on (a failure is shown there).
    std::function<void(ShellContext& shell, QWidget* from)> action{};
    // Runs when the entry's page has been closed.
    std::function<void(ShellContext& shell)> afterClose{};
    // A number shown beside the title (0: none); redrawn whenever the notification hub changes.
    std::function<int(ShellContext& shell)> count{};
    std::optional<TourAnchor> anchor{};  // carried by its tile
};

// Work that features hand to the shell. Every hook may be left empty (it then does nothing).
struct ShellHooks {
    // After the shell's first frame: decide whether to start the guided tour for a new user.
    std::function<void(HomeShell& shell)> maybeStartGuidedTour;
    // Runs the guided tour over the shell; completes when the tour ends, with false when it did not
    // run (another tour was on screen) or the shell went away.
    std::function<QCoro::Task<bool>(HomeShell& shell)> runGuidedTour;
    // The silent calendar upkeep (never fails, honours its own minimum interval).
    std::function<void(ApiClient& api)> runAutoSync;
    // The action the shell puts in the title bar of each of its main screens (the notification
    // bell): one is built for every destination's screen and for the More tab.
    ShellScreenFactory titleBarAction;
};

class FeatureRegistry {
public:
    // Throws std::invalid_argument for a key or a place already taken.
    void addDestination(ShellDestination destination);
    // Throws std::invalid_argument for an entry with neither a page nor an action, or with a key or
    // a place already taken.
    void addMenuEntry(MenuEntry entry);

    // In sidebar order.
    std::vector<ShellDestination> destinations() const;
    // In menu order: the tools, then the dangerous operations, each by its place.
    std::vector<MenuEntry> menuEntries() const;
    std::vector<MenuEntry> menuEntries(MenuSection section) const;
    // A registered destination or entry, to look at or to change (a test's stand-in screen), or null.
    ShellDestination* destination(const QString& key);
    MenuEntry* menuEntry(const QString& key);

    // The links of type `Links` (a struct of page factories declared by the feature whose screens
    // open them, filled by the features that own the pages). Empty until a feature fills them.
    template <class Links>
    Links& links()
    {
        std::any& slot = _links[std::type_index(typeid(Links))];
        if (!slot.has_value()) slot = Links{};
        return std::any_cast<Links&>(slot);
    }
    template <class Links>
    Links links() const
    {
        const auto found = _links.find(std::type_index(typeid(Links)));
        return found == _links.end() ? Links{} : std::any_cast<const Links&>(found->second);
    }

    ShellHooks& hooks() { return _hooks; }
    const ShellHooks& hooks() const { return _hooks; }

private:
    std::vector<ShellDestination> _destinations;
    std::vector<MenuEntry> _entries;
    std::map<std::type_index, std::any> _links;
    ShellHooks _hooks;
};

}  // namespace koravel
