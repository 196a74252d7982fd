#include "screens/finance/expense_book_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/milk_entry_screen.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "ui_kit/form_dialog.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

using finance_ui::plainLabel;

namespace {

// "Yeni Kategori": one name field with the focus, "Vazgeç" and "Ekle".
class CategoryDialog : public FormDialog {
public:
    explicit CategoryDialog(QWidget* parent) :
        FormDialog(ExpenseBookScreen::tr("Yeni Kategori"), QStringLiteral("category"), ExpenseBookScreen::tr("Ekle"),
                   420, parent)
    {
        name = finance_ui::lineField(QStringLiteral("categoryName"));
        auto* fields = new QVBoxLayout;
        fields->addWidget(new LabeledField(ExpenseBookScreen::tr("Kategori adı"), name));
        setFields(fields);
        name->setFocus();
    }

    QLineEdit* name;
};

}  // namespace

ExpenseBookScreen::ExpenseBookScreen(const QString& title, const QString& objectName, Texts texts, bool withDate,
                                     QWidget* parent) :
    FinancePage(title, objectName, parent),
    _texts(std::move(texts)), _withDate(withDate)
{
    _category = new QComboBox;
    _category->setObjectName(QStringLiteral("expenseCategory"));
    auto* addCategory = finance_ui::iconButton(QStringLiteral("addCategory"), QStringLiteral("add"),
                                               tr("Yeni Kategori"), theme::accent);
    auto* categoryRow = new QWidget;
    auto* categoryLine = new QHBoxLayout(categoryRow);
    categoryLine->setContentsMargins(0, 0, 0, 0);
    categoryLine->setSpacing(8);
    categoryLine->addWidget(new LabeledField(tr("Kategori"), _category), 1);
    categoryLine->addWidget(addCategory, 0, Qt::AlignBottom);
    connect(_category, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _category->itemData(index);
        if (id.isValid()) _selectedCategory = id.toString();
    });
    connect(addCategory, &QToolButton::clicked, this, [this] { start(this, _addCategory()); });

    _amount = finance_ui::lineField(QStringLiteral("expenseAmount"), true);
    _amountField = new LabeledField(tr("Tutar (₺)"), _amount);
    QList<QWidget*> fields{categoryRow, _amountField};
    if (_withDate) {
        _date = new AppDateField(tr("Tarih"), true, todayDateOnly());
        _date->setObjectName(QStringLiteral("expenseDate"));
        _date->input()->setObjectName(QStringLiteral("expenseDateInput"));
        _date->setText(formatTrDate(todayDateOnly()));
        fields << _date;
    }
    _description = finance_ui::lineField(QStringLiteral("expenseDescription"));
    fields << new LabeledField(tr("Açıklama (opsiyonel)"), _description);

    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("expenseSave"));
    setButtonKind(_save, ButtonKind::Filled);
    _cancel = new QPushButton(tr("Vazgeç"));
    _cancel->setObjectName(QStringLiteral("expenseCancel"));
    setButtonKind(_cancel, ButtonKind::Outlined);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    buttonRow->addWidget(_save, 1);
    buttonRow->addWidget(_cancel);
    fields << buttons;
    connect(_save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(_cancel, &QPushButton::clicked, this, [this] { _cancelEdit(); });
    for (QLineEdit* input : {_amount, _description})
        connect(input, &QLineEdit::returnPressed, this, [this] {
            if (_save->isEnabled()) start(this, _submit());
        });

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("expenseForm"));
    form->setLayout(FormFieldList::spaced(fields));
    contentColumn()->addWidget(form);
    contentColumn()->addWidget(finance_ui::divider());
    _listHolder = new QWidget;
    _listHolder->setObjectName(QStringLiteral("expenseList"));
    auto* listColumn = new QVBoxLayout(_listHolder);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(10);
    contentColumn()->addWidget(_listHolder);
    contentColumn()->addStretch(1);
    _renderEditing();
}

void ExpenseBookScreen::setPeriodPicker(QWidget* picker) { contentColumn()->insertWidget(2, picker, 0, Qt::AlignLeft); }

QCoro::Task<> ExpenseBookScreen::_load()
{
    const LoadTicket t(this, _loads);
    showBusy();
    const Outcome<ExpenseBook> book = co_await attempt(_fetch());
    if (!t) co_return;
    if (!book) {
        _book.reset();
        showFailure(book.error());
        co_return;
    }
    if (_selectedCategory.isEmpty() && !book->categories.isEmpty()) _selectedCategory = book->categories.first().id;
    _book = *book;
    _render();
    showContent();
}

