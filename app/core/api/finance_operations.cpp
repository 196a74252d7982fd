/*
 * Converts typed amounts, days and ids into finance requests and decodes the answers. Pure
 * builders make the query or body and throw on a bad amount or day; the operations run them before
 * awaiting the session, so bad input stops before anything is sent. Since that happens inside a
 * coroutine, the exception is kept in the task and reaches the caller at its co_await, not at the
 * call. Creates and updates share their builders, with a flag where an update has to send a field
 * that a create may leave out.
 */
#include "core/api/finance_operations.h"

#include <QUrl>

#include "core/dates.h"

namespace koravel {

namespace {

const QByteArray kGet = "GET";
const QByteArray kPost = "POST";
const QByteArray kPatch = "PATCH";
const QByteArray kDelete = "DELETE";

// An item's path is one of these bases plus its encoded id. They are built during static
// initialization, so no operation may run from another file's static initializer.
const QString kMilkYield = QStringLiteral("/finance/milk-yield");
const QString kExpenses = QStringLiteral("/finance/expenses");
const QString kExpenseCategories = QStringLiteral("/finance/expense-categories");
const QString kYearlyExpenses = QStringLiteral("/finance/yearly-expenses");
const QString kYearlyExpenseCategories = QStringLiteral("/finance/yearly-expense-categories");
const QString kDebts = QStringLiteral("/finance/debts");

// Treats a missing text, an empty one and one of spaces alike. The test for a missing text has to
// come first, because the next one dereferences it.
bool blank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// A day as the service reads it; a day that is no day is never sent.
std::string apiDay(QDate day)
{
    // A plain KoravelError, so its text form is just this sentence without a type prefix.
    if (!day.isValid()) throw KoravelError(QStringLiteral("Tarih geçersiz."));
    return utf8(formatApiDate(day));
}

}  // namespace

// The typed text is quoted trimmed: " 12x " appears as "12x" in the message.
InvalidAmountError::InvalidAmountError(const QString& typed) :
    KoravelError(QStringLiteral("\"%1\" geçerli bir tutar değil.").arg(typed.trimmed()))
{
}

// --- pure helpers -------------------------------------------------------------------------------------

Body amountNumber(const QString& typed)
{
    // typedNumber decides what counts as a number. Turning its empty result into an exception here
    // lets the builders use the value without testing it.
    const std::optional<Body> number = typedNumber(typed);
    if (!number) throw InvalidAmountError(typed);
    return *number;
}

// Uses the same parser as the body amounts, so a preview and a saved record read a typed text
// alike. The query then carries the JSON spelling of the parsed value, not the characters the user
// typed.
QString amountQueryText(const QString& typed) { return QString::fromStdString(amountNumber(typed).dump()); }

QString financeItemPath(const QString& base, const QString& id)
{
    // Encoding keeps the id a single path segment: "a/b" under /finance/debts becomes
    // /finance/debts/a%2Fb and not a deeper path. The encoded bytes are plain ASCII, so fromLatin1
    // loses nothing.
    return base + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Numbers go out unpadded and without a range check: 2024 and 3 give year=2024, month=3, not 03.
QueryParams yearMonthQuery(int year, int month)
{
    return {{QStringLiteral("year"), QString::number(year)}, {QStringLiteral("month"), QString::number(month)}};
}

QueryParams yearQuery(int year) { return {{QStringLiteral("year"), QString::number(year)}}; }

QueryParams milkPreviewQuery(QDate date, const QString& liters, const QString& pricePerLiter,
                             std::optional<qint64> milkingAnimalCount)
{
    // A braced list is evaluated from left to right, so with several bad inputs the day is
    // reported first, then the liters, then the price.
    QueryParams query{{QStringLiteral("date"), QString::fromStdString(apiDay(date))},
                      {QStringLiteral("liters"), amountQueryText(liters)},
                      {QStringLiteral("pricePerLiter"), amountQueryText(pricePerLiter)}};
    // A count of 0 is a given value and is sent; only an absent one drops the parameter.
    if (milkingAnimalCount) query.append({QStringLiteral("milkingAnimalCount"), QString::number(*milkingAnimalCount)});
    return query;
}

QueryParams financeExportQuery(const QString& format, int month, const QString& scope, int year)
{
    QueryParams query{{QStringLiteral("scope"), scope},
                      {QStringLiteral("format"), format},
                      {QStringLiteral("year"), QString::number(year)}};
    // The month counts only for the exact scope "monthly" and is ignored for any other. With
    // "pdf", 5, "monthly", 2024 the query is scope=monthly, format=pdf, year=2024, month=5.
    if (scope == QLatin1String("monthly")) query.append({QStringLiteral("month"), QString::number(month)});
    return query;
}

// The format doubles as the extension: "xlsx" gives "finans-ozeti.xlsx".
QString financeExportDefaultName(const QString& format) { return QStringLiteral("finans-ozeti.") + format; }

// Day, liters and price are always in the body. Both the upsert and the update use it as it is, so
// a blank percentage, an absent count or an empty note leaves its key out in either case.
Body milkYieldBody(QDate date, const QString& liters, const QString& pricePerLiter,
                   const std::optional<QString>& fatPct, const std::optional<QString>& proteinPct,
                   std::optional<qint64> milkingAnimalCount, const QString& note)
{
    Body body;
    body["date"] = apiDay(date);
    body["liters"] = amountNumber(liters);
    body["pricePerLiter"] = amountNumber(pricePerLiter);
    // blank() guards the dereference as well as the key. A percentage that is filled in but is no
    // number still throws.
    if (!blank(fatPct)) body["fatPct"] = amountNumber(*fatPct);
    if (!blank(proteinPct)) body["proteinPct"] = amountNumber(*proteinPct);
    if (milkingAnimalCount) body["milkingAnimalCount"] = *milkingAnimalCount;
    // Unlike the percentages, the note is not trimmed: one made of spaces is sent as it stands.
    if (!note.isEmpty()) body["note"] = utf8(note);
    return body;
}

Body expenseBody(const QString& amount, const QString& categoryId, const QString& description, QDate expenseDate,
                 bool update)
{
    Body body;
    body["categoryId"] = utf8(categoryId);
    body["amount"] = amountNumber(amount);
    body["expenseDate"] = apiDay(expenseDate);
    // An update sends an empty description as an empty text, so that erasing it reaches the
    // service; a create has nothing to erase and leaves the key out.
    if (update || !description.isEmpty()) body["description"] = utf8(description);
    return body;
}

// Follows expenseBody, with the year as a JSON number in place of a day, so no date check applies
// here.
Body yearlyExpenseBody(const QString& amount, const QString& categoryId, const QString& description, int year,
                       bool update)
{
    Body body;
    body["categoryId"] = utf8(categoryId);
    body["amount"] = amountNumber(amount);
    body["year"] = year;
    if (update || !description.isEmpty()) body["description"] = utf8(description);
    return body;
}

// Shared by the monthly and the yearly categories, for creating and renaming alike; the name goes
// out untrimmed.
Body categoryBody(const QString& name)
{
    Body body;
    body["name"] = utf8(name);
    return body;
}

Body debtBody(const QString& categoryId, const QString& name, const QString& openingBalance, bool update)
{
    Body body;
    body["name"] = utf8(name);
    // The rule of the descriptions applied to the category: an update without one sends an empty
    // text, a create sends no key.
    if (update || !categoryId.isEmpty()) body["categoryId"] = utf8(categoryId);
    // A blank balance stands for zero, so the key is always present: "" and "  " both give 0. Any
    // other text goes through amountNumber and throws when it does not parse.
    body["openingBalance"] = openingBalance.trimmed().isEmpty() ? Body(0) : amountNumber(openingBalance);
    return body;
}

// One body for both transactions and payments; the path it is posted to says which of the two is
// meant.
Body debtTransactionBody(const QString& amount, const QString& description, QDate txDate)
{
    Body body;
    body["amount"] = amountNumber(amount);
    body["txDate"] = apiDay(txDate);
    if (!description.isEmpty()) body["description"] = utf8(description);
    return body;
}

// --- operations ------------------------------------------------------------------------------------------

QCoro::Task<QList<MilkYield>> FinanceOperations::listMilkYield(int year, int month)
{
    // The query is a local of the coroutine and so stays alive across the co_await.
    const std::optional<QueryParams> query = yearMonthQuery(year, month);
    const nlohmann::json answer = co_await _session.call(kGet, kMilkYield, query);
    co_return MilkYield::listFromJson(answer);
}

QCoro::Task<MonthlyMilkTotal> FinanceOperations::milkMonthlyTotal(int year, int month)
{
    const QString path = kMilkYield + QStringLiteral("/monthly-total");
    const std::optional<QueryParams> query = yearMonthQuery(year, month);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return MonthlyMilkTotal::fromJson(answer);
}

QCoro::Task<MilkEconomics> FinanceOperations::milkEconomicsPreview(QDate date, QString liters, QString pricePerLiter,
                                                                   std::optional<qint64> milkingAnimalCount)
{
    const QString path = kMilkYield + QStringLiteral("/economics-preview");
    // An amount or day that is refused here fails the task before any request is made, which
    // matters when a preview follows unfinished typing.
    const std::optional<QueryParams> query = milkPreviewQuery(date, liters, pricePerLiter, milkingAnimalCount);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return MilkEconomics::fromJson(answer);
}

QCoro::Task<MilkYield> FinanceOperations::upsertMilkYield(QDate date, QString liters, QString pricePerLiter,
                                                          std::optional<QString> fatPct,
                                                          std::optional<QString> proteinPct,
                                                          std::optional<qint64> milkingAnimalCount, QString note,
                                                          QString idempotencyKey)
{
    const std::optional<Body> body =
        milkYieldBody(date, liters, pricePerLiter, fatPct, proteinPct, milkingAnimalCount, note);
    // The POST calls of these operations pass an idempotency key; the PATCH and DELETE calls pass
    // none.
    const nlohmann::json answer = co_await _session.call(kPost, kMilkYield, std::nullopt, body, idempotencyKey);
    co_return MilkYield::fromJson(answer);
}

// Sends the full record, not a difference, so the caller has to supply the unchanged values too.
QCoro::Task<MilkYield> FinanceOperations::updateMilkYield(QString id, QDate date, QString liters,
                                                          QString pricePerLiter, std::optional<QString> fatPct,
                                                          std::optional<QString> proteinPct,
                                                          std::optional<qint64> milkingAnimalCount, QString note)
{
    const QString path = financeItemPath(kMilkYield, id);
    const std::optional<Body> body =
        milkYieldBody(date, liters, pricePerLiter, fatPct, proteinPct, milkingAnimalCount, note);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return MilkYield::fromJson(answer);
}

// Nothing is decoded or returned; a failure shows only as an exception from the awaited task.
QCoro::Task<> FinanceOperations::deleteMilkYield(QString id)
{
    const QString path = financeItemPath(kMilkYield, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<QList<ExpenseCategory>> FinanceOperations::listExpenseCategories()
{
    const nlohmann::json answer = co_await _session.call(kGet, kExpenseCategories);
    co_return ExpenseCategory::listFromJson(answer);
}

// The answer is one MonthlyExpenses object for the month, not a bare list as with the milk yields.
QCoro::Task<MonthlyExpenses> FinanceOperations::listExpenses(int year, int month)
{
    const std::optional<QueryParams> query = yearMonthQuery(year, month);
    const nlohmann::json answer = co_await _session.call(kGet, kExpenses, query);
    co_return MonthlyExpenses::fromJson(answer);
}

QCoro::Task<Expense> FinanceOperations::createExpense(QString amount, QString categoryId, QString description,
                                                      QDate expenseDate, QString idempotencyKey)
{
    // The false marks a create, so an empty description stays out of the body.
    const std::optional<Body> body = expenseBody(amount, categoryId, description, expenseDate, false);
    const nlohmann::json answer = co_await _session.call(kPost, kExpenses, std::nullopt, body, idempotencyKey);
    co_return Expense::fromJson(answer);
}

// The id comes last here, while updateMilkYield takes it first. It is a QString like the amount,
// so swapping the two would still compile.
QCoro::Task<Expense> FinanceOperations::updateExpense(QString amount, QString categoryId, QString description,
                                                      QDate expenseDate, QString id)
{
    const QString path = financeItemPath(kExpenses, id);
    const std::optional<Body> body = expenseBody(amount, categoryId, description, expenseDate, true);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return Expense::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteExpense(QString id)
{
    const QString path = financeItemPath(kExpenses, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<ExpenseCategory> FinanceOperations::createExpenseCategory(QString name, QString idempotencyKey)
{
    const std::optional<Body> body = categoryBody(name);
    const nlohmann::json answer =
        co_await _session.call(kPost, kExpenseCategories, std::nullopt, body, idempotencyKey);
    co_return ExpenseCategory::fromJson(answer);
}

QCoro::Task<ExpenseCategory> FinanceOperations::renameExpenseCategory(QString id, QString name)
{
    // The id is encoded into the path and the new name goes in the body; nothing else of the
    // category is sent.
    const QString path = financeItemPath(kExpenseCategories, id);
    const std::optional<Body> body = categoryBody(name);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return ExpenseCategory::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteExpenseCategory(QString id)
{
    const QString path = financeItemPath(kExpenseCategories, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<QList<YearlyExpenseCategory>> FinanceOperations::listYearlyExpenseCategories()
{
    const nlohmann::json answer = co_await _session.call(kGet, kYearlyExpenseCategories);
    co_return YearlyExpenseCategory::listFromJson(answer);
}

// Yearly expenses are asked for by year alone and come back as one YearlyExpenses object.
QCoro::Task<YearlyExpenses> FinanceOperations::listYearlyExpenses(int year)
{
    const std::optional<QueryParams> query = yearQuery(year);
    const nlohmann::json answer = co_await _session.call(kGet, kYearlyExpenses, query);
    co_return YearlyExpenses::fromJson(answer);
}

QCoro::Task<YearlyExpense> FinanceOperations::createYearlyExpense(QString amount, QString categoryId,
                                                                  QString description, int year, QString idempotencyKey)
{
    const std::optional<Body> body = yearlyExpenseBody(amount, categoryId, description, year, false);
    const nlohmann::json answer = co_await _session.call(kPost, kYearlyExpenses, std::nullopt, body, idempotencyKey);
    co_return YearlyExpense::fromJson(answer);
}

// The id stands between description and year, unlike in updateExpense; four QStrings in a row make
// a wrong order easy to miss.
QCoro::Task<YearlyExpense> FinanceOperations::updateYearlyExpense(QString amount, QString categoryId,
                                                                  QString description, QString id, int year)
{
    const QString path = financeItemPath(kYearlyExpenses, id);
    const std::optional<Body> body = yearlyExpenseBody(amount, categoryId, description, year, true);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return YearlyExpense::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteYearlyExpense(QString id)
{
    const QString path = financeItemPath(kYearlyExpenses, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<YearlyExpenseCategory> FinanceOperations::createYearlyExpenseCategory(QString name, QString idempotencyKey)
{
    const std::optional<Body> body = categoryBody(name);
    const nlohmann::json answer =
        co_await _session.call(kPost, kYearlyExpenseCategories, std::nullopt, body, idempotencyKey);
    co_return YearlyExpenseCategory::fromJson(answer);
}

// Differs from renameExpenseCategory in the base path and the decoded type, so an id of one
// collection must not be passed to the other.
QCoro::Task<YearlyExpenseCategory> FinanceOperations::renameYearlyExpenseCategory(QString id, QString name)
{
    const QString path = financeItemPath(kYearlyExpenseCategories, id);
    const std::optional<Body> body = categoryBody(name);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return YearlyExpenseCategory::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteYearlyExpenseCategory(QString id)
{
    const QString path = financeItemPath(kYearlyExpenseCategories, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<QList<Debt>> FinanceOperations::listDebts()
{
    const nlohmann::json answer = co_await _session.call(kGet, kDebts);
    co_return Debt::listFromJson(answer);
}

QCoro::Task<Debt> FinanceOperations::createDebt(QString categoryId, QString name, QString openingBalance,
                                                QString idempotencyKey)
{
    // With false an empty category is left out, while the opening balance is sent even when blank,
    // as 0.
    const std::optional<Body> body = debtBody(categoryId, name, openingBalance, false);
    const nlohmann::json answer = co_await _session.call(kPost, kDebts, std::nullopt, body, idempotencyKey);
    co_return Debt::fromJson(answer);
}

QCoro::Task<Debt> FinanceOperations::updateDebt(QString categoryId, QString id, QString name, QString openingBalance)
{
    const QString path = financeItemPath(kDebts, id);
    // With true the category is always sent, even empty, so a caller that only renames a debt
    // still has to pass its current category and opening balance.
    const std::optional<Body> body = debtBody(categoryId, name, openingBalance, true);
    const nlohmann::json answer = co_await _session.call(kPatch, path, std::nullopt, body);
    co_return Debt::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteDebt(QString id)
{
    const QString path = financeItemPath(kDebts, id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<DebtTransaction> FinanceOperations::addDebtTransaction(QString amount, QString debtId, QString description,
                                                                   QDate txDate, QString idempotencyKey)
{
    // Only the id is encoded; the suffix is added afterwards, since encoding it too would turn its
    // slash into %2F. Debt "7" gives /finance/debts/7/transactions.
    const QString path = financeItemPath(kDebts, debtId) + QStringLiteral("/transactions");
    const std::optional<Body> body = debtTransactionBody(amount, description, txDate);
    const nlohmann::json answer = co_await _session.call(kPost, path, std::nullopt, body, idempotencyKey);
    co_return DebtTransaction::fromJson(answer);
}

QCoro::Task<DebtTransaction> FinanceOperations::addDebtPayment(QString amount, QString debtId, QString description,
                                                              QDate txDate, QString idempotencyKey)
{
    // Same body and result type as addDebtTransaction; the last path segment alone makes this a
    // payment.
    const QString path = financeItemPath(kDebts, debtId) + QStringLiteral("/payments");
    const std::optional<Body> body = debtTransactionBody(amount, description, txDate);
    const nlohmann::json answer = co_await _session.call(kPost, path, std::nullopt, body, idempotencyKey);
    co_return DebtTransaction::fromJson(answer);
}

QCoro::Task<> FinanceOperations::deleteDebtTransaction(QString id)
{
    // The debt's id is not needed here: a transaction "9" is deleted at
    // /finance/debts/transactions/9, although it is created below its debt.
    const QString path = financeItemPath(kDebts + QStringLiteral("/transactions"), id);
    co_await _session.callWithoutResult(kDelete, path);
}

QCoro::Task<MonthlySummary> FinanceOperations::monthlySummary(int year, int month)
{
    const QString path = QStringLiteral("/finance/summary/monthly");
    // The month is passed on as given, without a range check on this side.
    const std::optional<QueryParams> query = yearMonthQuery(year, month);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return MonthlySummary::fromJson(answer);
}

QCoro::Task<YearlySummary> FinanceOperations::yearlySummary(int year)
{
    const QString path = QStringLiteral("/finance/summary/yearly");
    const std::optional<QueryParams> query = yearQuery(year);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return YearlySummary::fromJson(answer);
}

// The month has to be passed for every scope, but financeExportQuery drops it unless the scope is
// "monthly".
QCoro::Task<ReportExportFile> FinanceOperations::exportFinanceSummary(QString format, int month, QString scope,
                                                                      int year)
{
    const QString path = QStringLiteral("/finance/summary/export");
    const QueryParams query = financeExportQuery(format, month, scope, year);
    const QString fallback = financeExportDefaultName(format);
    // The session's file is handed on as it is; no JSON is decoded here, unlike in the other
    // reads.
    co_return co_await _session.exportFile(path, query, fallback);
}

}  // namespace koravel
