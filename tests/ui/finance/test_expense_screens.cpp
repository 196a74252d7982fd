// The monthly and yearly expense screens: what they send when adding and updating, the category
// selection and its dialog, renaming and deleting a category, editing, deleting, and their failure
// messages.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/finance/expenses_screen.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/month_year_selector.h"
#include "task_runner.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/labeled_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Says yes to the removal question the screen shows.
void confirmRemoval(QWidget* screen)
{
    // The lookup runs again on every poll, so a closed dialog that is still a child only delays
    // the match until it is deleted. On a timeout the macro returns from this helper alone, and
    // the calling test goes on to its next check.
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
}

// Serves the categories and one period's expenses; records writes; answers writes as scripted.
struct ExpenseService {
    HttpStub stub;
    // Picks the paths and the reply shape: monthly replies carry a month and expense dates, yearly
    // ones only a year.
    bool yearly;
    // Served on each category load, so changes made here or by a write show up at the next one.
    // "c1" comes first, which is why the tests expect it as the initial selection.
    json categories = json::array({{{"id", "c1"}, {"name", "Yem"}}, {{"id", "c2"}, {"name", "Elektrik"}}});
    json groups = json::array();
    // While set, it answers everything except the two list loads and leaves `categories`
    // untouched. It stays in force until reset, so one value can refuse several writes in a row.
    std::optional<StubResponse> writeAnswer;
    // Replaces only the expense list; the categories still load normally, so a test can fail one
    // half of a load.
    std::optional<StubResponse> listAnswer;

    explicit ExpenseService(bool yearlyScreen) : yearly(yearlyScreen)
    {
        // The handler captures `this` and reads the members at request time. Tests can therefore
        // change the answers between two requests, but the object must stay at the address where
        // it was built.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            const QString base = yearly ? QStringLiteral("/finance/yearly-") : QStringLiteral("/finance/");
            if (r.method == "GET" && r.path == base + "expense-categories") return StubResponse::json(200, categories);
            if (r.method == "GET" && r.path == base + "expenses") {
                if (listAnswer) return *listAnswer;
                json body{{"year", 2026}, {"total", "150.00"}, {"categories", groups}};
                if (!yearly) body["month"] = 3;
                return StubResponse::json(200, body);
            }
            // Must come before the write branches: a scripted refusal then returns without
            // renaming or adding anything in `categories`.
            if (writeAnswer) return *writeAnswer;
            if (r.method == "DELETE") return StubResponse::text(204, "");
            // The trailing slash matters: it lets "/finance/expense-categories/c2" in, with "c2"
            // as the last section, while a PATCH on an expense falls through to the fixed reply at
            // the end.
            if (r.method == "PATCH" && r.path.contains("expense-categories/")) {
                const QString id = r.path.section(QLatin1Char('/'), -1);
                for (json& k : categories)
                    if (k["id"] == id.toStdString()) k["name"] = r.json()["name"];
                return StubResponse::json(200, {{"id", id.toStdString()}, {"name", r.json()["name"]}});
            }
            // Renames and deletions have already returned, so what ends this way is the creation
            // of a category. The id is fixed, which limits a test to one created category if ids
            // are to stay unique.
            if (r.path.endsWith("expense-categories")) {
                json created{{"id", "c9"}, {"name", r.json()["name"]}};
                categories.push_back(created);
                return StubResponse::json(201, created);
            }
            // The same record whatever was sent. Tests must check a save by its recorded request,
            // since this reply does not reflect the submitted amount, category or date.
            json saved{{"id", "e1"}, {"categoryId", "c1"}, {"amount", "1.00"}};
            if (yearly)
                saved["year"] = 2026;
            else
                saved["expenseDate"] = "2026-03-01";
            return StubResponse::json(200, saved);
        });
    }
    QString path(const char* tail) const
    {
        return (yearly ? QStringLiteral("/finance/yearly-") : QStringLiteral("/finance/")) + QLatin1String(tail);
    }
    // Counts every expense load so far, the one on opening included. Tests take the number before
    // an action and expect exactly one more afterwards, which shows that the screen reloaded.
    int loads() const { return int(stub.requests("GET", path("expenses")).size()); }
};

