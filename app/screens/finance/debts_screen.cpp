/*
 * Shows the debts as cards with their movements, under a form that adds or edits a debt. A load
 * fetches debts and expense categories, keeps them in _data and rebuilds the rows through _render;
 * saves, purchases and payments change nothing in _data but start a new load, and deletes go
 * through the book. The EntryBook holds which debt is being edited and whether a save runs, and
 * _submitDebt creates or updates by that. _selectedCategory, not the combo box, is the form's
 * category, and _opened keeps which cards are unfolded, so both survive a rebuild.
 */
#include "screens/finance/debts_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/finance/debt_payment_screen.h"
#include "screens/finance/finance_format.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/entry_book.h"
#include "ui_kit/form_dialog.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/number_echo.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

using finance_ui::plainLabel;

namespace {

// The book knows a debt by its id and a movement by this key, so the two never meet.
QString _movementKey(const QString& id) { return QStringLiteral("movement:") + id; }

// "<debt> — borca ekle": amount, date (today) and description, "Vazgeç" and "Ekle".
class PurchaseDialog : public FormDialog {
public:
    // The texts go through DebtsScreen::tr because this class has no Q_OBJECT, and its own tr
    // would look them up under the base class.
    PurchaseDialog(const QString& debtName, QWidget* parent) :
        FormDialog(debtName + DebtsScreen::tr(" — borca ekle"), QStringLiteral("purchase"), DebtsScreen::tr("Ekle"),
                   440, parent)
    {
        amount = finance_ui::lineField(QStringLiteral("purchaseAmount"), true);
        // The dialog is no form: the date field's rules never run, only its typing aid.
        date = new AppDateField(DebtsScreen::tr("Tarih"), true, todayDateOnly());
        date->input()->setObjectName(QStringLiteral("purchaseDate"));
        date->setText(formatTrDate(todayDateOnly()));
        description = finance_ui::lineField(QStringLiteral("purchaseDescription"));
        auto* amountField = new LabeledField(DebtsScreen::tr("Tutar (₺)"), amount);
        echoTypedNumber(amountField, amount, NumberKind::Money);
        setFields(
            FormFieldList::spaced({amountField, date,
                                   new LabeledField(DebtsScreen::tr("Açıklama (örn. Temmuz yem geldi)"), description)},
                                  12));
        amount->setFocus();
    }

    QLineEdit* amount;
    AppDateField* date;
    QLineEdit* description;
};

// Made without a parent: it gets one when the caller's layout takes it into the card.
QPushButton* barButton(const QString& objectName, const QString& icon, const QString& text, const QColor& color)
{
    auto* button = new QPushButton(appIcon(icon, color), text);
    button->setObjectName(objectName);
    setButtonKind(button, ButtonKind::Text);
    button->setAccessibleName(text);
    return button;
}

}  // namespace

DebtsScreen::DebtsScreen(ApiClient& api, QWidget* parent) :
    FinancePage(tr("Borçlar"), QStringLiteral("debtsScreen"), parent), _api(api)
{
    _name = finance_ui::lineField(QStringLiteral("debtName"));
    _nameField = new LabeledField(tr("Borç adı (örn. Yem borcu)"), _name);
    _opening = finance_ui::lineField(QStringLiteral("debtOpening"), true);
    _openingField = new LabeledField(tr("Başlangıç tutarı (₺)"), _opening);
    echoTypedNumber(_openingField, _opening, NumberKind::Money);
    _category = new QComboBox;
    _category->setObjectName(QStringLiteral("debtCategory"));
    // activated fires for a choice made by the user, not for setCurrentIndex, so _renderCategories
    // can refill the box without overwriting _selectedCategory. It also fires when the shown row
    // is picked again, which lets "— Bağsız —" clear a link whose category is gone.
    connect(_category, &QComboBox::activated, this, [this](int index) {
        const QVariant id = _category->itemData(index);
        if (id.isValid()) _selectedCategory = id.toString();  // "" for "— Bağsız —"
    });
    QLabel* linkNote = plainLabel(tr("Kategori seçilirse, o kategorideki aylık giderler bu borçtan otomatik düşülür."),
                                  QStringLiteral("debtLinkNote"));
    setTextRole(linkNote, TextRole::Caption);
    auto* categoryBox = new QWidget;
    auto* categoryColumn = new QVBoxLayout(categoryBox);
    categoryColumn->setContentsMargins(0, 0, 0, 0);
    categoryColumn->setSpacing(4);
    categoryColumn->addWidget(new LabeledField(tr("Bağlı gider kategorisi"), _category));
    categoryColumn->addWidget(linkNote);

    _book = new EntryBook(this, tr("Yeni Borç Ekle"),
                          {QStringLiteral("debtSave"), QStringLiteral("debtCancel"), QStringLiteral("debtList")});
    // The delete methods never call _load themselves; the book gets it here to have the screen
    // loaded anew.
    _book->setReload([this] { return _load(); });
    _book->submitOnEnter({_name, _opening});
    connect(_book, &EntryBook::submitRequested, this, [this] { start(this, _submitDebt()); });
    connect(_book, &EntryBook::editCancelled, this, [this] { _clearForm(); });

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("debtForm"));
    form->setLayout(FormFieldList::spaced(
        {_nameField, _openingField, categoryBox, _book->buttons()}));
    contentColumn()->addWidget(form);
    contentColumn()->addWidget(finance_ui::divider());
    contentColumn()->addWidget(_book->list());
    contentColumn()->addStretch(1);
    start(this, _load());
}

