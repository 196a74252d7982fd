// Care and reproduction against the real service: a vaccine type defined on its screen and recorded
// with the record form shows its next date in the animal's report; an insemination gives the
// expected dates; a birth registers its calf; a bulk application counts and records the herd.
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "core/dates.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "screens/care/care_record_form_screen.h"
#include "screens/care/care_type_screen.h"
#include "screens/reproduction/reproductive_event_form_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "local_service.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Both texts stay empty when the service's answer does not carry them.
struct Tokens {
    QString access, refresh;
};

// Registers the farm that all tests of this class share. The status of the answer is not looked at
// here: a refusal without tokens gives empty texts, which initTestCase checks. The client is held
// by pointer across the wait, so the caller keeps it alive until the task has finished.
QCoro::Task<Tokens> registerFarm(ApiClient* api)
{
    // The request's parts are named locals, so they live in the coroutine's frame and last until
    // the awaited call is done.
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/auth/register");
    const nlohmann::ordered_json body{{"username", "Ayşe"},
                                      {"farmName", "Yayla Çiftliği"},
                                      {"email", "ayse@example.com"},
                                      {"password", "parola123"},
                                      {"rememberMe", true}};
    const HttpResponse answer = co_await ApiClientProbe::callPublic(*api, method, path, body);
    const nlohmann::json parsed = decodeJsonBody(answer.body);
    co_return Tokens{QString::fromStdString(parsed.value("accessToken", "")),
                     QString::fromStdString(parsed.value("refreshToken", ""))};
}

// Hands back the screen under its own type, so a test can create, show and keep it in one
// expression.
template <typename Screen>
Screen* pushed(PageStack& stack, Screen* screen)
{
    stack.push(screen);
    return screen;
}

// Selects an entry by its visible text. The entry may arrive after the screen has opened, so it is
// waited for; findText gives -1 until it is there. A failed check returns from this helper only,
// and the test goes on to its next line.
void choose(QWidget* root, const QString& combo, const QString& label)
{
    auto* box = findNamed<QComboBox>(root, combo);
    QVERIFY2(box, qPrintable(combo));
    QTRY_VERIFY(box->findText(label) >= 0);
    box->setCurrentIndex(box->findText(label));
}

}  // namespace

// The tests run in the order of their declaration and build on each other: the vaccine type of the
// first is used again by the last, and the calf of the birth is counted by the bulk application.
// Moving or dropping one changes what the later ones find.
class CareEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void vaccineTypeRecordAndNextDate();
    void inseminationGivesExpectedDates();
    void birthRegistersTheCalf();
    void bulkApplicationCountsAndRecords();
    void wrongVaccineDeletedTakesItsReminder();

private:
    LocalService _service;
    std::unique_ptr<ApiClient> _api;
    // Declared after _service and _api and so destroyed before them: the screens on the stack hold
    // a reference to the client.
    PageStack _stack;
    QString _cowId;
};

void CareEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    QVERIFY2(_service.start(), qPrintable(_service.failure()));
    const QString origin = _service.origin();
    ApiClient anonymous(origin);
    const auto tokens = runTask(registerFarm(&anonymous));
    // The token is tested last, since the value may only be read once the task has finished
    // without an error.
    QVERIFY2(tokens.finished && !tokens.failed() && !tokens.value->access.isEmpty(), qPrintable(tokens.errorText()));
    _api = std::make_unique<ApiClient>(origin, tokens.value->access, tokens.value->refresh);

    // A living female born in 2020, so the insemination of January 2024 and the recent birth both
    // fall well after her own birth.
    AnimalInput cow;
    cow.animalNo = QStringLiteral("101");
    cow.earTagNo = QStringLiteral("TR 34 101");
    cow.birthDate = QStringLiteral("2020-04-01");
    cow.gender = QStringLiteral("FEMALE");
    cow.status = QStringLiteral("ALIVE");
    const auto created = runTask(_api->animals().createAnimal(cow));
    QVERIFY2(created.finished && !created.failed(), qPrintable(created.errorText()));
    _cowId = created.value->id;

    _stack.resize(1100, 800);
    // An empty page stays at the bottom, so each test can push its screen and have it closed
    // again.
    _stack.setFirstPage(new QWidget);
    // The clicks and the visibility checks need a stack that is really shown.
    _stack.show();
}

