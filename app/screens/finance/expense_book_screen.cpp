/*
 * Runs an expense screen whose service calls come from a subclass: a form on top, then a list with
 * the period's total and its collapsible groups. Loading fetches the whole book into _entries and
 * rebuilds the category box and the list from it, and a successful change to an expense or a
 * category loads again instead of patching widgets. _selectedCategory, not the combo box, is what
 * a saved expense is filed under, and it outlives each rebuild. The steps that wait are coroutines
 * holding a LoadTicket, which they test after a co_await before touching the screen again.
 */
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
#include "ui_kit/app_date_field.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/entry_book.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "ui_kit/form_dialog.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/number_echo.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

using finance_ui::plainLabel;

namespace {

// A category's name: "Yeni Kategori" (empty, "Ekle") or "Kategoriyi Yeniden Adlandır" (the name
// as it is, "Kaydet"); one name field with the focus and "Vazgeç".
class CategoryDialog : public FormDialog {
public:
    // The parameter `name` hides the member of the same name, so the field is reached through
    // this->name throughout. The current name is selected as a whole, so typing replaces it; with
    // an empty name there is nothing to select.
    CategoryDialog(const QString& title, const QString& name, const QString& action, const QString& current,
                   QWidget* parent) :
        FormDialog(title, name, action, 420, parent)
    {
        this->name = finance_ui::lineField(QStringLiteral("categoryName"));
        this->name->setText(current);
        this->name->selectAll();
        auto* fields = new QVBoxLayout;
        fields->addWidget(new LabeledField(ExpenseBookScreen::tr("Kategori adı"), this->name));
        setFields(fields);
        this->name->setFocus();
    }

    // Public because the screen's coroutines read the text from outside once awaitDialog() has
    // returned, and before they hand the dialog to deleteLater().
    QLineEdit* name;
};

}  // namespace

// Builds the widgets once and loads nothing. fetchBook() and periodTitle() are pure virtual, so
// they must not be called until the subclass is constructed; the first load has to come through
// reload() afterwards.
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
    auto* editCategory = finance_ui::iconButton(QStringLiteral("editCategory"), QStringLiteral("edit"),
                                                tr("Kategoriyi Düzenle"), theme::accent);
    categoryLine->addWidget(editCategory, 0, Qt::AlignBottom);
    connect(editCategory, &QToolButton::clicked, this, [this] { start(this, _manageCategory()); });
    // activated fires only when the user picks an item, unlike currentIndexChanged.
    // _renderCategories() can therefore clear and refill the box without overwriting
    // _selectedCategory.
    connect(_category, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _category->itemData(index);
        if (id.isValid()) _selectedCategory = id.toString();
    });
    connect(addCategory, &QToolButton::clicked, this, [this] { start(this, _addCategory()); });

    _amount = finance_ui::lineField(QStringLiteral("expenseAmount"), true);
    _amountField = new LabeledField(tr("Tutar (₺)"), _amount);
    echoTypedNumber(_amountField, _amount, NumberKind::Money);
    QList<QWidget*> fields{categoryRow, _amountField};
    // Without a date the pointer stays null, and that is how the later code tells the two kinds of
    // screen apart: cancelling, submitting and editing each test _date before using it.
    if (_withDate) {
        _date = new AppDateField(tr("Tarih"), true, todayDateOnly());
        _date->setObjectName(QStringLiteral("expenseDate"));
        _date->input()->setObjectName(QStringLiteral("expenseDateInput"));
        _date->setText(formatTrDate(todayDateOnly()));
        fields << _date;
    }
    _description = finance_ui::lineField(QStringLiteral("expenseDescription"));
    fields << new LabeledField(tr("Açıklama (opsiyonel)"), _description);

    _book = new EntryBook(this, tr("Gider Ekle"),
                          {QStringLiteral("expenseSave"), QStringLiteral("expenseCancel"), QStringLiteral("expenseList")});
    // Gives the book the same _load() that reload() runs, so a load it asks for goes through the
    // same ticket and failure handling.
    _book->setReload([this] { return _load(); });
    _book->submitOnEnter({_amount, _description});
    connect(_book, &EntryBook::submitRequested, this, [this] { start(this, _submit()); });
    // Cancelling an edit empties amount and description and puts the date back to today. The
    // category is left as the edited expense set it.
    connect(_book, &EntryBook::editCancelled, this, [this] {
        _amount->clear();
        _description->clear();
        if (_date) _date->setText(formatTrDate(todayDateOnly()));
    });
    fields << _book->buttons();

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("expenseForm"));
    form->setLayout(FormFieldList::spaced(fields));
    contentColumn()->addWidget(form);
    contentColumn()->addWidget(finance_ui::divider());
    contentColumn()->addWidget(_book->list());
    contentColumn()->addStretch(1);
}