QString DebtsScreen::editingId() const { return _book->editingId(); }

// The two requests run one after the other and _data is set when both are in, so the cards and the
// category box are drawn from a complete load. A failure of either one takes the whole screen to
// the failure state.
QCoro::Task<> DebtsScreen::_load()
{
    // Counted in _loads, so of several loads under way, such as a save's and a payment's, the
    // newest one alone draws its answer.
    const LoadTicket t(this, _loads);
    showBusy();
    const Outcome<QList<Debt>> debts = co_await attempt(_api.finance().listDebts());
    if (!t) co_return;
    if (!debts) co_return _showLoadFailure(debts.error());
    const Outcome<QList<ExpenseCategory>> categories = co_await attempt(_api.finance().listExpenseCategories());
    if (!t) co_return;
    if (!categories) co_return _showLoadFailure(categories.error());
    _data = _DebtsData{*debts, *categories};
    _render();
    showContent();
}

// Drops the old data as well, so _data is either from a complete load or empty; _render is not
// called, and the rows are rebuilt with the next load that succeeds.
void DebtsScreen::_showLoadFailure(const QString& failure)
{
    _data.reset();
    showFailure(failure);
}

void DebtsScreen::_renderCategories()
{
    _category->clear();
    _category->addItem(tr("— Bağsız —"), QString(QLatin1String("")));
    if (_data)
        for (const ExpenseCategory& c : _data->categories) _category->addItem(c.name, c.id);
    // A link to a category that is gone shows as "— Bağsız —" but stays selected.
    const int index = _selectedCategory.isEmpty() ? 0 : _category->findData(_selectedCategory);
    // findData gives -1 for an id that is not in the list, which setCurrentIndex would take as no
    // row at all. The member is left as it is, so saving such a debt sends the old link again.
    _category->setCurrentIndex(index >= 0 ? index : 0);
}