void CareEndToEndTest::vaccineTypeRecordAndNextDate()
{
    auto* types = pushed(_stack, new VaccineTypeScreen(*_api));
    QTRY_VERIFY(!shownStateText(types).isEmpty());
    replaceText(types, QStringLiteral("typeNameField"), QStringLiteral("Şap"));
    replaceText(types, QStringLiteral("intervalField"), QStringLiteral("180"));
    replaceText(types, QStringLiteral("reminderField"), QStringLiteral("7"));
    clickNamed(types, QStringLiteral("addButton"));
    // The list's labels are found by the start of their object names; a single match means that
    // the new type has been saved and listed.
    QTRY_COMPARE(types->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^typeName_"))).size(), 1);
    const auto details = types->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^typeDetail_")));
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first()->text(), QStringLiteral("Tekrar: 180 gün — Bildirim: 7 gün"));
    _stack.close(types);

    // The form is deleted once it has saved and closed, which sets the QPointer to null. Waiting
    // for that covers the whole way to the service and back, and no pointer to a deleted form is
    // left.
    QPointer<QWidget> form = pushed(_stack, new VaccineRecordFormScreen(*_api, _cowId, std::nullopt));
    choose(form, QStringLiteral("typeCombo"), QStringLiteral("Şap"));
    // Typed as bare digits, day first: "05032024" is 5 March 2024, as the report below confirms.
    replaceText(form, QStringLiteral("dateFieldInput"), QStringLiteral("05032024"));
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 15000);

    const auto report = runTask(_api->animals().getAnimalReport(_cowId));
    QVERIFY2(report.finished && !report.failed(), qPrintable(report.errorText()));
    QCOMPARE(report.value->vaccineHistory.size(), 1);
    const CareRecordSummary given = report.value->vaccineHistory.first();
    QCOMPARE(given.typeName, QStringLiteral("Şap"));
    QCOMPARE(given.givenDate, QDate(2024, 3, 5));
    // The type repeats every 180 days, so 5 March 2024 leads to 1 September 2024.
    QCOMPARE(given.nextDueDate, QDate(2024, 3, 5).addDays(180));

    // Correcting the date moves the next one with it.
    QPointer<QWidget> edit = pushed(_stack, new VaccineRecordFormScreen(*_api, _cowId, given));
    replaceText(edit, QStringLiteral("dateFieldInput"), QStringLiteral("10032024"));
    clickNamed(edit, QStringLiteral("saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(edit.isNull(), 15000);
    const auto corrected = runTask(_api->animals().getAnimalReport(_cowId));
    // 10 March 2024 plus 180 days is 6 September 2024, so the date was worked out anew and not
    // kept from the first save.
    QCOMPARE(corrected.value->vaccineHistory.first().nextDueDate, QDate(2024, 3, 10).addDays(180));
}

void CareEndToEndTest::inseminationGivesExpectedDates()
{
    // No event type is chosen: the form starts on an insemination, which the check of eventType
    // below relies on.
    QPointer<QWidget> form = pushed(_stack, new ReproductiveEventFormScreen(*_api, _cowId, std::nullopt));
    replaceText(form, QStringLiteral("dateFieldInput"), QStringLiteral("10012024"));
    choose(form, QStringLiteral("confirmedCombo"), QStringLiteral("Tuttu"));
    // Typed in small letters on purpose: the report is expected to give the breed as "Holstein".
    replaceText(form, QStringLiteral("breedField"), QStringLiteral("holstein"));
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 15000);

    const auto report = runTask(_api->animals().getAnimalReport(_cowId));
    QVERIFY2(report.finished && !report.failed(), qPrintable(report.errorText()));
    QCOMPARE(report.value->reproductiveHistory.size(), 1);
    const ReproductiveEventSummary event = report.value->reproductiveHistory.first();
    QCOMPARE(event.eventType, QStringLiteral("INSEMINATION"));
    QCOMPARE(event.confirmed, std::optional<bool>(true));
    QCOMPARE(event.semenBreed, std::optional<QString>(QStringLiteral("Holstein")));
    // 283 days after 10 January 2024 is 19 October 2024, and the dry-off 60 days before that is 20
    // August 2024.
    const QDate calving = QDate(2024, 1, 10).addDays(283);
    QCOMPARE(event.expectedCalvingDate, std::optional<QDate>(calving));
    QCOMPARE(event.expectedDryOffDate, std::optional<QDate>(calving.addDays(-60)));
}

