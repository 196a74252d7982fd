#include "screens/health/health_format.h"

#include <QCoreApplication>

#include "core/dates.h"
#include "screens/herd/withdrawal_pills.h"

namespace koravel::health_format {

namespace {

QString _tr(const char* text) { return QCoreApplication::translate("HealthFormat", text); }

QString _days(qint64 days) { return _tr("%1 gün").arg(days); }

}  // namespace

QString withdrawalDays(const Medicine& medicine)
{
    return _tr("Süt: %1 · Kesim: %2").arg(_days(medicine.milkWithdrawalDays), _days(medicine.meatWithdrawalDays));
}

QString meaning(const Medicine& medicine)
{
    QString line = _tr("Süt arınma: %1, kesim: %2")
                       .arg(_days(medicine.milkWithdrawalDays), _days(medicine.meatWithdrawalDays));
    if (medicine.unit && !medicine.unit->isEmpty()) line += _tr(" · Birim: ") + *medicine.unit;
    return line;
}

std::optional<qint64> parseDays(const QString& typed)
{
    const QString text = typed.trimmed();
    // Digits only: a sign, a decimal mark or a group separator is not a day count.
    if (text.isEmpty() || text.size() > 3) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const qint64 days = text.toLongLong();
    if (days > health_limits::maxWithdrawalDays) return std::nullopt;
    return days;
}

QStringList runningWithdrawals(const Treatment& treatment, QDate today)
{
    // The same words and the same "still running" rule as the animal's own pills.
    QStringList lines;
    for (const WithdrawalPill& pill : withdrawalPills(treatment.milkWithdrawalUntil, treatment.meatWithdrawalUntil, today))
        lines << pill.text;
    return lines;
}

}  // namespace koravel::health_format
