// The animal form: what it sends in each mode, its checks, and what the user sees when saving fails.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/mother_picker_screen.h"
#include <QListWidget>
#include <QToolButton>
#include "ui_kit/app_date_field.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The animal the edit tests start from. Its id "a7" has to match the PATCH path the stubs
// register. Both conditional dates (magnet and status change) are filled in, so a test can switch
// either one off and see its key leave the body. motherId stays unset, which the edit bodies
// expect to see as null.
Animal storedAnimal()
{
    Animal a;
    a.id = QStringLiteral("a7");
    a.animalNo = QStringLiteral("7");
    a.earTagNo = QStringLiteral("TR-7");
    a.farmNo = QStringLiteral("F-1");
    a.birthDate = QDate(2021, 3, 5);
    a.gender = QStringLiteral("FEMALE");
    a.purpose = QStringLiteral("BREEDING");
    a.magnetApplied = true;
    a.magnetAppliedAt = QDate(2022, 1, 10);
    a.status = QStringLiteral("SOLD");
    a.statusChangedAt = QDate(2024, 6, 1);
    return a;
}

// Opens the form over a real ApiClient that talks to a local stub. The order of the members
// matters: api reads its origin from stub, so stub must be built first. Destruction runs the other
// way, so host goes before the client and the stub its screens work with.
struct FormUnderTest {
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    // A plain pointer set once by the constructor. It is not reset when the page closes itself
    // after a successful save, so a test should be done with it by then.
    AnimalFormScreen* form = nullptr;

    // No animal opens the form in create mode, an animal opens it in edit mode; the mode decides
    // whether saving sends POST or PATCH.
    explicit FormUnderTest(std::optional<Animal> animal)
    {
        // Both answers are registered whatever the mode, so a save that picked the wrong method
        // would still be answered and show up in the recorded requests.
        stub.on("POST", "/animals", StubResponse::json(201, animalJson(1)));
        stub.on("PATCH", "/animals/a7", StubResponse::json(200, animalJson(7)));
        // The blank page gives the form something to return to: the depth is 2 while the form is
        // open and 1 once it has closed itself.
        host.open(new QWidget);
        form = new AnimalFormScreen(api, std::move(animal));
        (void)host.stack->push(form);
    }

    // The lookups go by object name. set() and the tests use the result without a null check, so
    // the name must exist in the form with that widget type.
    QLineEdit* field(const char* name) const { return findNamed<QLineEdit>(form, QString::fromLatin1(name)); }
    AppDateField* date(const char* name) const { return findNamed<AppDateField>(form, QString::fromLatin1(name)); }
    QComboBox* combo(const char* name) const { return findNamed<QComboBox>(form, QString::fromLatin1(name)); }
    void set(const char* name, const QString& text) const { field(name)->setText(text); }
    void save() const { clickNamed(form, QStringLiteral("animalSave")); }
    // Counts saves in either mode. The GET requests for a mother or for the picker's list are not
    // saves and stay out of the number.
    int sent() const
    {
        return int(stub.requests("POST", "/animals").size() + stub.requests("PATCH", "/animals/a7").size());
    }
    // Reads the newest request of any method, so wait for sent() to rise before calling it. With
    // no request at all it gives a null json instead of reading past the list.
    json lastBody() const
    {
        const auto& all = stub.requests();
        return all.isEmpty() ? json() : all.last().json();
    }
};

// Reads the error from the LabeledField that directly wraps the input. An empty string means
// either no error or a parent that is not a LabeledField, so a test expecting text fails if the
// wrapping changes, while one expecting no error would not notice.
QString fieldError(AnimalFormScreen* form, const char* inputName)
{
    auto* input = findNamed<QLineEdit>(form, QString::fromLatin1(inputName));
    auto* field = qobject_cast<LabeledField*>(input->parentWidget());
    return field && field->errorText() ? *field->errorText() : QString();
}

}  // namespace