void CareEndToEndTest::birthRegistersTheCalf()
{
    QPointer<QWidget> form = pushed(_stack, new ReproductiveEventFormScreen(*_api, _cowId, std::nullopt));
    choose(form, QStringLiteral("eventTypeCombo"), QStringLiteral("Doğum"));
    // Born recently, so the service counts the calf among the calves.
    replaceText(form, QStringLiteral("dateFieldInput"), formatTrDate(todayDateOnly().addDays(-10)));
    choose(form, QStringLiteral("calfGenderCombo"), QStringLiteral("Dişi"));
    // Without this tick the birth would be recorded alone; the number and ear tag below are for
    // the calf's own animal record.
    findNamed<QCheckBox>(form, QStringLiteral("registerCalfSwitch"))->setChecked(true);
    replaceText(form, QStringLiteral("calfAnimalNoField"), QStringLiteral("B-102"));
    replaceText(form, QStringLiteral("calfEarTagNoField"), QStringLiteral("TR 34 102"));
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 15000);

    // The calf is looked up by the number typed into the form, which shows that it became an
    // animal of the herd and not just a detail of the birth.
    const auto page = runTask(_api->animals().listAnimals(std::nullopt, false, 1, QStringLiteral("B-102")));
    QVERIFY2(page.finished && !page.failed(), qPrintable(page.errorText()));
    QCOMPARE(page.value->data.size(), 1);
    QCOMPARE(page.value->data.first().earTagNo, QStringLiteral("TR 34 102"));
    QCOMPARE(page.value->data.first().gender, std::optional<QString>(QStringLiteral("FEMALE")));

    // The birth now names its calf, so editing it offers no second registration.
    const auto report = runTask(_api->animals().getAnimalReport(_cowId));
    // The history also holds the insemination of the test before, so the birth is picked by its
    // type and not by its place.
    std::optional<ReproductiveEventSummary> birth;
    for (const auto& e : report.value->reproductiveHistory)
        if (e.eventType == QLatin1String("BIRTH")) birth = e;
    QVERIFY(birth && birth->calfAnimalId);
    QCOMPARE(*birth->calfAnimalId, page.value->data.first().id);
    // Only the birth counts as a calving; the insemination in the same history does not.
    QCOMPARE(report.value->calvingCount, 1);
    // Created but never pushed, since only its decision about the calf is asked for.
    ReproductiveEventFormScreen edit(*_api, _cowId, birth);
    QVERIFY(!edit.canRegisterCalf());
}

