// The demo farm's finances: a year of milk days, monthly expenses, yearly expenses and two debts.
#pragma once

#include "db/connection.h"
#include "domain/dates.h"

#include <string>

namespace koravel::demo {

// Inside the caller's write transaction; the farm has its default categories.
void seedFinance(db::Connection& c, const std::string& farmId, const Date& today);

}  // namespace koravel::demo