// A movement of type PURCHASE raises the debt and gets a plus in the loss colour; any other type
// counts as lowering it and gets a minus in the profit colour.
QWidget* DebtsScreen::_transactionRow(const DebtTransaction& tx)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("debtTx_") + tx.id);
    _book->trackRow(_movementKey(tx.id), row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(10);
    const bool purchase = tx.type == QLatin1String("PURCHASE");
    auto* icon = new QLabel(row);
    icon->setPixmap(appIcon(purchase ? QStringLiteral("add") : QStringLiteral("remove"),
                            purchase ? finance_ui::lossColor : finance_ui::profitColor)
                        .pixmap(20, 20));
    if (icon->pixmap().isNull()) {  // no minus icon bundled: the sign itself
        icon->setText(purchase ? QStringLiteral("+") : QStringLiteral("\u2212"));
        QPalette pal = icon->palette();
        pal.setColor(QPalette::WindowText, purchase ? finance_ui::lossColor : finance_ui::profitColor);
        icon->setPalette(pal);
        setTextRole(icon, TextRole::Sign);  // after the colour, which the style sheet then keeps
    }
    icon->setAccessibleName(purchase ? tr("Borca eklenen") : tr("Borçtan düşen"));
    icon->setFixedWidth(20);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    QLabel* amount = plainLabel(formatMoney(tx.amount), QStringLiteral("debtTxAmount"), row);
    setTextRole(amount, TextRole::Emphasis);
    // Builds up to "05.07.2026 — Temmuz yem geldi (otomatik)"; the description part falls away
    // when it is missing or empty.
    QString subtitle = formatTrDateFromApi(tx.txDate);
    if (tx.description && !tx.description->isEmpty()) subtitle += QStringLiteral(" — ") + *tx.description;
    if (tx.isAuto) subtitle += tr(" (otomatik)");
    QLabel* detail = plainLabel(subtitle, QStringLiteral("debtTxDetail"), row);
    setTextRole(detail, TextRole::Muted);
    texts->addWidget(amount);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    // An automatic movement comes from a monthly expense of the linked category, so it is marked
    // as such and gets no delete button here.
    if (tx.isAuto) {
        QLabel* automatic = plainLabel(tr("aylık gider"), QStringLiteral("debtTxAuto"), row);
        automatic->setWordWrap(false);
        setTextRole(automatic, TextRole::Caption);
        layout->addWidget(automatic);
    } else {
        if (!purchase) {  // a payment made to the supplier, entered by hand
            QLabel* kind = plainLabel(tr("Ödeme"), QStringLiteral("debtTxKind"), row);
            kind->setWordWrap(false);
            setTextRole(kind, TextRole::Caption);
            layout->addWidget(kind);
        }
        QToolButton* remove = finance_ui::iconButton(QStringLiteral("deleteTx_") + tx.id, QStringLiteral("delete"),
                                                     tr("Sil"), theme::error);
        // tx is copied into the handler: the parameter refers to _data, which the next load
        // replaces.
        connect(remove, &QToolButton::clicked, this, [this, tx] { _deleteTransaction(tx); });
        layout->addWidget(remove);
    }
    return row;
}

// The header stays in view and folds the body under it. Both are children of the card, so they and
// their connections go when the card goes.
QWidget* DebtsScreen::_debtCard(const Debt& debt)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("debt_") + debt.id);
    _book->trackRow(debt.id, card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    auto* header = new finance_ui::ClickableCard(card);
    header->setObjectName(QStringLiteral("debtHeader_") + debt.id);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 10, 14, 10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* name = plainLabel(debt.name, QStringLiteral("debtTitle"), header);
    setTextRole(name, TextRole::CardHeading);
    const QString link = debt.categoryName ? tr("Bağlı: ") + *debt.categoryName : tr("Bağsız borç");
    QLabel* linkLine = plainLabel(link, QStringLiteral("debtLink"), header);
    setTextRole(linkLine, TextRole::Muted);
    titles->addWidget(name);
    titles->addWidget(linkLine);
    headerRow->addLayout(titles, 1);
    QLabel* balance = plainLabel(formatMoney(debt.balance), QStringLiteral("debtBalance"), header);
    balance->setWordWrap(false);
    setTextRole(balance, TextRole::Title);
    headerRow->addWidget(balance);
    auto* chevron = new QLabel(header);
    chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
    headerRow->addWidget(chevron);
    // The header acts as one button, so it is read as one: "Yem borcu, Bağlı: Yem: " and then the
    // balance.
    header->setAccessibleName(debt.name + QStringLiteral(", ") + link + QStringLiteral(": ") +
                              formatMoney(debt.balance));
    column->addWidget(header);

    auto* body = new QWidget(card);
    body->setObjectName(QStringLiteral("debtBody_") + debt.id);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(14, 0, 10, 8);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(finance_ui::valueLine(tr("Başlangıç tutarı"), formatMoney(debt.openingBalance),
                                                QStringLiteral("debtOpeningLine")));
    if (debt.transactions.isEmpty()) {
        QLabel* none = plainLabel(tr("Hareket yok."), QStringLiteral("debtNoMovements"), body);
        setTextRole(none, TextRole::Muted);
        bodyColumn->addWidget(none);
    }
    for (const DebtTransaction& tx : debt.transactions) bodyColumn->addWidget(_transactionRow(tx));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    QPushButton* pay =
        barButton(QStringLiteral("payDebt_") + debt.id, QStringLiteral("account_balance_wallet"), tr("Ödeme Yap"), theme::accent);
    QPushButton* purchase = barButton(QStringLiteral("addPurchase_") + debt.id, QStringLiteral("shopping_cart"),
                                      tr("Borca ekle"), theme::accent);
    QPushButton* edit =
        barButton(QStringLiteral("editDebt_") + debt.id, QStringLiteral("edit"), tr("Düzenle"), theme::accent);
    QPushButton* remove =
        barButton(QStringLiteral("deleteDebt_") + debt.id, QStringLiteral("delete"), tr("Sil"), theme::error);
    bar->addWidget(pay);
    bar->addWidget(purchase);
    bar->addWidget(edit);
    bar->addWidget(remove);
    bodyColumn->addLayout(bar);
    // _opened outlives the cards, so a debt that was unfolded is unfolded again after a reload has
    // rebuilt its card.
    body->setVisible(_opened.contains(debt.id));  // collapsed at first
    column->addWidget(body);
    const QString id = debt.id;
    // body is the connection's context, so the handler is dropped with it. isVisible also depends
    // on the parents, which are on screen when the header is clicked, so it tells the body's own
    // state here.
    connect(header, &finance_ui::ClickableCard::clicked, body, [this, body, id] {
        body->setVisible(!body->isVisible());
        if (body->isVisible())
            _opened.insert(id);
        else
            _opened.remove(id);
    });
    // The handlers hold their own copy of the debt, and _pay and _addPurchase take it by value,
    // because a reload during their wait replaces _data and may destroy this card.
    connect(pay, &QPushButton::clicked, this, [this, debt] { start(this, _pay(debt)); });
    connect(purchase, &QPushButton::clicked, this, [this, debt] { start(this, _addPurchase(debt)); });
    connect(edit, &QPushButton::clicked, this, [this, debt] { _editDebt(debt); });
    connect(remove, &QPushButton::clicked, this, [this, debt] { _deleteDebt(debt); });
    return card;
}

