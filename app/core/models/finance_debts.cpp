/*
 * Decodes debts together with their transactions, each debt carrying its own list. Amounts and
 * balances stay as the text received, so no rounding through floating point happens here.
 */
#include "core/models/finance_debts.h"

#include "core/json/record_reader.h"
#include "core/models/finance_list.h"

namespace koravel {

using nlohmann::json;

DebtTransaction DebtTransaction::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("DebtTransaction"));
    DebtTransaction t;
    t.id = r.text("id");
    t.type = r.text("type");
    t.amount = r.text("amount");
    t.description = r.optionalText("description");
    // Kept as text and not parsed into a date, so a malformed day is not noticed here.
    t.txDate = r.text("txDate");
    t.isAuto = r.booleanOr("isAuto", false);
    return t;
}

Debt Debt::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("Debt"));
    Debt d;
    d.id = r.text("id");
    d.name = r.text("name");
    d.categoryId = r.optionalText("categoryId");
    d.categoryName = r.optionalText("categoryName");
    d.openingBalance = r.text("openingBalance");
    // Taken from the answer, not worked out from the opening balance and the transactions.
    d.balance = r.text("balance");
    d.transactions = r.list<DebtTransaction>("transactions", &DebtTransaction::fromJson);
    return d;
}

QList<Debt> Debt::listFromJson(const json& value) { return financeListFromJson<Debt>(value, "Debt"); }

}  // namespace koravel
