// Reports add the "Raporlar" destination: the breeding animals' report with its export.
#include <QObject>

#include "screens/app_features.h"
#include "screens/reports/report_anchors.h"
#include "screens/reports/report_links.h"
#include "screens/reports/report_screen.h"

namespace koravel {

namespace {

// The link to the animal detail is looked up when this function runs, not in registerReports(), so
// it does not matter here whether the feature that sets it registers earlier or later.
QWidget* reportScreen(ShellContext& shell)
{
    ReportScreen::Options options;
    // `detail` is copied into the lambda because the local ends with this block; `shell` is held
    // by reference and must outlive the screen. Without a link the option stays empty.
    if (const auto detail = shell.features.links<ReportLinks>().animalDetail)
        options.animalDetail = [detail, &shell](QString animalId, std::function<void()> onChanged) {
            return detail(shell, std::move(animalId), std::move(onChanged));
        };
    return new ReportScreen(shell.api, options);
}

}  // namespace

void registerReports(FeatureRegistry& features)
{
    features.addDestination({.key = QStringLiteral("tabReports"),
                             .order = 2,
                             .label = QObject::tr("Raporlar"),
                             .icon = QStringLiteral("bar_chart"),
                             .selectedIcon = QStringLiteral("bar_chart"),
                             .open = &reportScreen,
                             .anchor = ReportAnchors::tabReports});
}

}  // namespace koravel
