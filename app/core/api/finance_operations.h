#pragma once
// The milk and finance endpoints, as operations over the client's session. Amounts come in as
// the texts the farmer typed ("1500", "1500,5") and go out as JSON numbers in their shortest form
// (1500, 1500.5; a typed "1500,0" as 1500.0). Year and month go out as plain decimal integers.
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

#include "core/api/api_session.h"
#include "core/api/errors.h"
#include "core/json/request_body.h"
#include "core/models/finance_debts.h"
#include "core/models/finance_expenses.h"
#include "core/models/finance_milk.h"
#include "core/models/finance_summary.h"

namespace koravel {

// An amount that does not read as a number; raised before anything is sent. Its text follows a
// screen's prefix ("Kaydedilemedi: ").
class InvalidAmountError : public KoravelError {
public:
    explicit InvalidAmountError(const QString& typed);
};

class FinanceOperations {
public:
    explicit FinanceOperations(ApiSession& session) : _session(session) { }

    // --- milk ------------------------------------------------------------------------------------
    QCoro::Task<QList<MilkYield>> listMilkYield(int year, int month);
    QCoro::Task<MonthlyMilkTotal> milkMonthlyTotal(int year, int month);
    // Nothing is stored: the economics of a day before it is saved.
    QCoro::Task<MilkEconomics> milkEconomicsPreview(QDate date, QString liters, QString pricePerLiter,
                                                    std::optional<qint64> milkingAnimalCount);
    // One record per day: a second save for the same day replaces the first.
    QCoro::Task<MilkYield> upsertMilkYield(QDate date, QString liters, QString pricePerLiter,
                                           std::optional<QString> fatPct, std::optional<QString> proteinPct,
                                           std::optional<qint64> milkingAnimalCount, QString note,
                                           QString idempotencyKey = {});
    // Rewrites one record whole; a new date moves it to that day (refused when another record
    // holds the day), so an edited day leaves no copy behind.
    QCoro::Task<MilkYield> updateMilkYield(QString id, QDate date, QString liters, QString pricePerLiter,
                                           std::optional<QString> fatPct, std::optional<QString> proteinPct,
                                           std::optional<qint64> milkingAnimalCount, QString note);
    QCoro::Task<> deleteMilkYield(QString id);

    // --- monthly expenses ------------------------------------------------------------------------
    QCoro::Task<QList<ExpenseCategory>> listExpenseCategories();
    QCoro::Task<MonthlyExpenses> listExpenses(int year, int month);
    QCoro::Task<Expense> createExpense(QString amount, QString categoryId, QString description, QDate expenseDate,
                                       QString idempotencyKey = {});
    QCoro::Task<Expense> updateExpense(QString amount, QString categoryId, QString description, QDate expenseDate,
                                       QString id);
    QCoro::Task<> deleteExpense(QString id);
    QCoro::Task<ExpenseCategory> createExpenseCategory(QString name, QString idempotencyKey = {});
    QCoro::Task<ExpenseCategory> renameExpenseCategory(QString id, QString name);
    // Refused (409) while the category has expenses or a debt is linked to it.
    QCoro::Task<> deleteExpenseCategory(QString id);

    // --- yearly expenses -------------------------------------------------------------------------
    QCoro::Task<QList<YearlyExpenseCategory>> listYearlyExpenseCategories();
    QCoro::Task<YearlyExpenses> listYearlyExpenses(int year);
    QCoro::Task<YearlyExpense> createYearlyExpense(QString amount, QString categoryId, QString description, int year,
                                                   QString idempotencyKey = {});
    QCoro::Task<YearlyExpense> updateYearlyExpense(QString amount, QString categoryId, QString description, QString id,
                                                   int year);
    QCoro::Task<> deleteYearlyExpense(QString id);
    QCoro::Task<YearlyExpenseCategory> createYearlyExpenseCategory(QString name, QString idempotencyKey = {});
    QCoro::Task<YearlyExpenseCategory> renameYearlyExpenseCategory(QString id, QString name);
    // Refused (409) while the category has expenses.
    QCoro::Task<> deleteYearlyExpenseCategory(QString id);