// Rebuilds the rows from _data; the categories come first so the box is right even when there are
// no debts and the method ends early.
void DebtsScreen::_render()
{
    _renderCategories();
    _book->clearRows();
    if (!_data) return;
    if (_data->debts.isEmpty()) return _book->addEmptyNote(tr("Henüz borç kaydı yok."), QStringLiteral("debtEmpty"));
    for (const Debt& debt : _data->debts) _book->addRow(_debtCard(debt));
}

// Creates a debt or updates the one being edited. What is sent is copied out of the form before
// the wait, so typing or picking another category meanwhile does not alter the request or the
// message after it.
QCoro::Task<> DebtsScreen::_submitDebt()
{
    const LoadTicket t(this);
    if (_book->isSaving()) co_return;
    const QString name = _name->text().trimmed();
    _nameField->setErrorText(name.isEmpty() ? std::optional<QString>(tr("Borç adı girin")) : std::nullopt);
    const QString opening = _opening->text().trimmed();
    // The opening amount may stay empty (none owed yet).
    const std::optional<QString> openingProblem =
        opening.isEmpty() ? std::nullopt : typedNumberProblem(opening, NumberKind::Money, tr("Geçerli tutar girin"));
    _openingField->setErrorText(openingProblem);
    if (name.isEmpty() || openingProblem) co_return;
    const QString category = _selectedCategory;
    const QString editing = _book->editingId();
    // The key covers the same three values that are sent, parted by line breaks so that
    // neighbouring values cannot run together: category "a" with name "bc" differs from "ab" with
    // "c".
    const QString key = _book->beginSave(QStringList{category, name, _opening->text().trimmed()}.join(QLatin1Char('\n')).toUtf8());
    // The opening amount is read before anything is sent; one that does not read fails here.
    Outcome<void> saved;
    // An empty editing id means a new debt; an update names its debt by id and is sent without the
    // key.
    if (editing.isEmpty())
        saved = co_await attempt(_api.finance().createDebt(category, name, opening, key));
    else
        saved = co_await attempt(_api.finance().updateDebt(category, editing, name, opening));
    if (!t) co_return;
    const QList<ServiceField> fields{{"name", _name, tr("Borç adı")},
                                     {"openingBalance", _opening, tr("Başlangıç tutarı (₺)")},
                                     {"categoryId", _category, tr("Bağlı gider kategorisi")}};
    if (!_book->endSave(saved, fields)) co_return;
    TransientMessages::showFor(this, editing.isEmpty() ? tr("Borç eklendi") : tr("Borç güncellendi"));
    _clearForm();
    start(this, _load());
}

