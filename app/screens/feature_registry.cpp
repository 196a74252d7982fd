/*
 * Collects destinations and menu entries in the order of registration and hands out copies sorted
 * by place. The add methods check for a clash before they store anything, so a refused
 * registration throws and leaves the registry as it was. The find methods return pointers into the
 * stored vectors instead, so a change made through them shows in the next sorted copy.
 */
#include "screens/feature_registry.h"

#include <algorithm>
#include <stdexcept>

namespace koravel {

namespace {

std::invalid_argument refused(const QString& what, const QString& key)
{
    return std::invalid_argument((what + QStringLiteral(": ") + key).toStdString());
}

}  // namespace

void FeatureRegistry::addDestination(ShellDestination destination)
{
    for (const ShellDestination& taken : _destinations) {
        if (taken.key == destination.key) throw refused(QStringLiteral("destination registered twice"), taken.key);
        if (taken.order == destination.order) throw refused(QStringLiteral("destination place taken"), destination.key);
    }
    _destinations.push_back(std::move(destination));
}

void FeatureRegistry::addMenuEntry(MenuEntry entry)
{
    if (!entry.page && !entry.action) throw refused(QStringLiteral("menu entry without page or action"), entry.key);
    for (const MenuEntry& taken : _entries) {
        if (taken.key == entry.key) throw refused(QStringLiteral("menu entry registered twice"), entry.key);
        // Places are counted per section: order 0 can be taken once in Tools and once in Danger.
        if (taken.section == entry.section && taken.order == entry.order)
            throw refused(QStringLiteral("menu place taken"), entry.key);
    }
    _entries.push_back(std::move(entry));
}

std::vector<ShellDestination> FeatureRegistry::destinations() const
{
    std::vector<ShellDestination> sorted = _destinations;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return sorted;
}

std::vector<MenuEntry> FeatureRegistry::menuEntries() const
{
    std::vector<MenuEntry> sorted = _entries;
    std::sort(sorted.begin(), sorted.end(), [](const MenuEntry& a, const MenuEntry& b) {
        // The section decides before the place: (Tools, 5) comes before (Danger, 0).
        return std::pair(int(a.section), a.order) < std::pair(int(b.section), b.order);
    });
    return sorted;
}

std::vector<MenuEntry> FeatureRegistry::menuEntries(MenuSection section) const
{
    std::vector<MenuEntry> inSection;
    // menuEntries() returns a copy that lives for the whole loop, so entries can be moved out of
    // it without emptying the registry's own.
    for (MenuEntry& entry : menuEntries())
        if (entry.section == section) inSection.push_back(std::move(entry));
    return inSection;
}

ShellDestination* FeatureRegistry::destination(const QString& key)
{
    const auto found = std::find_if(_destinations.begin(), _destinations.end(),
                                    [&key](const ShellDestination& d) { return d.key == key; });
    // The pointer holds only until the next addDestination, which may reallocate the vector.
    return found == _destinations.end() ? nullptr : &*found;
}

MenuEntry* FeatureRegistry::menuEntry(const QString& key)
{
    const auto found =
        std::find_if(_entries.begin(), _entries.end(), [&key](const MenuEntry& e) { return e.key == key; });
    return found == _entries.end() ? nullptr : &*found;
}

}  // namespace koravel
