#pragma once
// The words of herd health, without widgets: withdrawal days as the farmer reads them, the day
// counts a form accepts, and the withdrawals of a treatment that still run.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/models/health.h"

namespace koravel::health_format {

// "Süt: 3 gün · Kesim: 7 gün": a medicine's row.
QString withdrawalDays(const Medicine& medicine);
// "Süt arınma: 3 gün, kesim: 7 gün": what the chosen medicine means, under the treatment form's
// picker; with the unit when the medicine has one ("…, kesim: 7 gün · Birim: ml").
QString meaning(const Medicine& medicine);

// A withdrawal day count as typed: whole days 0–365; none for anything else (empty, "3,5", "-1").
std::optional<qint64> parseDays(const QString& typed);

// "Süt: 18.12.2026'ya kadar", then "Kesim: …'ya kadar": only the withdrawals whose last day is
// `today` or later.
QStringList runningWithdrawals(const Treatment& treatment, QDate today);

}  // namespace koravel::health_format
