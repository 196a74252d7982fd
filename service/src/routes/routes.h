// Each file registers the endpoints of one feature.
#pragma once

#include "http/context.h"

namespace koravel::routes {

void registerHealth(http::Router& r);
void registerAuth(http::Router& r);
void registerAnimals(http::Router& r);
void registerCare(http::Router& r);
void registerTreatments(http::Router& r);  // medicines and treatments
void registerReproduction(http::Router& r);
void registerFertility(http::Router& r);  // the day's action lists and the year's figures
void registerReports(http::Router& r);
void registerNotifications(http::Router& r);
void registerMembers(http::Router& r);  // invitations, members and their roles
// Finance: milk days, expenses and yearly expenses, debts, summaries.
void registerMilk(http::Router& r);
void registerExpenses(http::Router& r);
void registerDebts(http::Router& r);
void registerFinanceSummary(http::Router& r);
// File exports; registered before the reports so that /reports/animals/export is not taken for an id.
void registerExports(http::Router& r);
// Spreadsheet import of animals, milk days and expenses (CSV, XLSX).
void registerImports(http::Router& r);

inline void registerAll(http::Router& r)
{
    registerHealth(r);
    registerAuth(r);
    registerMembers(r);
    registerAnimals(r);
    registerCare(r);
    registerTreatments(r);
    registerReproduction(r);
    registerFertility(r);
    registerExports(r);
    registerReports(r);
    registerNotifications(r);
    registerMilk(r);
    registerExpenses(r);
    registerDebts(r);
    registerFinanceSummary(r);
    registerImports(r);
}

}  // namespace koravel::routes
