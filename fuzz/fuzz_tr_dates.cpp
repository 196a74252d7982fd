// Turkish days as the farmer types them: the typing aid of the date fields, the strict parser and
// the form check, and the service's ISO days shown in Turkish. Input: the typed text (UTF-8).
#include <QDate>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "core/dates.h"
#include "core/json/record_reader.h"
#include "fuzz_check.h"
#include "ui_kit/tr_date_input_formatter.h"

using namespace koravel;

namespace {

bool _onlyDigitsAndDots(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool dotPlace = i == 2 || i == 5;
        if (dotPlace ? text[i] != QLatin1Char('.') : (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // The typing aid shows at most GG.AA.YYYY, dots only where they belong, and leaves its own
    // result as it is.
    const QString shown = TrDateInputFormatter::format(typed);
    FUZZ_CHECK(shown.size() <= 10);
    FUZZ_CHECK(_onlyDigitsAndDots(shown));
    FUZZ_CHECK(TrDateInputFormatter::format(shown) == shown);

    // A day that parses is written back as the same text and reads as the same day.
    const auto day = parseTrDate(typed);
    if (day) {
        FUZZ_CHECK(day->isValid());
        FUZZ_CHECK(formatTrDate(day) == typed.trimmed());
        FUZZ_CHECK(parseTrDate(formatTrDate(day)) == day);
        FUZZ_CHECK(parseIsoCalendarDay(formatApiDate(*day)) == day);
    }

    // The form accepts a text only when it is empty (and optional) or a day not after the limit.
    const QDate limit(2026, 3, 5);
    for (const bool required : {false, true}) {
        const auto problem = validateTrDateInput(typed, required, limit);
        if (!problem) {
            if (typed.trimmed().isEmpty())
                FUZZ_CHECK(!required);
            else
                FUZZ_CHECK(day && *day <= limit);
        } else {
            FUZZ_CHECK(!problem->isEmpty());
        }
    }

    // Whatever the service sends as a day is shown as some text, never lost to a crash.
    (void)formatTrDateFromApi(typed);
    (void)parseIsoCalendarDay(typed);
    return 0;
}
