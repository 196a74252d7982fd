// The reproductive event form: what each mode sends, the calf registration rule and switch, the
// breed field, and the messages of every failure.
#include <QCheckBox>
#include <QComboBox>
#include <QtTest>

#include "calendar/auto_sync_service.h"
#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screens/reproduction/reproductive_event_form_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

// Lets the data tables hold this type in a column. The macro has to stand outside any namespace
// and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::optional<ReproductiveEventSummary>)

namespace {

// The stored event for the edit rows. Its date, result and breed reappear in the expected PATCH
// bodies wherever a row leaves the field alone, so a change here has to be carried over there.
ReproductiveEventSummary insemination()
{
    ReproductiveEventSummary e;
    e.id = QStringLiteral("e1");
    e.eventType = QStringLiteral("INSEMINATION");
    e.eventDate = QDate(2024, 1, 10);
    e.confirmed = true;
    e.semenBreed = QStringLiteral("Holstein");
    return e;
}

// The two variants differ only in calfAnimalId, which is thus what makes the form offer or
// withhold the calf switch.
ReproductiveEventSummary birth(bool calfRegistered)
{
    ReproductiveEventSummary e;
    e.id = QStringLiteral("e2");
    e.eventType = QStringLiteral("BIRTH");
    e.eventDate = QDate(2024, 10, 19);
    e.calfGender = QStringLiteral("FEMALE");
    if (calfRegistered) e.calfAnimalId = QStringLiteral("calf-1");
    return e;
}

// Picks an entry by the label the user reads, and names the combo or label when it is not found.
// setCurrentIndex raises currentIndexChanged but not activated, so a form that listened to
// activated alone would miss the choice.
void choose(QWidget& form, const QString& combo, const QString& label)
{
    auto* box = findNamed<QComboBox>(&form, combo);
    QVERIFY2(box, qPrintable(combo));
    const int index = box->findText(label);
    QVERIFY2(index >= 0, qPrintable(label));
    box->setCurrentIndex(index);
}

// Takes day, month and year as digits: "05032024" is 5 March 2024 and is sent as "2024-03-05". The
// field is cleared first, since it may already hold a date, and real key presses are used so that
// its input handling takes part.
void setDate(QWidget& form, const QString& typed)
{
    auto* field = findNamed<QLineEdit>(&form, QStringLiteral("dateFieldInput"));
    field->clear();
    QTest::keyClicks(field, typed);
}

// False for a missing widget as well as for a hidden one. isVisible() also needs the form itself
// to be on screen, so call show() before relying on it.
bool shown(const QWidget& form, const QString& name)
{
    auto* w = findNamed<QWidget>(&form, name);
    return w && w->isVisible();
}

}  // namespace

// Works the form through its widgets, found by object name, and judges it by the requests that
// reach the stub and the texts it shows. The _data slots supply the rows for their namesakes.
class ReproductiveEventFormTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    // Runs after each row as well as after each plain test. It replaces the shared service's
    // hooks, so a counter set up by one row is not called during the next.
    void cleanup() { AutoSyncService::configureShared({}); }
    void bodies_data();
    void bodies();
    void inputRules_data();
    void inputRules();
    void calfSwitchOfferedOnlyForAnUnregisteredCalf_data();
    void calfSwitchOfferedOnlyForAnUnregisteredCalf();
    void editModeShowsTheEventAndLocksItsType();
    void breedCapitalisesEachWord_data();
    void breedCapitalisesEachWord();
    void failures_data();
    void failures();
    void deletingAsksAndForABirthAsksAboutTheCalf_data();
    void deletingAsksAndForABirthAsksAboutTheCalf();
};

