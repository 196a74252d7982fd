// The care record form: creation with a type, the date rules, editing a date, failures, and the
// page closing itself (with the reminder upkeep started) after a save.
#include <QAccessible>
#include <QComboBox>
#include <QtTest>

#include "calendar/auto_sync_service.h"
#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screens/care/care_record_form_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The order matters as much as the content: the tests pick a type by combo index. Index 1 is
// Brusella, so a save after setCurrentIndex(1) has to carry the id t2.
json twoTypes()
{
    return json::array({{{"id", "t1"}, {"name", "Şap"}, {"intervalDays", 180}},
                        {{"id", "t2"}, {"name", "Brusella"}, {"intervalDays", 365}}});
}

// Stands for an existing record when the form is opened for editing or deleting. Its id becomes
// the end of the PATCH and DELETE paths, its name fills the locked type field and the delete
// question, and 2024-03-05 shows up as 05.03.2024.
CareRecordSummary record()
{
    return CareRecordSummary{QStringLiteral("r7"), QStringLiteral("Şap"), QDate(2024, 3, 5), QDate(2024, 9, 1)};
}

// Takes the counter by value, so the coroutine holds its own share of it and can still write to it
// after the hook that started it has been replaced.
QCoro::Task<SyncSettings> countedLoad(std::shared_ptr<int> runs)
{
    ++*runs;
    co_return SyncSettings{};
}

// Types real key presses, so the field's own input handling runs for them. Callers pass bare
// digits: 05032024 ends up as 05.03.2024. The field is cleared first because an edit form opens
// with a date already in it.
void setDate(QWidget& screen, const QString& typed)
{
    auto* field = findNamed<QLineEdit>(&screen, QStringLiteral("dateFieldInput"));
    field->clear();
    QTest::keyClicks(field, typed);
}

}  // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test function. A
// row therefore starts with a fresh counter and its own load hook, and builds its own stub, client
// and form.
class CareRecordFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    void init();
    // Also runs after a row that failed, so the counting hook does not stay installed in the
    // shared service for the next one.
    void cleanup() { AutoSyncService::configureShared({}); }
    void typeStates_data();
    void typeStates();
    void submitRules_data();
    void submitRules();
    void savesClosesAndStartsTheUpkeep_data();
    void savesClosesAndStartsTheUpkeep();
    void failuresStayOnTheForm_data();
    void failuresStayOnTheForm();
    void everyButtonIsNamed();
    void deletingAsksThenRemovesTheRecord_data();
    void deletingAsksThenRemovesTheRecord();

private:
    // Number of times the shared sync service asked for its settings in the current row. The tests
    // read it as the sign that the reminder upkeep was started: 1 after a successful save or
    // delete, 0 after a failed save.
    std::shared_ptr<int> _syncRuns;
};

void CareRecordFormTest::init()
{
    _syncRuns = std::make_shared<int>(0);
    AutoSyncService::Hooks hooks;
    auto runs = _syncRuns;
    // The lambda captures the pointer rather than this. A load that starts late then still adds to
    // the counter of the row it belongs to, not to the one init() has made for the next row.
    hooks.loadSettings = [runs] { return countedLoad(runs); };
    AutoSyncService::configureShared(hooks);
}

void CareRecordFormTest::typeStates_data()
{
    QTest::addColumn<bool>("vaccine");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("state");  // empty: the form is shown
    QTest::newRow("no vaccine types") << true << 200 << QByteArray("[]")
                                      << QStringLiteral("Önce bir aşı türü tanımlamalısınız");
    QTest::newRow("no vitamin types") << false << 200 << QByteArray("[]")
                                      << QStringLiteral("Önce bir vitamin türü tanımlamalısınız");
    QTest::newRow("failed") << true << 503 << QByteArray(R"({"message":"Bakımda"})")
                            << QStringLiteral("Hata: Exception: Bakımda");
    QTest::newRow("types") << false << 200 << QByteArray::fromStdString(twoTypes().dump()) << QString();
}

