// The care type screen: the list's states, adding, editing and deleting types, and the way to
// the bulk application.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "screens/care/care_type_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Lets json be used as a test data column and read back with QFETCH. It has to stand outside the
// namespaces and before the first use of the column.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// Leaves out the reminder when there is none and the record count when it is 0, so the screen has
// to cope with the missing fields. type("t1", "Şap", 180) gives only id, name and intervalDays.
json type(const char* id, const char* name, int interval, std::optional<int> reminder = std::nullopt, int records = 0)
{
    json t{{"id", id}, {"name", name}, {"intervalDays", interval}};
    if (reminder) t["reminderIntervalDays"] = *reminder;
    if (records) t["recordCount"] = records;
    return t;
}

// A service that keeps the types it is given, so a reload shows what was added.
struct TypeService {
    HttpStub stub;
    // The list sent for every GET, whatever its path. Tests also change it directly to decide what
    // the next load will show.
    json types = json::array();
    std::optional<StubResponse> writeAnswer;  // replaces the answer of every write when set

    // The handler keeps a pointer to this object, so a TypeService must stay where it was created
    // and outlive the requests. It reads types and writeAnswer anew for each request, which lets a
    // test change them between two steps.
    TypeService()
    {
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            // Reads are answered before writeAnswer is looked at, so a test can make writes fail
            // while the list goes on loading.
            if (r.method == "GET") return StubResponse::json(200, types);
            if (writeAnswer) return *writeAnswer;
            if (r.method == "POST") {
                json body = r.json();
                // The id comes from the length of the list before the new type is added: on an
                // empty list the first type becomes n0 and the second n1. The reminder is not
                // copied, so an added type comes back without one.
                json created{{"id", "n" + std::to_string(types.size())},
                             {"name", body["name"]},
                             {"intervalDays", body["intervalDays"]}};
                types.push_back(created);
                return StubResponse::json(201, created);
            }
            // The type stays in the list after a DELETE. A test that wants it gone after the
            // reload has to take it out of types itself.
            if (r.method == "DELETE") return StubResponse::text(204, "");
            return StubResponse::json(200, r.json().contains("name") ? type("t1", "x", 1) : json::object());
        });
    }
    // Counts by method alone, over all paths; each comparison adds 1 or 0. Tests that care about
    // the path ask the stub for its requests instead.
    int count(const QByteArray& method) const
    {
        int n = 0;
        for (const auto& r : stub.requests()) n += r.method == method;
        return n;
    }
};

// Gives false for a row that does not exist yet as well as for a hidden one, so it can be polled
// while the list is loading or being rebuilt.
bool rowShown(const QWidget& screen, const QString& id)
{
    auto* row = findNamed<QWidget>(&screen, QStringLiteral("typeRow_") + id);
    return row && row->isVisible();
}

QString stateText(const QWidget& screen) { return shownStateText(&screen); }

}  // namespace

// The tests work from the outside: they fill in fields and click buttons found by object name,
// then compare the texts on the screen with the requests the service received.
class CareTypeScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    void listStates_data();
    void listStates();
    void addWithoutReminder();
    void addInputRules_data();
    void addInputRules();
    void addFailureKeepsTheInput();
    void theAddKeyIsKeptUntilTheTypeIsAdded();
    void editUnchangedSendsReminderZero();
    void editOutcomes_data();
    void editOutcomes();
    void deleteQuestion_data();
    void deleteQuestion();
    void deleteConfirmedAndFailed();
    void bulkButtonOpensTheKindsBulkScreen();
};