QString ExpenseBookScreen::editingId() const { return _book->editingId(); }

// Index 2 counts what the constructor put into the column: form 0, divider 1, list 2. The picker
// lands between divider and list, so adding or reordering widgets there means changing this
// number.
void ExpenseBookScreen::setPeriodPicker(QWidget* picker) { contentColumn()->insertWidget(2, picker, 0, Qt::AlignLeft); }

// Fetches the book, then renders it before showContent() so that the page appears already filled.
// It can be started again while an earlier load is still waiting.
QCoro::Task<> ExpenseBookScreen::_load()
{
    // This ticket is also given the _loads counter, which the tickets of the other coroutines here
    // do without. The test after the co_await ends a load whose ticket no longer holds before it
    // can write _entries.
    const LoadTicket t(this, _loads);
    showBusy();
    const Outcome<ExpenseBook> book = co_await attempt(fetchBook());
    if (!t) co_return;
    if (!book) {
        // Dropping the old book keeps a failed load from leaving earlier data in use:
        // _manageCategory() returns at once while _entries is empty.
        _entries.reset();
        showFailure(book.error());
        co_return;
    }
    // Only an empty selection is replaced by the first category, so a choice survives reloads.
    // With no categories it stays empty, and _submit() then refuses to save.
    if (_selectedCategory.isEmpty() && !book->categories.isEmpty()) _selectedCategory = book->categories.first().id;
    _entries = *book;
    _render();
    showContent();
}

void ExpenseBookScreen::_renderCategories()
{
    // Refilling starts from an empty box, otherwise each call would append the categories again.
    // Each item carries the category's id as its data, which findData() below and
    // _manageCategory() rely on.
    _category->clear();
    if (!_entries) return;
    for (const ExpenseCategoryChoice& c : _entries->categories) _category->addItem(c.name, c.id);
    // The selection when it is listed, else the first category; the selection itself stays.
    const int index = _category->findData(_selectedCategory);
    _category->setCurrentIndex(index >= 0 ? index : (_category->count() > 0 ? 0 : -1));
}

QWidget* ExpenseBookScreen::_entryRow(const ExpenseEntry& entry)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("expenseRow_") + entry.id);
    _book->trackRow(entry.id, row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* amount = plainLabel(formatMoney(entry.amount), QStringLiteral("expenseRowAmount"), row);
    setTextRole(amount, TextRole::Emphasis);
    texts->addWidget(amount);
    // Joins the date and the description with a dash only when both exist. A yearly expense with
    // the description "Yem" shows just "Yem", and an entry with neither gets no second label at
    // all.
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
    // The lambdas copy the entry because the reference points into _entries, which the next load
    // replaces while the buttons may still be on screen.
    connect(edit, &QToolButton::clicked, this, [this, entry] { _editExpense(entry); });
    connect(remove, &QToolButton::clicked, this, [this, entry] { _deleteExpense(entry); });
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
    // Joins name and total into one text for assistive tools, since the clickable header itself is
    // a plain card with separate labels.
    header->setAccessibleName(group.categoryName + QStringLiteral(": ") + formatMoney(group.total));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    QLabel* name = plainLabel(group.categoryName, QStringLiteral("expenseGroupName"), header);
    setTextRole(name, TextRole::CardHeading);
    QLabel* total = plainLabel(formatMoney(group.total), QStringLiteral("expenseGroupTotal"), header);
    total->setWordWrap(false);
    setTextRole(total, TextRole::CardTitle);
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
    // The body is the connection's context object, so the connection ends when the body is
    // destroyed. Each render builds new bodies, which means groups the user had opened are
    // collapsed again after a load.
    connect(header, &finance_ui::ClickableCard::clicked, body, [body] { body->setVisible(!body->isVisible()); });
    return card;
}

// Rebuilds the whole list: old rows are cleared first, then come the total card and either the
// empty note or one card per group. The total card is shown even when there are no groups.
void ExpenseBookScreen::_render()
{
    _renderCategories();
    _book->clearRows();
    if (!_entries) return;
    auto* totalCard = new Card;
    totalCard->setObjectName(QStringLiteral("expenseTotalCard"));
    auto* totalRow = new QHBoxLayout(totalCard);
    totalRow->setContentsMargins(18, 14, 18, 14);
    // The two parts are joined without a separator, so _texts.total has to bring its own leading
    // space: "Mart 2026" and " Toplam Gider" give "Mart 2026 Toplam Gider".
    QLabel* title = plainLabel(periodTitle() + _texts.total, QStringLiteral("expenseTotalTitle"), totalCard);
    setTextRole(title, TextRole::GroupTitle);
    QLabel* amount = plainLabel(formatMoney(_entries->total), QStringLiteral("expenseTotal"), totalCard);
    amount->setWordWrap(false);
    setTextRole(amount, TextRole::Title);
    totalRow->addWidget(title, 1);
    totalRow->addWidget(amount);
    _book->addRow(totalCard);
    if (_entries->groups.isEmpty()) return _book->addEmptyNote(_texts.empty, QStringLiteral("expenseEmpty"));
    for (const ExpenseEntryGroup& group : _entries->groups) _book->addRow(_group(group));
}