void ExpenseBookScreen::_renderCategories()
{
    _category->clear();
    if (!_book) return;
    for (const ExpenseCategoryChoice& c : _book->categories) _category->addItem(c.name, c.id);
    // The selection when it is listed, else the first category; the selection itself stays.
    const int index = _category->findData(_selectedCategory);
    _category->setCurrentIndex(index >= 0 ? index : (_category->count() > 0 ? 0 : -1));
}

void ExpenseBookScreen::_renderEditing()
{
    const bool editing = !_editingId.isEmpty();
    _save->setText(editing ? tr("Güncelle") : tr("Gider Ekle"));
    _cancel->setVisible(editing);
    _save->setEnabled(!_saving);
    _cancel->setEnabled(!_saving);
}

QWidget* ExpenseBookScreen::_entryRow(const ExpenseEntry& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("expenseRow_") + entry.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* amount = plainLabel(formatMoney(entry.amount), QStringLiteral("expenseRowAmount"), row);
    amount->setFont(uiFont(14, QFont::DemiBold));
    texts->addWidget(amount);
    QString subtitle = entry.date ? formatTrDate(*entry.date) : QString();
    const QString description = entry.description.value_or(QString());
    if (!description.isEmpty()) subtitle += (subtitle.isEmpty() ? QString() : QStringLiteral(" — ")) + description;
    if (!subtitle.isEmpty()) {
        QLabel* detail = plainLabel(subtitle, QStringLiteral("expenseRowDetail"), row);
        setTextRole(detail, TextRole::Muted);
        texts->addWidget(detail);
    }
    layout->addLayout(texts, 1);
    QToolButton* edit = finance_ui::iconButton(QStringLiteral("editExpense_") + entry.id, QStringLiteral("edit"),
                                               tr("Düzenle"), theme::text);
    QToolButton* remove = finance_ui::iconButton(QStringLiteral("deleteExpense_") + entry.id, QStringLiteral("delete"),
                                                 tr("Sil"), theme::error);
    layout->addWidget(edit);
    layout->addWidget(remove);
    connect(edit, &QToolButton::clicked, this, [this, entry] { _editExpense(entry); });
    connect(remove, &QToolButton::clicked, this, [this, entry] { start(this, _deleteExpense(entry)); });
    return row;
}

