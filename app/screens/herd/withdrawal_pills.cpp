#include "screens/herd/withdrawal_pills.h"

#include <QCoreApplication>

#include "core/dates.h"
#include "ui_kit/theme.h"

namespace koravel {

QList<WithdrawalPill> withdrawalPills(const Animal& animal, QDate today)
{
    QList<WithdrawalPill> pills;
    const auto running = [&](const std::optional<QDate>& until) { return until && until->isValid() && *until >= today; };
    if (running(animal.milkWithdrawalUntil))
        pills.append({QCoreApplication::translate("AnimalWithdrawal", "Süt: ") + untilTrDate(*animal.milkWithdrawalUntil),
                      theme::amber});
    if (running(animal.meatWithdrawalUntil))
        pills.append({QCoreApplication::translate("AnimalWithdrawal", "Kesim: ") + untilTrDate(*animal.meatWithdrawalUntil),
                      theme::error});
    return pills;
}

}  // namespace koravel
