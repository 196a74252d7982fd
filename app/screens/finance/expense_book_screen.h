#pragma once
// What the monthly and the yearly expense screens share: the form (category with its "Yeni
// Kategori" dialog and "Kategoriyi Düzenle", which renames or deletes the chosen category, amount,
// an optional date, description), adding, editing and deleting, the period's total card and the
// collapsible category groups. Each screen gives its operations,
// its period picker and its texts.
#include <QCoro/QCoroTask>

#include <QDate>
#include <QList>
#include <optional>

#include "screens/finance/finance_ui.h"
#include "ui_kit/bottom_sheet.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace koravel {

class AppDateField;
class EntryBook;
class LabeledField;

// One expense as the screens list it (a yearly expense has no date).
struct ExpenseEntry {
    QString id;
    QString categoryId;
    QString amount;
    std::optional<QDate> date;
    std::optional<QString> description;
};

struct ExpenseEntryGroup {
    QString categoryName;
    QString total;
    QList<ExpenseEntry> entries;
};

struct ExpenseCategoryChoice {
    QString id;
    QString name;
};

// A period's expenses together with the categories to choose from.
struct ExpenseBook {
    QList<ExpenseCategoryChoice> categories;
    QString total;
    QList<ExpenseEntryGroup> groups;
};

class ExpenseBookScreen : public FinancePage {
    Q_OBJECT

public:
    struct Texts {
        QString added;    // "Gider eklendi"
        QString updated;  // "Gider güncellendi"
        QString editing;  // "Gider düzenleniyor"
        QString total;    // " Toplam Gider"
        QString empty;    // "Bu ay için gider kaydı yok."
    };

    QString selectedCategory() const { return _selectedCategory; }
    QString editingId() const;

    // Loads everything the screen shows again (what a failed load's retry does).
    QCoro::Task<> reload() { return _load(); }

    // "Kategoriyi Düzenle" on category `name`: "Yeniden Adlandır", then "Sil".
    static SheetMenu categoryMenu(const QString& name);

private:
    QCoro::Task<> _load();
    QCoro::Task<> _submit();
    void _deleteExpense(const ExpenseEntry& entry);
    QCoro::Task<> _addCategory();
    QCoro::Task<> _manageCategory();
    QCoro::Task<> _renameCategory(QString id, QString name);
    QCoro::Task<> _deleteCategory(QString id, QString name);
    void _editExpense(const ExpenseEntry& entry);

protected:
    ExpenseBookScreen(const QString& title, const QString& objectName, Texts texts, bool withDate,
                      QWidget* parent = nullptr);

    // Puts the period picker under the form; called once by the screen's constructor.
    void setPeriodPicker(QWidget* picker);

    virtual QCoro::Task<ExpenseBook> fetchBook() = 0;
    // `idempotencyKey`: the form's key of the entry being added (the same for every attempt).
    virtual QCoro::Task<> createEntry(QString amount, QString categoryId, QString description, QDate date,
                                      QString idempotencyKey) = 0;
    virtual QCoro::Task<> updateEntry(QString amount, QString categoryId, QString description, QDate date, QString id) = 0;
    virtual QCoro::Task<> removeEntry(QString id) = 0;
    // The new category's identifier.
    virtual QCoro::Task<QString> createCategory(QString name) = 0;
    virtual QCoro::Task<> renameCategory(QString id, QString name) = 0;
    // The service refuses a category that still has expenses (or, monthly, a linked debt).
    virtual QCoro::Task<> removeCategory(QString id) = 0;
    // "Mart 2026" or "2026": the start of the total card's title.
    virtual QString periodTitle() const = 0;

private:
    void _render();
    void _renderCategories();
    QWidget* _group(const ExpenseEntryGroup& group);
    QWidget* _entryRow(const ExpenseEntry& entry);

    Texts _texts;
    bool _withDate;
    int _loads = 0;
    std::optional<ExpenseBook> _entries;
    QString _selectedCategory;

    QComboBox* _category;
    QLineEdit* _amount;
    LabeledField* _amountField;
    AppDateField* _date = nullptr;
    QLineEdit* _description;
    EntryBook* _book;
};

}  // namespace koravel