void CareTypeScreenTest::listStates_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<json>("answer");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("detail");  // of the first row, when rows are shown
    // The first type has no reminder and must read as 0 days; the second brings its own 14.
    // Together they cover both ways the detail line is filled.
    QTest::newRow("two types") << 200 << json::array({type("t1", "Şap", 180), type("t2", "Brusella", 365, 14, 3)})
                               << QString() << QStringLiteral("Tekrar: 180 gün — Bildirim: 0 gün");
    QTest::newRow("empty") << 200 << json::array() << QStringLiteral("Henüz tür tanımlanmadı") << QString();
    QTest::newRow("service error") << 500 << json{{"message", "Sunucu hatası"}}
                                   << QStringLiteral("Hata: Exception: Sunucu hatası") << QString();
    // The status is 200 but the list is wrapped in an object. That must end as an error, not as an
    // empty list.
    QTest::newRow("not a list") << 200 << json{{"data", json::array()}}
                                << QStringLiteral("Hata: FormatException: CareType listesi bir dizi değil.")
                                << QString();
}

// An empty detail column means that a message is expected instead of rows, so the row data also
// picks the branch.
void CareTypeScreenTest::listStates()
{
    QFETCH(int, status);
    QFETCH(json, answer);
    QFETCH(QString, state);
    QFETCH(QString, detail);
    HttpStub stub;
    // The short delay makes sure that the loading state is still there when it is checked after
    // show().
    stub.on("GET", "/vaccine-types", StubResponse::json(status, answer).delayed(50));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.resize(1000, 760);
    screen.show();
    QCOMPARE(screen.title(), QStringLiteral("Aşı Türleri"));
    QVERIFY(shownNamed(&screen, QStringLiteral("loading")));
    if (detail.isEmpty()) {
        QTRY_COMPARE(stateText(screen), state);
        return;
    }
    QTRY_VERIFY(rowShown(screen, QStringLiteral("t2")));
    QCOMPARE(textOf(&screen, QStringLiteral("typeName_t1")), QStringLiteral("Şap"));
    QCOMPARE(textOf(&screen, QStringLiteral("typeDetail_t1")), detail);
    QCOMPARE(textOf(&screen, QStringLiteral("typeDetail_t2")), QStringLiteral("Tekrar: 365 gün — Bildirim: 14 gün"));
    QCOMPARE(findNamed<QToolButton>(&screen, QStringLiteral("editType_t1"))->toolTip(), QStringLiteral("Düzenle"));
    QCOMPARE(findNamed<QToolButton>(&screen, QStringLiteral("deleteType_t1"))->toolTip(), QStringLiteral("Sil"));
}

// Covers the full round of adding: the post, the cleared fields, and the reload that brings the
// new row with the id chosen by the service.
void CareTypeScreenTest::addWithoutReminder()
{
    TypeService service;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VitaminTypeScreen screen(api);
    screen.show();
    // The first load has to be over before anything is added; otherwise the two loads counted at
    // the end could not be told apart.
    QTRY_COMPARE(stateText(screen), QStringLiteral("Henüz tür tanımlanmadı"));
    replaceText(&screen, QStringLiteral("typeNameField"), QStringLiteral("AD3E"));
    replaceText(&screen, QStringLiteral("intervalField"), QStringLiteral("180"));
    clickNamed(&screen, QStringLiteral("addButton"));
    QTRY_VERIFY(rowShown(screen, QStringLiteral("n0")));
    const auto posts = service.stub.requests("POST", "/vitamin-types");
    QCOMPARE(posts.size(), 1);
    // An empty reminder is left out of the body, not sent as 0.
    QCOMPARE(posts.first().body, QByteArray(R"({"name":"AD3E","intervalDays":180})"));
    for (const char* field : {"typeNameField", "intervalField", "reminderField"})
        QCOMPARE(textOf(&screen, QString::fromLatin1(field)), QString());
    QCOMPARE(service.count("GET"), 2);  // the first load and the reload after adding
    QVERIFY(findNamed<QPushButton>(&screen, QStringLiteral("addButton"))->isEnabled());
}