// Loads the debt into the form at the top; from here _submitDebt sees its id in editingId and
// updates instead of creating.
void DebtsScreen::_editDebt(const Debt& debt)
{
    _book->edit(debt.id);
    _name->setText(debt.name);
    _opening->setText(editableNumber(debt.openingBalance, NumberKind::Money));
    _selectedCategory = debt.categoryId.value_or(QString());
    _renderCategories();
    TransientMessages::showFor(this, tr("Borç düzenleniyor"));
}

// The selection has to be emptied along with the fields, or the next new debt would be linked to
// the last one's category.
void DebtsScreen::_clearForm()
{
    _name->clear();
    _opening->clear();
    _selectedCategory.clear();
    _renderCategories();
}

// The id is copied because the handler that owns the debt may go with its card while the request
// runs.
void DebtsScreen::_deleteDebt(const Debt& debt)
{
    const QString id = debt.id;
    const Confirmation question{tr("Borç silinsin mi?"), tr("Bu borç ve tüm hareketleri silinecek."), tr("Sil"), true};
    start(this, _book->remove({id, question, QString()}, [this, id] { return _api.finance().deleteDebt(id); }));
}

// Passes no question, unlike _deleteDebt, and uses the prefixed key under which _transactionRow
// tracked the row, so the book is told of the movement and not of a debt.
void DebtsScreen::_deleteTransaction(const DebtTransaction& transaction)
{
    const QString id = transaction.id;
    start(this, _book->remove({_movementKey(id), std::nullopt, QString()},
                              [this, id] { return _api.finance().deleteDebtTransaction(id); }));
}

// Asks in a dialog, reads its three fields, then checks them and sends the purchase. The checks
// come after the dialog has been answered, so a problem is told in a transient message and nothing
// is sent.
QCoro::Task<> DebtsScreen::_addPurchase(Debt debt)
{
    const LoadTicket t(this);
    // The screen is the dialog's parent and may delete it during the wait; the QPointer then turns
    // null instead of dangling.
    QPointer<PurchaseDialog> dialog = new PurchaseDialog(debt.name, this);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    QString amountText, dateText, description;
    if (dialog) {
        amountText = dialog->amount->text().trimmed();
        dateText = dialog->date->text();
        description = dialog->description->text();
        dialog->deleteLater();  // the three fields go with it, whatever the answer
    }
    if (!accepted || !dialog) co_return;
    if (const auto problem = typedNumberProblem(amountText, NumberKind::Money, tr("Geçerli tutar girin"))) {
        TransientMessages::showFor(this, *problem);
        co_return;
    }
    const std::optional<QDate> date = parseTrDate(dateText);
    if (!date) {
        TransientMessages::showFor(this, tr("Tarihi GG.AA.YYYY biçiminde girin"));
        co_return;
    }
    const QDate day = *date;
    const Outcome<void> added = co_await attempt(_api.finance().addDebtTransaction(amountText, debt.id, description, day));
    if (!t) co_return;
    if (!added) co_return TransientMessages::showFor(this, tr("Eklenemedi: ") + added.error());
    TransientMessages::showFor(this, tr("Borç hareketi eklendi"));
    start(this, _load());
}

// Opens the payment page and waits until it closes with its answer: true after a save, false after
// "Vazgeç", and on false the list is left as it is.
QCoro::Task<> DebtsScreen::_pay(Debt debt)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    const QVariant paid = co_await stack->push(new DebtPaymentScreen(_api, debt));
    if (!t || !paid.toBool()) co_return;
    // The new movement is shown under its debt once the list is loaded again.
    _opened.insert(debt.id);
    TransientMessages::showFor(this, tr("Ödeme kaydedildi"));
    start(this, _load());
}

}  // namespace koravel