// One group holding one expense, in the second category, so that editing it has to move the
// selection away from the default "c1". Amounts arrive as strings ("150.00"), whereas the screens
// send them as JSON numbers.
json monthGroup()
{
    return json::array({{{"categoryId", "c2"},
                         {"categoryName", "Elektrik"},
                         {"total", "150.00"},
                         {"expenses",
                          json::array({{{"id", "e7"},
                                        {"categoryId", "c2"},
                                        {"amount", "150.00"},
                                        {"expenseDate", "2026-03-05"},
                                        {"description", "Şubat faturası"}}})}}});
}

// Unlike the monthly group, the expense has a year in place of a date and no description; the
// yearly tests rely on the missing description for a row without a detail line.
json yearGroup()
{
    return json::array(
        {{{"categoryId", "c2"},
          {"categoryName", "Elektrik"},
          {"total", "150.00"},
          {"expenses", json::array({{{"id", "e7"}, {"categoryId", "c2"}, {"amount", "150.00"}, {"year", 2026}}})}}});
}

// A card that acts as a button (a group's header).
void clickCard(QWidget* root, const QString& name)
{
    auto* card = findNamed<QWidget>(root, name);
    QVERIFY2(card, qPrintable(name));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
}

// The member order matters: the client needs the stub's origin, and the screen needs the client.
// Destruction runs in reverse, so the host goes before the client and the stub that the screen
// talks to.
template <typename Screen>
struct Fixture {
    ExpenseService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    Screen* screen = nullptr;

    explicit Fixture(json groups = json::array()) : service(std::is_same_v<Screen, YearlyExpensesScreen>)
    {
        // Has to happen before the screen opens, because opening triggers the first load and the
        // constructor then waits for it to finish.
        service.groups = std::move(groups);
        screen = host.open(new Screen(api));
        ready();
    }
    // Needs both an idle screen and no load failure, so it times out after a failed load. Tests
    // that expect such a failure have to poll `loadFailureText()` instead.
    void ready() { QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty()); }
    // Gives an empty string when nothing is showing, so a polled comparison keeps waiting until
    // the message is really on screen.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    QLineEdit* field(const char* name) const { return findNamed<QLineEdit>(screen, QLatin1String(name)); }
    // Filters by method only, across all paths: creating a category counts as a POST just as
    // saving an expense does. The recorded order is kept, so `first()` is the earliest write.
    QList<StubRequest> writes(const QByteArray& method) const
    {
        QList<StubRequest> found;
        for (const StubRequest& r : service.stub.requests())
            if (r.method == method) found << r;
        return found;
    }
};

}  // namespace