void CareTypeScreenTest::addInputRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("reminder");
    QTest::addColumn<QString>("error");  // empty: sent
    QTest::addColumn<QByteArray>("body");
    const QString rule = QStringLiteral("Lütfen ad ve geçerli bir tekrar aralığı girin");
    QTest::newRow("letters as interval") << "Şap"
                                         << "altı ay"
                                         << "" << rule << QByteArray();
    QTest::newRow("empty name") << ""
                                << "180"
                                << "7" << rule << QByteArray();
    QTest::newRow("empty interval") << "Şap"
                                    << ""
                                    << "" << rule << QByteArray();
    // Only the name and the interval can stop an add. A reminder that is not a number is treated
    // as if none had been given, and the type is sent without it.
    QTest::newRow("reminder not a number")
        << "Şap"
        << "180"
        << "bir hafta" << QString() << QByteArray(R"({"name":"Şap","intervalDays":180})");
    // The form checks that the interval is a number, not that it makes sense: 0 and -2 go out as
    // they are, and the spaces around the name are kept.
    QTest::newRow("name kept as typed, zero and negatives sent")
        << " Şap "
        << "0"
        << "-2" << QString() << QByteArray(R"({"name":" Şap ","intervalDays":0,"reminderIntervalDays":-2})");
}

// The error column picks the branch: with a message nothing may be sent and the input stays,
// without one exactly one post with the expected body has to arrive.
void CareTypeScreenTest::addInputRules()
{
    QFETCH(QString, name);
    QFETCH(QString, interval);
    QFETCH(QString, reminder);
    QFETCH(QString, error);
    QFETCH(QByteArray, body);
    TypeService service;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_COMPARE(service.count("GET"), 1);
    replaceText(&screen, QStringLiteral("typeNameField"), name);
    replaceText(&screen, QStringLiteral("intervalField"), interval);
    replaceText(&screen, QStringLiteral("reminderField"), reminder);
    clickNamed(&screen, QStringLiteral("addButton"));
    if (!error.isEmpty()) {
        QCOMPARE(textOf(&screen, QStringLiteral("formError")), error);
        QVERIFY(findNamed<QLabel>(&screen, QStringLiteral("formError"))->isVisible());
        // Gives a wrongly sent post time to arrive before the count is checked.
        QTest::qWait(50);
        QCOMPARE(service.count("POST"), 0);
        QCOMPARE(textOf(&screen, QStringLiteral("intervalField")), interval);
        return;
    }
    QTRY_COMPARE(service.count("POST"), 1);
    QCOMPARE(service.stub.requests("POST", "/vaccine-types").first().body, body);
}

// Checks the add in three steps: the rejected empty form, the add under way, and the refusal by
// the service. The typed name has to survive the last one so that it can be corrected.
void CareTypeScreenTest::addFailureKeepsTheInput()
{
    TypeService service;
    service.writeAnswer = StubResponse::json(409, {{"message", "Bu ad zaten kayıtlı."}});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    // An earlier input error is cleared when the add starts.
    clickNamed(&screen, QStringLiteral("addButton"));
    replaceText(&screen, QStringLiteral("typeNameField"), QStringLiteral("Şap"));
    replaceText(&screen, QStringLiteral("intervalField"), QStringLiteral("180"));
    clickNamed(&screen, QStringLiteral("addButton"));
    // Read straight after the click, before the event loop can deliver the refusal that enables
    // the button again.
    QVERIFY(!findNamed<QPushButton>(&screen, QStringLiteral("addButton"))->isEnabled());  // saving
    QCOMPARE(findNamed<QPushButton>(&screen, QStringLiteral("addButton"))->text(), QStringLiteral("Ekleniyor…"));
    QVERIFY(!findNamed<QLabel>(&screen, QStringLiteral("formError"))->isVisible());
    QTRY_COMPARE(textOf(&screen, QStringLiteral("formError")),
                 QStringLiteral("Tür eklenemedi: Exception: Bu ad zaten kayıtlı."));
    QVERIFY(findNamed<QPushButton>(&screen, QStringLiteral("addButton"))->isEnabled());
    QCOMPARE(findNamed<QPushButton>(&screen, QStringLiteral("addButton"))->text(), QStringLiteral("Ekle"));
    QCOMPARE(textOf(&screen, QStringLiteral("typeNameField")), QStringLiteral("Şap"));
}

