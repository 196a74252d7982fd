// Milk and money against the real service: a day's milk shows its preview and changes the month's
// totals; an expense changes the dashboard's net; a purchase raises a linked debt; the monthly PDF
// and the yearly spreadsheet land in the Downloads folder of a temporary home and open as what they are.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "local_service.h"
#include "screens/finance/debts_screen.h"
#include "screens/finance/expenses_screen.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/finance_ui.h"
#include "screens/finance/milk_entry_screen.h"
#include "screen_host.h"
#include "api_client_probe.h"
#include "task_runner.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Drives the finance screens and the finance calls of the API client against one locally started
// service, as one registered farm whose records grow from test to test. initTestCase starts the
// service, registers the farm and keeps a signed-in client. The tests then open screens in a
// ScreenHost, act on widgets found by object name, and wait for the message or figure that
// answers. runTask brings a single API call to its end before the next step, while what a screen
// loads by itself is awaited with the QTRY macros.
QCoro::Task<std::pair<QString, QString>> registerFarm(ApiClient* api)
{
    const nlohmann::ordered_json body{{"username", "Fatma"},
                                      {"farmName", "Ova Çiftliği"},
                                      {"email", "fatma@example.com"},
                                      {"password", "parola123"},
                                      {"rememberMe", true}};
    const HttpResponse answer =
        co_await ApiClientProbe::callPublic(*api, "POST", QStringLiteral("/auth/register"), body);
    const nlohmann::json parsed = decodeJsonBody(answer.body);
    // A missing key gives an empty string here and no error, so the caller has to check the access
    // token's text as well as the task's outcome.
    co_return std::pair{QString::fromStdString(parsed.value("accessToken", "")),
                        QString::fromStdString(parsed.value("refreshToken", ""))};
}

// Searches inside the named card because several cards carry a label called statValue. A label
// that is not there gives an empty string, which the waiting callers read as "not loaded yet".
QString statValue(QWidget* screen, const char* card)
{
    auto* value = findNamed<finance_ui::FittedValue>(findNamed<QWidget>(screen, QLatin1String(card)),
                                                     QStringLiteral("statValue"));
    return value ? value->text() : QString();
}

QString message(const ScreenHost& host)
{
    // A message that has gone counts as no text, so a wait for a confirmation is not met by one
    // that is no longer on screen.
    return host.messages->isShowing() ? host.messages->currentText() : QString();
}

// The sheet on screen under `screen`, or null after a while.
BottomSheet* shownSheet(QWidget* screen, BottomSheet* notThis = nullptr)
{
    BottomSheet* found = nullptr;
    waitUntil(
        [&] {
            // Hidden sheets do not count, and notThis leaves out the sheet of the step before,
            // which may still be visible while the next one opens. If several match, the last one
            // in findChildren order is taken.
            for (BottomSheet* s : screen->findChildren<BottomSheet*>())
                if (s->isVisible() && s != notThis) found = s;
            return found != nullptr;
        },
        5000);
    return found;
}

}  // namespace

class FinanceEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void milkDayShowsItsPreviewAndChangesTheMonth();
    void expenseChangesTheDashboardsNet();
    void purchaseRaisesALinkedDebt();
    void exportsLandInDownloads_data();
    void exportsLandInDownloads();
    void typedThousandsLandWholeAndAnEditedDayMoves();

private:
    LocalService _service;
    // Null until initTestCase has the tokens. Declared after _service, so it is destroyed before
    // the service it talks to.
    std::unique_ptr<ApiClient> _api;
    // Parent of the Downloads and Documents folders handed to the dashboard; the directory is
    // removed together with the test object.
    QTemporaryDir _home;
};

// Qt Test calls this before the first test, and a failed check here keeps the tests from running,
// so they can rely on _api being set.
void FinanceEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    QVERIFY(_home.isValid());
    QVERIFY2(_service.start(), qPrintable(_service.failure()));
    ApiClient anonymous(_service.origin());
    const auto tokens = runTask(registerFarm(&anonymous));
    QVERIFY2(tokens.finished && !tokens.failed() && !tokens.value->first.isEmpty(), qPrintable(tokens.errorText()));
    _api = std::make_unique<ApiClient>(_service.origin(), tokens.value->first, tokens.value->second);
}

