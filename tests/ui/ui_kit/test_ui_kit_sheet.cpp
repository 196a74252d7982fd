// The menu sheet: its heading and entries, and what the awaiting caller receives for each way of
// leaving it.
#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "ui_kit/bottom_sheet.h"
#include "ui_kit/theme.h"

using namespace koravel;

namespace {

// Runs the sheet and stores its answer; the test goes on while the sheet is open.
QCoro::Task<> chooseInto(QWidget* parent, SheetMenu menu, std::optional<std::optional<int>>* answer)
{
    *answer = co_await chooseFromSheet(parent, std::move(menu));
}

SheetMenu exportMenu()
{
    return {QStringLiteral("Dışa Aktar"),
            {{QStringLiteral("exportPdf"), QStringLiteral("picture_as_pdf"), QStringLiteral("PDF"),
              QStringLiteral("Yazdırmaya hazır")},
             {QStringLiteral("exportExcel"), QStringLiteral("table_chart"), QStringLiteral("Excel")}}};
}

}  // namespace

class TestUiKitSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void answerFollowsTheChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("expected");  // -1: none
        QTest::newRow("first entry") << "exportPdf" << 0;
        QTest::newRow("second entry") << "exportExcel" << 1;
        QTest::newRow("close button") << "close" << -1;
        QTest::newRow("Escape") << "escape" << -1;
        QTest::newRow("parent destroyed") << "destroy" << -1;
    }
    void answerFollowsTheChoice()
    {
        QFETCH(QString, choice);
        QFETCH(int, expected);
        auto window = std::make_unique<QWidget>();
        window->resize(900, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        std::optional<std::optional<int>> answer;
        chooseInto(window.get(), exportMenu(), &answer);

        // The call came back while the sheet is open: no nested event loop holds it.
        auto* sheet = window->findChild<BottomSheet*>();
        QVERIFY(sheet);
        QVERIFY(!answer.has_value());
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("sheetHeading"))->text(), QStringLiteral("Dışa Aktar"));
        QCOMPARE(sheet->entryButton(0)->text(), QStringLiteral("PDF"));
        QCOMPARE(sheet->entryButton(1)->accessibleName(), QStringLiteral("Excel"));
        QVERIFY(sheet->width() <= BottomSheet::maxWidth);

        if (choice == QLatin1String("close"))
            QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        else if (choice == QLatin1String("escape"))
            QTest::keyClick(sheet, Qt::Key_Escape);
        else if (choice == QLatin1String("destroy"))
            window.reset();
        else
            QTest::mouseClick(sheet->findChild<QAbstractButton*>(choice), Qt::LeftButton);

        // The answer comes from the event loop, not from inside the click.
        if (choice != QLatin1String("destroy")) QVERIFY(!answer.has_value());
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->value_or(-1), expected);
    }
};

QTEST_MAIN(TestUiKitSheet)
#include "test_ui_kit_sheet.moc"
