#include "screens/shell_destinations.h"

namespace koravel {

ShellDestinations& ShellDestinations::withTab(ShellTab tab, ShellScreenFactory factory)
{
    tabs[static_cast<size_t>(tab)] = std::move(factory);
    return *this;
}

ShellDestinations& ShellDestinations::withPage(ShellPage page, ShellScreenFactory factory)
{
    pages[page] = std::move(factory);
    return *this;
}

ShellDestinations defaultShellDestinations()
{
    ShellDestinations destinations;
    // Each feature adds its screen here, e.g.
    //   destinations.withTab(ShellTab::Animals, [](ShellContext& c) { return new AnimalListScreen(c.api, c.notifications); });
    //   destinations.withPage(ShellPage::VaccineTypes, [](ShellContext& c) { return new VaccineTypeScreen(c.api); });
    return destinations;
}

}  // namespace koravel