QWidget* ExpenseBookScreen::_group(const ExpenseEntryGroup& group)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("expenseGroup"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    auto* header = new finance_ui::ClickableCard(card);
    header->setObjectName(QStringLiteral("expenseGroupHeader"));
    header->setAccessibleName(group.categoryName + QStringLiteral(": ") + formatMoney(group.total));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    QLabel* name = plainLabel(group.categoryName, QStringLiteral("expenseGroupName"), header);
    name->setFont(uiFont(15, QFont::DemiBold));
    QLabel* total = plainLabel(formatMoney(group.total), QStringLiteral("expenseGroupTotal"), header);
    total->setWordWrap(false);
    total->setFont(uiFont(15, QFont::Bold));
    auto* chevron = new QLabel(header);
    chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
    headerRow->addWidget(name, 1);
    headerRow->addWidget(total);
    headerRow->addWidget(chevron);
    column->addWidget(header);
    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("expenseGroupBody"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(14, 0, 8, 8);
    bodyColumn->setSpacing(0);
    for (const ExpenseEntry& entry : group.entries) bodyColumn->addWidget(_entryRow(entry));
    body->hide();  // collapsed at first
    column->addWidget(body);
    connect(header, &finance_ui::ClickableCard::clicked, body, [body] { body->setVisible(!body->isVisible()); });
    return card;
}

void ExpenseBookScreen::_render()
{
    _renderCategories();
    QLayout* column = _listHolder->layout();
    finance_ui::clearLayout(column);
    if (!_book) return;
    auto* totalCard = new Card;
    totalCard->setObjectName(QStringLiteral("expenseTotalCard"));
    auto* totalRow = new QHBoxLayout(totalCard);
    totalRow->setContentsMargins(18, 14, 18, 14);
    QLabel* title = plainLabel(_periodTitle() + _texts.total, QStringLiteral("expenseTotalTitle"), totalCard);
    title->setFont(uiFont(16, QFont::DemiBold));
    QLabel* amount = plainLabel(formatMoney(_book->total), QStringLiteral("expenseTotal"), totalCard);
    amount->setWordWrap(false);
    amount->setFont(uiFont(16, QFont::Bold));
    totalRow->addWidget(title, 1);
    totalRow->addWidget(amount);
    column->addWidget(totalCard);
    if (_book->groups.isEmpty()) {
        QLabel* none = plainLabel(_texts.empty, QStringLiteral("expenseEmpty"));
        none->setAlignment(Qt::AlignCenter);
        setTextRole(none, TextRole::Muted);
        column->addWidget(none);
        return;
    }
    for (const ExpenseEntryGroup& group : _book->groups) column->addWidget(_group(group));
}

QCoro::Task<> ExpenseBookScreen::_submit()
{
    const LoadTicket t(this);
    if (_saving) co_return;
    const std::optional<double> amount = MilkEntryScreen::parseNum(_amount->text());
    _amountField->setErrorText(amount ? std::nullopt : std::optional<QString>(tr("Geçerli tutar girin")));
    const bool dateOk = !_date || !_date->validate().has_value();
    if (!amount || !dateOk || _selectedCategory.isEmpty()) {
        TransientMessages::showFor(this, tr("Lütfen kategori ve tutar girin"));
        co_return;
    }
    _saving = true;
    _renderEditing();
    const QString amountText = _amount->text().trimmed();
    const QString category = _selectedCategory;
    const QString description = _description->text();
    const QDate date = _date ? *parseTrDate(_date->text()) : QDate();
    const QString editing = _editingId;
    const QString key = editing.isEmpty() ? _saveKey.value() : QString();
    Outcome<void> saved;
    if (editing.isEmpty())
        saved = co_await attempt(_create(amountText, category, description, date, key));
    else
        saved = co_await attempt(_update(amountText, category, description, date, editing));
    if (!t) co_return;
    _saving = false;
    if (!saved) {
        _renderEditing();
        TransientMessages::showFor(this, tr("Kaydedilemedi: ") + saved.error());
        co_return;
    }
    if (editing.isEmpty()) _saveKey.saved();
    TransientMessages::showFor(this, editing.isEmpty() ? _texts.added : _texts.updated);
    _amount->clear();
    _description->clear();
    _editingId.clear();
    _renderEditing();
    start(this, _load());
}

void ExpenseBookScreen::_editExpense(const ExpenseEntry& entry)
{
    _saveKey.saved();  // whatever is typed next is another entry
    _editingId = entry.id;
    _selectedCategory = entry.categoryId;
    _renderCategories();
    _amount->setText(entry.amount);
    if (_date && entry.date) _date->setText(formatTrDate(*entry.date));
    _description->setText(entry.description.value_or(QString()));
    _renderEditing();
    TransientMessages::showFor(this, _texts.editing);
}

void ExpenseBookScreen::_cancelEdit()
{
    _saveKey.saved();
    _editingId.clear();
    _amount->clear();
    _description->clear();
    if (_date) _date->setText(formatTrDate(todayDateOnly()));
    _renderEditing();
}

QCoro::Task<> ExpenseBookScreen::_deleteExpense(ExpenseEntry entry)
{
    const LoadTicket t(this);
    const Outcome<void> done = co_await attempt(_remove(entry.id));
    if (!t) co_return;
    if (!done) {
        TransientMessages::showFor(this, tr("Silinemedi: ") + done.error());
        co_return;
    }
    if (_editingId == entry.id) _cancelEdit();
    start(this, _load());
}

QCoro::Task<> ExpenseBookScreen::_addCategory()
{
    const LoadTicket t(this);
    QPointer<CategoryDialog> dialog = new CategoryDialog(this);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    QString name;
    if (dialog) {
        name = dialog->name->text().trimmed();
        dialog->deleteLater();  // its field goes with it, whatever the answer
    }
    if (!accepted || name.isEmpty()) co_return;
    const Outcome<QString> id = co_await attempt(_createCategory(name));
    if (!t) co_return;
    if (!id) {
        TransientMessages::showFor(this, tr("Kategori eklenemedi: ") + id.error());
        co_return;
    }
    _selectedCategory = *id;
    TransientMessages::showFor(this, tr("Kategori eklendi"));
    start(this, _load());
}

}  // namespace koravel