// Follows the form from its loading state to one of two ends: a message in place of the form, or
// the form with the types filled in. The row's state column decides which end is expected.
void CareRecordFormTest::typeStates()
{
    QFETCH(bool, vaccine);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, state);
    HttpStub stub;
    // Only the list of the row's own kind is registered, so a form that asked for the other kind's
    // types would not reach the expected state.
    stub.on("GET", vaccine ? "/vaccine-types" : "/vitamin-types",
            StubResponse::text(status, answer, "application/json"));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    std::unique_ptr<CareRecordFormScreen> form;
    if (vaccine)
        form = std::make_unique<VaccineRecordFormScreen>(api, QStringLiteral("a1"), std::nullopt);
    else
        form = std::make_unique<VitaminRecordFormScreen>(api, QStringLiteral("a1"), std::nullopt);
    form->show();
    QCOMPARE(form->title(), vaccine ? QStringLiteral("Aşı Kaydı Ekle") : QStringLiteral("Vitamin Kaydı Ekle"));
    // No event loop has run since show(), so the type list cannot have been handled yet and the
    // loading state must still be there.
    QVERIFY(shownNamed(form.get(), QStringLiteral("loading")));
    if (!state.isEmpty()) {
        QTRY_COMPARE(shownStateText(form.get()), state);
        // Without a type there is nothing valid to save, so the button has to stay hidden along
        // with the rest of the form.
        QVERIFY(!findNamed<QWidget>(form.get(), QStringLiteral("saveButton"))->isVisible());
        return;
    }
    // The combo already exists while the list is loading; it only becomes visible once the types
    // are in. That is why it can be looked up first and waited for afterwards.
    auto* combo = findNamed<QComboBox>(form.get(), QStringLiteral("typeCombo"));
    QTRY_VERIFY(combo->isVisible());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(1), QStringLiteral("Brusella"));
    QCOMPARE(combo->currentIndex(), -1);  // nothing chosen at first
    QCOMPARE(textOf(form.get(), QStringLiteral("dateFieldInput")), QString());
    QCOMPARE(textOf(form.get(), QStringLiteral("saveButton")), QStringLiteral("Kaydet"));
}

// Each row breaks one rule only: either no type is chosen (index -1) and the date is good, or a
// type is chosen and the date is bad. Which message wins when both are wrong is not fixed here.
void CareRecordFormTest::submitRules_data()
{
    QTest::addColumn<bool>("vaccine");
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("error");
    QTest::newRow("no vaccine type") << true << -1 << "05032024" << QStringLiteral("Lütfen aşı türü seçin");
    QTest::newRow("no vitamin type") << false << -1 << "05032024" << QStringLiteral("Lütfen vitamin türü seçin");
    QTest::newRow("empty date") << true << 0 << "" << QStringLiteral("Uygulama tarihi: Tarih girin");
    // Four digits are an unfinished date and get the format message. The next row has all eight
    // digits, but 2023 is not a leap year, so 29.02.2023 gets the invalid date message instead.
    QTest::newRow("partial date") << true << 0 << "0503"
                                  << QStringLiteral("Uygulama tarihi: Tarihi GG.AA.YYYY biçiminde girin");
    QTest::newRow("impossible date") << false << 1 << "29022023" << QStringLiteral("Uygulama tarihi: Geçersiz tarih");
}

// Rejected input has to be stopped on the form: the error appears at once and no record request
// goes out.
void CareRecordFormTest::submitRules()
{
    QFETCH(bool, vaccine);
    QFETCH(int, typeIndex);
    QFETCH(QString, date);
    QFETCH(QString, error);
    HttpStub stub;
    stub.on("GET", vaccine ? "/vaccine-types" : "/vitamin-types", StubResponse::json(200, twoTypes()));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    std::unique_ptr<CareRecordFormScreen> form;
    if (vaccine)
        form = std::make_unique<VaccineRecordFormScreen>(api, QStringLiteral("a1"), std::nullopt);
    else
        form = std::make_unique<VitaminRecordFormScreen>(api, QStringLiteral("a1"), std::nullopt);
    form->show();
    auto* combo = findNamed<QComboBox>(form.get(), QStringLiteral("typeCombo"));
    // An index set on an empty combo would be dropped, so the choice has to wait until both types
    // are in.
    QTRY_COMPARE(combo->count(), 2);
    combo->setCurrentIndex(typeIndex);
    setDate(*form, date);
    clickNamed(form.get(), QStringLiteral("saveButton"));
    // Compared without retrying, since the rules are checked during the click itself and need no
    // answer from the service.
    QCOMPARE(textOf(form.get(), QStringLiteral("formError")), error);
    QVERIFY(findNamed<QLabel>(form.get(), QStringLiteral("formError"))->isVisible());
    QCOMPARE(textOf(form.get(), QStringLiteral("dateFieldHelper")), QString());  // no message under the field
    // Leaves time for a wrongly sent save to reach the stub. Checked right after the click, the
    // count below could pass too early.
    QTest::qWait(50);
    QCOMPARE(stub.requests().size(), 1);  // only the type list
}

