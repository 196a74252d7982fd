#pragma once
// The pages of other features that the finance screens open: the animals whose milk is in
// withdrawal, from the milk entry's warning (filled by the herd). An empty link hides its button.
#include <functional>

class QWidget;

namespace koravel {

class ApiClient;

struct FinanceLinks {
    std::function<QWidget*(ApiClient& api)> milkWithdrawalList;
};

}  // namespace koravel
