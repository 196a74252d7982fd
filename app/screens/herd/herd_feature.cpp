// The herd adds the "Hayvanlar" destination; its screens open the pages that other features link in.
#include <QObject>

#include "screens/app_features.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/herd_links.h"
#include "screens/shell/shell_links.h"

namespace koravel {

void registerHerd(FeatureRegistry& features)
{
    features.addDestination({.key = QStringLiteral("tabAnimals"),
                             .order = 0,
                             .label = QObject::tr("Hayvanlar"),
                             .icon = QStringLiteral("pets"),
                             .selectedIcon = QStringLiteral("pets"),
                             .open = [](ShellContext& shell) -> QWidget* {
                                 auto* screen = new AnimalListScreen(shell.api, shell.features.links<HerdLinks>());
                                 // The notification bell, when a feature provides it.
                                 if (const ShellScreenFactory& bell = shell.features.hooks().moreTabAction)
                                     if (QWidget* action = bell(shell)) screen->addTitleAction(action);
                                 return screen;
                             },
                             .anchor = TourAnchor::tabAnimals});
    // An opened notification shows its animal over the current page.
    features.links<ShellLinks>().animalDetail = [](ShellContext& shell, QString animalId) -> QWidget* {
        return new AnimalDetailScreen(shell.api, animalId, {}, {}, shell.features.links<HerdLinks>());
    };
}

}  // namespace koravel