void CareRecordFormTest::savesClosesAndStartsTheUpkeep_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // Counted from today so that the row stays in the future whenever the tests run. The dots are
    // removed because setDate() types digits only, while the expected body needs the same day in
    // the service's format.
    const QDate future = todayDateOnly().addDays(30);
    QTest::newRow("new vaccine, future date") << "vaccine" << formatTrDate(future).remove(QLatin1Char('.'))
                                              << QByteArray("POST") << QStringLiteral("/vaccine-records")
                                              << QByteArray(R"({"animalId":"a1","vaccineTypeId":"t2","givenDate":")" +
                                                            formatApiDate(future).toUtf8() + R"("})");
    QTest::newRow("new vitamin") << "vitamin"
                                 << "05032024" << QByteArray("POST") << QStringLiteral("/vitamin-records")
                                 << QByteArray(R"({"animalId":"a1","vitaminTypeId":"t2","givenDate":"2024-03-05"})");
    QTest::newRow("vaccine date corrected")
        << "vaccine-edit"
        << "06032024" << QByteArray("PATCH") << QStringLiteral("/vaccine-records/r7")
        << QByteArray(R"({"givenDate":"2024-03-06"})");
    // An empty date column means that nothing is typed. The update still sends givenDate, with the
    // day the record already had.
    QTest::newRow("vitamin date kept") << "vitamin-edit" << QString() << QByteArray("PATCH")
                                       << QStringLiteral("/vitamin-records/r7")
                                       << QByteArray(R"({"givenDate":"2024-03-05"})");
}

// Runs the form inside a page stack, as closing itself needs a page underneath to return to. It
// then checks the whole chain: one request, the page gone, the result handed to whoever pushed it,
// and the upkeep started once.
void CareRecordFormTest::savesClosesAndStartsTheUpkeep()
{
    QFETCH(QString, mode);
    QFETCH(QString, date);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    // The mode carries two facts: "vaccine-edit" gives editing and vaccine both true, "vitamin"
    // gives both false.
    const bool editing = mode.endsWith(QLatin1String("-edit"));
    const bool vaccine = mode.startsWith(QLatin1String("vaccine"));
    HttpStub stub;
    stub.on("GET", vaccine ? "/vaccine-types" : "/vitamin-types", StubResponse::json(200, twoTypes()));
    // The answer holds nothing but an id, so the form must be able to finish without reading the
    // saved record back from it.
    stub.on(method, path, StubResponse::json(editing ? 200 : 201, {{"id", "ignored"}}));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    PageStack stack;
    stack.setFirstPage(new QWidget);
    const std::optional<CareRecordSummary> summary = editing ? std::optional(record()) : std::nullopt;
    // The two branches create different classes, and the conditional operator needs one common
    // type. Casting the first to the base lets the second convert to it.
    CareRecordFormScreen* form = vaccine
        ? static_cast<CareRecordFormScreen*>(new VaccineRecordFormScreen(api, QStringLiteral("a1"), summary))
        : new VitaminRecordFormScreen(api, QStringLiteral("a1"), summary);
    // Turns null when the form is destroyed, which is how the test sees the page close. After that
    // point the plain form pointer must not be used any more.
    QPointer<CareRecordFormScreen> alive(form);
    // The pushed task ends when the page closes and yields the value it closed with, checked below
    // to be true.
    auto closed = startTask(stack.push(form));
    stack.show();
    // Nothing is waited for here: an edit form takes its type name from the record and does not
    // request the type list.
    if (editing) {
        QCOMPARE(form->title(),
                 vaccine ? QStringLiteral("Aşı Kaydını Düzenle") : QStringLiteral("Vitamin Kaydını Düzenle"));
        auto* type = findNamed<QLineEdit>(form, QStringLiteral("typeNameField"));
        QCOMPARE(type->text(), QStringLiteral("Şap"));
        QVERIFY(!type->isEnabled());
        QCOMPARE(textOf(form, QStringLiteral("dateFieldInput")), QStringLiteral("05.03.2024"));
        QCOMPARE(textOf(form, QStringLiteral("saveButton")), QStringLiteral("Güncelle"));
    } else {
        auto* combo = findNamed<QComboBox>(form, QStringLiteral("typeCombo"));
        QTRY_COMPARE(combo->count(), 2);
        combo->setCurrentIndex(1);
    }
    if (!date.isEmpty()) setDate(*form, date);
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY(alive.isNull());  // closed itself
    const auto sent = stub.requests(method, path);
    QCOMPARE(sent.size(), 1);
    // The body is compared byte by byte, so the order of the fields counts as well as their
    // values.
    QCOMPARE(sent.first().body, body);
    QCOMPARE(stack.depth(), 1);
    QTRY_VERIFY(closed->finished);
    QCOMPARE(closed->value->toBool(), true);
    QTRY_COMPARE(*_syncRuns, 1);
    // An edit sends only its PATCH; a creation sends the GET for the types and then its POST.
    QCOMPARE(stub.requests().size(), editing ? 1 : 2);  // the upkeep sends nothing on the desktop
}