// Each row fills the form as a user would and names the one request it must send.
void ReproductiveEventFormTest::bodies_data()
{
    // Empty stands for creation, which sends a POST; an event stands for editing, which sends a
    // PATCH to that event's own path.
    QTest::addColumn<std::optional<ReproductiveEventSummary>>("event");
    QTest::addColumn<QString>("type");       // "Tohumlama" / "Doğum" (creation)
    QTest::addColumn<QString>("date");       // typed digits; empty keeps the field
    QTest::addColumn<QString>("confirmed");  // label, or empty to leave
    QTest::addColumn<QString>("breed");
    QTest::addColumn<QString>("gender");
    QTest::addColumn<bool>("registerCalf");
    QTest::addColumn<QString>("calfNo");
    QTest::addColumn<QString>("calfTag");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    // A row's values must have exactly the column's type, so a bare std::nullopt would not do; for
    // the same reason the edit rows wrap their event in std::optional.
    const std::optional<ReproductiveEventSummary> none;
    // Reckoned from today, so that the row stays in the future whenever the tests run.
    const QDate future = todayDateOnly().addDays(40);
    // An undecided result is left out of the body, neither false nor null, and so is an empty
    // breed.
    QTest::newRow("minimal insemination")
        << none << "Tohumlama"
        << "05032024"
        << "Henüz belli değil"
        << ""
        << "" << false << ""
        << "" << QByteArray("POST")
        << QByteArray(R"({"animalId":"a1","eventType":"INSEMINATION","eventDate":"2024-03-05"})");
    // The blanks around the breed go and the word stays: "  Simental  " is sent as "Simental".
    QTest::newRow("breed trimmed, result sent")
        << none << "Tohumlama"
        << "05032024"
        << "Tuttu"
        << "  Simental  "
        << "" << false << ""
        << "" << QByteArray("POST")
        << QByteArray(
               R"({"animalId":"a1","eventType":"INSEMINATION","eventDate":"2024-03-05","confirmed":true,"semenBreed":"Simental"})");
    // Trimming leaves nothing of the three blanks, and the key is then omitted rather than sent
    // with an empty value.
    QTest::newRow("breed of blanks not sent")
        << none << "Tohumlama"
        << "05032024"
        << ""
        << "   "
        << "" << false << ""
        << "" << QByteArray("POST")
        << QByteArray(R"({"animalId":"a1","eventType":"INSEMINATION","eventDate":"2024-03-05"})");
    // The dots are taken out of the Turkish date because setDate types digits only; the expected
    // body is built from the same day in the service's format.
    QTest::newRow("future date accepted") << none << "Tohumlama" << formatTrDate(future).remove(QLatin1Char('.')) << ""
                                          << ""
                                          << "" << false << ""
                                          << "" << QByteArray("POST")
                                          << QByteArray(R"({"animalId":"a1","eventType":"INSEMINATION","eventDate":")" +
                                                        formatApiDate(future).toUtf8() + R"("})");
    // Unlike the breed, the calf's number and ear tag are not trimmed: the blank before "B-12" and
    // the one after "99" both reach the service.
    QTest::newRow("birth with calf registered, numbers as typed")
        << none << "Doğum"
        << "19102024"
        << ""
        << ""
        << "Dişi" << true << " B-12"
        << "TR 34 99 " << QByteArray("POST")
        << QByteArray(R"({"animalId":"a1","eventType":"BIRTH","eventDate":"2024-10-19","calfGender":"FEMALE",)"
                      R"("calfAnimalNo":" B-12","calfEarTagNo":"TR 34 99 "})");
    // "Tuttu" and "Jersey" are entered while the form still shows an insemination. After the
    // switch to a birth the body must hold neither, only the calf's gender.
    QTest::newRow("birth after switching from insemination: its values stay home")
        << none << "Doğum"
        << "19102024"
        << "Tuttu"
        << "Jersey"
        << "Erkek" << false << ""
        << "" << QByteArray("POST")
        << QByteArray(R"({"animalId":"a1","eventType":"BIRTH","eventDate":"2024-10-19","calfGender":"MALE"})");
    // An edit sends neither animalId nor eventType, but it does repeat the untouched date and
    // breed. A result of "no" goes out as false, which differs from leaving it out.
    QTest::newRow("edit insemination: Tutmadı")
        << std::optional(insemination()) << ""
        << ""
        << "Tutmadı"
        << ""
        << "" << false << ""
        << "" << QByteArray("PATCH")
        << QByteArray(R"({"eventDate":"2024-01-10","confirmed":false,"semenBreed":"Holstein"})");
    // The stored event has confirmed set to true. Going back to undecided drops the key from the
    // body, and the date moves from the 10th to the 11th.
    QTest::newRow("edit insemination: Henüz belli değil sends no result")
        << std::optional(insemination()) << ""
        << "11012024"
        << "Henüz belli değil"
        << "Holstein"
        << "" << false << ""
        << "" << QByteArray("PATCH") << QByteArray(R"({"eventDate":"2024-01-11","semenBreed":"Holstein"})");
    // The gender is not chosen in this row; FEMALE comes from the stored event and is sent along
    // with the calf's new numbers.
    QTest::newRow("edit birth, unregistered calf registered now")
        << std::optional(birth(false)) << ""
        << ""
        << ""
        << ""
        << "" << true << "B-1"
        << "TR-1" << QByteArray("PATCH")
        << QByteArray(R"({"eventDate":"2024-10-19","calfGender":"FEMALE","calfAnimalNo":"B-1","calfEarTagNo":"TR-1"})");
    // Choosing "Seçilmedi" removes the stored gender from the body, so that only the date is left.
    QTest::newRow("edit birth, registered calf")
        << std::optional(birth(true)) << ""
        << ""
        << ""
        << ""
        << "Seçilmedi" << false << ""
        << "" << QByteArray("PATCH") << QByteArray(R"({"eventDate":"2024-10-19"})");
}

