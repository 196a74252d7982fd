/*
 * Checks the date input from the bare formatter up to the complete field. The formatter keeps
 * ASCII digits, at most eight, and places dots by digit count alone; the field tests then show the
 * same rewriting on typing, pasting, deleting and setText, with the caret ending up after the last
 * character. Validation is a separate step: validate() returns the error and shows it in place of
 * the hint, and typing alone doesn't clear it. Texts with dates relative to today are built with
 * formatTrDate, so those rows don't depend on the day of the run.
 */
#include <QtTest>

#include "core/dates.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/theme.h"
#include "ui_kit/tr_date_input_formatter.h"

using namespace koravel;

using OptText = std::optional<QString>;
// QTest keeps table cells as QVariant, so the optional has to be a known metatype before addColumn
// and QFETCH can use it.
Q_DECLARE_METATYPE(OptText)

class TestUiKitDateField : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void formatterRewritesEdits_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one digit") << "1"
                                   << "1";
        // A dot is written only once a digit follows it. Adding it right after "12" would make it
        // impossible to delete, since each Backspace would bring it back.
        QTest::newRow("two digits, no dot yet") << "12"
                                                << "12";
        QTest::newRow("third digit brings the dot") << "120"
                                                    << "12.0";
        QTest::newRow("fifth digit brings the second dot") << "12032"
                                                           << "12.03.2";
        QTest::newRow("all eight") << "05032024"
                                   << "05.03.2024";
        // The limit counts digits, not characters: the final 1 is the ninth digit and is dropped,
        // while the ten-character result with its two dots is kept.
        QTest::newRow("ninth digit dropped") << "050320241"
                                             << "05.03.2024";
        // Separators in the input carry no meaning. The digits left are 532024, which are split
        // after the second and fourth: 53, 20, 24. A day or month without its leading zero
        // therefore shifts everything behind it.
        QTest::newRow("pasted with slashes") << "5/3/2024"
                                             << "53.20.24";
        // The digits are 20240305 and keep their order, giving 20, 24 and 0305; the formatter
        // doesn't recognise year-first dates.
        QTest::newRow("pasted ISO date") << "2024-03-05"
                                         << "20.24.0305";
        QTest::newRow("letters and blanks dropped") << " a1b2 c0d3 "
                                                    << "12.03";
        QTest::newRow("already formatted") << "05.03.2024"
                                           << "05.03.2024";
        // The two Arabic-Indic digits are digits to Unicode, but only 0 to 9 are kept, so just the
        // ASCII "12" remains.
        QTest::newRow("non-ASCII digits dropped") << QString::fromUtf8("١٢12") << "12";
        QTest::newRow("only junk") << "GG.AA"
                                   << "";
    }
    void formatterRewritesEdits()
    {
        QFETCH(QString, edited);
        QFETCH(QString, shown);
        QCOMPARE(TrDateInputFormatter::format(edited), shown);
    }

    void typingShowsDots_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1, 2, 0, 3") << "1203"
                                    << "12.03";
        QTest::newRow("a whole date") << "05032024"
                                      << "05.03.2024";
        QTest::newRow("a ninth digit is ignored") << "050320249"
                                                  << "05.03.2024";
        // The typed dot after "05" is removed by the rewrite and put back when the next digit
        // arrives, so both ways of typing end in the same text.
        QTest::newRow("typed dots are not doubled") << "05.03.2024"
                                                    << "05.03.2024";
        QTest::newRow("letters are ignored") << "0x5y032024"
                                             << "05.03.2024";
    }
    void typingShowsDots()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        AppDateField field(QStringLiteral("Doğum Tarihi"));
        // keyClicks sends one key at a time, so the rewriting runs on every intermediate text and
        // not just on the final one.
        QTest::keyClicks(field.input(), keys);
        QCOMPARE(field.text(), shown);
        QCOMPARE(field.input()->cursorPosition(), int(shown.size()));
    }

    void pastingReformats()
    {
        AppDateField field(QStringLiteral("Tarih"));
        field.input()->insert(QStringLiteral("5/3/2024"));  // what a paste does to the line edit
        QCOMPARE(field.text(), QStringLiteral("53.20.24"));
        // The caret stands behind the last of the eight characters of "53.20.24", although the
        // dots were added after the insertion.
        QCOMPARE(field.input()->cursorPosition(), 8);
    }

    void deletingAfterADotRemovesTheDot()
    {
        AppDateField field(QStringLiteral("Tarih"));
        QTest::keyClicks(field.input(), QStringLiteral("1203"));
        QTest::keyClick(field.input(), Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("12.0"));
        // Backspace leaves "12.", which is rewritten to "12" because no third digit follows. One
        // key press thus removes both the 0 and the dot.
        QTest::keyClick(field.input(), Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("12"));
    }

    void editingInsideMovesTheCaretToTheEnd()
    {
        AppDateField field(QStringLiteral("Tarih"));
        QTest::keyClicks(field.input(), QStringLiteral("0503"));
        field.input()->setCursorPosition(0);
        // Inserting 1 at the front of "05.03" gives the digits 10503, regrouped as 10, 50 and 3.
        // The caret doesn't stay behind the inserted digit but goes to position 7, the end of the
        // new text.
        QTest::keyClicks(field.input(), QStringLiteral("1"));
        QCOMPARE(field.text(), QStringLiteral("10.50.3"));
        QCOMPARE(field.input()->cursorPosition(), 7);
    }

    void setTextGoesThroughTheTypingAid()
    {
        AppDateField field(QStringLiteral("Tarih"));
        field.setText(QStringLiteral("05032024"));
        QCOMPARE(field.text(), QStringLiteral("05.03.2024"));
        // A date that already has its dots must pass through the rewriting unchanged, so stored
        // dates can be loaded into the field as formatted text.
        field.setText(formatTrDate(QDate(2023, 12, 31)));
        QCOMPARE(field.text(), QStringLiteral("31.12.2023"));
    }

    void showsHintAndPlaceholder()
    {
        AppDateField plain(QStringLiteral("Tarih"));
        QCOMPARE(plain.input()->placeholderText(), QStringLiteral("GG.AA.YYYY"));
        QCOMPARE(plain.helperText(), QString());
        AppDateField withHint(QStringLiteral("Tarih"), false, std::nullopt, QStringLiteral("Boş bırakılabilir"));
        QCOMPARE(withHint.helperText(), QStringLiteral("Boş bırakılabilir"));
        // The geometry checks below need a real layout, so the field gets a size and is shown
        // first.
        withHint.resize(300, withHint.sizeHint().height());
        withHint.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withHint));
        // The calendar marker sits inside the field, at its right end, clear of the text.
        auto* calendar = withHint.findChild<QLabel*>(QStringLiteral("dateFieldCalendarIcon"));
        QVERIFY(calendar);
        // rect() is in the input's own coordinates while geometry() is relative to the marker's
        // parent; the two can be compared when the marker is a child of the input.
        const QRect field = withHint.input()->rect();
        QVERIFY(field.contains(calendar->geometry()));
        QVERIFY(calendar->geometry().left() > field.width() - 40);
        // The right text margin reserves at least the marker's width, so a long text stops before
        // it instead of running underneath.
        QVERIFY(withHint.input()->textMargins().right() >= calendar->width());
    }

    void validateShowsTheErrorLine_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("notAfterToday");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptText>("error");
        const QString tomorrow = formatTrDate(todayDateOnly().addDays(1));
        const QString today = formatTrDate(todayDateOnly());
        QTest::newRow("empty, required") << true << false << "" << OptText("Tarih girin");
        QTest::newRow("empty, optional") << false << false << "" << OptText();
        // Optional only excuses an empty field. Once something is typed it has to be a full date,
        // so four digits fail even though required is false.
        QTest::newRow("partial") << false << false << "0503" << OptText("Tarihi GG.AA.YYYY biçiminde girin");
        // Has the full eight digits and so passes the format check, but April ends on the 30th.
        // The next row does the same with a year that isn't a leap year.
        QTest::newRow("31 April") << true << false << "31042024" << OptText("Geçersiz tarih");
        QTest::newRow("29 February 2023") << true << false << "29022023" << OptText("Geçersiz tarih");
        QTest::newRow("tomorrow, not after today") << true << true << tomorrow << OptText("İleri tarih girilemez");
        // The limit is inclusive: the limit day itself is accepted and the day after it is
        // refused.
        QTest::newRow("today, not after today") << true << true << today << OptText();
        QTest::newRow("valid") << true << false << "05032024" << OptText();
    }
    void validateShowsTheErrorLine()
    {
        QFETCH(bool, required);
        QFETCH(bool, notAfterToday);
        QFETCH(QString, typed);
        QFETCH(OptText, error);
        // The latest allowed date is optional, and nullopt means no upper limit. The hint is set
        // in every row so that the test can see whether an error takes its place.
        AppDateField field(QStringLiteral("Tarih"), required,
                           notAfterToday ? std::optional<QDate>(todayDateOnly()) : std::nullopt,
                           QStringLiteral("İpucu"));
        QTest::keyClicks(field.input(), typed);
        QCOMPARE(field.validate(), error);
        QCOMPARE(field.errorText(), error);
        // Hint and error share one line: the error replaces the hint while there is one, and the
        // hint is shown again otherwise.
        QCOMPARE(field.helperText(), error.value_or(QStringLiteral("İpucu")));
        QCOMPARE(field.input()->property("error").toBool(), error.has_value());
    }

    void errorStaysUntilTheNextCheck()
    {
        AppDateField field(QStringLiteral("Tarih"), true);
        QCOMPARE(field.validate(), OptText("Tarih girin"));
        QTest::keyClicks(field.input(), QStringLiteral("05032024"));
        // Rules run when the form is submitted, not on every keystroke.
        QCOMPARE(field.helperText(), QStringLiteral("Tarih girin"));
        // The second check clears what the first one left: the returned error, the line below the
        // field and the input's "error" property. The line becomes empty because this field has no
        // hint.
        QCOMPARE(field.validate(), OptText());
        QCOMPARE(field.helperText(), QString());
        QCOMPARE(field.input()->property("error").toBool(), false);
    }

    void enterIsReportedWhateverTheText()
    {
        // A validator that answered Intermediate for partial dates would swallow Enter.
        AppDateField field(QStringLiteral("Tarih"));
        // The spy counts the signal, so exactly one report per key press is checked; "05.03" is
        // deliberately an incomplete date.
        QSignalSpy submitted(&field, &AppDateField::submitted);
        QTest::keyClicks(field.input(), QStringLiteral("0503"));
        QTest::keyClick(field.input(), Qt::Key_Return);
        QCOMPARE(submitted.count(), 1);
    }
};

QTEST_MAIN(TestUiKitDateField)
#include "test_ui_kit_date_field.moc"
