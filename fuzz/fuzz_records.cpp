// Every record the app decodes from a service answer. The first byte picks the record, the rest is
// the answer's body. A body that is JSON must decode or fail with a DecodeError: any other
// exception, a crash or a sanitizer report is a fault.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/api/errors.h"
#include "core/models/animal.h"
#include "core/models/animal_report_page.h"
#include "core/models/auth_result.h"
#include "core/models/care.h"
#include "core/models/finance_debts.h"
#include "core/models/finance_expenses.h"
#include "core/models/finance_milk.h"
#include "core/models/finance_summary.h"
#include "core/models/user_notification.h"

using nlohmann::json;
using namespace koravel;

namespace {

using Decoder = std::function<void(const json&)>;

template <typename T>
Decoder _record()
{
    return [](const json& value) { (void)T::fromJson(value); };
}

template <typename T>
Decoder _list()
{
    return [](const json& value) { (void)T::listFromJson(value); };
}

const Decoder _decoders[] = {
    _record<AnimalPage>(),
    _record<Animal>(),
    _record<AnimalStats>(),
    _record<AnimalReport>(),
    [](const json& value) { (void)CareRecordSummary::fromJson(value, "vaccineTypeName"); },
    _record<ReproductiveEventSummary>(),
    _record<AnimalReportPage>(),
    _record<AuthResult>(),
    _record<CareType>(),
    _list<CareType>(),
    _record<BulkApplyResult>(),
    _record<DebtTransaction>(),
    _record<Debt>(),
    _list<Debt>(),
    _record<ExpenseCategory>(),
    _list<ExpenseCategory>(),
    _record<Expense>(),
    _record<MonthlyExpenses>(),
    _list<YearlyExpenseCategory>(),
    _record<YearlyExpense>(),
    _record<YearlyExpenses>(),
    _record<MilkEconomics>(),
    _record<MilkYield>(),
    _list<MilkYield>(),
    _record<MilkDayNet>(),
    _record<MilkMonthEconomics>(),
    _record<MonthlyMilkTotal>(),
    _record<MonthlySummary>(),
    _record<YearlySummary>(),
    _record<UserNotification>(),
    _record<NotificationList>(),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const Decoder& decode = _decoders[data[0] % std::size(_decoders)];
    const json value = json::parse(data + 1, data + size, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return 0;
    try {
        decode(value);
    } catch (const DecodeError&) {
        // the answer is refused as the app refuses it
    }
    return 0;
}