// The key lets the service recognise a repeated add as the same one. It therefore has to outlive a
// failed attempt, but must not be carried over to the next type.
void CareTypeScreenTest::theAddKeyIsKeptUntilTheTypeIsAdded()
{
    TypeService service;
    service.writeAnswer = StubResponse::json(503, {{"message", "Bakımda."}});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_COMPARE(service.count("GET"), 1);
    // Fills in the fields again each time, since a successful add empties them. Typing the same
    // values once more must not count as a new type.
    const auto add = [&](const QString& name) {
        replaceText(&screen, QStringLiteral("typeNameField"), name);
        replaceText(&screen, QStringLiteral("intervalField"), QStringLiteral("180"));
        clickNamed(&screen, QStringLiteral("addButton"));
    };
    add(QStringLiteral("Şap"));
    QTRY_COMPARE(textOf(&screen, QStringLiteral("formError")), QStringLiteral("Tür eklenemedi: Exception: Bakımda."));
    // From here on posts succeed and are stored, so the second attempt produces the row n0.
    service.writeAnswer.reset();
    add(QStringLiteral("Şap"));  // again: the same type
    QTRY_VERIFY(rowShown(screen, QStringLiteral("n0")));
    add(QStringLiteral("Brusella"));  // another type
    QTRY_VERIFY(rowShown(screen, QStringLiteral("n1")));
    const auto posts = service.stub.requests("POST", "/vaccine-types");
    QCOMPARE(posts.size(), 3);
    QVERIFY(!posts.at(0).header("Idempotency-Key").isEmpty());
    // The first two posts share a key because the first one failed. The third follows a success
    // and names another type, so its key has to be a different one.
    QCOMPARE(posts.at(1).header("Idempotency-Key"), posts.at(0).header("Idempotency-Key"));
    QVERIFY(posts.at(2).header("Idempotency-Key") != posts.at(1).header("Idempotency-Key"));
}