// Each test function builds its own stub, client and host, so no requests or answers carry over
// from one to the next. A typical test fills the fields by object name, presses the save button,
// waits for the request to reach the stub, and then checks the recorded body or the state of the
// page.
class AnimalFormScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    // A create body leaves out what was not given: the blank farm number, the untouched purpose,
    // the mother and the status date are all missing from the expected JSON, while magnetApplied
    // and status go out with their defaults.
    void createsWithWhatWasTyped()
    {
        FormUnderTest t(std::nullopt);
        QCOMPARE(textOf(t.form, QStringLiteral("screenTitle")), QStringLiteral("Yeni Hayvan Ekle"));
        t.set("animalNumber", QStringLiteral("   "));  // blanks pass the check and are sent as typed
        t.set("animalEarTag", QStringLiteral(" TR-1"));
        t.set("animalFarmNo", QStringLiteral("  "));
        // Eight digits without dots are read day first: 05 03 2021 becomes 2021-03-05 in the body.
        t.date("animalBirthDate")->setText(QStringLiteral("05032021"));
        // Index 1 is the male entry, as the "MALE" in the expected body shows; index 0 is the
        // female one.
        t.combo("animalGender")->setCurrentIndex(1);
        t.save();
        QTRY_COMPARE(t.sent(), 1);
        // Both sides are dumped from nlohmann::json, which keeps object keys sorted, so the order
        // written in the literal does not matter. A missing or an extra key still makes the
        // strings differ.
        QCOMPARE(t.lastBody().dump(),
                 json::parse(R"({"animalNo":"   ","earTagNo":" TR-1","birthDate":"2021-03-05",
            "gender":"MALE","magnetApplied":false,"status":"ALIVE"})")
                     .dump());
        QTRY_COMPARE(t.host.stack->depth(), 1);  // the page closed itself
    }

    // Rows for one PATCH each, all starting from storedAnimal(). The status column is the combo
    // index: 0 is ALIVE, 1 is SOLD, 2 is DEAD. Every body has motherId as null, because an edit
    // names the mother even when there is none, unlike a create.
    void editBodies_data()
    {
        QTest::addColumn<QString>("farmNo");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<bool>("magnet");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("statusDate");
        QTest::addColumn<QString>("body");
        // The baseline: setting the fields to the values they already hold must send the stored
        // animal back unchanged, with dates turned from 05.03.2021 into 2021-03-05.
        QTest::newRow("unchanged")
            << "F-1"
            << "05.03.2021" << true << 1 << "01.06.2024"
            << R"({"animalNo":"7","earTagNo":"TR-7","farmNo":"F-1","birthDate":"2021-03-05","gender":"FEMALE",
                  "purpose":"BREEDING","magnetApplied":true,"magnetAppliedAt":"2022-01-10","status":"SOLD",
                  "statusChangedAt":"2024-06-01","motherId":null})";
        // The two cleared fields are treated differently. The farm number goes out as an empty
        // string, with the typed blank trimmed off, while the birthDate key is missing altogether.
        QTest::newRow("farm number cleared: sent empty, birth date cleared: left out")
            << " "
            << "" << true << 1 << "01.06.2024"
            << R"({"animalNo":"7","earTagNo":"TR-7","farmNo":"","gender":"FEMALE","purpose":"BREEDING",
                  "magnetApplied":true,"magnetAppliedAt":"2022-01-10","status":"SOLD","statusChangedAt":"2024-06-01","motherId":null})";
        QTest::newRow("magnet off: its date is not sent")
            << "F-1"
            << "05.03.2021" << false << 1 << "01.06.2024"
            << R"({"animalNo":"7","earTagNo":"TR-7","farmNo":"F-1","birthDate":"2021-03-05","gender":"FEMALE",
                  "purpose":"BREEDING","magnetApplied":false,"status":"SOLD","statusChangedAt":"2024-06-01","motherId":null})";
        // Index 0 hides the status date. Its text 99.99.9999 is no date, so the row also proves
        // that a hidden field is not checked: otherwise the save would be blocked and no request
        // would arrive.
        QTest::newRow("back to Sağ: the hidden date, even a broken one, is not sent")
            << "F-1"
            << "05.03.2021" << true << 0 << "99.99.9999"
            << R"({"animalNo":"7","earTagNo":"TR-7","farmNo":"F-1","birthDate":"2021-03-05","gender":"FEMALE",
                  "purpose":"BREEDING","magnetApplied":true,"magnetAppliedAt":"2022-01-10","status":"ALIVE","motherId":null})";
        // A status date is optional: with status 2 and an empty date the save goes through and
        // statusChangedAt is left out.
        QTest::newRow("dead without a date")
            << "F-1"
            << "05.03.2021" << true << 2 << ""
            << R"({"animalNo":"7","earTagNo":"TR-7","farmNo":"F-1","birthDate":"2021-03-05","gender":"FEMALE",
                  "purpose":"BREEDING","magnetApplied":true,"magnetAppliedAt":"2022-01-10","status":"DEAD","motherId":null})";
    }
    void editBodies()
    {
        QFETCH(QString, farmNo);
        QFETCH(QString, birth);
        QFETCH(bool, magnet);
        QFETCH(int, status);
        QFETCH(QString, statusDate);
        QFETCH(QString, body);
        FormUnderTest t(storedAnimal());
        QCOMPARE(textOf(t.form, QStringLiteral("screenTitle")), QStringLiteral("Hayvanı Düzenle"));
        t.set("animalFarmNo", farmNo);
        // The text goes straight into the inner line edit, past AppDateField::setText, so broken
        // text such as 99.99.9999 can be put in as a user would leave it.
        t.date("animalBirthDate")->input()->setText(birth);
        findNamed<QCheckBox>(t.form, QStringLiteral("animalMagnet"))->setChecked(magnet);
        // The status is set before its date, so the date is written into a field that is already
        // shown or hidden as the row requires.
        t.combo("animalStatus")->setCurrentIndex(status);
        t.date("animalStatusDate")->input()->setText(statusDate);
        t.save();
        QTRY_COMPARE(t.sent(), 1);
        // The bodies alone would not show which request carried them; an edit must use PATCH on
        // the animal's own path.
        QCOMPARE(t.stub.requests().last().method, QByteArray("PATCH"));
        QCOMPARE(t.lastBody().dump(), json::parse(body.toStdString()).dump());
    }

    // The mother is chosen among the farm's females on a page of its own (never the animal itself
    // nor its calves), shown by her number, and sent; taking her away sends null.
    void theMotherIsChosenShownAndTakenAway()
    {
        Animal stored = storedAnimal();
        stored.motherId = QStringLiteral("m1");
        // The stored animal has one calf, c1. The same id is served in the picker's list below, so
        // the exclusion is tested against an animal that really is on offer.
        stored.offspring = {AnimalOffspring{QStringLiteral("c1"), QStringLiteral("31"), QStringLiteral("TR-31")}};
        FormUnderTest t(stored);
        HttpStub* stub = &t.stub;
        json mother = animalJson(9);
        // The fixture numbers its own ids (animal 3 is "a3"), so the id is replaced to match the
        // motherId of the stored animal. The number 9 stays and is what the button shows.
        mother["id"] = "m1";
        stub->on("GET", "/animals/m1", StubResponse::json(200, mother));
        json self = animalJson(7);
        self["id"] = "a7";
        json calf = animalJson(31);
        calf["id"] = "c1";
        // Four candidates, of which one may remain: a7 is the animal itself, c1 is its calf,
        // number 2 is male, and number 3 is left. The total of 4 equals the rows served, so the
        // single page is the whole herd.
        json page = {{"data", {self, calf, animalJson(2, "MALE"), animalJson(3)}}, {"total", 4}, {"page", 1}, {"limit", 50}};
        stub->on("GET", "/animals", StubResponse::json(200, page));

        auto* button = findNamed<QPushButton>(t.form, QStringLiteral("animalMother"));
        // The form holds just the mother's id at first; her number and ear tag come from GET
        // /animals/m1, so the text has to be waited for.
        QTRY_COMPARE(button->text(), QStringLiteral("Hayvan No: 9 · TR-9"));
        // The accessible name adds the field's label, because the button text alone would not tell
        // a screen reader that this is the mother.
        QCOMPARE(button->accessibleName(), QStringLiteral("Annesi: Hayvan No: 9 · TR-9"));

        button->click();
        MotherPickerScreen* picker = nullptr;
        // The assignment inside the condition keeps the pointer from the try that succeeded. The
        // cast gives null for as long as another page is on top.
        QTRY_VERIFY((picker = qobject_cast<MotherPickerScreen*>(t.host.stack->top())));
        auto* list = findNamed<QListWidget>(picker, QStringLiteral("motherList"));
        QTRY_COMPARE(list->count(), 1);  // the male, the animal itself and its calf are left out
        QCOMPARE(list->item(0)->text(), QStringLiteral("Hayvan No: 3 · TR-3"));
        const QUrlQuery asked = t.stub.requests("GET", "/animals").last().query();
        QCOMPARE(asked.queryItemValue(QStringLiteral("page")), QStringLiteral("1"));
        // Signals are public in Qt, so the test can raise the activation itself and does not
        // depend on where the row is laid out or on the platform's click setting.
        emit list->itemActivated(list->item(0));
        // The cast gives both sides the type QWidget*, which the comparison macro needs to match
        // its template.
        QTRY_COMPARE(t.host.stack->top(), static_cast<QWidget*>(t.form));
        QTRY_COMPARE(button->text(), QStringLiteral("Hayvan No: 3 · TR-3"));  // the choice arrives from the event loop
        t.save();
        QTRY_COMPARE(t.sent(), 1);
        // value() returns the null default if the key is missing, so a body without motherId fails
        // the comparison with "a3" instead of throwing.
        QCOMPARE(t.lastBody().value("motherId", json()), json("a3"));

        // A second form from the same stored animal, because the first one has saved its choice.
        // Here the mother is cleared instead of replaced.
        FormUnderTest again(stored);
        again.stub.on("GET", "/animals/m1", StubResponse::json(200, mother));
        clickNamed(again.form, QStringLiteral("animalMotherClear"));
        QCOMPARE(findNamed<QPushButton>(again.form, QStringLiteral("animalMother"))->text(),
                 QStringLiteral("Anne seçilmedi — seçmek için tıklayın"));
        // isHidden() asks whether the widget itself was hidden, so the answer does not depend on
        // its parents being on screen.
        QVERIFY(findNamed<QToolButton>(again.form, QStringLiteral("animalMotherClear"))->isHidden());
        again.save();
        QTRY_COMPARE(again.sent(), 1);
        // This check has to come first. operator[] on a json that is not const inserts null for a
        // missing key, so is_null() alone would also pass for a body that leaves motherId out.
        QVERIFY(again.lastBody().contains("motherId"));
        QVERIFY(again.lastBody()["motherId"].is_null());
    }

    void thePickerSaysWhatItFound()
    {
        HttpStub stub;
        // The two answers for the same path are used in turn: the first read fails, and the search
        // below gets the second.
        stub.on("GET", "/animals", serviceError(500, "Sunucu hatası"));
        // The read succeeds but holds one male, so nothing is left to choose. The status must then
        // speak of no matching female and drop the earlier failure.
        stub.on("GET", "/animals", StubResponse::json(200, {{"data", {animalJson(2, "MALE")}}, {"total", 1}, {"page", 1}, {"limit", 50}}));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* picker = host.open(new MotherPickerScreen(api, {}));
        QTRY_COMPARE(textOf(picker, QStringLiteral("motherStatus")), QStringLiteral("Hayvanlar alınamadı: Exception: Sunucu hatası"));
        auto* search = findNamed<QLineEdit>(picker, QStringLiteral("motherSearch"));
        search->setText(QStringLiteral("2"));
        // The search is sent on Return; the check on the last query shows that the typed text went
        // to the service as the search parameter.
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE(textOf(picker, QStringLiteral("motherStatus")), QStringLiteral("Eşleşen dişi hayvan yok."));
        QCOMPARE(stub.requests("GET", "/animals").last().query().queryItemValue(QStringLiteral("search")),
                 QStringLiteral("2"));
    }

    // Checks how the stored values fill the widgets and how the status steers its date field.
    // Nothing is saved here, so no request body is involved.
    void editStartsFromTheAnimal()
    {
        FormUnderTest t(storedAnimal());
        QCOMPARE(t.field("animalNumber")->text(), QStringLiteral("7"));
        QCOMPARE(t.field("animalFarmNo")->text(), QStringLiteral("F-1"));
        QCOMPARE(t.date("animalBirthDate")->text(), QStringLiteral("05.03.2021"));
        QCOMPARE(t.combo("animalGender")->currentText(), QStringLiteral("Dişi"));
        QCOMPARE(t.combo("animalPurpose")->currentText(), QStringLiteral("Damızlık"));
        QVERIFY(!t.date("animalMagnetDate")->isHidden());
        // The label of the date field follows the status: sale date for SOLD (index 1), death date
        // for DEAD (index 2), and no field at all for ALIVE (index 0).
        QCOMPARE(t.date("animalStatusDate")->findChild<QLabel*>(QStringLiteral("dateFieldLabel"))->text(),
                 QStringLiteral("Satış Tarihi"));
        t.combo("animalStatus")->setCurrentIndex(2);
        QCOMPARE(t.date("animalStatusDate")->findChild<QLabel*>(QStringLiteral("dateFieldLabel"))->text(),
                 QStringLiteral("Ölüm Tarihi"));
        t.combo("animalStatus")->setCurrentIndex(0);
        QVERIFY(t.date("animalStatusDate")->isHidden());
        QCOMPARE(t.date("animalStatusDate")->text(), QStringLiteral("01.06.2024"));  // hidden, not forgotten
    }

    // The three error columns hold the text expected under each field, empty for a field that must
    // stay without one. The ear tag and the number are required; the birth date may be empty but
    // not wrong.
    void checksBlockTheRequest_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("earTag");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("numberError");
        QTest::addColumn<QString>("earTagError");
        QTest::addColumn<QString>("birthError");
        QTest::addColumn<QString>("focused");  // the first wrong field takes the keyboard
        const QString required = QStringLiteral("Zorunlu alan");
        // Taken from the clock, so the row stays one day ahead of the form's own idea of today
        // whenever the test runs.
        const QString tomorrow = formatTrDate(todayDateOnly().addDays(1));
        // With two fields wrong both get their error at once, but the focus goes to the number,
        // which comes first.
        QTest::newRow("both numbers empty") << ""
                                            << ""
                                            << "" << required << required << "" << "animalNumber";
        QTest::newRow("ear tag empty") << "5"
                                       << ""
                                       << ""
                                       << "" << required << "" << "animalEarTag";
        QTest::newRow("birth date tomorrow") << "5"
                                             << "TR-5" << tomorrow << ""
                                             << ""
                                             << "İleri tarih girilemez" << "animalBirthDate";
        // April has 30 days, so 31.04.2024 has the right shape and still is no date. It must get a
        // different message from the partial text in the next row.
        QTest::newRow("birth date impossible") << "5"
                                               << "TR-5"
                                               << "31.04.2024"
                                               << ""
                                               << ""
                                               << "Geçersiz tarih" << "animalBirthDate";
        QTest::newRow("birth date partial") << "5"
                                            << "TR-5"
                                            << "05.03"
                                            << ""
                                            << ""
                                            << "Tarihi GG.AA.YYYY biçiminde girin" << "animalBirthDate";
    }
    void checksBlockTheRequest()
    {
        QFETCH(QString, number);
        QFETCH(QString, earTag);
        QFETCH(QString, birth);
        QFETCH(QString, numberError);
        QFETCH(QString, earTagError);
        QFETCH(QString, birthError);
        QFETCH(QString, focused);
        FormUnderTest t(std::nullopt);
        t.set("animalNumber", number);
        t.set("animalEarTag", earTag);
        t.date("animalBirthDate")->input()->setText(birth);
        QCOMPARE(fieldError(t.form, "animalNumber"), QString());  // nothing is checked while typing
        t.save();
        // A request that must not happen cannot be waited for, so the test gives a wrongly sent
        // one time to reach the stub before counting.
        QTest::qWait(50);
        QCOMPARE(t.sent(), 0);
        QCOMPARE(fieldError(t.form, "animalNumber"), numberError);
        QCOMPARE(fieldError(t.form, "animalEarTag"), earTagError);
        QCOMPARE(t.date("animalBirthDate")->errorText().value_or(QString()), birthError);
        // A blocked save leaves the form open on top of the blank page.
        QCOMPARE(t.host.stack->depth(), 2);
        // The date field is a compound widget whose inner line edit takes the keyboard, so it
        // needs its own lookup. The pointer from qPrintable lives until the end of the full
        // expression, which is long enough for field() to copy the name.
        QWidget* expected = focused == QLatin1String("animalBirthDate") ? t.date("animalBirthDate")->input()
                                                                        : t.field(qPrintable(focused));
        QVERIFY(expected);
        // focusWidget() reports the child that last got the focus inside the form, so the check
        // works even if the window is not the active one.
        QCOMPARE(t.form->focusWidget(), expected);
    }

    // The first entry of the purpose combo names the purpose that applies when none is chosen:
    // breeding for a female, fattening for a male. It is a changing text and not a choice, which
    // is why the create test finds no purpose key in its body.
    void theDefaultPurposeFollowsTheGender()
    {
        FormUnderTest t(std::nullopt);
        QComboBox* purpose = t.combo("animalPurpose");
        QCOMPARE(purpose->currentText(), QStringLiteral("Varsayılan (Damızlık)"));
        t.combo("animalGender")->setCurrentIndex(1);
        QCOMPARE(purpose->currentText(), QStringLiteral("Varsayılan (Besi)"));
        t.combo("animalGender")->setCurrentIndex(0);
        QCOMPARE(purpose->currentText(), QStringLiteral("Varsayılan (Damızlık)"));
        // Rewriting the purpose text must not disturb the gender selection that triggered it.
        QCOMPARE(t.combo("animalGender")->currentIndex(), 0);
    }

    // The same refusal in both modes; the sentence differs in its opening, "could not be added" or
    // "could not be updated", followed by the service's own message.
    void aFailedSaveKeepsTheFormAndSaysWhy_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("create") << false << "Hayvan eklenemedi: Exception: Bu küpe numarası zaten kayıtlı.";
        QTest::newRow("edit") << true << "Hayvan güncellenemedi: Exception: Bu küpe numarası zaten kayıtlı.";
    }
    void aFailedSaveKeepsTheFormAndSaysWhy()
    {
        QFETCH(bool, edit);
        QFETCH(QString, expected);
        HttpStub stub;
        stub.on("POST", "/animals", serviceError(409, "Bu küpe numarası zaten kayıtlı."));
        stub.on("PATCH", "/animals/a7", serviceError(409, "Bu küpe numarası zaten kayıtlı."));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        host.open(new QWidget);
        auto* form = new AnimalFormScreen(api, edit ? std::optional<Animal>(storedAnimal()) : std::nullopt);
        (void)host.stack->push(form);
        findNamed<QLineEdit>(form, QStringLiteral("animalNumber"))->setText(QStringLiteral("9"));
        findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR-9"));
        clickNamed(form, QStringLiteral("animalSave"));
        auto* save = findNamed<QPushButton>(form, QStringLiteral("animalSave"));
        // Checked straight after the click with no waiting, since the answer turns the button
        // back. Disabling it keeps a second press from sending the record twice.
        QCOMPARE(save->text(), QStringLiteral("Kaydediliyor…"));
        QVERIFY(!save->isEnabled());
        QTRY_VERIFY(!form->isSaving());
        QCOMPARE(textOf(form, QStringLiteral("animalFormError")), expected);
        // isVisible() is true when the label and all its parents are shown, so this covers what
        // the user sees and not just the stored text.
        QVERIFY(findNamed<QLabel>(form, QStringLiteral("animalFormError"))->isVisible());
        QCOMPARE(save->text(), QStringLiteral("Kaydet"));
        QVERIFY(save->isEnabled());
        // The page stays open after a failure, and the typed ear tag is still there, so the user
        // can correct it and try again.
        QCOMPARE(host.stack->depth(), 2);
        QCOMPARE(findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->text(), QStringLiteral("TR-9"));

        // Pressing again retries and clears the line while it runs.
        clickNamed(form, QStringLiteral("animalSave"));
        QVERIFY(!findNamed<QLabel>(form, QStringLiteral("animalFormError"))->isVisible());
        QTRY_VERIFY(!form->isSaving());
        // Two presses, two requests: the client does not repeat a refused save on its own.
        QCOMPARE(stub.requests().size(), 2);
    }

    // The host is 1100 wide, so fields that simply filled the page would go beyond the limit of
    // 720. The wait for a width above 0 makes sure the layout has run, as an upper limit alone
    // would pass for an unlaid field.
    void fieldsKeepAReadableWidth()
    {
        FormUnderTest t(std::nullopt);
        t.host.resize(1100, 800);
        t.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.host));
        QTRY_VERIFY(t.field("animalNumber")->width() > 0);
        QVERIFY2(t.field("animalNumber")->width() <= 720,
                 qPrintable(QString::number(t.field("animalNumber")->width())));
        QVERIFY(t.date("animalBirthDate")->width() <= 720);
    }

    void todayIsReadWhenTheFormChecks()
    {
        // Opened before midnight, checked after it: the new day is not "in the future".
        FormUnderTest t(std::nullopt);
        QDate today(2026, 12, 14);
        // The lambda holds the variable by reference, so changing today below changes what the
        // form reads at its next check without setting it again.
        t.form->setToday([&today] { return today; });
        t.set("animalNumber", QStringLiteral("9"));
        t.set("animalEarTag", QStringLiteral("TR-9"));
        // 15 December 2026 is one day after the 14th the form is told, so the first save is
        // refused.
        t.date("animalBirthDate")->setText(QStringLiteral("15122026"));
        t.save();
        QCOMPARE(t.date("animalBirthDate")->errorText().value_or(QString()), QStringLiteral("İleri tarih girilemez"));
        QTest::qWait(30);
        QCOMPARE(t.sent(), 0);
        today = QDate(2026, 12, 15);
        // The typed date has not changed; today has caught up with it. A birth date equal to today
        // is allowed, so this save goes out.
        t.save();
        QTRY_COMPARE(t.sent(), 1);
        QCOMPARE(QString::fromStdString(t.lastBody().at("birthDate").get<std::string>()), QStringLiteral("2026-12-15"));
    }

    void aSecondSaveAfterATimeOutIsTheSameRecord()
    {
        // The first "Kaydet" may have reached the service before its answer was lost: the second
        // carries the same key, so the service can recognise it instead of adding a second animal.
        HttpStub stub;
        // The first POST is left without an answer, the second is accepted. This gives a save that
        // times out and a retry that succeeds.
        stub.on("POST", "/animals", StubResponse::silent());
        stub.on("POST", "/animals", StubResponse::json(201, animalJson(1)));
        TransportTimings timings;
        // Cuts the wait for an answer to 300 ms on every path, so the time-out comes well within
        // the patience of the QTRY macros.
        timings.timeoutForPath = [](const QString&) { return std::chrono::milliseconds(300); };
        ApiClient api(stub.origin(), QStringLiteral("tok"), std::nullopt, timings);
        ScreenHost host;
        host.open(new QWidget);
        auto* form = new AnimalFormScreen(api, std::nullopt);
        (void)host.stack->push(form);
        findNamed<QLineEdit>(form, QStringLiteral("animalNumber"))->setText(QStringLiteral("9"));
        findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR-9"));
        clickNamed(form, QStringLiteral("animalSave"));
        QTRY_VERIFY(form->errorText().has_value());
        QCOMPARE(*form->errorText(),
                 QStringLiteral("Hayvan eklenemedi: Sunucu zamanında yanıt vermedi. Bağlantınız "
                                "yavaş olabilir; tekrar deneyin."));
        clickNamed(form, QStringLiteral("animalSave"));
        // The page closing is the sign that the second save was accepted.
        QTRY_COMPARE(host.stack->depth(), 1);
        const auto sent = stub.requests("POST", "/animals");
        QVERIFY(sent.size() >= 2);
        const QByteArray key = sent.first().header("Idempotency-Key");
        // Two missing headers would also compare equal, so the key must be shown to exist before
        // the requests are compared.
        QVERIFY(!key.isEmpty());
        for (const StubRequest& request : sent) QCOMPARE(request.header("Idempotency-Key"), key);
    }

    // A changed field after a lost answer is another request: it gets its own key, so the service
    // never refuses it for a key it knows with another body; back to the first body, the first key.
    void aChangedBodyGetsANewKey()
    {
        HttpStub stub;
        // None of the three saves gets an answer, so the service's verdict stays unknown each time
        // and the form remains open for the next change.
        stub.on("POST", "/animals", StubResponse::silent());
        stub.on("POST", "/animals", StubResponse::silent());
        stub.on("POST", "/animals", StubResponse::silent());
        TransportTimings timings;
        timings.timeoutForPath = [](const QString&) { return std::chrono::milliseconds(300); };
        ApiClient api(stub.origin(), QStringLiteral("tok"), std::nullopt, timings);
        ScreenHost host;
        host.open(new QWidget);
        auto* form = new AnimalFormScreen(api, std::nullopt);
        (void)host.stack->push(form);
        auto* number = findNamed<QLineEdit>(form, QStringLiteral("animalNumber"));
        number->setText(QStringLiteral("9"));
        findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR-9"));
        // Presses save and waits for the time-out message. The wait relies on the press clearing
        // the message of the save before; if that one stayed, the condition would hold at once and
        // the next edit would overlap a running request.
        const auto saveAndFail = [&] {
            clickNamed(form, QStringLiteral("animalSave"));
            QTRY_VERIFY(form->errorText().has_value());
        };
        saveAndFail();
        // The body now differs from the first save in animalNo, 10 instead of 9.
        number->setText(QStringLiteral("10"));
        saveAndFail();
        number->setText(QStringLiteral("9"));
        saveAndFail();
        const auto sent = stub.requests("POST", "/animals");
        QCOMPARE(sent.size(), 3);
        // Each save is compared with the one before it: 9 to 10 changes the key, and so does 10
        // back to 9.
        QVERIFY(sent.at(0).header("Idempotency-Key") != sent.at(1).header("Idempotency-Key"));
        QVERIFY(sent.at(1).header("Idempotency-Key") != sent.at(2).header("Idempotency-Key"));
    }

    // A field the service refuses is said with the form's own label and gets the focus; an answer
    // naming no field of the form keeps the service's words.
    void aRefusedFieldIsSaidWithItsLabel_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("focused");
        // The service quotes its own key "earTagNo", which the user has not seen anywhere. The
        // form swaps it for the label "Küpe No" and moves the focus to that input.
        QTest::newRow("ear tag")
            << QByteArray::fromStdString(
                   json{{"message", "\"earTagNo\" alanı en fazla 50 bayt olabilir."}, {"field", "earTagNo"}}.dump())
            << "Hayvan eklenemedi: Exception: \"Küpe No\" alanı en fazla 50 bayt olabilir." << "animalEarTag";
        // The message quotes no key, so it stays as it is, but the field still points to the
        // mother button for the focus.
        QTest::newRow("mother")
            << QByteArray(R"({"message":"Ana hayvan bulunamadı.","field":"motherId"})")
            << "Hayvan eklenemedi: Exception: Ana hayvan bulunamadı." << "animalMother";
        // The form has no weight field, so the quoted key stays in the message. The empty last
        // column skips the focus check.
        QTest::newRow("a key the form does not have")
            << QByteArray::fromStdString(json{{"message", "\"weight\" alanı sayı olmalı."}, {"field", "weight"}}.dump())
            << "Hayvan eklenemedi: Exception: \"weight\" alanı sayı olmalı." << "";
        // The value contains a known key wrapped in markup. It must not match earTagNo, and none
        // of the markup may reach the message.
        QTest::newRow("a field that is no plain key is not taken")
            << QByteArray(R"({"message":"Geçersiz.","field":"<b>earTagNo</b>"})")
            << "Hayvan eklenemedi: Exception: Geçersiz." << "";
    }
    void aRefusedFieldIsSaidWithItsLabel()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        QFETCH(QString, focused);
        HttpStub stub;
        stub.on("POST", "/animals", StubResponse::json(400, json::parse(answer.toStdString())));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        host.open(new QWidget);
        auto* form = new AnimalFormScreen(api, std::nullopt);
        (void)host.stack->push(form);
        findNamed<QLineEdit>(form, QStringLiteral("animalNumber"))->setText(QStringLiteral("9"));
        findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR-9"));
        clickNamed(form, QStringLiteral("animalSave"));
        QTRY_VERIFY(form->errorText().has_value());
        QCOMPARE(*form->errorText(), shown);
        // Looked up as a plain QWidget because the expected target is a line edit in one row and a
        // button in another.
        if (!focused.isEmpty()) QCOMPARE(form->focusWidget(), findNamed<QWidget>(form, focused));
    }

    // The connection breaks before any answer, so there are no service words to show. The test
    // fixes the opening, rules out the "Exception: " mark that service errors carry, and asks for
    // some text after the opening without fixing its wording.
    void aNetworkFailureReadsAsItsSentence()
    {
        HttpStub stub;
        stub.on("POST", "/animals", StubResponse::dropped());
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        host.open(new QWidget);
        auto* form = new AnimalFormScreen(api, std::nullopt);
        (void)host.stack->push(form);
        findNamed<QLineEdit>(form, QStringLiteral("animalNumber"))->setText(QStringLiteral("9"));
        findNamed<QLineEdit>(form, QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR-9"));
        clickNamed(form, QStringLiteral("animalSave"));
        QTRY_VERIFY(form->errorText().has_value());
        QVERIFY(form->errorText()->startsWith(QStringLiteral("Hayvan eklenemedi: ")));
        QVERIFY(!form->errorText()->contains(QStringLiteral("Exception: ")));
        QVERIFY(form->errorText()->size() > QStringLiteral("Hayvan eklenemedi: ").size());
    }
};

// Supplies main() with a QApplication and runs the private slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file; without it the meta-object code
// would be missing at link time.
QTEST_MAIN(AnimalFormScreenTest)
#include "test_animal_form_screen.moc"
