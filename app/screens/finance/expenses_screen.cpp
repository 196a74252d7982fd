/*
 * Feeds two expense screens, one by month and one by year, from the finance API through a shared
 * base class. Each constructor hands the base its texts, a flag and a period picker, then asks for
 * the first load. The picker's callback stores the new period in the members before it reloads,
 * and fetchBook reads those members to decide what to request. The remaining overrides pass one
 * edit each to the matching API call, and an exception from that call travels on to whoever awaits
 * the override.
 */
#include "screens/finance/expenses_screen.h"

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/finance_ui.h"
#include "screens/finance/month_year_selector.h"

namespace koravel {

// --- monthly --------------------------------------------------------------------------------------------

ExpensesScreen::ExpensesScreen(ApiClient& api, QWidget* parent) :
    ExpenseBookScreen(tr("Giderler"), QStringLiteral("expensesScreen"),
                      Texts{tr("Gider eklendi"), tr("Gider güncellendi"), tr("Gider düzenleniyor"),
                            tr(" Toplam Gider"), tr("Bu ay için gider kaydı yok.")},
                      true, parent),
    _api(api), _year(QDate::currentDate().year()), _month(QDate::currentDate().month())
{
    // The callback reads _selector when it runs, not when it is made, so it must not fire before
    // this assignment has finished.
    _selector = new MonthYearSelector(_year, _month, [this](int year, int month) {
        _year = year;
        // Year and month are both stored before the reload, because fetchBook takes its period
        // from them.
        _month = month;
        _selector->select(year, month);
        reload();
    });
    setPeriodPicker(_selector);
    // The first load waits for this constructor: while the base is still being built, a virtual
    // call such as fetchBook would not reach this class's override, and _year and _month would not
    // be set.
    reload();
}

void ExpensesScreen::setImportPage(std::function<QWidget*()> open)
{
    // The callback calls reload() afresh each time it runs, so it reads the month shown at that
    // moment, not the one shown when the action was added.
    finance_ui::addImportAction(this, QStringLiteral("expenseImport"), std::move(open),
                                [this] { start(this, reload()); });
}

QCoro::Task<ExpenseBook> ExpensesScreen::fetchBook()
{
    // Copied before the first wait, so a month picked while the categories are on their way cannot
    // mix into this request.
    const int year = _year;
    const int month = _month;
    ApiClient& api = _api;  // outlives the screen, which may close between the two answers
    ExpenseBook book;
    // The second request goes out only after the first has answered. From here on the function
    // uses its own locals and no members.
    const QList<ExpenseCategory> categories = co_await api.finance().listExpenseCategories();
    const MonthlyExpenses expenses = co_await api.finance().listExpenses(year, month);
    // Categories come from their own list, so one that has no group among this month's expenses is
    // still included in the book.
    for (const ExpenseCategory& c : categories) book.categories.append({c.id, c.name});
    // The totals are the service's own figures; nothing is added up here.
    book.total = expenses.total;
    for (const ExpenseCategoryGroup& g : expenses.categories) {
        ExpenseEntryGroup group{g.categoryName, g.total, {}};
        for (const Expense& e : g.expenses) group.entries.append({e.id, e.categoryId, e.amount, e.expenseDate, e.description});
        book.groups.append(group);
    }
    co_return book;
}

// The key is passed on unchanged rather than made here, so a repeated save can carry the same key
// as the first try.
QCoro::Task<> ExpensesScreen::createEntry(QString amount, QString categoryId, QString description, QDate date,
                                          QString idempotencyKey)
{
    co_await _api.finance().createExpense(amount, categoryId, description, date, idempotencyKey);
}

QCoro::Task<> ExpensesScreen::updateEntry(QString amount, QString categoryId, QString description, QDate date, QString id)
{
    co_await _api.finance().updateExpense(amount, categoryId, description, date, id);
}

QCoro::Task<> ExpensesScreen::removeEntry(QString id) { co_await _api.finance().deleteExpense(id); }

// Only the new category's id is returned, since the caller already has the name.
QCoro::Task<QString> ExpensesScreen::createCategory(QString name)
{
    const ExpenseCategory created = co_await _api.finance().createExpenseCategory(name);
    co_return created.id;
}

QCoro::Task<> ExpensesScreen::renameCategory(QString id, QString name)
{
    co_await _api.finance().renameExpenseCategory(id, name);
}

QCoro::Task<> ExpensesScreen::removeCategory(QString id) { co_await _api.finance().deleteExpenseCategory(id); }

// Month 1 of 2025 gives "Ocak 2025".
QString ExpensesScreen::periodTitle() const { return monthName(_month) + QStringLiteral(" ") + QString::number(_year); }

// --- yearly ---------------------------------------------------------------------------------------------

YearlyExpensesScreen::YearlyExpensesScreen(ApiClient& api, QWidget* parent) :
    ExpenseBookScreen(tr("Yıllık Giderler"), QStringLiteral("yearlyExpensesScreen"),
                      Texts{tr("Yıllık gider eklendi"), tr("Yıllık gider güncellendi"),
                            tr("Yıllık gider düzenleniyor"), tr(" Toplam Yıllık Gider"),
                            tr("Bu yıl için gider kaydı yok.")},
                      false, parent),
    _api(api), _year(QDate::currentDate().year())
{
    // Same order as in the monthly screen: store the year, move the picker, then reload.
    _selector = new YearSelector(_year, [this](int year) {
        _year = year;
        _selector->select(year);
        reload();
    });
    setPeriodPicker(_selector);
    reload();
}

QCoro::Task<ExpenseBook> YearlyExpensesScreen::fetchBook()
{
    // Fixed before the first wait, so the whole book belongs to one year even if the picker moves
    // meanwhile.
    const int year = _year;
    ApiClient& api = _api;  // outlives the screen, which may close between the two answers
    ExpenseBook book;
    const QList<YearlyExpenseCategory> categories = co_await api.finance().listYearlyExpenseCategories();
    const YearlyExpenses expenses = co_await api.finance().listYearlyExpenses(year);
    for (const YearlyExpenseCategory& c : categories) book.categories.append({c.id, c.name});
    book.total = expenses.total;
    for (const YearlyExpenseCategoryGroup& g : expenses.categories) {
        ExpenseEntryGroup group{g.categoryName, g.total, {}};
        // A yearly expense has no day, so the date position is nullopt; createEntry and
        // updateEntry likewise leave their QDate unused.
        for (const YearlyExpense& e : g.expenses)
            group.entries.append({e.id, e.categoryId, e.amount, std::nullopt, e.description});
        book.groups.append(group);
    }
    co_return book;
}

// The year is the one shown when saving: an edit saved after a change of year moves there.
QCoro::Task<> YearlyExpensesScreen::createEntry(QString amount, QString categoryId, QString description, QDate,
                                                QString idempotencyKey)
{
    const int year = _year;
    co_await _api.finance().createYearlyExpense(amount, categoryId, description, year, idempotencyKey);
}

QCoro::Task<> YearlyExpensesScreen::updateEntry(QString amount, QString categoryId, QString description, QDate, QString id)
{
    const int year = _year;
    // The id comes before the year here, while updateExpense takes the date first and the id last.
    co_await _api.finance().updateYearlyExpense(amount, categoryId, description, id, year);
}

QCoro::Task<> YearlyExpensesScreen::removeEntry(QString id) { co_await _api.finance().deleteYearlyExpense(id); }

QCoro::Task<QString> YearlyExpensesScreen::createCategory(QString name)
{
    const YearlyExpenseCategory created = co_await _api.finance().createYearlyExpenseCategory(name);
    co_return created.id;
}

QCoro::Task<> YearlyExpensesScreen::renameCategory(QString id, QString name)
{
    co_await _api.finance().renameYearlyExpenseCategory(id, name);
}

QCoro::Task<> YearlyExpensesScreen::removeCategory(QString id)
{
    co_await _api.finance().deleteYearlyExpenseCategory(id);
}

QString YearlyExpensesScreen::periodTitle() const { return QString::number(_year); }

}  // namespace koravel