// Checks the form, then adds a new entry or updates the one being edited, depending on whether the
// book holds an editing id. The isSaving() test stops a second click or Enter from sending the
// form again while a save is under way.
QCoro::Task<> ExpenseBookScreen::_submit()
{
    const LoadTicket t(this);
    if (_book->isSaving()) co_return;
    const std::optional<QString> amountProblem =
        typedNumberProblem(_amount->text(), NumberKind::Money, tr("Geçerli tutar girin"));
    _amountField->setErrorText(amountProblem);
    // Evaluated before the combined test below, so the date is validated even when the amount has
    // already failed. A screen without a date counts as valid.
    const bool dateOk = !_date || !_date->validate().has_value();
    if (amountProblem || !dateOk || _selectedCategory.isEmpty()) {
        TransientMessages::showFor(this, tr("Lütfen kategori ve tutar girin"));
        co_return;
    }
    // The values are copied before the co_await, so what is sent, and the choice between adding
    // and updating, does not change if the form is touched during the save.
    const QString amountText = _amount->text().trimmed();
    const QString category = _selectedCategory;
    const QString description = _description->text();
    // The parsed date is dereferenced without a test of its own and depends on the validate() call
    // above. Without a date field an invalid QDate is passed on.
    const QDate date = _date ? *parseTrDate(_date->text()) : QDate();
    const QString editing = _book->editingId();
    // The form's content identifies the save: amount "250", category "c1", description "Yem" and 5
    // March 2026 give four lines ending in 2026-03-05. An invalid date contributes an empty last
    // line. Only createEntry() receives the returned key; an update is addressed by its id.
    const QString key = _book->beginSave(
        QStringList{amountText, category, description, date.toString(Qt::ISODate)}.join(QLatin1Char('\n')).toUtf8());
    Outcome<void> saved;
    if (editing.isEmpty())
        saved = co_await attempt(createEntry(amountText, category, description, date, key));
    else
        saved = co_await attempt(updateEntry(amountText, category, description, date, editing));
    if (!t) co_return;
    // Pairs the service's field names with the widgets and labels they belong to, for endSave() to
    // use with the outcome. The names must match the service's spelling, and the last widget is
    // null on a screen without a date.
    const QList<ServiceField> fields{{"amount", _amount, tr("Tutar (₺)")},
                                     {"categoryId", _category, tr("Kategori")},
                                     {"description", _description, tr("Açıklama")},
                                     {"expenseDate", _date, tr("Tarih")}};
    if (!_book->endSave(saved, fields)) co_return;
    TransientMessages::showFor(this, editing.isEmpty() ? _texts.added : _texts.updated);
    // Reached only after a successful save; a failed one returns above with the typed values still
    // in place. Category and date are kept for the next entry.
    _amount->clear();
    _description->clear();
    start(this, _load());
}

// Fills the form from the entry and puts the book into editing mode, which makes the next
// _submit() an update.
void ExpenseBookScreen::_editExpense(const ExpenseEntry& entry)
{
    _book->edit(entry.id);
    // Has to be set before _renderCategories(), which looks up this id to choose the item shown.
    _selectedCategory = entry.categoryId;
    _renderCategories();
    _amount->setText(editableNumber(entry.amount, NumberKind::Money));
    if (_date && entry.date) _date->setText(formatTrDate(*entry.date));
    _description->setText(entry.description.value_or(QString()));
    TransientMessages::showFor(this, _texts.editing);
}

void ExpenseBookScreen::_deleteExpense(const ExpenseEntry& entry)
{
    // The id is copied for the lambda, which runs only later, when the entry behind the reference
    // may be gone.
    const QString id = entry.id;
    // A wrong tap on the bin must not lose a record: the farmer says yes first.
    const Confirmation question{tr("Gider silinsin mi?"),
                                formatMoney(entry.amount) + tr(" tutarındaki gider kaydı silinecek."), tr("Sil"), true};
    start(this, _book->remove({id, question, QString()}, [this, id] { return removeEntry(id); }));
}

