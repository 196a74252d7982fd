// Finance adds the "Finans" destination (the dashboard, the way into milk, expenses and debts) and
// the milk entry of the More menu.
#include <QObject>

#include "screens/app_features.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/milk_entry_screen.h"

namespace koravel {

namespace {

QWidget* dashboard(ShellContext& shell)
{
    FinanceDashboardScreen::Options options;
    if (const ShellScreenFactory bell = shell.features.hooks().moreTabAction)
        options.titleAction = [bell, &shell]() { return bell(shell); };
    for (const MenuEntry& entry : shell.features.menuEntries())
        if (entry.key == QLatin1String("moreHelp") && entry.page)
            options.help = [page = entry.page, &shell]() { return page(shell); };
    return new FinanceDashboardScreen(shell.api, options);
}

}  // namespace

void registerFinance(FeatureRegistry& features)
{
    ShellDestination finance{.key = QStringLiteral("tabFinance"),
                             .order = 1,
                             .label = QObject::tr("Finans"),
                             .icon = QStringLiteral("account_balance_wallet"),
                             .selectedIcon = QStringLiteral("account_balance_wallet"),
                             .open = &dashboard,
                             .anchor = TourAnchor::tabFinance};
    MenuEntry milk{.key = QStringLiteral("moreMilkEntry"),
                   .order = 10,
                   .title = QObject::tr("Süt Girişi"),
                   .subtitle = QObject::tr("Günlük süt, fiyat ve hayvan başı kazanç"),
                   .icon = QStringLiteral("water_drop"),
                   .page = [](ShellContext& shell) -> QWidget* { return new MilkEntryScreen(shell.api); }};
    // The shell may hold a pending placeholder in these places; the real screens take them over.
    if (ShellDestination* placeholder = features.destination(finance.key))
        *placeholder = finance;
    else
        features.addDestination(finance);
    if (MenuEntry* placeholder = features.menuEntry(milk.key))
        *placeholder = milk;
    else
        features.addMenuEntry(milk);
}

}  // namespace koravel