    // --- debts -----------------------------------------------------------------------------------
    QCoro::Task<QList<Debt>> listDebts();
    // An empty categoryId leaves the debt unlinked; an empty opening amount is 0.
    QCoro::Task<Debt> createDebt(QString categoryId, QString name, QString openingBalance, QString idempotencyKey = {});
    // An empty categoryId removes the link.
    QCoro::Task<Debt> updateDebt(QString categoryId, QString id, QString name, QString openingBalance);
    // Deletes the debt with all its movements.
    QCoro::Task<> deleteDebt(QString id);
    // A purchase on credit ("PURCHASE"); the service decides the kind.
    QCoro::Task<DebtTransaction> addDebtTransaction(QString amount, QString debtId, QString description, QDate txDate,
                                                    QString idempotencyKey = {});
    // A payment made to the supplier ("PAYMENT"); refused (400, "amount") above the balance.
    QCoro::Task<DebtTransaction> addDebtPayment(QString amount, QString debtId, QString description, QDate txDate,
                                                QString idempotencyKey = {});
    // A purchase or a payment entered by hand; an automatic movement is refused (409).
    QCoro::Task<> deleteDebtTransaction(QString id);

    // --- summaries and export --------------------------------------------------------------------
    QCoro::Task<MonthlySummary> monthlySummary(int year, int month);
    QCoro::Task<YearlySummary> yearlySummary(int year);
    // format "pdf" or "xlsx"; scope "monthly" (month is sent) or "yearly" (month is not).
    QCoro::Task<ReportExportFile> exportFinanceSummary(QString format, int month, QString scope, int year);

private:
    ApiSession& _session;
};

// --- pure helpers: what goes on the wire ------------------------------------------------------------

// The typed amount as a JSON number; InvalidAmountError when it does not read.
Body amountNumber(const QString& typed);
// The same number as query text: "20", "20.5", a typed "20,0" as "20.0".
QString amountQueryText(const QString& typed);
// `base` + "/" + the identifier as one path segment: a service identifier never changes the path
// ("a/../b" stays one segment).
QString financeItemPath(const QString& base, const QString& id);

// "year", "month"
QueryParams yearMonthQuery(int year, int month);
// "year"
QueryParams yearQuery(int year);
// "date", "liters", "pricePerLiter", then "milkingAnimalCount" only when given.
QueryParams milkPreviewQuery(QDate date, const QString& liters, const QString& pricePerLiter,
                             std::optional<qint64> milkingAnimalCount);
// "scope", "format", "year", then "month" only for the monthly scope.
QueryParams financeExportQuery(const QString& format, int month, const QString& scope, int year);
// "finans-ozeti." + format
QString financeExportDefaultName(const QString& format);

// "date", "liters", "pricePerLiter", then "fatPct", "proteinPct", "milkingAnimalCount" only when
// given (a blank text counts as not given) and "note" only when not empty, sent as typed.
Body milkYieldBody(QDate date, const QString& liters, const QString& pricePerLiter,
                   const std::optional<QString>& fatPct, const std::optional<QString>& proteinPct,
                   std::optional<qint64> milkingAnimalCount, const QString& note);
// "categoryId", "amount", "expenseDate", "description". A creation leaves out an empty
// description; an update always sends it, so that it can be cleared.
Body expenseBody(const QString& amount, const QString& categoryId, const QString& description, QDate expenseDate,
                 bool update);
// "categoryId", "amount", "year", "description", with the same description rule.
Body yearlyExpenseBody(const QString& amount, const QString& categoryId, const QString& description, int year,
                       bool update);
// "name"
Body categoryBody(const QString& name);
// "name", "categoryId", "openingBalance". A creation leaves out an empty category; an update
// always sends it ("" removes the link). An empty opening amount is 0.
Body debtBody(const QString& categoryId, const QString& name, const QString& openingBalance, bool update);
// "amount", "txDate", then "description" only when not empty (a purchase's and a payment's).
Body debtTransactionBody(const QString& amount, const QString& description, QDate txDate);

}  // namespace koravel