QCoro::Task<> ExpenseBookScreen::_addCategory()
{
    const LoadTicket t(this);
    // The dialog is a child of this screen and can be destroyed during the wait, so a QPointer is
    // used: it turns null instead of dangling.
    QPointer<CategoryDialog> dialog =
        new CategoryDialog(tr("Yeni Kategori"), QStringLiteral("category"), tr("Ekle"), QString(), this);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    QString name;
    if (dialog) {
        name = dialog->name->text().trimmed();
        dialog->deleteLater();  // its field goes with it, whatever the answer
    }
    if (!accepted || name.isEmpty()) co_return;
    const Outcome<QString> id = co_await attempt(createCategory(name));
    if (!t) co_return;
    if (!id) {
        TransientMessages::showFor(this, tr("Kategori eklenemedi: ") + id.error());
        co_return;
    }
    // Set before the reload: _load() leaves a selection that is not empty alone, and
    // _renderCategories() then finds the new id in the fresh list, so the new category ends up
    // chosen.
    _selectedCategory = *id;
    TransientMessages::showFor(this, tr("Kategori eklendi"));
    start(this, _load());
}

// The order of the items is a contract with _manageCategory(), which receives only an index: 0 is
// rename and 1 is delete.
SheetMenu ExpenseBookScreen::categoryMenu(const QString& name)
{
    return {name,
            {{QStringLiteral("renameCategory"), QStringLiteral("edit"), tr("Yeniden Adlandır")},
             {QStringLiteral("deleteCategory"), QStringLiteral("delete"), tr("Sil"),
              tr("Yalnızca gideri olmayan kategori silinebilir")}}};
}

// Works on the category the box displays, looked up by its item data, and not on
// _selectedCategory. An empty box yields an empty id, which ends in the request to choose a
// category first.
QCoro::Task<> ExpenseBookScreen::_manageCategory()
{
    const LoadTicket t(this);
    if (!_entries) co_return;
    QString id, name;
    for (const ExpenseCategoryChoice& c : _entries->categories) {
        if (c.id == _category->currentData().toString()) {
            id = c.id;
            name = c.name;
        }
    }
    if (id.isEmpty()) co_return TransientMessages::showFor(this, tr("Önce bir kategori seçin"));
    const SheetMenu menu = categoryMenu(name);
    const std::optional<int> chosen = co_await chooseFromSheet(this, menu);
    if (!t || !chosen) co_return;
    if (*chosen == 0) start(this, _renameCategory(id, name));
    if (*chosen == 1) start(this, _deleteCategory(id, name));
}

// Both strings are taken by value because this coroutine goes on after _manageCategory() has
// finished and its locals are gone.
QCoro::Task<> ExpenseBookScreen::_renameCategory(QString id, QString current)
{
    const LoadTicket t(this);
    QPointer<CategoryDialog> dialog = new CategoryDialog(tr("Kategoriyi Yeniden Adlandır"),
                                                         QStringLiteral("categoryRename"), tr("Kaydet"), current, this);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    QString name;
    if (dialog) {
        name = dialog->name->text().trimmed();
        dialog->deleteLater();
    }
    // An unchanged name, compared after trimming the input, ends here like a cancelled dialog,
    // without a call to the service.
    if (!accepted || name.isEmpty() || name == current) co_return;
    const Outcome<void> renamed = co_await attempt(renameCategory(id, name));
    if (!t) co_return;
    if (!renamed) co_return TransientMessages::showFor(this, tr("Yeniden adlandırılamadı: ") + renamed.error());
    TransientMessages::showFor(this, tr("Kategori yeniden adlandırıldı"));
    start(this, _load());
}

// Asks first, then leaves it to the service whether the category may go. On a refusal the
// selection and the list stay as they were, and only the message appears.
QCoro::Task<> ExpenseBookScreen::_deleteCategory(QString id, QString name)
{
    const LoadTicket t(this);
    const Confirmation question{tr("Kategori silinsin mi?"), tr("\"%1\" kategorisi silinecek.").arg(name), tr("Sil"),
                                true};
    const bool yes = co_await confirmAction(this, question);
    if (!t || !yes) co_return;
    const Outcome<void> removed = co_await attempt(removeCategory(id));
    if (!t) co_return;
    // The service says why a category in use stays: its expenses, or the debt linked to it.
    if (!removed) co_return TransientMessages::showFor(this, tr("Silinemedi: ") + removed.error());
    if (_selectedCategory == id) _selectedCategory.clear();  // the next load chooses the first one
    TransientMessages::showFor(this, tr("Kategori silindi"));
    start(this, _load());
}

}  // namespace koravel
