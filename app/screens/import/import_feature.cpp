// Import brings spreadsheets into the farm: "İçe Aktar" of the animal list, the milk entry and the
// monthly expenses opens its wizard for that kind of record.
#include "screens/app_features.h"
#include "screens/finance/finance_links.h"
#include "screens/herd/herd_links.h"
#include "screens/import/import_wizard_screen.h"

namespace koravel {

void registerImport(FeatureRegistry& features)
{
    features.links<HerdLinks>().importAnimals = [](ApiClient& api) -> QWidget* {
        return new ImportWizardScreen(api, ImportKind::animals);
    };
    features.links<FinanceLinks>().milkImport = [](ApiClient& api) -> QWidget* {
        return new ImportWizardScreen(api, ImportKind::milkYield);
    };
    features.links<FinanceLinks>().expenseImport = [](ApiClient& api) -> QWidget* {
        return new ImportWizardScreen(api, ImportKind::expenses);
    };
}

}  // namespace koravel
