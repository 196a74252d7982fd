#pragma once
// Money, litres and months as the finance and milk screens show them: 1.234,50 ₺, 600,00 L, Mart.
// Amounts reach these functions as the service sent them (decimal texts such as "1234.50", or
// absent) or as numbers; anything that does not read as a number shows as zero.
#include <QString>
#include <optional>

namespace koravel {

// "1.234,50 ₺"
QString formatMoney(double value);
QString formatMoney(const QString& text);
QString formatMoney(const std::optional<QString>& text);

// "600,00 L"
QString formatLiters(double value);
QString formatLiters(const QString& text);
QString formatLiters(const std::optional<QString>& text);

// A net result read as a number (unreadable text counts as 0): below zero is a loss, zero and
// above a profit. Decides the profit and loss colours and labels.
bool isLoss(const QString& text);

// An explicit "+" before a positive amount; zero and negative ones as formatMoney writes them
// ("0,00 ₺", "-12,50 ₺").
QString signedMoney(const QString& text);

// A profit or loss with its sign always written: "+0,00 ₺", "+1.234,50 ₺", "-1.234,50 ₺".
QString profitLossMoney(const QString& text);

// "%3,85" for the service's "3.85": the decimals as sent, trailing zeros dropped ("3.90" is "%3,9").
QString formatPercent(const QString& text);

// "Ocak" .. "Aralık" for 1..12; any other month as its number ("0", "13").
QString monthName(int month);

// The number in a text: optional sign, digits with a dot as decimal point, optional exponent,
// blanks around it allowed. A decimal comma ("12,5"), other text, an absent value, or a value
// too large for a double gives 0.
double toNumber(const QString& text);
double toNumber(const std::optional<QString>& text);

// The Turkish grouping without a unit ("-1.234.567,89"): two decimals rounded from the exact
// stored value of the double, an exact tie away from zero; the sign comes from x itself, so
// -0.004 gives "-0,00" while a negative zero gives "0,00". The screens that lay out their own
// amount and unit use it directly.
QString groupedNumber(double x);

}  // namespace koravel
