// A farm's own records for its take-out files: each kind read whole, only the farm's rows, in a stable
// order. The values come as the service stores them (days YYYY-MM-DD, amounts in kuruş, liters in
// thousandths, fat and protein in hundredths, codes such as FEMALE); the route writes them for people.
#pragma once

#include "db/connection.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::takeout {

using Row = std::vector<std::optional<std::string>>;  // a null value is nullopt
using Each = std::function<void(const Row&)>;

// ear tag, animal no, farm no, birth day, gender, purpose, status, the mother's ear tag; by animal number
void animals(db::Connection& db, const std::string& farmId, const Each& each);
// day, liters (thousandths), price (kuruş), fat, protein (hundredths), animal count, note
void milk(db::Connection& db, const std::string& farmId, const Each& each);
// day, category, amount (kuruş), description
void expenses(db::Connection& db, const std::string& farmId, const Each& each);
// given day, kind (VACCINE/VITAMIN), name, animal no, ear tag, next due day
void care(db::Connection& db, const std::string& farmId, const Each& each);
// day, animal no, ear tag, medicine, dose, note
void treatments(db::Connection& db, const std::string& farmId, const Each& each);
// day, animal no, ear tag, event (INSEMINATION/BIRTH), confirmed (0/1), semen breed, calf gender, calf's ear tag
void reproduction(db::Connection& db, const std::string& farmId, const Each& each);
// year, category, amount (kuruş), description
void yearlyExpenses(db::Connection& db, const std::string& farmId, const Each& each);
// debt, day, movement (OPENING/PURCHASE/PAYMENT), amount (kuruş), description: each debt's opening
// balance (its day of creation) first, then its movements by day
void debts(db::Connection& db, const std::string& farmId, const Each& each);

}  // namespace koravel::store::takeout
