#pragma once
// The pages of other features that the finance screens open: the animals whose milk is in
// withdrawal, from the milk entry's warning (filled by the herd), and the spreadsheet imports.
#include <functional>

class QWidget;

namespace koravel {

class ApiClient;

struct FinanceLinks {
    std::function<QWidget*(ApiClient& api)> milkWithdrawalList;
    // "İçe Aktar" of the milk entry and of the monthly expenses: records from a spreadsheet (filled
    // by the import); the screen reloads when the page closes. An empty link shows no button.
    std::function<QWidget*(ApiClient& api)> milkImport;
    std::function<QWidget*(ApiClient& api)> expenseImport;
};

}  // namespace koravel
