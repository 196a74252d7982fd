// Fertility adds the "Verimlilik" destination: today's action lists, the year's figures, their export.
#include <QObject>

#include "screens/app_features.h"
#include "screens/fertility/fertility_links.h"
#include "screens/fertility/fertility_screen.h"

namespace koravel {

namespace {

QWidget* fertilityScreen(ShellContext& shell)
{
    FertilityScreen::Options options;
    // The link is looked up when the screen is built, not at registration, so the herd may
    // register after fertility. If it is empty the option stays unset and a click on a row does
    // nothing.
    if (const auto detail = shell.features.links<FertilityLinks>().animalDetail)
        options.animalDetail = [detail, &shell](QString animalId, std::function<void()> onChanged) {
            // The lambda keeps a reference to the shell context, which must therefore outlive the
            // screen.
            return detail(shell, std::move(animalId), std::move(onChanged));
        };
    return new FertilityScreen(shell.api, options);
}

}  // namespace

void registerFertility(FeatureRegistry& features)
{
    features.addDestination({.key = QStringLiteral("tabFertility"),
                             .order = 3,  // after "Raporlar", before "Daha"
                             .label = QObject::tr("Verimlilik"),
                             .icon = QStringLiteral("child_care"),
                             .selectedIcon = QStringLiteral("child_care"),
                             .open = &fertilityScreen});
}

}  // namespace koravel