// Saving the edit dialog without touching it still sends all three fields. A type without a
// reminder is shown with 0, and that 0 is then sent, whereas adding with an empty reminder leaves
// the field out.
void CareTypeScreenTest::editUnchangedSendsReminderZero()
{
    TypeService service;
    service.types = json::array({type("t1", "Şap", 180)});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_VERIFY(rowShown(screen, QStringLiteral("t1")));
    clickNamed(&screen, QStringLiteral("editType_t1"));
    QDialog* dialog = nullptr;
    // The dialog opens some time after the click. The search is repeated, storing the pointer on
    // each try, until the dialog is there and visible.
    QTRY_VERIFY((dialog = screen.findChild<QDialog*>(QStringLiteral("careTypeEditDialog"))) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Şap — Düzenle"));
    QCOMPARE(textOf(dialog, QStringLiteral("editName")), QStringLiteral("Şap"));
    QCOMPARE(textOf(dialog, QStringLiteral("editInterval")), QStringLiteral("180"));
    QCOMPARE(textOf(dialog, QStringLiteral("editReminder")), QStringLiteral("0"));
    clickNamed(dialog, QStringLiteral("editSave"));
    QTRY_COMPARE(service.count("PATCH"), 1);
    const StubRequest patch = service.stub.requests("PATCH", "/vaccine-types/t1").first();
    QCOMPARE(patch.body, QByteArray(R"({"name":"Şap","intervalDays":180,"reminderIntervalDays":0})"));
    // A successful update loads the list again: one GET when the screen opened and one after the
    // PATCH.
    QTRY_COMPARE(service.count("GET"), 2);
    QTRY_VERIFY(!screen.findChild<QDialog*>(QStringLiteral("careTypeEditDialog")));  // released
}

void CareTypeScreenTest::editOutcomes_data()
{
    QTest::addColumn<QString>("interval");  // typed over the prefilled value
    QTest::addColumn<QString>("reminder");
    QTest::addColumn<bool>("save");  // "Kaydet", else "Vazgeç"
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("patches");
    // The interval is changed before cancelling, so the row shows that a typed value is dropped
    // and neither sent nor reported.
    QTest::newRow("cancelled") << "90"
                               << "" << false << 200 << QString() << 0;
    // The dialog does not stay open for a correction: it closes, and the message appears on the
    // screen behind it.
    QTest::newRow("letters as interval") << "üç"
                                         << "" << true << 200
                                         << QStringLiteral("Lütfen ad ve geçerli bir tekrar aralığı girin") << 0;
    QTest::newRow("service refuses") << "90"
                                     << "5" << true << 400
                                     << QStringLiteral("Tür güncellenemedi: Exception: \"intervalDays\" geçersiz.")
                                     << 1;
}

// In each of these outcomes the dialog goes away and the list is not loaded again. They differ in
// whether a PATCH was sent and in the message left on the screen.
void CareTypeScreenTest::editOutcomes()
{
    QFETCH(QString, interval);
    QFETCH(QString, reminder);
    QFETCH(bool, save);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(int, patches);
    TypeService service;
    service.types = json::array({type("t1", "Şap", 180, 7)});
    // Only the refused row replaces the write answer. The other two are not meant to send a write
    // at all, which the patches column checks.
    if (status != 200) service.writeAnswer = StubResponse::json(status, {{"message", "\"intervalDays\" geçersiz."}});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_VERIFY(rowShown(screen, QStringLiteral("t1")));
    clickNamed(&screen, QStringLiteral("editType_t1"));
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<QDialog*>(QStringLiteral("careTypeEditDialog"))) && dialog->isVisible());
    replaceText(dialog, QStringLiteral("editInterval"), interval);
    replaceText(dialog, QStringLiteral("editReminder"), reminder);
    clickNamed(dialog, save ? QStringLiteral("editSave") : QStringLiteral("editCancel"));
    QTRY_VERIFY(!screen.findChild<QDialog*>(QStringLiteral("careTypeEditDialog")));
    // Leaves time for a PATCH to arrive and be answered. The error below is read only once, so it
    // has to be in place by then.
    QTest::qWait(50);
    QCOMPARE(service.count("PATCH"), patches);
    QCOMPARE(textOf(&screen, QStringLiteral("formError")), error);
    QCOMPARE(service.count("GET"), 1);  // nothing reloads without a successful update
}

// The question warns about the records that go with the type and names their number. With 0
// records type() leaves the count out, so a missing count must drop the warning as well.
void CareTypeScreenTest::deleteQuestion_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("question");
    QTest::newRow("12 records") << 12
                                << QStringLiteral("\"Şap\" silinsin mi? Bu türe ait 12 uygulama kaydı da silinecek.");
    QTest::newRow("1 record") << 1 << QStringLiteral("\"Şap\" silinsin mi? Bu türe ait 1 uygulama kaydı da silinecek.");
    QTest::newRow("no records") << 0 << QStringLiteral("\"Şap\" silinsin mi?");
}

// Ends by cancelling, which must remove the dialog and send no DELETE.
void CareTypeScreenTest::deleteQuestion()
{
    QFETCH(int, records);
    QFETCH(QString, question);
    TypeService service;
    service.types = json::array({type("t1", "Şap", 180, std::nullopt, records)});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_VERIFY(rowShown(screen, QStringLiteral("t1")));
    clickNamed(&screen, QStringLiteral("deleteType_t1"));
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(textOf(dialog, QStringLiteral("confirmTitle")), QStringLiteral("Silme Onayı"));
    QCOMPARE(textOf(dialog, QStringLiteral("confirmMessage")), question);
    QCOMPARE(dialog->actionButton()->text(), QStringLiteral("Sil"));
    QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Vazgeç"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!screen.findChild<ConfirmDialog*>());
    QTest::qWait(30);
    QCOMPARE(service.count("DELETE"), 0);
}