// Leaves one day of milk in the service, which is the whole income the expense test expects
// afterwards.
void FinanceEndToEndTest::milkDayShowsItsPreviewAndChangesTheMonth()
{
    ScreenHost host;
    auto* screen = host.open(new MilkEntryScreen(*_api));
    QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty());
    QTRY_VERIFY(findNamed<QWidget>(screen, QStringLiteral("milkEmpty")));
    findNamed<QLineEdit>(screen, QStringLiteral("milkPrice"))->setText(QStringLiteral("20"));
    typeInto(screen, QStringLiteral("milkLiters"), QStringLiteral("150"));
    findNamed<QLineEdit>(screen, QStringLiteral("milkCount"))->setText(QStringLiteral("10"));
    // The service computes the day's economics before anything is stored.
    QTRY_VERIFY_WITH_TIMEOUT(screen->preview().has_value() && !screen->previewBusy(), 10000);
    // 150 litres at 20 make 3.000,00; the same figure must come back in the month's summary after
    // the save.
    QCOMPARE(formatMoney(screen->preview()->incomeTotal), QStringLiteral("3.000,00 ₺"));
    clickNamed(screen, QStringLiteral("milkSave"));
    QTRY_COMPARE_WITH_TIMEOUT(message(host), QStringLiteral("Süt kaydı kaydedildi"), 10000);
    // The message confirms the save alone, so the summary is awaited separately before its text is
    // read.
    QTRY_VERIFY(!screen->isBusy() && findNamed<QLabel>(screen, QStringLiteral("milkMonthSummary")));
    QTRY_VERIFY(
        textOf(screen, QStringLiteral("milkMonthSummary")).contains(QStringLiteral("Süt: ") + formatLiters(150.0)));
    QVERIFY(textOf(screen, QStringLiteral("milkMonthSummary")).contains(QStringLiteral("Gelir: 3.000,00 ₺")));
    QVERIFY(!findNamed<QWidget>(screen, QStringLiteral("milkEmpty")));
}

// The expense goes into the category the screen has preselected. The debt test counts on this
// being the first category the service lists.
void FinanceEndToEndTest::expenseChangesTheDashboardsNet()
{
    ScreenHost host;
    FinanceDashboardScreen::Options options;
    options.folders =
        ExportFolders{_home.filePath(QStringLiteral("Downloads")), _home.filePath(QStringLiteral("Documents"))};
    auto* dashboard = host.open(new FinanceDashboardScreen(*_api, options));
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy() && !statValue(dashboard, "statNet").isEmpty(), 10000);
    const QString netBefore = statValue(dashboard, "statNet");
    QCOMPARE(netBefore, QStringLiteral("+3.000,00 ₺"));  // the milk of the test before, no expense yet

    auto* expenses = new ExpensesScreen(*_api);
    (void)host.stack->push(expenses);
    QTRY_VERIFY(!expenses->isBusy() && !expenses->selectedCategory().isEmpty());
    findNamed<QLineEdit>(expenses, QStringLiteral("expenseAmount"))->setText(QStringLiteral("1250,75"));
    clickNamed(expenses, QStringLiteral("expenseSave"));
    QTRY_COMPARE_WITH_TIMEOUT(message(host), QStringLiteral("Gider eklendi"), 10000);
    host.stack->close(expenses);
    // The dashboard reloads when a page opened over it closes; reload it here the same way.
    (void)dashboard->reload();
    // 3.000,00 of income less 1.250,75 of expense leaves 1.749,25.
    QTRY_COMPARE_WITH_TIMEOUT(statValue(dashboard, "statNet"), QStringLiteral("+1.749,25 ₺"), 10000);
    QCOMPARE(statValue(dashboard, "statExpense"), QStringLiteral("1.250,75 ₺"));
}

