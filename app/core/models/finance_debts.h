#pragma once
// Debts to suppliers and their movements. A debt linked to an expense category has that
// category's monthly expenses deducted by the service as automatic movements.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

struct DebtTransaction {
    QString id;
    QString type;  // "PURCHASE" raises the debt; every other kind lowers it
    QString amount;
    std::optional<QString> description;
    QString txDate;       // the API day exactly as sent; the debt list shows it as GG.AA.YYYY
    bool isAuto = false;  // made by the service from a linked monthly expense; cannot be deleted

    static DebtTransaction fromJson(const nlohmann::json& json);
};

struct Debt {
    QString id;
    QString name;
    std::optional<QString> categoryId;    // the linked expense category
    std::optional<QString> categoryName;  // absent: shown as not linked
    QString openingBalance;
    QString balance;                      // as the service computes it
    QList<DebtTransaction> transactions;  // the service's order

    static Debt fromJson(const nlohmann::json& json);
    static QList<Debt> listFromJson(const nlohmann::json& json);
};

}  // namespace koravel
