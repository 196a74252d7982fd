// Import brings spreadsheets into the farm: "İçe Aktar" of the animal list, the milk entry and the
// monthly expenses opens its wizard for that kind of record. The way out is here too: the More
// menu's "Verilerimi İndir" saves all of the farm's records (one ZIP of CSV files, the animals' file
// in the import's own columns) into Downloads like any export.
#include <QObject>
#include <QWidget>

#include "core/api/api_client.h"
#include "core/api/takeout.h"
#include "core/attempt.h"
#include "export/export_flow.h"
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

    features.addMenuEntry(
        {.key = QStringLiteral("moreTakeout"),
         .order = 45,  // after "Bildirimler", before "Rehberli Tur"
         .title = QObject::tr("Verilerimi İndir"),
         .subtitle = QObject::tr("Tüm kayıtlarınız, Excel'in açtığı dosyalarla tek ZIP içinde"),
         .icon = QStringLiteral("folder_open"),
         .action = [](ShellContext& shell, QWidget* from) {
             // One download at a time: the More tab holds the flag while one runs.
             static const char* const running = "takeoutRunning";
             if (!from || from->property(running).toBool()) return;
             ApiClient* api = &shell.api;
             QWidget* tab = from;
             start(from, runExport(from, ExportRun{
                                             .fetch = [api] { return downloadTakeout(*api); },
                                             .setExporting = [tab](bool on) { tab->setProperty(running, on); },
                                             .failurePrefix = QObject::tr("Verileriniz indirilemedi: "),
                                         }));
         }});
}

}  // namespace koravel
