#pragma once
// "Ödeme Yap": records a payment made to a debt's supplier (the day, the amount and a note). The
// service refuses more than what is still owed, and the form says so under the amount. After a
// save the page closes itself with true; "Vazgeç" closes it with false.
#include <QCoro/QCoroTask>

#include "core/models/finance_debts.h"
#include "ui_kit/form_page.h"

class QLineEdit;

namespace koravel {

class ApiClient;
class AppDateField;
class LabeledField;

class DebtPaymentScreen : public FormPage {
    Q_OBJECT

public:
    DebtPaymentScreen(ApiClient& api, Debt debt, QWidget* parent = nullptr);

private:
    QCoro::Task<> _submit();
    bool _check();
    void _cancel();

    ApiClient& _api;
    Debt _debt;

    AppDateField* _date;
    QLineEdit* _amount;
    LabeledField* _amountField;
    QLineEdit* _note;
    LabeledField* _noteField;
};

}  // namespace koravel