void CareEndToEndTest::bulkApplicationCountsAndRecords()
{
    auto* bulk = pushed(_stack, new BulkVaccineApplyScreen(*_api));
    // The same label is read again after the target changes, so the pointer is kept and its text
    // is polled.
    auto* note = findNamed<QLabel>(bulk, QStringLiteral("targetNote"));
    QTRY_COMPARE_WITH_TIMEOUT(note->text(), QStringLiteral("2 canlı hayvana uygulanacak."),
                              15000);  // the cow and her calf
    choose(bulk, QStringLiteral("targetCombo"), QStringLiteral("Sadece buzağılar"));
    // Of the two animals only the calf born ten days ago is left; the cow from 2020 is not among
    // the calves.
    QTRY_COMPARE_WITH_TIMEOUT(note->text(), QStringLiteral("1 canlı hayvana uygulanacak."), 15000);
    clickNamed(bulk, QStringLiteral("applyButton"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(bulk, QStringLiteral("resultLine")), QStringLiteral("1 hayvana uygulandı."),
                              15000);
    clickNamed(bulk, QStringLiteral("applyButton"));  // the same again: already recorded today
    // The line still has to change from the first result, so the new text is waited for. The
    // skipped animal is the same calf: one record for it is already there today.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(bulk, QStringLiteral("resultLine")),
                              QStringLiteral("0 hayvana uygulandı, 1 hayvan atlandı (zaten kayıtlı)."), 15000);
    _stack.close(bulk);
}

// The main function only needs the class declaration, so the last test can be defined below it.
QTEST_MAIN(CareEndToEndTest)
// A vaccine entered by mistake, whose next dose is due within the type's reminder days, raised a
// reminder; deleting the record from its form (confirmed) takes the reminder away too.
void CareEndToEndTest::wrongVaccineDeletedTakesItsReminder()
{
    // Every 180 days, said 7 days ahead: given 175 days ago, the next dose is 5 days away.
    QPointer<QWidget> form = pushed(_stack, new VaccineRecordFormScreen(*_api, _cowId, std::nullopt));
    // The type was defined by the first test of the class.
    choose(form, QStringLiteral("typeCombo"), QStringLiteral("Şap"));
    replaceText(form, QStringLiteral("dateFieldInput"), formatTrDate(todayDateOnly().addDays(-175)));
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 15000);

    const auto report = runTask(_api->animals().getAnimalReport(_cowId));
    QVERIFY2(report.value, qPrintable(report.errorText()));
    std::optional<CareRecordSummary> wrong;
    // The cow also has the corrected dose of March 2024, so the new record is told apart by its
    // date.
    for (const auto& r : report.value->vaccineHistory)
        if (r.givenDate == todayDateOnly().addDays(-175)) wrong = r;
    QVERIFY(wrong);
    // Looks for a notification that refers to this very record; reminders raised for other records
    // do not count.
    const auto reminderOf = [&](const QString& recordId) {
        const auto list = runTask(_api->notifications().fetchNotifications(100));
        if (!list.value) return false;
        for (const auto& n : list.value->items)
            if (n.referenceId == recordId) return true;
        return false;
    };
    // Asked once and without waiting: the reminder has to exist by the time the form has closed.
    // It also gives the last check its meaning, as a reminder that never existed could not be
    // taken away.
    QVERIFY(reminderOf(wrong->id));

    QPointer<QWidget> edit = pushed(_stack, new VaccineRecordFormScreen(*_api, _cowId, *wrong));
    clickNamed(edit, QStringLiteral("recordDelete"));
    ConfirmDialog* dialog = nullptr;
    // The assignment is part of the polled condition, so the dialog is searched for again on each
    // try and is set and visible when the wait ends.
    QTRY_VERIFY((dialog = edit->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The form closes after the deletion as it does after a save, so its end is again the sign
    // that the service has answered.
    QTRY_VERIFY_WITH_TIMEOUT(edit.isNull(), 15000);

    const auto after = runTask(_api->animals().getAnimalReport(_cowId));
    QVERIFY2(after.value, qPrintable(after.errorText()));
    // Compared by id, because the cow's other vaccine record has to stay in the history.
    for (const auto& r : after.value->vaccineHistory) QVERIFY(r.id != wrong->id);
    QVERIFY(!reminderOf(wrong->id));
}

#include "test_care_e2e.moc"
