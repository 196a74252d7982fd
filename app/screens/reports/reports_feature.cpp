// Reports add the "Raporlar" destination: the breeding animals' report with its export.
#include <QObject>

#include "screens/app_features.h"
#include "screens/herd/herd_links.h"
#include "screens/reports/report_screen.h"

namespace koravel {

namespace {

QWidget* reportScreen(ShellContext& shell)
{
    ReportScreen::Options options;
    if (const ShellScreenFactory bell = shell.features.hooks().moreTabAction)
        options.titleAction = [bell, &shell]() { return bell(shell); };
    options.links = shell.features.links<HerdLinks>();
    return new ReportScreen(shell.api, options);
}

}  // namespace

void registerReports(FeatureRegistry& features)
{
    ShellDestination reports{.key = QStringLiteral("tabReports"),
                             .order = 2,
                             .label = QObject::tr("Raporlar"),
                             .icon = QStringLiteral("bar_chart"),
                             .selectedIcon = QStringLiteral("bar_chart"),
                             .open = &reportScreen,
                             .anchor = TourAnchor::tabReports};
    // The shell may hold a pending placeholder in this place; the report takes it over.
    if (ShellDestination* placeholder = features.destination(reports.key))
        *placeholder = reports;
    else
        features.addDestination(reports);
}

}  // namespace koravel