void CareRecordFormTest::failuresStayOnTheForm_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("error");
    QTest::newRow("creation") << false << QStringLiteral("Kayıt eklenemedi: Exception: Hayvan bulunamadı.");
    QTest::newRow("update") << true << QStringLiteral("Kayıt güncellenemedi: Exception: Hayvan bulunamadı.");
}

// The form stands alone here, without a page stack, because it is expected to stay open. After the
// refusal it must be usable again with the input intact, and the upkeep must not have started.
void CareRecordFormTest::failuresStayOnTheForm()
{
    QFETCH(bool, editing);
    QFETCH(QString, error);
    HttpStub stub;
    stub.on("GET", "/vaccine-types", StubResponse::json(200, twoTypes()));
    // The delay keeps the save under way long enough for the disabled button and its progress text
    // to be seen before the refusal arrives.
    stub.on("POST", "/vaccine-records", StubResponse::json(404, {{"message", "Hayvan bulunamadı."}}).delayed(80));
    stub.on("PATCH", "/vaccine-records/r7", StubResponse::json(404, {{"message", "Hayvan bulunamadı."}}).delayed(80));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    VaccineRecordFormScreen form(api, QStringLiteral("a1"), editing ? std::optional(record()) : std::nullopt);
    form.show();
    if (!editing) {
        auto* combo = findNamed<QComboBox>(&form, QStringLiteral("typeCombo"));
        QTRY_COMPARE(combo->count(), 2);
        combo->setCurrentIndex(0);
        setDate(form, QStringLiteral("05032024"));
    }
    clickNamed(&form, QStringLiteral("saveButton"));
    QVERIFY(!findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());  // saving
    QCOMPARE(textOf(&form, QStringLiteral("saveButton")),
             editing ? QStringLiteral("Güncelleniyor…") : QStringLiteral("Kaydediliyor…"));
    QTRY_COMPARE(textOf(&form, QStringLiteral("formError")), error);
    QVERIFY(findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(textOf(&form, QStringLiteral("saveButton")),
             editing ? QStringLiteral("Güncelle") : QStringLiteral("Kaydet"));
    QCOMPARE(textOf(&form, QStringLiteral("dateFieldInput")), QStringLiteral("05.03.2024"));
    QCOMPARE(*_syncRuns, 0);
    if (!editing) {
        // "Kaydet" again is the same record: it carries the same key.
        clickNamed(&form, QStringLiteral("saveButton"));
        // This waits for the second request to arrive, not for its answer. The last line of the
        // block then waits for the refusal too, so the form is not destroyed in the middle of a
        // save.
        QTRY_COMPARE(stub.requests("POST", "/vaccine-records").size(), 2);
        const auto posts = stub.requests("POST", "/vaccine-records");
        QVERIFY(!posts.at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.at(1).header("Idempotency-Key"), posts.at(0).header("Idempotency-Key"));
        QTRY_VERIFY(findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
    }
}

void CareRecordFormTest::everyButtonIsNamed()
{
    // A screen reader announces a button by its name; an icon with a tool tip has none.
    HttpStub stub;
    stub.on("GET", "/vaccine-types", StubResponse::json(200, twoTypes()));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    VaccineRecordFormScreen form(api, QStringLiteral("a1"), std::nullopt);
    form.show();
    QTRY_COMPARE(findNamed<QComboBox>(&form, QStringLiteral("typeCombo"))->count(), 2);
    const auto buttons = form.findChildren<QAbstractButton*>();
    // With no buttons found the loop below would check nothing and still pass.
    QVERIFY(!buttons.isEmpty());
    for (QAbstractButton* button : buttons) {
        // Hidden buttons are skipped, which is why the type list is awaited first: by then the
        // form with its buttons is on display.
        if (!button->isVisible()) continue;
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
        QVERIFY(access);
        QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(findNamed<QAbstractButton>(&form, QStringLiteral("back")))
                 ->text(QAccessible::Name),
             QStringLiteral("Geri"));
}

QTEST_MAIN(CareRecordFormTest)
#include "test_care_record_form.moc"

void CareRecordFormTest::deletingAsksThenRemovesTheRecord_data()
{
    QTest::addColumn<bool>("vaccine");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");  // empty: the page closed
    QTest::newRow("vaccine removed") << true << true << 204 << "";
    QTest::newRow("vitamin removed") << false << true << 204 << "";
    // The "-" is a marker and not a message: it tells the test that neither a closed page nor an
    // error is expected. The 204 is never used in this row.
    QTest::newRow("declined: nothing sent") << true << false << 204 << "-";
    QTest::newRow("refused") << true << true << 404 << "Kayıt silinemedi: Exception: Kayıt bulunamadı.";
}

// Opens the form on an existing record, answers the question, and then takes one of three ends:
// closed after the removal, untouched after a no, or still open with the error after a refusal.
void CareRecordFormTest::deletingAsksThenRemovesTheRecord()
{
    QFETCH(bool, vaccine);
    QFETCH(bool, yes);
    QFETCH(int, status);
    QFETCH(QString, error);
    const QString path = vaccine ? QStringLiteral("/vaccine-records/r7") : QStringLiteral("/vitamin-records/r7");
    HttpStub stub;
    stub.on("DELETE", path.toUtf8(),
            status == 204 ? StubResponse::text(204, {}) : StubResponse::json(status, {{"message", "Kayıt bulunamadı."}}));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    PageStack stack;
    stack.setFirstPage(new QWidget);
    CareRecordFormScreen* form = vaccine
        ? static_cast<CareRecordFormScreen*>(new VaccineRecordFormScreen(api, QStringLiteral("a1"), record()))
        : new VitaminRecordFormScreen(api, QStringLiteral("a1"), record());
    QPointer<CareRecordFormScreen> alive(form);
    (void)stack.push(form);
    stack.show();
    clickNamed(form, QStringLiteral("recordDelete"));
    ConfirmDialog* dialog = nullptr;
    // The dialog appears some time after the click, so the search is repeated, assigning the
    // pointer on each try, until it is found and visible.
    QTRY_VERIFY((dialog = form->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(textOf(dialog, QStringLiteral("confirmMessage")),
             (vaccine ? QStringLiteral("Şap aşı kaydı (05.03.2024) silinsin mi? Hatırlatmaları da silinir.")
                      : QStringLiteral("Şap vitamin kaydı (05.03.2024) silinsin mi? Hatırlatmaları da silinir.")));
    if (yes)
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    else
        dialog->reject();
    // reject() dismisses the dialog without pressing a button, and must count as a no. Each
    // outcome below is then read from the form and from the requests the stub received.
    if (error.isEmpty()) {
        QTRY_VERIFY(alive.isNull());
        QCOMPARE(stub.requests("DELETE", path.toUtf8()).size(), 1);
        QTRY_COMPARE(*_syncRuns, 1);  // the reminders are brought up to date
        return;
    }
    if (error == QLatin1String("-")) {
        QTest::qWait(50);
        QVERIFY(!alive.isNull());
        // Since an edit form loads no type list, not even a GET may be there; any request at all
        // would be a mistake.
        QVERIFY(stub.requests().isEmpty());
        return;
    }
    QTRY_COMPARE(textOf(form, QStringLiteral("formError")), error);
    QVERIFY(!alive.isNull());
}

