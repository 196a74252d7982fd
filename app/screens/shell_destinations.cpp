/*
 * Fills the table of screen factories through two chainable setters. Storing a factory builds no
 * screen; that happens when the factory is called with a context.
 */
#include "screens/shell_destinations.h"

#include "screens/animal_list_screen.h"
#include "screens/care_type_screen.h"

namespace koravel {

ShellDestinations& ShellDestinations::withTab(ShellTab tab, ShellScreenFactory factory)
{
    // The enum value is the array index, so ShellTab has to stay within 0 to 2.
    tabs[static_cast<size_t>(tab)] = std::move(factory);
    return *this;
}

ShellDestinations& ShellDestinations::withPage(ShellPage page, ShellScreenFactory factory)
{
    // Setting the same page again replaces its earlier factory.
    pages[page] = std::move(factory);
    return *this;
}

ShellDestinations defaultShellDestinations()
{
    ShellDestinations destinations;
    // Each feature adds its screen here.
    destinations.withTab(ShellTab::Animals, [](ShellContext& c) -> QWidget* { return new AnimalListScreen(c.api); });
    destinations.withPage(ShellPage::VaccineTypes,
                          [](ShellContext& c) -> QWidget* { return new VaccineTypeScreen(c.api); });
    destinations.withPage(ShellPage::VitaminTypes,
                          [](ShellContext& c) -> QWidget* { return new VitaminTypeScreen(c.api); });
    return destinations;
}

}  // namespace koravel
