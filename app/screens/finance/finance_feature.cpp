// Finance adds the "Finans" destination (the dashboard, the way into milk, expenses and debts) and
// the milk entry of the More menu.
#include <QObject>

#include "screens/app_features.h"
#include "screens/finance/finance_anchors.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/finance_links.h"
#include "screens/finance/milk_entry_screen.h"
#include "screens/shell/shell_links.h"

namespace koravel {

namespace {

// Builds the dashboard each time the destination is opened, so the links are looked up then and
// not at registration; the features that fill them may register after finance. The folders and the
// reveal function keep the defaults of Options.
QWidget* dashboard(ShellContext& shell)
{
    FinanceDashboardScreen::Options options;
    // The onboarding pages without the guided tour, which starts from the More menu.
    options.help = shell.features.links<HelpLinks>().onboardingPages;
    options.links = shell.features.links<FinanceLinks>();
    return new FinanceDashboardScreen(shell.api, options);
}

}  // namespace

// Only descriptions are stored here: each page is made later by its function. The tr calls run
// right now, though, so a translation must be installed before this is called.
void registerFinance(FeatureRegistry& features)
{
    features.addDestination({.key = QStringLiteral("tabFinance"),
                             .order = 1,
                             .label = QObject::tr("Finans"),
                             .icon = QStringLiteral("account_balance_wallet"),
                             .selectedIcon = QStringLiteral("account_balance_wallet"),
                             .open = &dashboard,
                             .anchor = FinanceAnchors::tabFinance});
    features.addMenuEntry({.key = QStringLiteral("moreMilkEntry"),
                           .order = 10,
                           .title = QObject::tr("Süt Girişi"),
                           .subtitle = QObject::tr("Günlük süt, fiyat ve hayvan başı kazanç"),
                           .icon = QStringLiteral("water_drop"),
                           .page = [](ShellContext& shell) -> QWidget* {
                               auto* screen = new MilkEntryScreen(shell.api);
                               const FinanceLinks& links = shell.features.links<FinanceLinks>();
                               // An empty link leaves the setter uncalled. The link is copied into
                               // the callback, while the shell is captured by reference and must
                               // outlive the screen, because the callback reads shell.api when it
                               // runs.
                               if (const auto list = links.milkWithdrawalList)
                                   screen->setWithdrawalList([list, &shell] { return list(shell.api); });
                               if (const auto openImport = links.milkImport)
                                   screen->setImportPage([openImport, &shell] { return openImport(shell.api); });
                               return screen;
                           }});
}

}  // namespace koravel
