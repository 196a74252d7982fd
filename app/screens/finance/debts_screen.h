#pragma once
// The farm's running debts to suppliers: a debt's name, opening amount and linked expense category
// (whose monthly expenses the service deducts as automatic movements), its purchases on credit,
// the payments made to the supplier ("Ödeme Yap") and its movements.
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <optional>

#include "core/models/finance_debts.h"
#include "core/models/finance_expenses.h"
#include "screens/finance/finance_ui.h"

class QComboBox;
class QLineEdit;

namespace koravel {

class ApiClient;
class EntryBook;
class LabeledField;

class DebtsScreen : public FinancePage {
    Q_OBJECT

public:
    explicit DebtsScreen(ApiClient& api, QWidget* parent = nullptr);

    QString selectedCategory() const { return _selectedCategory; }
    QString editingId() const;

    // Loads everything the screen shows again (what a failed load's retry does).
    QCoro::Task<> reload() { return _load(); }

private:
    QCoro::Task<> _load();
    QCoro::Task<> _submitDebt();
    void _deleteDebt(const Debt& debt);
    void _deleteTransaction(const DebtTransaction& transaction);
    QCoro::Task<> _addPurchase(Debt debt);
    QCoro::Task<> _pay(Debt debt);
    void _editDebt(const Debt& debt);
    // Empties the fields for the next debt.
    void _clearForm();

private:
    struct _DebtsData {
        QList<Debt> debts;
        QList<ExpenseCategory> categories;
    };

    void _showLoadFailure(const QString& failure);
    void _render();
    void _renderCategories();
    QWidget* _debtCard(const Debt& debt);
    QWidget* _transactionRow(const DebtTransaction& transaction);

    ApiClient& _api;
    int _loads = 0;
    std::optional<_DebtsData> _data;
    QString _selectedCategory;
    QSet<QString> _opened;  // the debts whose movements are shown; kept across loads

    QLineEdit* _name;
    LabeledField* _nameField;
    QLineEdit* _opening;
    LabeledField* _openingField;
    QComboBox* _category;
    EntryBook* _book;
};

}  // namespace koravel