// The debt of 5.000 is tied to the first expense category, so the 1.250,75 already spent there
// brings it to 3.749,25 from the start; the purchase of 1.000 then raises it to 4.749,25.
void FinanceEndToEndTest::purchaseRaisesALinkedDebt()
{
    const auto categories = runTask(_api->finance().listExpenseCategories());
    QVERIFY(categories.value && !categories.value->isEmpty());
    const auto debt =
        runTask(_api->finance().createDebt(categories.value->first().id, QStringLiteral("Yem borcu"), QStringLiteral("5000")));
    QVERIFY2(debt.value, qPrintable(debt.errorText()));
    const QString id = debt.value->id;

    ScreenHost host;
    auto* screen = host.open(new DebtsScreen(*_api));
    QTRY_VERIFY(!screen->isBusy() && findNamed<QWidget>(screen, QStringLiteral("debt_") + id));
    // The expense of the test before, in the linked category, already paid part of it.
    const QString before =
        textOf(findNamed<QWidget>(screen, QStringLiteral("debt_") + id), QStringLiteral("debtBalance"));
    QCOMPARE(before, QStringLiteral("3.749,25 ₺"));
    clickNamed(screen, QStringLiteral("addPurchase_") + id);
    QDialog* dialog = nullptr;
    waitUntil([&] {
        for (QDialog* d : screen->findChildren<QDialog*>(QStringLiteral("purchaseDialog")))
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    });
    QVERIFY(dialog);
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("1000"));
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseDescription"))->setText(QStringLiteral("Saman"));
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE_WITH_TIMEOUT(message(host), QStringLiteral("Borç hareketi eklendi"), 10000);
    // The debt's row is looked up again on each try, so the check also holds when the list
    // replaces its row widgets after the purchase.
    QTRY_COMPARE_WITH_TIMEOUT(
        textOf(findNamed<QWidget>(screen, QStringLiteral("debt_") + id), QStringLiteral("debtBalance")),
        QStringLiteral("4.749,25 ₺"), 10000);
}

// Feeds exportsLandInDownloads, which runs once per row. scope and format are used as entry
// positions in the two sheets, so they must follow the order in which the sheets show their
// entries.
void FinanceEndToEndTest::exportsLandInDownloads_data()
{
    QTest::addColumn<int>("scope");   // 0 monthly, 1 yearly
    QTest::addColumn<int>("format");  // 0 PDF, 1 Excel
    QTest::addColumn<QString>("suffix");
    QTest::newRow("monthly PDF") << 0 << 0 << "pdf";
    QTest::newRow("yearly XLSX") << 1 << 1 << "xlsx";
}

void FinanceEndToEndTest::exportsLandInDownloads()
{
    QFETCH(int, scope);
    QFETCH(int, format);
    QFETCH(QString, suffix);
    const QString downloads = _home.filePath(QStringLiteral("Downloads"));
    // The second row finds the file of the first one here. A folder that does not exist yet gives
    // an empty list.
    const QStringList before = QDir(downloads).entryList(QDir::Files);
    ScreenHost host;
    FinanceDashboardScreen::Options options;
    options.folders = ExportFolders{downloads, _home.filePath(QStringLiteral("Documents"))};
    // Replaces the step that shows the saved file with one that does nothing, so the run opens
    // nothing outside the test.
    options.reveal = [](const QString&) {};
    auto* dashboard = host.open(new FinanceDashboardScreen(*_api, options));
    QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isBusy() && !statValue(dashboard, "statNet").isEmpty(), 10000);

    clickNamed(dashboard, QStringLiteral("exportButton"));
    // The first sheet may be deleted once its entry is clicked; the QPointer then becomes null
    // where a plain pointer would dangle.
    QPointer<BottomSheet> first = shownSheet(dashboard);
    QVERIFY(first);
    QTest::mouseClick(first->entryButton(scope), Qt::LeftButton);
    BottomSheet* second = shownSheet(dashboard, first);
    QVERIFY(second);
    QTest::mouseClick(second->entryButton(format), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(message(host).startsWith(QStringLiteral("Kaydedildi: ")), 20000);

    QStringList added = QDir(downloads).entryList(QDir::Files);
    // Taking away the names seen before leaves the new file. An export that overwrote an earlier
    // file would leave 0 names here and fail the next check.
    for (const QString& name : before) added.removeAll(name);
    QCOMPARE(added.size(), 1);
    const QString path = QDir(downloads).filePath(added.first());
    QVERIFY2(path.endsWith(QLatin1Char('.') + suffix), qPrintable(path));
    QCOMPARE(message(host), QStringLiteral("Kaydedildi: ") + QDir::toNativeSeparators(path));
    if (suffix == QLatin1String("pdf")) {
        QProcess text;
        // The dash sends the text to standard output. pdftotext here and unzip below must be
        // installed: waitForFinished returns false for a program that could not start.
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(20000));
        QCOMPARE(text.exitCode(), 0);
        const QString content = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(content.contains(QStringLiteral("Ova Çiftliği")) || content.contains(QStringLiteral("Yem")),
                 qPrintable(content.left(400)));
    } else {
        QProcess zip;
        zip.start(QStringLiteral("unzip"), {QStringLiteral("-l"), path});
        QVERIFY(zip.waitForFinished(20000));
        QCOMPARE(zip.exitCode(), 0);
        // An XLSX file is a zip archive that keeps its sheets under this folder, so the listing
        // tells a real workbook from a file with just the right ending.
        QVERIFY(QString::fromUtf8(zip.readAllStandardOutput()).contains(QStringLiteral("xl/worksheets/")));
    }
}