// Fills the form from one row, saves, and checks the request, the closing of the page and the sync
// run that follows a successful save.
void ReproductiveEventFormTest::bodies()
{
    QFETCH(std::optional<ReproductiveEventSummary>, event);
    QFETCH(QString, type);
    QFETCH(QString, date);
    QFETCH(QString, confirmed);
    QFETCH(QString, breed);
    QFETCH(QString, gender);
    QFETCH(bool, registerCalf);
    QFETCH(QString, calfNo);
    QFETCH(QString, calfTag);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    // Shared ownership, because the hook is copied into the shared service and stays there until
    // cleanup(), after this function's locals are gone.
    auto runs = std::make_shared<int>(0);
    AutoSyncService::Hooks hooks;
    // The count goes up in a plain lambda, and the coroutine inside captures nothing. A coroutine
    // lambda reaches its captures through the lambda object, which may no longer exist when the
    // coroutine resumes.
    hooks.loadSettings = [runs]() -> QCoro::Task<SyncSettings> {
        ++*runs;
        return []() -> QCoro::Task<SyncSettings> { co_return SyncSettings{}; }();
    };
    AutoSyncService::configureShared(hooks);

    HttpStub stub;
    // One answer serves both creation and editing, so the form has to take 201 as success for a
    // PATCH too.
    stub.setHandler([](const StubRequest&) { return std::optional(StubResponse::json(201, {{"id", "e9"}})); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    PageStack stack;
    stack.setFirstPage(new QWidget);
    auto* form = new ReproductiveEventFormScreen(api, QStringLiteral("a1"), event);
    // Becomes null when the page is deleted after a successful save. The test waits for that, and
    // must not touch `form` afterwards.
    QPointer<QWidget> alive(form);
    // The task returned by push() ends when the page is closed, so it can be checked at the end.
    auto closed = startTask(stack.push(form));
    stack.show();

    // Insemination values first, so a switch to birth shows they are not sent.
    if (!event && type == QLatin1String("Doğum")) {
        if (!confirmed.isEmpty()) choose(*form, QStringLiteral("confirmedCombo"), confirmed);
        if (!breed.isEmpty()) replaceText(form, QStringLiteral("breedField"), breed);
    }
    if (!type.isEmpty()) choose(*form, QStringLiteral("eventTypeCombo"), type);
    if (!date.isEmpty()) setDate(*form, date);
    // Covers inseminations and also the edit rows, whose type is empty because it cannot be
    // chosen.
    if (type != QLatin1String("Doğum")) {
        if (!confirmed.isEmpty()) choose(*form, QStringLiteral("confirmedCombo"), confirmed);
        if (!breed.isEmpty()) {
            auto* field = findNamed<QLineEdit>(form, QStringLiteral("breedField"));
            field->setText(breed);  // exactly these blanks, without the typing aid
        }
    }
    if (!gender.isEmpty()) choose(*form, QStringLiteral("calfGenderCombo"), gender);
    if (registerCalf) {
        auto* sw = findNamed<QCheckBox>(form, QStringLiteral("registerCalfSwitch"));
        // Checked before the switch is set: setChecked would work on a hidden switch too, and the
        // row would then pass where a user could not follow.
        QVERIFY(sw->isVisible());
        sw->setChecked(true);
        // The calf's two fields appear only once the switch is on.
        QVERIFY(shown(*form, QStringLiteral("calfAnimalNoField")));
        findNamed<QLineEdit>(form, QStringLiteral("calfAnimalNoField"))->setText(calfNo);
        findNamed<QLineEdit>(form, QStringLiteral("calfEarTagNoField"))->setText(calfTag);
    }
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_VERIFY(alive.isNull());
    // One save makes exactly one request; the form neither fetches the event first nor reads it
    // back.
    QCOMPARE(stub.requests().size(), 1);
    const StubRequest sent = stub.requests().first();
    QCOMPARE(sent.method, method);
    QCOMPARE(sent.path,
             event ? QStringLiteral("/reproductive-events/") + event->id : QStringLiteral("/reproductive-events"));
    // Compares the text byte for byte, so the order of the keys counts as well as their values.
    QCOMPARE(sent.body, body);
    QTRY_VERIFY(closed->finished);
    // The sync is noticed by its first step, loading the settings. It may start after the page has
    // closed, hence the wait, and it has to run once.
    QTRY_COMPARE(*runs, 1);
}

// Each row breaks one rule on a birth with the calf switch on and leaves the other fields valid,
// so the message can come only from that rule.
void ReproductiveEventFormTest::inputRules_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("calfNo");
    QTest::addColumn<QString>("calfTag");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty date") << ""
                                << "B-1"
                                << "TR-1" << QStringLiteral("Olay tarihi: Tarih girin");
    // Day and month without a year: the date is unfinished, which gets a message about the format.
    QTest::newRow("partial date") << "1910"
                                  << "B-1"
                                  << "TR-1" << QStringLiteral("Olay tarihi: Tarihi GG.AA.YYYY biçiminde girin");
    // Complete in form, but April has 30 days, so the message differs from that of the unfinished
    // date.
    QTest::newRow("impossible date") << "31042024"
                                     << "B-1"
                                     << "TR-1" << QStringLiteral("Olay tarihi: Geçersiz tarih");
    // Number and ear tag are needed together, and the message is the same whichever of the two is
    // missing.
    QTest::newRow("ear tag missing") << "19102024"
                                     << "B-1"
                                     << "" << QStringLiteral("Buzağı için hayvan no ve küpe no girin");
    QTest::newRow("animal number missing") << "19102024"
                                           << ""
                                           << "TR-1" << QStringLiteral("Buzağı için hayvan no ve küpe no girin");
}

void ReproductiveEventFormTest::inputRules()
{
    QFETCH(QString, date);
    QFETCH(QString, calfNo);
    QFETCH(QString, calfTag);
    QFETCH(QString, error);
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    // Built on the stack without a PageStack, since a refused save does not close the form. It is
    // declared after the client, so it is destroyed before it.
    ReproductiveEventFormScreen form(api, QStringLiteral("a1"), std::nullopt);
    form.show();
    choose(form, QStringLiteral("eventTypeCombo"), QStringLiteral("Doğum"));
    choose(form, QStringLiteral("calfGenderCombo"), QStringLiteral("Dişi"));
    setDate(form, date);
    // Switched on before the texts are entered, because the two calf fields are visible only while
    // it is on.
    findNamed<QCheckBox>(&form, QStringLiteral("registerCalfSwitch"))->setChecked(true);
    replaceText(&form, QStringLiteral("calfAnimalNoField"), calfNo);
    replaceText(&form, QStringLiteral("calfEarTagNoField"), calfTag);
    clickNamed(&form, QStringLiteral("saveButton"));
    // Read straight after the click, without waiting: the rules are checked within the click,
    // before any request is made.
    QCOMPARE(textOf(&form, QStringLiteral("formError")), error);
    QVERIFY(shown(form, QStringLiteral("formError")));
    // The date's message stands in the form's error line alone; the helper under the date field
    // stays empty.
    QCOMPARE(textOf(&form, QStringLiteral("dateFieldHelper")), QString());
    // Time for a request to arrive, had the form sent one in spite of the error.
    QTest::qWait(50);
    QVERIFY(stub.requests().isEmpty());
    // The button stays usable, so that the user can correct the input and save again.
    QVERIFY(findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
}

// The switch belongs to births whose calf has no record yet, whether new or edited; the rows pair
// each mode and type with that rule.
void ReproductiveEventFormTest::calfSwitchOfferedOnlyForAnUnregisteredCalf_data()
{
    QTest::addColumn<std::optional<ReproductiveEventSummary>>("event");
    QTest::addColumn<QString>("type");  // chosen in creation mode
    QTest::addColumn<bool>("offered");
    QTest::newRow("new insemination") << std::optional<ReproductiveEventSummary>() << "Tohumlama" << false;
    QTest::newRow("new birth") << std::optional<ReproductiveEventSummary>() << "Doğum" << true;
    QTest::newRow("birth, calf not registered") << std::optional(birth(false)) << "" << true;
    QTest::newRow("birth, calf registered") << std::optional(birth(true)) << "" << false;
    QTest::newRow("edited insemination") << std::optional(insemination()) << "" << false;
}

void ReproductiveEventFormTest::calfSwitchOfferedOnlyForAnUnregisteredCalf()
{
    QFETCH(std::optional<ReproductiveEventSummary>, event);
    QFETCH(QString, type);
    QFETCH(bool, offered);
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ReproductiveEventFormScreen form(api, QStringLiteral("a1"), event);
    form.show();
    if (!type.isEmpty()) choose(form, QStringLiteral("eventTypeCombo"), type);
    QCOMPARE(shown(form, QStringLiteral("registerCalfSwitch")), offered);
    // canRegisterCalf() has to agree with what is on screen, as callers may rely on it without
    // looking at the widget.
    QCOMPARE(form.canRegisterCalf(), offered);
    if (offered) {
        QCOMPARE(textOf(&form, QStringLiteral("registerCalfSwitch")), QStringLiteral("Buzağıyı sisteme kaydet"));
        QCOMPARE(textOf(&form, QStringLiteral("registerCalfNote")),
                 QStringLiteral("Buzağı, anası bu hayvan olacak şekilde otomatik eklenir."));
        QVERIFY(!shown(form, QStringLiteral("calfAnimalNoField")));  // only while the switch is on
    }
    // The fields of the two types exclude each other: a birth shows the gender, an insemination
    // the result and the breed. The type is read from the form, so the check also holds for edit
    // rows, which choose none.
    const bool birthShown = form.eventType() == QLatin1String("BIRTH");
    QCOMPARE(shown(form, QStringLiteral("calfGenderCombo")), birthShown);
    QCOMPARE(shown(form, QStringLiteral("confirmedCombo")), !birthShown);
    QCOMPARE(shown(form, QStringLiteral("breedField")), !birthShown);
}

void ReproductiveEventFormTest::editModeShowsTheEventAndLocksItsType()
{
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ReproductiveEventFormScreen form(api, QStringLiteral("a1"), insemination());
    form.show();
    QCOMPARE(form.title(), QStringLiteral("Üreme Olayını Düzenle"));
    auto* type = findNamed<QComboBox>(&form, QStringLiteral("eventTypeCombo"));
    QCOMPARE(type->currentText(), QStringLiteral("Tohumlama"));
    QVERIFY(!type->isEnabled());
    // In an enabled combo Down would move on to the next entry; a locked one must keep its value.
    QTest::keyClick(type, Qt::Key_Down);
    QCOMPARE(type->currentText(), QStringLiteral("Tohumlama"));
    QCOMPARE(textOf(&form, QStringLiteral("dateFieldInput")), QStringLiteral("10.01.2024"));
    QCOMPARE(findNamed<QComboBox>(&form, QStringLiteral("confirmedCombo"))->currentText(), QStringLiteral("Tuttu"));
    QCOMPARE(textOf(&form, QStringLiteral("breedField")), QStringLiteral("Holstein"));
    QCOMPARE(textOf(&form, QStringLiteral("saveButton")), QStringLiteral("Güncelle"));
    // These accessors return the live widgets themselves, not copies or wrappers.
    QCOMPARE(form.eventTypeField(), type);
    QCOMPARE(form.confirmedField()->objectName(), QStringLiteral("confirmedCombo"));

    // This form is never shown: titles, texts and current entries can be read from hidden widgets,
    // unlike visibility.
    ReproductiveEventFormScreen fresh(api, QStringLiteral("a1"), std::nullopt);
    QCOMPARE(fresh.title(), QStringLiteral("Üreme Olayı Ekle"));
    QCOMPARE(textOf(&fresh, QStringLiteral("saveButton")), QStringLiteral("Kaydet"));
    QCOMPARE(findNamed<QComboBox>(&fresh, QStringLiteral("eventTypeCombo"))->currentText(),
             QStringLiteral("Tohumlama"));
    // Undecided and "Seçilmedi" are the starting entries, which is why a form saved with little
    // input sends neither a result nor a gender.
    QCOMPARE(findNamed<QComboBox>(&fresh, QStringLiteral("confirmedCombo"))->currentText(),
             QStringLiteral("Henüz belli değil"));
    QCOMPARE(findNamed<QComboBox>(&fresh, QStringLiteral("calfGenderCombo"))->currentText(),
             QStringLiteral("Seçilmedi"));
    QCOMPARE(findNamed<QLineEdit>(&fresh, QStringLiteral("breedField"))->placeholderText(),
             QStringLiteral("Örn. Holstein, Simental"));
}

void ReproductiveEventFormTest::breedCapitalisesEachWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("two words") << "kırmızı alaca"
                               << "Kırmızı Alaca";
    // The first letter has to become the dotted "İ"; a plain upper-casing without Turkish rules
    // would give "I".
    QTest::newRow("Turkish dotted i") << "isviçre esmeri"
                                      << "İsviçre Esmeri";
    // Only the first letter of a word changes, and the capitals that follow are not lowered.
    QTest::newRow("rest kept as typed") << "montBELİARD"
                                        << "MontBELİARD";
    // The "j" comes right after a comma and stays small, while the "x" after a blank becomes "X".
    QTest::newRow("after a comma only blanks start words") << "holstein,jersey x"
                                                           << "Holstein,jersey X";
}

void ReproductiveEventFormTest::breedCapitalisesEachWord()
{
    QFETCH(QString, typed);
    // This local hides the helper function shown() inside the test, so the helper cannot be called
    // here.
    QFETCH(QString, shown);
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ReproductiveEventFormScreen form(api, QStringLiteral("a1"), std::nullopt);
    form.show();
    // replaceText brings the typing aid into play, whereas bodies() uses setText on the same field
    // to get round it.
    replaceText(&form, QStringLiteral("breedField"), typed);
    QCOMPARE(textOf(&form, QStringLiteral("breedField")), shown);
}

// Both rows get the same refusal from the service; only the prefix tells whether an addition or an
// update failed.
void ReproductiveEventFormTest::failures_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QString>("error");
    QTest::newRow("creation") << false
                              << QStringLiteral("Üreme olayı eklenemedi: Exception: \"calfEarTagNo\" zaten kayıtlı.");
    QTest::newRow("update") << true
                            << QStringLiteral("Üreme olayı güncellenemedi: Exception: \"calfEarTagNo\" zaten kayıtlı.");
}

