/*
 * Checks how dates move between three forms: the Turkish text shown and typed by users, the
 * ISO-style text of the API, and QDate. Tables of input and expected output drive the formatting,
 * parsing and validation functions, and two further tests tie them together, one by a round trip
 * over a whole year and one by validating the current day. The process time zone is changed once
 * before the first test, and all later tests run under it. Calendar limits, padding, surrounding
 * blanks and malformed text make up the bulk of the rows.
 */
#include <QtTest>

#include "core/dates.h"

using namespace koravel;

using OptDate = std::optional<QDate>;
using OptText = std::optional<QString>;
// Both optionals are used as table columns and therefore have to fit in a QVariant. An empty
// OptDate means no date or no limit; an empty OptText means the input was accepted.
Q_DECLARE_METATYPE(OptDate)
Q_DECLARE_METATYPE(OptText)

class TestDates : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot once, before any other.
    void initTestCase()
    {
        // A zone far from UTC: a day read from an instant must not move with the local offset.
        qputenv("TZ", "Pacific/Kiritimati");
        // Makes the C library read the changed TZ variable; setting the variable alone need not
        // affect a zone that is already loaded.
        tzset();
    }

    void formatTrDate_data()
    {
        QTest::addColumn<OptDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded day and month") << OptDate(QDate(2024, 3, 5)) << "05.03.2024";
        QTest::newRow("two-digit parts") << OptDate(QDate(2023, 12, 31)) << "31.12.2023";
        // A missing date and an invalid QDate both become empty text, so callers need no check of
        // their own.
        QTest::newRow("no date") << OptDate() << "";
        QTest::newRow("invalid date") << OptDate(QDate()) << "";
        // The typed form has four year digits; a shorter year would not read back.
        QTest::newRow("year below 1000") << OptDate(QDate(999, 1, 1)) << "01.01.0999";
    }
    void formatTrDate()
    {
        QFETCH(OptDate, date);
        QFETCH(QString, expected);
        QCOMPARE(koravel::formatTrDate(date), expected);
    }

    void untilTrDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        // The ending follows the year's last spoken word.
        QTest::newRow("altı") << QDate(2026, 12, 18) << "18.12.2026'ya kadar";
        // 2027 ends in the spoken word "yedi", hence 'ye, while 2026 ends in "altı" and takes 'ya.
        QTest::newRow("yedi") << QDate(2027, 1, 2) << "02.01.2027'ye kadar";
        QTest::newRow("sekiz") << QDate(2028, 3, 1) << "01.03.2028'e kadar";
        QTest::newRow("dokuz") << QDate(2029, 3, 1) << "01.03.2029'a kadar";
        QTest::newRow("bir") << QDate(2031, 3, 1) << "01.03.2031'e kadar";
        QTest::newRow("iki") << QDate(2032, 3, 1) << "01.03.2032'ye kadar";
        // A final zero digit does not decide the ending: 2030 takes 'a, 2020 takes 'ye and 2000
        // takes 'e, because the last word is a ten, a hundred or a thousand.
        QTest::newRow("otuz") << QDate(2030, 3, 1) << "01.03.2030'a kadar";
        QTest::newRow("yirmi") << QDate(2020, 3, 1) << "01.03.2020'ye kadar";
        QTest::newRow("elli") << QDate(2050, 3, 1) << "01.03.2050'ye kadar";
        QTest::newRow("yetmiş") << QDate(2070, 3, 1) << "01.03.2070'e kadar";
        QTest::newRow("bin") << QDate(2000, 3, 1) << "01.03.2000'e kadar";
        QTest::newRow("yüz") << QDate(2100, 3, 1) << "01.03.2100'e kadar";
    }
    void untilTrDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(koravel::untilTrDate(date), expected);
    }

    void formatApiDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded") << QDate(2024, 3, 5) << "2024-03-05";
        QTest::newRow("end of year") << QDate(2023, 12, 31) << "2023-12-31";
        QTest::newRow("leap day") << QDate(2024, 2, 29) << "2024-02-29";
        // The year is padded to four digits here as well, keeping the text at ten characters.
        QTest::newRow("year below 1000") << QDate(999, 12, 31) << "0999-12-31";
    }
    void formatApiDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(koravel::formatApiDate(date), expected);
    }

    void formatTrDateFromApi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain day") << "2024-03-05"
                                   << "05.03.2024";
        // In the zone set above, UTC+14, this instant is already midnight on 6 March. A conversion
        // to local time would give 06.03.2024.
        QTest::newRow("UTC instant") << "2024-03-05T10:00:00.000Z"
                                     << "05.03.2024";
        QTest::newRow("late UTC instant keeps its day") << "2024-03-05T23:30:00Z"
                                                        << "05.03.2024";
        // The written day counts, not the instant: in the test zone it would already be 1 January
        // 2025.
        QTest::newRow("instant with offset keeps its day") << "2024-12-31T23:59:59+03:00"
                                                           << "31.12.2024";
        QTest::newRow("surrounding blanks") << "  2024-03-05  "
                                            << "05.03.2024";
        // Text that cannot be read as a day is handed back for display instead of being replaced
        // by an empty string.
        QTest::newRow("short form unchanged") << "2024-3-5"
                                              << "2024-3-5";
        QTest::newRow("nine characters unchanged") << "2024-03-5"
                                                   << "2024-03-5";
        // The fallback returns the trimmed text, not the original one.
        QTest::newRow("short form trimmed") << " 2024-3-5 "
                                            << "2024-3-5";
        // Ten characters long, so length alone does not make a date; the parts must be numbers
        // too.
        QTest::newRow("letters unchanged") << "abcd-ef-gh"
                                           << "abcd-ef-gh";
        QTest::newRow("month not a number") << "2024-x3-05"
                                            << "2024-x3-05";
        QTest::newRow("separators not examined") << "2024/03/05"
                                                 << "05.03.2024";
        QTest::newRow("empty") << ""
                               << "";
    }
    void formatTrDateFromApi()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(koravel::formatTrDateFromApi(text), expected);
    }

    void parseTrDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptDate>("expected");
        QTest::newRow("plain") << "05.03.2024" << OptDate(QDate(2024, 3, 5));
        QTest::newRow("leap day of a leap year") << "29.02.2024" << OptDate(QDate(2024, 2, 29));
        QTest::newRow("leap day of a common year") << "29.02.2023" << OptDate();
        // 1900 is divisible by 100 but not by 400, so it is a common year; 2000 in the next row is
        // a leap year.
        QTest::newRow("leap day of 1900") << "29.02.1900" << OptDate();
        QTest::newRow("leap day of 2000") << "29.02.2000" << OptDate(QDate(2000, 2, 29));
        QTest::newRow("31 April") << "31.04.2024" << OptDate();
        QTest::newRow("31 December") << "31.12.2024" << OptDate(QDate(2024, 12, 31));
        QTest::newRow("surrounding blanks") << "  05.03.2024 \t" << OptDate(QDate(2024, 3, 5));
        // Days and months need both digits; nothing is padded on the user's behalf.
        QTest::newRow("single-digit parts") << "5.3.2024" << OptDate();
        QTest::newRow("month 13") << "01.13.2024" << OptDate();
        QTest::newRow("month 0") << "01.00.2024" << OptDate();
        QTest::newRow("day 0") << "00.01.2024" << OptDate();
        QTest::newRow("day 32") << "32.01.2024" << OptDate();
        // QDate has no year 0, while 999 in the next row is valid when typed with its leading
        // zero.
        QTest::newRow("year 0") << "01.01.0000" << OptDate();
        QTest::newRow("year 999") << "01.01.0999" << OptDate(QDate(999, 1, 1));
        QTest::newRow("slashes") << "05/03/2024" << OptDate();
        QTest::newRow("two-digit year") << "05.03.24" << OptDate();
        QTest::newRow("trailing text") << "05.03.2024x" << OptDate();
        QTest::newRow("leading text") << "x05.03.2024" << OptDate();
        // These are digits to Unicode, and QChar::isDigit would accept them, so only ASCII digits
        // may pass.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("٠٥.٠٣.٢٠٢٤") << OptDate();
        // This has the right length, and a plain integer conversion would read "+5" as 5.
        QTest::newRow("sign in a part") << "+5.03.2024" << OptDate();
        QTest::newRow("empty") << "" << OptDate();
    }
    void parseTrDate()
    {
        QFETCH(QString, text);
        QFETCH(OptDate, expected);
        QCOMPARE(koravel::parseTrDate(text), expected);
    }

    void parseRoundTripsFormat()
    {
        // Every day of a leap year survives the round trip shown text -> date -> shown text.
        for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1)) {
            const QString shown = koravel::formatTrDate(d);
            // The date is wrapped because QCOMPARE needs the same type on both sides.
            QCOMPARE(koravel::parseTrDate(shown), OptDate(d));
        }
    }

    void validateTrDateInput_data()
    {
        // A fixed day keeps the rows with a limit independent of the clock.
        const QDate today(2024, 6, 15);
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("required");
        QTest::addColumn<OptDate>("notAfter");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("empty, optional") << "" << false << OptDate() << OptText();
        QTest::newRow("blank, optional") << "   " << false << OptDate() << OptText();
        QTest::newRow("null, optional") << QString() << false << OptDate() << OptText();
        QTest::newRow("empty, required") << "" << true << OptDate() << OptText("Tarih girin");
        QTest::newRow("blank, required") << "  " << true << OptDate() << OptText("Tarih girin");
        // Input shorter than ten characters gets the message about the format, as does the
        // nine-character row below. Full-length text that names no real day is called an invalid
        // date instead.
        QTest::newRow("partial") << "05.03" << false << OptDate() << OptText("Tarihi GG.AA.YYYY biçiminde girin");
        QTest::newRow("partial, required")
            << "05.03.202" << true << OptDate() << OptText("Tarihi GG.AA.YYYY biçiminde girin");
        QTest::newRow("impossible day") << "31.04.2024" << false << OptDate() << OptText("Geçersiz tarih");
        QTest::newRow("common-year leap day") << "29.02.2023" << true << OptDate() << OptText("Geçersiz tarih");
        // Eleven characters count as invalid, not as unfinished, so the message differs from that
        // for short input.
        QTest::newRow("too long") << "05.03.20245" << false << OptDate() << OptText("Geçersiz tarih");
        QTest::newRow("valid") << "05.03.2024" << true << OptDate() << OptText();
        QTest::newRow("tomorrow, not after today")
            << "16.06.2024" << true << OptDate(today) << OptText("İleri tarih girilemez");
        // The limit is inclusive: 15 June passes and 16 June, in the row above, does not.
        QTest::newRow("today, not after today") << "15.06.2024" << true << OptDate(today) << OptText();
        QTest::newRow("yesterday, not after today") << "14.06.2024" << true << OptDate(today) << OptText();
        QTest::newRow("next year, not after today")
            << "01.01.2025" << false << OptDate(today) << OptText("İleri tarih girilemez");
        QTest::newRow("future without a limit") << "01.01.2099" << true << OptDate() << OptText();
        // With its blanks the text has twelve characters, so it passes only if it is trimmed
        // before its length is judged.
        QTest::newRow("blanks around a valid date") << " 05.03.2024 " << true << OptDate() << OptText();
    }
    void validateTrDateInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, required);
        QFETCH(OptDate, notAfter);
        QFETCH(OptText, expected);
        QCOMPARE(koravel::validateTrDateInput(text, required, notAfter), expected);
    }

    void todayIsAcceptedAsNotAfterToday()
    {
        // The clock is read once and the value reused for both text and limit, so midnight passing
        // during the test cannot make them disagree.
        const QDate today = todayDateOnly();
        QVERIFY(today.isValid());
        QCOMPARE(koravel::validateTrDateInput(koravel::formatTrDate(today), true, today), OptText());
        QCOMPARE(koravel::validateTrDateInput(koravel::formatTrDate(today.addDays(1)), true, today),
                 OptText("İleri tarih girilemez"));
    }
};

QTEST_GUILESS_MAIN(TestDates)
#include "test_dates.moc"
