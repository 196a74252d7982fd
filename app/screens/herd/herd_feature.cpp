// The herd adds the "Hayvanlar" destination; its screens open the pages that other features link in.
#include <QObject>

#include "screens/app_features.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/herd_anchors.h"
#include "screens/fertility/fertility_links.h"
#include "screens/herd/herd_links.h"
#include "screens/herd/withdrawal_list_screen.h"
#include "screens/finance/finance_links.h"
#include "screens/reports/report_links.h"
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
                                 return new AnimalListScreen(shell.api, shell.features.links<HerdLinks>());
                             },
                             .anchor = HerdAnchors::tabAnimals});
    // An opened notification shows its animal over the current page.
    features.links<ShellLinks>().animalDetail = [](ShellContext& shell, QString animalId) -> QWidget* {
        return new AnimalDetailScreen(shell.api, animalId, {}, {}, shell.features.links<HerdLinks>());
    };
    // The milk entry's warning lists the animals whose milk is in withdrawal.
    features.links<FinanceLinks>().milkWithdrawalList = [&features](ApiClient& api) -> QWidget* {
        return new WithdrawalListScreen(api, features.links<HerdLinks>());
    };
    // The report opens an animal's detail over itself.
    features.links<ReportLinks>().animalDetail = [](ShellContext& shell, QString animalId,
                                                    std::function<void()> onChanged) -> QWidget* {
        return new AnimalDetailScreen(shell.api, animalId, std::move(onChanged), {},
                                      shell.features.links<HerdLinks>());
    };
    // So does the fertility screen, from a row of its lists.
    features.links<FertilityLinks>().animalDetail = features.links<ReportLinks>().animalDetail;
}

}  // namespace koravel
