// Money and litres as the finance screens show the service's decimal texts, and as the farmer types
// them. Input: the text (UTF-8). Every text shows as a Turkish amount; a text in the service's own
// form (up to twelve whole digits, two decimals) shows exactly its digits; a typed number, written
// back the Turkish way, reads as the same number.
#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/typed_number.h"
#include "fuzz_check.h"
#include "screens/finance/finance_format.h"

using namespace koravel;

namespace {

// "-1.234.567,89": an optional sign, digits grouped by three with dots, a comma, two decimals.
bool _isAmount(const QString& text, const QString& unit)
{
    static const QRegularExpression shape(QStringLiteral(R"(^-?\d{1,3}(\.\d{3})*,\d\d$)"));
    return text.endsWith(unit) && shape.match(text.chopped(unit.size())).hasMatch();
}

// The expected amount for a text such as "-001234.50": "-1.234,50".
QString _expected(const QString& sign, QString whole, const QString& cents)
{
    while (whole.size() > 1 && whole.front() == QLatin1Char('0')) whole.remove(0, 1);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    const bool zero = whole == QStringLiteral("0") && cents == QStringLiteral("00");
    return (zero ? QString() : sign) + grouped + QLatin1Char(',') + cents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString lira = QStringLiteral(" \u20BA");

    const QString money = formatMoney(text);
    const QString liters = formatLiters(text);
    FUZZ_CHECK(_isAmount(money, lira));
    FUZZ_CHECK(_isAmount(liters, QStringLiteral(" L")));
    FUZZ_CHECK(money.chopped(lira.size()) == liters.chopped(2));

    const double value = toNumber(text);
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(isLoss(text) == (value < 0));
    FUZZ_CHECK(signedMoney(text).startsWith(QLatin1Char('+')) == (value > 0));
    const QString net = profitLossMoney(text);
    FUZZ_CHECK(net.startsWith(QLatin1Char(value < 0 ? '-' : '+')));
    FUZZ_CHECK(_isAmount(net.mid(1), lira));

    static const QRegularExpression serviceForm(QStringLiteral(R"(^\s*([+-]?)(\d{1,12})\.(\d\d)\s*$)"));
    const auto match = serviceForm.match(text);
    if (match.hasMatch()) {
        const QString sign = match.captured(1) == QStringLiteral("-") ? QStringLiteral("-") : QString();
        FUZZ_CHECK(money == _expected(sign, match.captured(2), match.captured(3)) + lira);
    }

    if (const std::optional<TypedNumber> typed = readTypedNumber(text)) {
        FUZZ_CHECK(std::isfinite(typed->value));
        FUZZ_CHECK(typedNumberEcho(text, NumberKind::Money).endsWith(lira));
        for (const NumberKind kind : {NumberKind::Money, NumberKind::Liters}) {
            const std::optional<TypedNumber> again = readTypedNumber(editableNumber(typed->plain, kind));
            FUZZ_CHECK(again && again->value == typed->value);
        }
    }
    return 0;
}
