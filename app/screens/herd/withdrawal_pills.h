#pragma once
// The withdrawal an animal is in today, as the pills its card and its detail show: "Süt:
// 18.12.2026'ya kadar" (its milk stays out of the tank), "Kesim: 02.01.2027'ye kadar" (no
// slaughter). No widgets.
#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/models/animal.h"

namespace koravel {

struct WithdrawalPill {
    QString text;
    QColor color;
};

// Milk first. An end already behind `today` is not shown (a list read before midnight).
QList<WithdrawalPill> withdrawalPills(const std::optional<QDate>& milkUntil, const std::optional<QDate>& meatUntil,
                                      QDate today);
// The animal's own: the latest ends over all its treatments.
QList<WithdrawalPill> withdrawalPills(const Animal& animal, QDate today);

}  // namespace koravel
