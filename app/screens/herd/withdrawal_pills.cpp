/*
 * Turns an animal's milk and meat withdrawal ends into coloured pills, leaving out an end that is
 * missing, invalid or already past.
 */
#include "screens/herd/withdrawal_pills.h"

#include <QCoreApplication>

#include "core/dates.h"
#include "ui_kit/theme.h"

namespace koravel {

QList<WithdrawalPill> withdrawalPills(const std::optional<QDate>& milkUntil, const std::optional<QDate>& meatUntil,
                                      QDate today)
{
    QList<WithdrawalPill> pills;
    // The last day still counts: an end of 18.12.2026 gives a pill on the 18th and none on the
    // 19th.
    const auto running = [&](const std::optional<QDate>& until) { return until && until->isValid() && *until >= today; };
    if (running(milkUntil))
        pills.append({QCoreApplication::translate("AnimalWithdrawal", "Süt: ") + untilTrDate(*milkUntil), theme::amber});
    if (running(meatUntil))
        pills.append({QCoreApplication::translate("AnimalWithdrawal", "Kesim: ") + untilTrDate(*meatUntil), theme::error});
    return pills;
}

QList<WithdrawalPill> withdrawalPills(const Animal& animal, QDate today)
{
    return withdrawalPills(animal.milkWithdrawalUntil, animal.meatWithdrawalUntil, today);
}

}  // namespace koravel