// The macro needs no more than the class declaration, so the slot defined below it still takes
// part in the run.
QTEST_MAIN(FinanceEndToEndTest)
// "1.500" litres at "20,75" are one thousand five hundred litres at twenty lira seventy-five, as the
// farmer meant them; editing that day to another leaves no copy on the first. In January, away from
// the month the tests before read.
void FinanceEndToEndTest::typedThousandsLandWholeAndAnEditedDayMoves()
{
    ScreenHost host;
    auto* screen = host.open(new MilkEntryScreen(*_api));
    QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty());
    screen->findChild<AppDateField*>()->setText(QStringLiteral("05.01.2026"));
    findNamed<QLineEdit>(screen, QStringLiteral("milkLiters"))->setText(QStringLiteral("1.500"));
    findNamed<QLineEdit>(screen, QStringLiteral("milkPrice"))->setText(QStringLiteral("20,75"));
    findNamed<QLineEdit>(screen, QStringLiteral("milkCount"))->clear();
    clickNamed(screen, QStringLiteral("milkSave"));
    QTRY_COMPARE_WITH_TIMEOUT(message(host), QStringLiteral("Süt kaydı kaydedildi"), 10000);

    const auto january = runTask(_api->finance().listMilkYield(2026, 1));
    QVERIFY2(january.value && january.value->size() == 1, qPrintable(january.errorText()));
    const MilkYield day = january.value->first();
    QCOMPARE(day.liters.toDouble(), 1500.0);
    QCOMPARE(day.pricePerLiter.toDouble(), 20.75);
    const auto total = runTask(_api->finance().milkMonthlyTotal(2026, 1));
    QVERIFY2(total.value, qPrintable(total.errorText()));
    // 1500 × 20,75 = 31.125,00. Had "1.500" been read as one and a half, the total would be about
    // 31 lira.
    QCOMPARE(formatMoney(total.value->totalIncome), QStringLiteral("31.125,00 ₺"));

    screen->editRecord(day);
    screen->findChild<AppDateField*>()->setText(QStringLiteral("06.01.2026"));
    QVERIFY(findNamed<QWidget>(screen, QStringLiteral("editBanner"))->isVisible());
    clickNamed(screen, QStringLiteral("milkSave"));
    // The banner marks the end of this save, because the message of the first save may still be on
    // screen.
    QTRY_VERIFY_WITH_TIMEOUT(!findNamed<QWidget>(screen, QStringLiteral("editBanner"))->isVisible(), 10000);
    const auto moved = runTask(_api->finance().listMilkYield(2026, 1));
    QVERIFY2(moved.value && moved.value->size() == 1, qPrintable(moved.errorText()));
    // The same id under the new date shows that the record itself was moved, not deleted and
    // created again.
    QCOMPARE(moved.value->first().id, day.id);
    QCOMPARE(moved.value->first().date, QDate(2026, 1, 6));
}

#include "test_finance_e2e.moc"
