/*
 * Builds the payment form for one debt and sends what is typed to the finance service. The save
 * button and the three inputs lead to _submit, which lets _check mark the wrong fields first, then
 * sends the payment with a key made from its content. A success closes the page with true, so
 * whoever pushed it can load the debt anew; a refusal keeps the form open with the reason under
 * the field it names. The debt is the page's own copy, taken when it opens.
 */
#include "screens/finance/debt_payment_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/finance_ui.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/number_echo.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/service_field.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

constexpr int kFormWidth = 640;

}  // namespace

DebtPaymentScreen::DebtPaymentScreen(ApiClient& api, Debt debt, QWidget* parent) :
    FormPage(tr("Ödeme Yap"), QStringLiteral("debtPaymentScreen"), false, parent), _api(api), _debt(std::move(debt))
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("debtPaymentForm"));
    card->setMinimumWidth(kFormWidth);
    card->setMaximumWidth(kFormWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 22, 24, 22);

    QLabel* name = finance_ui::plainLabel(_debt.name, QStringLiteral("paymentDebtName"), card);
    setTextRole(name, TextRole::CardHeading);
    QWidget* owed = finance_ui::valueLine(tr("Kalan borç"), formatMoney(_debt.balance), QStringLiteral("paymentBalance"));
    auto* heading = new QWidget(card);
    auto* headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(4);
    headingColumn->addWidget(name);
    headingColumn->addWidget(owed);

    // A payment agreed for a later day may be entered ahead, as a purchase may.
    _date = new AppDateField(tr("Tarih"), true, std::nullopt, QString(), card);
    _date->setObjectName(QStringLiteral("paymentDateField"));
    _date->input()->setObjectName(QStringLiteral("paymentDate"));
    _date->setText(formatTrDate(todayDateOnly()));
    _amount = finance_ui::lineField(QStringLiteral("paymentAmount"), true);
    _amountField = new LabeledField(tr("Tutar (₺)"), _amount);
    echoTypedNumber(_amountField, _amount, NumberKind::Money);
    _note = finance_ui::lineField(QStringLiteral("paymentNote"));
    _noteField = new LabeledField(tr("Not"), _note, tr("İsteğe bağlı, örn. elden nakit"));

    ErrorLine* errors = makeErrorLine(card);
    // A wrapped label asks for its height at its widest: this one wraps at the card's inner width,
    // so a long refusal never squeezes the buttons under it.
    errors->setMaximumWidth(kFormWidth - 48);
    auto* cancel = new QPushButton(tr("Vazgeç"), card);
    cancel->setObjectName(QStringLiteral("paymentCancel"));
    setButtonKind(cancel, ButtonKind::Outlined);
    QPushButton* save = makeSaveButton(card);
    auto* footer = new QWidget(card);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 4, 0, 0);
    footerColumn->setSpacing(12);
    footerColumn->addWidget(errors);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    footerColumn->addLayout(buttons);
    cardColumn->addLayout(FormFieldList::spaced({heading, _date, _amountField, _noteField, footer}));

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 13, 0);
    formColumn->addWidget(card, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);
    setContent(form, Width::Form);

    // This and the three input signals end in the same _submit, so a second Enter while a save
    // runs is turned away there by isSaving and needs no guard here.
    connect(save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(cancel, &QPushButton::clicked, this, [this] { _cancel(); });
    connect(_date, &AppDateField::submitted, this, [this] { start(this, _submit()); });
    connect(_amount, &QLineEdit::returnPressed, this, [this] { start(this, _submit()); });
    connect(_note, &QLineEdit::returnPressed, this, [this] { start(this, _submit()); });
    _amount->setFocus();
}

void DebtPaymentScreen::_cancel()
{
    if (PageStack* stack = PageStack::of(this)) stack->close(this, false);
}

// Checks the whole form rather than stopping at the first problem, so the date and the amount can
// both show what is wrong. firstWrong keeps the form's order: with both wrong, rejectField gets
// the date's input.
bool DebtPaymentScreen::_check()
{
    QWidget* firstWrong = nullptr;
    if (_date->validate()) firstWrong = _date->input();
    const std::optional<QString> amountProblem =
        typedNumberProblem(_amount->text(), NumberKind::Money, tr("Geçerli tutar girin"));
    // Passing an empty optional clears the text left by an earlier try, so this runs for a good
    // amount too.
    _amountField->setErrorText(amountProblem);
    if (amountProblem && !firstWrong) firstWrong = _amount;
    // The note has no rule of its own; this drops a refusal the service may have put there after
    // the last save.
    _noteField->setErrorText(std::nullopt);
    if (!firstWrong) return true;
    rejectField(firstWrong, tr("Eksik ya da hatalı alanları düzeltin."));
    return false;
}

QCoro::Task<> DebtPaymentScreen::_submit()
{
    const LoadTicket t(this);
    if (isSaving() || !_check()) co_return;
    const QString amount = _amount->text().trimmed();
    const QString note = _note->text().trimmed();
    // Dereferenced without a test because _check has just passed the date field; validate has to
    // go on refusing whatever parseTrDate cannot read.
    const QDate day = *parseTrDate(_date->text());
    // The key is built from the same trimmed amount, note and day that are sent below, so it
    // belongs to this content. The debt's id is not part of it; the page keeps one debt for its
    // whole life.
    const QString key = saveKey(QByteArray::fromStdString(debtTransactionBody(amount, note, day).dump()));
    setSaving(true);
    const Outcome<void> saved = co_await attempt(_api.finance().addDebtPayment(amount, _debt.id, note, day, key));
    if (!t) co_return;
    if (saved) {
        savedNew();
        // Leaves with saving still on, so the closing page takes no second submit. Outside a stack
        // there is nothing to close, and the lines below free the form again.
        if (PageStack* stack = PageStack::of(this)) co_return stack->close(this, true);
    }
    setSaving(false);
    if (saved) co_return;
    const QList<ServiceField> fields{{"amount", _amount, tr("Tutar (₺)")},
                                     {"txDate", _date->input(), tr("Tarih")},
                                     {"description", _note, tr("Not")}};
    // The refused field also says why under itself, where the farmer corrects it.
    const LabelledFailure labelled = labelServiceFailure(saved.exception(), saved.error(), fields);
    const QString said = withoutExceptionPrefix(labelled.text);
    // labelled.field is compared by pointer with the inputs listed above; a refusal that matches
    // none of them sets no field text and is told by showSaveFailure alone.
    if (labelled.field == _amount) _amountField->setErrorText(said);
    if (labelled.field == _note) _noteField->setErrorText(said);
    if (labelled.field == _date->input()) _date->setErrorText(said);
    showSaveFailure(tr("Ödeme kaydedilemedi: "), saved.exception(), saved.error(), fields);
}

}  // namespace koravel
