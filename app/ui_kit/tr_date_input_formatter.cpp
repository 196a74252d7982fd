/*
 * Rebuilds the date text from its digits alone, so typed or pasted separators make no difference.
 */
#include "ui_kit/tr_date_input_formatter.h"

namespace koravel {

QString TrDateInputFormatter::format(const QString& edited)
{
    QString result;
    result.reserve(10);
    int digits = 0;
    for (QChar c : edited) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        if (digits == 8) break;
        // The dot waits for the next digit: "12" stays as it is, "120" becomes "12.0".
        if (digits == 2 || digits == 4) result += QLatin1Char('.');
        result += c;
        ++digits;
    }
    return result;
}

QValidator::State TrDateInputFormatter::validate(QString& input, int& pos) const
{
    input = format(input);
    pos = int(input.size());
    return Acceptable;
}

}  // namespace koravel
