/*
 * Two screens override the same set of protected hooks, one for a year and month, the other for a
 * year alone. The period members decide what fetchBook asks for and what periodTitle says, and in
 * the yearly screen also the year an entry is saved under.
 */
#pragma once
// The farm's running expenses, month by month, and its once-a-year expenses, year by year. Both
// are an ExpenseBookScreen over their own operations.
#include "screens/finance/expense_book_screen.h"

namespace koravel {

class ApiClient;
class MonthYearSelector;
class YearSelector;

class ExpensesScreen : public ExpenseBookScreen {
    Q_OBJECT
public:
    // The api is kept by reference, so it must outlive the screen.
    explicit ExpensesScreen(ApiClient& api, QWidget* parent = nullptr);
    int shownYear() const { return _year; }
    int shownMonth() const { return _month; }
    // "İçe Aktar" in the title bar: expenses from a spreadsheet; the month is read anew afterwards.
    void setImportPage(std::function<QWidget*()> open);

protected:
    QCoro::Task<ExpenseBook> fetchBook() override;
    // Strings are taken by value because a coroutine keeps its parameters in its own frame; a
    // reference could dangle once it is suspended.
    QCoro::Task<> createEntry(QString amount, QString categoryId, QString description, QDate date,
                              QString idempotencyKey) override;
    QCoro::Task<> updateEntry(QString amount, QString categoryId, QString description, QDate date, QString id) override;
    QCoro::Task<> removeEntry(QString id) override;
    QCoro::Task<QString> createCategory(QString name) override;
    QCoro::Task<> renameCategory(QString id, QString name) override;
    QCoro::Task<> removeCategory(QString id) override;
    QString periodTitle() const override;

private:
    ApiClient& _api;
    // Changed together with _month by the picker's callback, always ahead of a reload.
    int _year;
    int _month;
    // Set in the constructor body, and used by the picker's own callback to show the new choice.
    MonthYearSelector* _selector;
};

class YearlyExpensesScreen : public ExpenseBookScreen {
    Q_OBJECT
public:
    explicit YearlyExpensesScreen(ApiClient& api, QWidget* parent = nullptr);
    int shownYear() const { return _year; }

protected:
    QCoro::Task<ExpenseBook> fetchBook() override;
    // The date is part of the shared signature, but this screen ignores it and uses _year.
    QCoro::Task<> createEntry(QString amount, QString categoryId, QString description, QDate date,
                              QString idempotencyKey) override;
    QCoro::Task<> updateEntry(QString amount, QString categoryId, QString description, QDate date, QString id) override;
    QCoro::Task<> removeEntry(QString id) override;
    QCoro::Task<QString> createCategory(QString name) override;
    QCoro::Task<> renameCategory(QString id, QString name) override;
    QCoro::Task<> removeCategory(QString id) override;
    QString periodTitle() const override;

private:
    ApiClient& _api;
    int _year;
    YearSelector* _selector;
};

}  // namespace koravel