namespace {

// Opens "Kategoriyi Düzenle" on category `index` of the picker and chooses `entry` of its sheet.
void manageCategory(QWidget* screen, int index, int entry)
{
    auto* picker = findNamed<QComboBox>(screen, QStringLiteral("expenseCategory"));
    // Setting the index from code does not emit `activated`, which Qt reserves for a user's
    // choice, so the signal is emitted by hand to make the screen take the selection.
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    clickNamed(screen, QStringLiteral("editCategory"));
    BottomSheet* sheet = nullptr;
    // The one on screen (a closed one may linger until its deferred deletion).
    QTRY_VERIFY([&] {
        // The lambda runs again on each poll and looks at every sheet, since `findChild` could
        // keep returning a closed one.
        for (BottomSheet* s : screen->findChildren<BottomSheet*>())
            if (s->isVisible()) sheet = s;
        return sheet != nullptr;
    }());
    QCOMPARE(sheet->windowTitle(), picker->itemText(index));
    QCOMPARE(sheet->entryButton(0)->text(), QStringLiteral("Yeniden Adlandır"));
    // Entry 0 renames, as checked just above; callers pass 1 to delete.
    QTest::mouseClick(sheet->entryButton(entry), Qt::LeftButton);
}

// The visible removal question.
ConfirmDialog* removalQuestion(QWidget* screen)
{
    // A plain wait is used because the QtTest macros leave with a bare `return`, which does not
    // compile in a function returning a pointer. The result is null on a timeout, so callers
    // verify it before clicking.
    ConfirmDialog* found = nullptr;
    waitUntil([&] {
        for (ConfirmDialog* d : screen->findChildren<ConfirmDialog*>())
            if (d->isVisible()) found = d;
        return found != nullptr;
    });
    return found;
}

// Runs the same steps against either screen; both must therefore share object names, texts and
// behaviour, and only the service paths differ. The steps build on each other: the category
// renamed first is the one left at the end. `template` before `findChildren` is needed because the
// screen type depends on the parameter.
template <typename Screen>
void renameAndDeleteCategories()
{
    Fixture<Screen> f;
    const QString categories = f.service.path("expense-categories");
    // Renaming: the dialog holds the name as it is.
    int loads = f.service.loads();
    // Index 1 is "Elektrik" with id "c2", and entry 0 opens the rename dialog.
    manageCategory(f.screen, 1, 0);
    QDialog* dialog = nullptr;
    QTRY_VERIFY([&] {
        for (QDialog* d : f.screen->template findChildren<QDialog*>(QStringLiteral("categoryRenameDialog")))
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Kategoriyi Yeniden Adlandır"));
    auto* name = findNamed<QLineEdit>(dialog, QStringLiteral("categoryName"));
    QCOMPARE(name->text(), QStringLiteral("Elektrik"));
    // The surrounding spaces check trimming: " Elektrik ve Su " must be sent as "Elektrik ve Su".
    name->setText(QStringLiteral(" Elektrik ve Su "));
    clickNamed(dialog, QStringLiteral("categoryRenameAdd"));
    QTRY_COMPARE(f.service.stub.requests("PATCH", categories + "/c2").size(), 1);
    // The raw body is compared, so an extra field would fail the test as surely as a wrong name.
    QCOMPARE(QString::fromUtf8(f.service.stub.requests("PATCH", categories + "/c2").first().body),
             QStringLiteral("{\"name\":\"Elektrik ve Su\"}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kategori yeniden adlandırıldı"));
    QTRY_COMPARE(f.service.loads(), loads + 1);
    f.ready();
    QTRY_COMPARE(findNamed<QComboBox>(f.screen, QStringLiteral("expenseCategory"))->itemText(1),
                 QStringLiteral("Elektrik ve Su"));

    // A refused rename says why.
    f.service.writeAnswer = StubResponse::json(409, {{"message", "Bu adla bir kategori zaten var."}, {"field", "name"}});
    manageCategory(f.screen, 1, 0);
    // Without this reset the pointer from the first rename would end the wait at once, before the
    // new dialog is up.
    dialog = nullptr;
    QTRY_VERIFY([&] {
        for (QDialog* d : f.screen->template findChildren<QDialog*>(QStringLiteral("categoryRenameDialog")))
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    }());
    // The refusal comes from the scripted answer, not from the stub noticing the duplicate. The
    // message is the screen's own prefix followed by the service's text.
    findNamed<QLineEdit>(dialog, QStringLiteral("categoryName"))->setText(QStringLiteral("Yem"));
    clickNamed(dialog, QStringLiteral("categoryRenameAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("Yeniden adlandırılamadı: Exception: Bu adla bir kategori zaten var."));

    // Deleting asks first, naming the category; "Vazgeç" sends nothing.
    f.service.writeAnswer.reset();
    manageCategory(f.screen, 0, 1);
    ConfirmDialog* question = removalQuestion(f.screen);
    QVERIFY(question);
    QCOMPARE(question->windowTitle(), QStringLiteral("Kategori silinsin mi?"));
    QCOMPARE(textOf(question, QStringLiteral("confirmMessage")), QStringLiteral("\"Yem\" kategorisi silinecek."));
    QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    // Gives the event loop time to deliver a request sent by mistake; checking at once could pass
    // before it arrived.
    QTest::qWait(30);
    QVERIFY(f.service.stub.requests("DELETE", categories + "/c1").isEmpty());

    // A category in use stays, with the service's reason.
    f.service.writeAnswer =
        StubResponse::json(409, {{"message", "Bu kategoride kayıtlı giderler var; önce onları silin."}});
    manageCategory(f.screen, 0, 1);
    question = removalQuestion(f.screen);
    QVERIFY(question);
    QTest::mouseClick(question->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.message(), QStringLiteral("Silinemedi: Exception: Bu kategoride kayıtlı giderler var; önce onları silin."));
    QCOMPARE(f.service.stub.requests("DELETE", categories + "/c1").size(), 1);

    f.service.writeAnswer.reset();
    // The stub's DELETE branch does not touch the list, so the entry is removed by hand, and
    // before the click, so that the reload after the deletion already misses it. The picker still
    // holds "Yem" at index 0 from the earlier load.
    f.service.categories.erase(f.service.categories.begin());  // as the service lists them once it is gone
    loads = f.service.loads();
    manageCategory(f.screen, 0, 1);
    question = removalQuestion(f.screen);
    QVERIFY(question);
    QTest::mouseClick(question->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.message(), QStringLiteral("Kategori silindi"));
    // Two in total: the refused attempt and this one. The cancelled question added none.
    QCOMPARE(f.service.stub.requests("DELETE", categories + "/c1").size(), 2);
    QTRY_COMPARE(f.service.loads(), loads + 1);
    f.ready();
    // The deleted category was the chosen one: the first one left takes its place.
    QTRY_COMPARE(f.screen->selectedCategory(), QStringLiteral("c2"));
}

}  // namespace

// Each test builds its own service, client and screen, so nothing carries over and the tests can
// run singly or in any order.
class ExpenseScreensTest : public QObject {
    Q_OBJECT

private slots:
    void monthlyAddSendsNoEmptyDescriptionAndResetsTheForm();
    void monthlyUpdateAlwaysSendsTheDescription();
    void deletingTheEditedExpenseLeavesTheEdit();
    void anEmptyCategoryListRefusesEverySave();
    void aNewCategoryBecomesTheSelection();
    void failuresShowTheirMessages();
    void aSecondSaveAfterAFailureIsTheSameEntry();
    // QtTest pairs this with the slot below by its `_data` suffix and runs that slot once per row.
    void renameAndDeleteACategory_data();
    void renameAndDeleteACategory();
    void yearlySavesUnderTheShownYear();
    void yearlyRowsAndTexts();
};

void ExpenseScreensTest::monthlyAddSendsNoEmptyDescriptionAndResetsTheForm()
{
    Fixture<ExpensesScreen> f;
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c1"));  // the first category
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseSave")), QStringLiteral("Gider Ekle"));
    QVERIFY(!findNamed<QPushButton>(f.screen, QStringLiteral("expenseCancel"))->isVisible());
    auto* category = findNamed<QComboBox>(f.screen, QStringLiteral("expenseCategory"));
    category->setCurrentIndex(1);
    emit category->activated(1);
    // Typed with a decimal comma; it must go out as the JSON number 1500.5, just as the date
    // 05.03.2026 must go out as 2026-03-05.
    f.field("expenseAmount")->setText(QStringLiteral("1500,5"));
    f.screen->template findChild<AppDateField*>()->setText(QStringLiteral("05.03.2026"));
    const int loads = f.service.loads();
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.writes("POST").size(), 1);
    QCOMPARE(f.writes("POST").first().path, QStringLiteral("/finance/expenses"));
    // The description field was left blank, and the whole-body comparison proves that its key is
    // left out rather than sent empty.
    QCOMPARE(QString::fromUtf8(f.writes("POST").first().body),
             QStringLiteral("{\"categoryId\":\"c2\",\"amount\":1500.5,\"expenseDate\":\"2026-03-05\"}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Gider eklendi"));
    QTRY_COMPARE(f.service.loads(), loads + 1);
    f.ready();
    // Only the amount is cleared; the date and category stay as chosen, ready for another entry of
    // the same kind.
    QCOMPARE(f.field("expenseAmount")->text(), QString());
    QCOMPARE(f.screen->template findChild<AppDateField*>()->text(), QStringLiteral("05.03.2026"));
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c2"));
}

void ExpenseScreensTest::monthlyUpdateAlwaysSendsTheDescription()
{
    Fixture<ExpensesScreen> f(monthGroup());
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseGroupName")), QStringLiteral("Elektrik"));
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseRowDetail")), QStringLiteral("05.03.2026 — Şubat faturası"));
    clickCard(f.screen, QStringLiteral("expenseGroupHeader"));  // opens the group
    clickNamed(f.screen, QStringLiteral("editExpense_e7"));
    // Compared without polling: the edit has to begin within the click itself, with no request to
    // wait for.
    QCOMPARE(f.message(), QStringLiteral("Gider düzenleniyor"));
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c2"));
    QCOMPARE(findNamed<QComboBox>(f.screen, QStringLiteral("expenseCategory"))->currentText(),
             QStringLiteral("Elektrik"));
    QCOMPARE(f.field("expenseAmount")->text(), QStringLiteral("150,00"));  // written to be typed
    QCOMPARE(f.field("expenseDescription")->text(), QStringLiteral("Şubat faturası"));
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseSave")), QStringLiteral("Güncelle"));
    // An emptied description has to be sent as "" on an update. Leaving the key out, as adding
    // does, would not tell the service that the old text was removed.
    f.field("expenseDescription")->clear();
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.writes("PATCH").size(), 1);
    QCOMPARE(f.writes("PATCH").first().path, QStringLiteral("/finance/expenses/e7"));
    // The untouched "150,00" is read back from the field and sent as 150.0, so the text that fills
    // the form must also be readable as input.
    QCOMPARE(
        QString::fromUtf8(f.writes("PATCH").first().body),
        QStringLiteral("{\"categoryId\":\"c2\",\"amount\":150.0,\"expenseDate\":\"2026-03-05\",\"description\":\"\"}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Gider güncellendi"));
    f.ready();
    QCOMPARE(f.screen->editingId(), QString());
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseSave")), QStringLiteral("Gider Ekle"));
}

void ExpenseScreensTest::deletingTheEditedExpenseLeavesTheEdit()
{
    Fixture<ExpensesScreen> f(monthGroup());
    clickCard(f.screen, QStringLiteral("expenseGroupHeader"));
    clickNamed(f.screen, QStringLiteral("editExpense_e7"));
    QCOMPARE(f.screen->template findChild<AppDateField*>()->text(), QStringLiteral("05.03.2026"));
    const int loads = f.service.loads();
    // Asked first: "Vazgeç" keeps the record and the edit.
    clickNamed(f.screen, QStringLiteral("deleteExpense_e7"));
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.screen->template findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Gider silinsin mi?"));
    bool said = false;
    // The sentence is looked for in all the labels, so the test does not depend on which one holds
    // it.
    for (auto* label : dialog->findChildren<QLabel*>())
        said = said || label->text() == QStringLiteral("150,00 ₺ tutarındaki gider kaydı silinecek.");
    QVERIFY(said);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // The lookup comes first on purpose: if no dialog is left, the `||` stops there and the old
    // pointer is not read.
    QTRY_VERIFY(!f.screen->template findChild<ConfirmDialog*>() || !dialog->isVisible());
    QTest::qWait(30);
    QVERIFY(f.service.stub.requests("DELETE", "/finance/expenses/e7").isEmpty());
    QCOMPARE(f.screen->editingId(), QStringLiteral("e7"));
    clickNamed(f.screen, QStringLiteral("deleteExpense_e7"));
    confirmRemoval(f.screen);
    QTRY_COMPARE(f.service.stub.requests("DELETE", "/finance/expenses/e7").size(), 1);
    QTRY_COMPARE(f.service.loads(), loads + 1);
    // Deleting the expense being edited must end the edit, or a later save would update a record
    // that is gone. Here the date returns to today, unlike after adding, where it stays.
    QCOMPARE(f.screen->editingId(), QString());
    QCOMPARE(f.field("expenseAmount")->text(), QString());
    QCOMPARE(f.screen->template findChild<AppDateField*>()->text(), formatTrDate(todayDateOnly()));
}

void ExpenseScreensTest::anEmptyCategoryListRefusesEverySave()
{
    // Built by hand because `Fixture` opens the screen in its constructor, which would load the
    // default categories before they could be emptied.
    ExpenseService service(false);
    service.categories = json::array();
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    ScreenHost host;
    auto* screen = host.open(new ExpensesScreen(api));
    QTRY_VERIFY(!screen->isBusy());
    QCOMPARE(findNamed<QComboBox>(screen, QStringLiteral("expenseCategory"))->count(), 0);
    // A valid amount, so the missing category is the only thing that can cause the refusal.
    findNamed<QLineEdit>(screen, QStringLiteral("expenseAmount"))->setText(QStringLiteral("10"));
    clickNamed(screen, QStringLiteral("expenseSave"));
    QCOMPARE(host.messages->currentText(), QStringLiteral("Lütfen kategori ve tutar girin"));
    QTest::qWait(50);
    QVERIFY(service.stub.requests("POST", "/finance/expenses").isEmpty());
}

void ExpenseScreensTest::aNewCategoryBecomesTheSelection()
{
    Fixture<ExpensesScreen> f;
    clickNamed(f.screen, QStringLiteral("addCategory"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.screen->template findChild<QDialog*>(QStringLiteral("categoryDialog"))) &&
                dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yeni Kategori"));
    findNamed<QLineEdit>(dialog, QStringLiteral("categoryName"))->setText(QStringLiteral("  Saman  "));
    clickNamed(dialog, QStringLiteral("categoryAdd"));
    QTRY_COMPARE(f.service.stub.requests("POST", "/finance/expense-categories").size(), 1);
    QCOMPARE(QString::fromUtf8(f.service.stub.requests("POST", "/finance/expense-categories").first().body),
             QStringLiteral("{\"name\":\"Saman\"}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kategori eklendi"));
    f.ready();
    // The stub has added the new category to its list, so the reload contains it. The screen must
    // then select it instead of keeping "c1".
    QTRY_COMPARE(findNamed<QComboBox>(f.screen, QStringLiteral("expenseCategory"))->currentText(),
                 QStringLiteral("Saman"));
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c9"));
}

void ExpenseScreensTest::failuresShowTheirMessages()
{
    Fixture<ExpensesScreen> f(monthGroup());
    // Stays set for the three writes that follow: saving, deleting and adding a category. The same
    // service text must appear behind a different prefix each time.
    f.service.writeAnswer = StubResponse::json(409, {{"message", "Kayıt kilitli"}});
    f.field("expenseAmount")->setText(QStringLiteral("12"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Kayıt kilitli"));
    // A refused save keeps what was typed, so the user can try again.
    QCOMPARE(f.field("expenseAmount")->text(), QStringLiteral("12"));
    clickCard(f.screen, QStringLiteral("expenseGroupHeader"));
    clickNamed(f.screen, QStringLiteral("deleteExpense_e7"));
    confirmRemoval(f.screen);
    QTRY_COMPARE(f.message(), QStringLiteral("Silinemedi: Exception: Kayıt kilitli"));
    clickNamed(f.screen, QStringLiteral("addCategory"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.screen->template findChild<QDialog*>(QStringLiteral("categoryDialog"))) &&
                dialog->isVisible());
    findNamed<QLineEdit>(dialog, QStringLiteral("categoryName"))->setText(QStringLiteral("Yem"));
    clickNamed(dialog, QStringLiteral("categoryAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kategori eklenemedi: Exception: Kayıt kilitli"));
    // An amount that does not read is refused before anything is sent.
    f.field("expenseAmount")->setText(QStringLiteral("on iki"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QCOMPARE(f.message(), QStringLiteral("Lütfen kategori ve tutar girin"));
    // The refusal shows twice: as the general message, and as helper text on the labelled field
    // that wraps the input.
    QCOMPARE(qobject_cast<LabeledField*>(f.field("expenseAmount")->parentWidget())->helperText(),
             QStringLiteral("Geçerli tutar girin"));
    // A failed load replaces the whole body.
    f.service.listAnswer = StubResponse::json(500, {{"message", "Sunucu hatası"}});
    f.screen->reload();
    QTRY_COMPARE(f.screen->loadFailureText(), QStringLiteral("Hata: Exception: Sunucu hatası"));
}

void ExpenseScreensTest::aSecondSaveAfterAFailureIsTheSameEntry()
{
    // A save whose answer was lost may have reached the service: "Gider Ekle" again carries the
    // same key until a save succeeds, so the service keeps one entry; the next entry has its own.
    Fixture<ExpensesScreen> f;
    // A refusal plays the part of the lost answer: to the screen both are a save that did not
    // succeed.
    f.service.writeAnswer = StubResponse::json(409, {{"message", "Kayıt kilitli"}});
    f.field("expenseAmount")->setText(QStringLiteral("12"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Kayıt kilitli"));
    f.service.writeAnswer.reset();
    // Pressed again without retyping, since the failed save kept the amount. After the success the
    // field is empty, so the third entry needs a new one.
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Gider eklendi"));
    f.ready();
    f.field("expenseAmount")->setText(QStringLiteral("13"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.writes("POST").size(), 3);
    const QList<StubRequest> posts = f.writes("POST");
    // Checked first, because two missing headers would be equal and the next comparison would pass
    // without any key being sent.
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    QVERIFY(posts[2].header("Idempotency-Key") != posts[0].header("Idempotency-Key"));
}

void ExpenseScreensTest::renameAndDeleteACategory_data()
{
    QTest::addColumn<bool>("yearly");
    QTest::newRow("monthly") << false;
    QTest::newRow("yearly") << true;
}

void ExpenseScreensTest::renameAndDeleteACategory()
{
    QFETCH(bool, yearly);
    // The screen type is a template argument fixed at compile time, so the row's value can only
    // choose between two instantiations.
    if (yearly)
        renameAndDeleteCategories<YearlyExpensesScreen>();
    else
        renameAndDeleteCategories<ExpensesScreen>();
}

void ExpenseScreensTest::yearlySavesUnderTheShownYear()
{
    Fixture<YearlyExpensesScreen> f(yearGroup());
    QVERIFY(!f.screen->template findChild<AppDateField*>());
    clickCard(f.screen, QStringLiteral("expenseGroupHeader"));
    clickNamed(f.screen, QStringLiteral("editExpense_e7"));
    QCOMPARE(f.message(), QStringLiteral("Yıllık gider düzenleniyor"));
    // Another year is chosen while the edit is open: the expense moves there.
    auto* years = findNamed<QComboBox>(f.screen, QStringLiteral("yearBox"));
    // Index 2 is two years before the current one, so in 2026 it would be 2024. The stub returns
    // the same group whatever the year, so the edited expense is still listed after the change.
    years->setCurrentIndex(2);
    emit years->activated(2);
    const int shown = f.screen->shownYear();
    QCOMPARE(shown, QDate::currentDate().year() - 2);
    f.ready();
    // Choosing a year loads that year's expenses, and this load must not drop the open edit or its
    // category.
    QCOMPARE(f.screen->editingId(), QStringLiteral("e7"));
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c2"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.writes("PATCH").size(), 1);
    QCOMPARE(f.writes("PATCH").first().path, QStringLiteral("/finance/yearly-expenses/e7"));
    // The year sent is the one shown, not the 2026 the expense came with. The description goes as
    // "" although the expense never had one, because an update includes the key.
    QCOMPARE(QString::fromUtf8(f.writes("PATCH").first().body),
             QStringLiteral("{\"categoryId\":\"c2\",\"amount\":150.0,\"year\":%1,\"description\":\"\"}").arg(shown));
    QTRY_COMPARE(f.message(), QStringLiteral("Yıllık gider güncellendi"));
    f.ready();
    f.field("expenseAmount")->setText(QStringLiteral("60000"));
    clickNamed(f.screen, QStringLiteral("expenseSave"));
    QTRY_COMPARE(f.writes("POST").size(), 1);
    // The update ended the edit, so this save is a POST; the category and the shown year carry
    // over. "60000" has no decimal part and goes out as an integer, unlike 150.0 above.
    QCOMPARE(QString::fromUtf8(f.writes("POST").first().body),
             QStringLiteral("{\"categoryId\":\"c2\",\"amount\":60000,\"year\":%1}").arg(shown));
    QTRY_COMPARE(f.message(), QStringLiteral("Yıllık gider eklendi"));
}

void ExpenseScreensTest::yearlyRowsAndTexts()
{
    Fixture<YearlyExpensesScreen> f(yearGroup());
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseTotalTitle")),
             QString::number(f.screen->shownYear()) + QStringLiteral(" Toplam Yıllık Gider"));
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseTotal")), QStringLiteral("150,00 ₺"));
    QCOMPARE(textOf(f.screen, QStringLiteral("expenseRowAmount")), QStringLiteral("150,00 ₺"));
    QVERIFY(!findNamed<QLabel>(f.screen, QStringLiteral("expenseRowDetail")));  // no description: one line
    QCOMPARE(findNamed<QComboBox>(f.screen, QStringLiteral("yearBox"))->count(), 6);
    // The stub keeps reporting a total of 150.00, so the empty text must follow from the missing
    // groups and not from the total.
    f.service.groups = json::array();
    f.screen->reload();
    f.ready();
    QTRY_COMPARE(textOf(f.screen, QStringLiteral("expenseEmpty")), QStringLiteral("Bu yıl için gider kaydı yok."));
}

// Supplies `main` with an application object, which widgets need. The generated file below is
// included because the `Q_OBJECT` class is defined in this source file and not in a header.
QTEST_MAIN(ExpenseScreensTest)
#include "test_expense_screens.moc"