// Follows a refused save from the busy button to the message, and in creation mode on to a second
// attempt.
void ReproductiveEventFormTest::failures()
{
    QFETCH(bool, editing);
    QFETCH(QString, error);
    auto runs = std::make_shared<int>(0);
    AutoSyncService::Hooks hooks;
    hooks.loadSettings = [runs]() -> QCoro::Task<SyncSettings> {
        ++*runs;
        return []() -> QCoro::Task<SyncSettings> { co_return SyncSettings{}; }();
    };
    AutoSyncService::configureShared(hooks);
    HttpStub stub;
    stub.setHandler([](const StubRequest&) {
        // The delay leaves time to see the disabled button and its busy label before the refusal
        // arrives.
        return std::optional(StubResponse::json(409, {{"message", "\"calfEarTagNo\" zaten kayıtlı."}}).delayed(80));
    });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    // The edited birth has no registered calf, so the switch is offered in both modes and the same
    // steps fill either form.
    ReproductiveEventFormScreen form(api, QStringLiteral("a1"), editing ? std::optional(birth(false)) : std::nullopt);
    form.show();
    if (!editing) choose(form, QStringLiteral("eventTypeCombo"), QStringLiteral("Doğum"));
    setDate(form, QStringLiteral("19102024"));
    findNamed<QCheckBox>(&form, QStringLiteral("registerCalfSwitch"))->setChecked(true);
    replaceText(&form, QStringLiteral("calfAnimalNoField"), QStringLiteral("B-1"));
    replaceText(&form, QStringLiteral("calfEarTagNoField"), QStringLiteral("TR-1"));
    clickNamed(&form, QStringLiteral("saveButton"));
    // Disabled within the click itself, so a quick second click cannot send the event twice.
    QVERIFY(!findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(textOf(&form, QStringLiteral("saveButton")),
             editing ? QStringLiteral("Güncelleniyor…") : QStringLiteral("Kaydediliyor…"));
    QTRY_COMPARE(textOf(&form, QStringLiteral("formError")), error);
    QVERIFY(findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
    QCOMPARE(textOf(&form, QStringLiteral("saveButton")),
             editing ? QStringLiteral("Güncelle") : QStringLiteral("Kaydet"));
    // What was typed survives the failure, so the user can correct the tag instead of starting
    // over.
    QCOMPARE(textOf(&form, QStringLiteral("calfEarTagNoField")), QStringLiteral("TR-1"));
    // Nothing was saved, so no sync may have started.
    QCOMPARE(*runs, 0);
    if (!editing) {
        // "Kaydet" again is the same event: it carries the same key.
        clickNamed(&form, QStringLiteral("saveButton"));
        QTRY_COMPARE(stub.requests("POST", "/reproductive-events").size(), 2);
        const auto posts = stub.requests("POST", "/reproductive-events");
        // Checked before the comparison, since two missing headers would be equal as well.
        QVERIFY(!posts.at(0).header("Idempotency-Key").isEmpty());
        QCOMPARE(posts.at(1).header("Idempotency-Key"), posts.at(0).header("Idempotency-Key"));
        // Waits until the second refusal has been handled, so the form and the stub are not
        // destroyed with a request still open.
        QTRY_VERIFY(findNamed<QPushButton>(&form, QStringLiteral("saveButton"))->isEnabled());
    }
}

// The main() made here needs only the class declaration, so the slots defined below it run like
// the others.
QTEST_MAIN(ReproductiveEventFormTest)
void ReproductiveEventFormTest::deletingAsksAndForABirthAsksAboutTheCalf_data()
{
    // Short names stand for the events here; the test turns them into summaries, so this table
    // needs no optional column.
    QTest::addColumn<QString>("event");     // "insemination", "birth", "birth with calf"
    QTest::addColumn<bool>("calfToo");      // the answer to the calf's question
    QTest::addColumn<QStringList>("sent");  // the DELETEs, in order
    QTest::newRow("insemination") << "insemination" << false << QStringList{"/reproductive-events/e1"};
    QTest::newRow("birth without a registered calf") << "birth" << false << QStringList{"/reproductive-events/e2"};
    QTest::newRow("birth, the calf stays") << "birth with calf" << false << QStringList{"/reproductive-events/e2"};
    // The order counts: the birth is deleted first, and the calf only after it.
    QTest::newRow("birth, the calf goes too")
        << "birth with calf" << true << QStringList{"/reproductive-events/e2", "/animals/calf-1"};
}

// Answers one or two dialogs and then compares the requests the stub received, in order, with the
// row's list.
void ReproductiveEventFormTest::deletingAsksAndForABirthAsksAboutTheCalf()
{
    QFETCH(QString, event);
    QFETCH(bool, calfToo);
    QFETCH(QStringList, sent);
    HttpStub stub;
    stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        // Deleting succeeds with an empty body. For other methods the handler gives no answer of
        // its own.
        if (r.method == "DELETE") return StubResponse::text(204, {});
        return std::nullopt;
    });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    PageStack stack;
    stack.setFirstPage(new QWidget);
    // The value ends in "calf" only in the rows with a registered calf; plain "birth" gives
    // birth(false), which has no calf to ask about.
    const ReproductiveEventSummary summary = event == QLatin1String("insemination") ? insemination()
                                                                                    : birth(event.endsWith("calf"));
    auto* form = new ReproductiveEventFormScreen(api, QStringLiteral("a1"), summary);
    QPointer<ReproductiveEventFormScreen> alive(form);
    (void)stack.push(form);
    stack.show();
    clickNamed(form, QStringLiteral("eventDelete"));
    ConfirmDialog* dialog = nullptr;
    // Assigns and tests in one expression on each poll. A null result ends the && before
    // isVisible() is called.
    QTRY_VERIFY((dialog = form->findChild<ConfirmDialog*>()) && dialog->isVisible());
    // The question names the type and the stored date in Turkish order: 2024-01-10 reads
    // 10.01.2024.
    QCOMPARE(textOf(dialog, QStringLiteral("confirmMessage")),
             event == QLatin1String("insemination")
                 ? QStringLiteral("Tohumlama kaydı (10.01.2024) silinsin mi? Hatırlatmaları da silinir.")
                 : QStringLiteral("Doğum kaydı (19.10.2024) silinsin mi? Hatırlatmaları da silinir."));
    // The answered dialog may still be among the form's children when the next one opens.
    // Remembering it lets the search below pass it over, and the QPointer reads null if it has
    // been deleted.
    const QPointer<ConfirmDialog> first(dialog);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // A second question comes only when the birth has a registered calf; in the other rows the
    // form goes straight on.
    if (event.endsWith(QLatin1String("calf"))) {
        const auto secondQuestion = [&]() -> ConfirmDialog* {
            for (auto* shownDialog : form->findChildren<ConfirmDialog*>())
                if (shownDialog != first.data() && shownDialog->isVisible()) return shownDialog;
            return nullptr;
        };
        ConfirmDialog* calf = nullptr;
        QTRY_VERIFY((calf = secondQuestion()));
        QCOMPARE(textOf(calf, QStringLiteral("confirmAction")), QStringLiteral("Buzağıyı da sil"));
        // Refusing here spares the calf alone. The birth is deleted either way, as its DELETE is
        // expected in both rows.
        if (calfToo)
            QTest::mouseClick(calf->actionButton(), Qt::LeftButton);
        else
            calf->reject();
    }
    // The page closes after the last answer, and by then the requests compared below have been
    // made.
    QTRY_VERIFY(alive.isNull());
    QStringList deleted;
    // Lists every request with its method, not just the deletions, so an extra GET would break the
    // comparison too.
    for (const StubRequest& r : stub.requests()) deleted << QString::fromUtf8(r.method) + QLatin1Char(' ') + r.path;
    QStringList expected;
    for (const QString& path : sent) expected << QStringLiteral("DELETE ") + path;
    QCOMPARE(deleted, expected);
}

#include "test_reproductive_event_form.moc"