// Deletes the same type twice, first refused and then accepted, to show that a refusal leaves the
// row usable and that its message outlasts the later success.
void CareTypeScreenTest::deleteConfirmedAndFailed()
{
    TypeService service;
    service.types = json::array({type("t1", "Şap", 180)});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    VaccineTypeScreen screen(api);
    screen.show();
    QTRY_VERIFY(rowShown(screen, QStringLiteral("t1")));

    // Set only after the list has loaded, though loads would not be affected: this answer is for
    // the DELETE alone.
    service.writeAnswer = StubResponse::json(404, {{"message", "Tür bulunamadı."}});
    clickNamed(&screen, QStringLiteral("deleteType_t1"));
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = screen.findChild<ConfirmDialog*>()) && dialog->isVisible());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(textOf(&screen, QStringLiteral("formError")),
                 QStringLiteral("Tür silinemedi: Exception: Tür bulunamadı."));
    QCOMPARE(service.stub.requests("DELETE", "/vaccine-types/t1").size(), 1);

    service.writeAnswer.reset();
    // The first dialog has to be gone before the second click, or the search that follows could
    // find the old one and the test would press a button on it.
    QTRY_VERIFY(!screen.findChild<ConfirmDialog*>());
    clickNamed(&screen, QStringLiteral("deleteType_t1"));
    QTRY_VERIFY((dialog = screen.findChild<ConfirmDialog*>()) && dialog->isVisible());
    // The service does not remove the type by itself. The list is emptied while the question is
    // open, so the row could still be clicked and the reload after the DELETE finds nothing.
    service.types = json::array();
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(stateText(screen), QStringLiteral("Henüz tür tanımlanmadı"));
    // A successful delete leaves an earlier error in place.
    QCOMPARE(textOf(&screen, QStringLiteral("formError")),
             QStringLiteral("Tür silinemedi: Exception: Tür bulunamadı."));
}

// The vitamin screen must lead to the vitamin version of the bulk page, and coming back from it
// must not load the list again.
void CareTypeScreenTest::bulkButtonOpensTheKindsBulkScreen()
{
    TypeService service;
    service.types = json::array({type("t1", "Şap", 180)});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    PageStack stack;
    stack.resize(1000, 760);
    stack.setFirstPage(new QWidget);
    auto* screen = new VitaminTypeScreen(api);
    stack.push(screen);
    stack.show();
    // The button is there before the types have loaded; the row is awaited only so that the
    // screen's own load is over before the bulk page starts its requests.
    auto* bulk = findNamed<QToolButton>(screen, QStringLiteral("bulkApplyButton"));
    QCOMPARE(bulk->toolTip(), QStringLiteral("Toplu Uygula"));
    QTRY_VERIFY(rowShown(*screen, QStringLiteral("t1")));
    QTest::mouseClick(bulk, Qt::LeftButton);
    // The cast gives null while another page is on top, so this waits for the page change and
    // checks the kind of page in one go.
    QTRY_VERIFY(qobject_cast<BulkVitaminApplyScreen*>(stack.top()));
    auto* page = qobject_cast<BulkCareApplyScreen*>(stack.top());
    QCOMPARE(page->title(), QStringLiteral("Toplu Vitamin Uygulama"));
    // The test clicks nothing on the bulk page, so this post is one the page sends by itself after
    // opening. The service answers it like any other POST.
    QTRY_VERIFY(!service.stub.requests("POST", "/vitamin-records/bulk").isEmpty());
    stack.close(page);
    // Gives a reload on return the chance to show up before the loads are counted.
    QTest::qWait(30);
    QCOMPARE(service.stub.requests("GET", "/vitamin-types").size(), 2);  // the list's own load and the bulk page's
}

QTEST_MAIN(CareTypeScreenTest)
#include "test_care_type_screen.moc"
