// The treatment form: what a new and a changed treatment send, the line that says what the chosen
// medicine means, the checks before sending, the medicine added in place (and its failure), and a
// failed save that keeps the same record for the next try.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "health_service.h"
#include "screen_host.h"
#include "screens/health/medicine_fields.h"
#include "screens/health/treatment_form_screen.h"
#include "task_runner.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/labeled_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Serves as both the record the form opens with and the one the stub stores, so the two agree on
// "t1". It uses m2, which leaves m1 free as the medicine to change to.
json givenJson()
{
    return {{"id", "t1"},
            {"animalId", "a1"},
            {"medicineId", "m2"},
            {"medicineName", "İyot Spreyi"},
            {"date", "2026-12-15"},
            {"dose", "5 ml"},
            {"note", "sol ön ayak"},
            {"milkWithdrawalUntil", nullptr},
            {"meatWithdrawalUntil", nullptr}};
}

// Built through fromJson, so the form gets a treatment read the way a service answer would be.
Treatment given() { return Treatment::fromJson(givenJson()); }

// The form pushed over a first page, as the animal detail opens it; `closed` holds what it closed with.
struct Fixture {
    HealthService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    TreatmentFormScreen* form;
    std::shared_ptr<TaskResult<QVariant>> closed;

    explicit Fixture(std::optional<Treatment> treatment = std::nullopt)
    {
        host.open(new QWidget);
        form = new TreatmentFormScreen(api, QStringLiteral("a1"), treatment);
        // Keeps the result of the push, so a test can see both that the form closed and the value
        // it closed with.
        closed = startTask(host.stack->push(form));
        // Waits until the medicines are loaded; before that the picker has nothing to choose by
        // index.
        QTRY_VERIFY(!form->isBusy());
    }
    QComboBox* picker() const { return findNamed<QComboBox>(form, QStringLiteral("medicineCombo")); }
    // Stands in for a choice made by hand. Qt emits activated only when the user picks an entry,
    // so setCurrentIndex alone would not reach code that listens for it; the signal is sent here
    // as well.
    void choose(int index) const
    {
        picker()->setCurrentIndex(index);
        emit picker()->activated(index);
    }
    QString meaning() const
    {
        auto* line = findNamed<QLabel>(form, QStringLiteral("medicineMeaning"));
        // A hidden line counts as empty, so text left in a label that isn't shown can't satisfy a
        // test.
        return line->isVisible() ? line->text() : QString();
    }
    QString errorOf(QWidget* control) const
    {
        // Works only for a control placed directly in a LabeledField; the date field is asked for
        // its error itself.
        return qobject_cast<LabeledField*>(control->parentWidget())->errorText().value_or(QString());
    }
    QString formError() const { return form->formError().value_or(QString()); }
    MedicineDialog* medicineDialog() const
    {
        MedicineDialog* dialog = nullptr;
        // A closed dialog may still be a child of the form, so the search goes on until the one
        // found is visible.
        waitUntil([&] { return (dialog = form->findChild<MedicineDialog*>()) && dialog->isVisible(); });
        return dialog;
    }
};

}  // namespace

// Each slot is one test with its own service and form. All but the failed load go through Fixture,
// which returns once the first load is over.
class TreatmentFormTest : public QObject {
    Q_OBJECT

private slots:
    void aNewTreatmentSendsItsBodyAndCloses();
    void anEditSendsAPatchWithoutTheAnimal();
    void fieldsAreCheckedBeforeSending_data();
    void fieldsAreCheckedBeforeSending();
    void aMedicineIsAddedInPlaceAndChosen();
    void aFailedMedicineAddKeepsWhatWasTypedAndItsKey();
    void aFailedSaveSaysWhyAndARetryIsTheSameTreatment();
    void aFailedLoadSaysWhy();
};

void TreatmentFormTest::aNewTreatmentSendsItsBodyAndCloses()
{
    Fixture f;
    QCOMPARE(f.form->title(), QStringLiteral("Tedavi Ekle"));
    QCOMPARE(f.form->findChild<AppDateField*>()->text(), formatTrDate(todayDateOnly()));
    QCOMPARE(f.picker()->currentIndex(), -1);  // nothing chosen for the farmer
    // The two default medicines plus the entry that adds a new one, which comes last.
    QCOMPARE(f.picker()->count(), 3);
    QCOMPARE(f.picker()->itemText(2), QStringLiteral("+ Yeni ilaç ekle…"));
    QCOMPARE(f.meaning(), QString());
    f.choose(1);
    // Zero days are spelled out rather than left out, and m2 has no unit, so the line ends there.
    QCOMPARE(f.meaning(), QStringLiteral("Süt arınma: 0 gün, kesim: 0 gün"));
    f.choose(0);
    QCOMPARE(f.meaning(), QStringLiteral("Süt arınma: 3 gün, kesim: 7 gün · Birim: ml"));
    findNamed<QLineEdit>(f.form, QStringLiteral("treatmentDose"))->setText(QStringLiteral("10 ml"));
    findNamed<QPlainTextEdit>(f.form, QStringLiteral("treatmentNote"))->setPlainText(QStringLiteral("sol arka bacak"));
    clickNamed(f.form, QStringLiteral("saveButton"));
    // Closing is the last step of a save, so once it is seen the request is already recorded and
    // needs no wait of its own.
    QTRY_VERIFY(f.closed->finished);
    // True is what the page below receives after a save.
    QCOMPARE(f.closed->value->toBool(), true);
    QCOMPARE(f.service.sent("POST", "/treatments").size(), 1);
    // The date goes out in the service's format, although the field shows it in the Turkish one;
    // %1 is filled with today.
    QCOMPARE(f.service.bodyOf(f.service.sent("POST", "/treatments").first()),
             QStringLiteral(R"({"animalId":"a1","medicineId":"m1","date":"%1","dose":"10 ml","note":"sol arka bacak"})")
                 .arg(apiDay(0)));
}

void TreatmentFormTest::anEditSendsAPatchWithoutTheAnimal()
{
    Fixture f(given());
    // The form already has the treatment from its constructor. The stub needs it only when the
    // PATCH arrives, and would answer 404 without it.
    f.service.treatments = json::array({givenJson()});
    QCOMPARE(f.form->title(), QStringLiteral("Tedaviyi Düzenle"));
    QCOMPARE(textOf(f.form, QStringLiteral("saveButton")), QStringLiteral("Güncelle"));
    // The picker finds its entry from the treatment's medicine id, m2.
    QCOMPARE(f.picker()->currentText(), QStringLiteral("İyot Spreyi"));
    QCOMPARE(f.meaning(), QStringLiteral("Süt arınma: 0 gün, kesim: 0 gün"));
    QCOMPARE(f.form->findChild<AppDateField*>()->text(), QStringLiteral("15.12.2026"));
    QCOMPARE(findNamed<QPlainTextEdit>(f.form, QStringLiteral("treatmentNote"))->toPlainText(),
             QStringLiteral("sol ön ayak"));
    findNamed<QLineEdit>(f.form, QStringLiteral("treatmentDose"))->clear();  // cleared, not kept
    f.choose(0);
    clickNamed(f.form, QStringLiteral("saveButton"));
    QTRY_VERIFY(f.closed->finished);
    QCOMPARE(f.closed->value->toBool(), true);
    // value(0) gives an empty request if none was sent, so the comparison fails instead of reading
    // past the end. The body has no animalId, and the untouched date and note are sent along.
    QCOMPARE(f.service.bodyOf(f.service.sent("PATCH", "/treatments/t1").value(0)),
             QStringLiteral(R"({"medicineId":"m1","date":"2026-12-15","dose":null,"note":"sol ön ayak"})"));
    QVERIFY(f.service.sent("POST", "/treatments").isEmpty());
}

// One wrong input per row. A medicine of -1 leaves the picker alone; 0 chooses the first entry.
void TreatmentFormTest::fieldsAreCheckedBeforeSending_data()
{
    QTest::addColumn<int>("medicine");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dose");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("wrong");  // the control that takes the focus
    QTest::addColumn<QString>("error");  // what its field says; empty: the date field's own words
    QTest::newRow("no medicine") << -1 << formatTrDate(todayDateOnly()) << "" << "" << "medicineCombo"
                                 << "Bir ilaç seçin";
    QTest::newRow("no date") << 0 << "" << "" << "" << "treatmentDate" << "";
    // Well formed, but February has no 31st, so checking the pattern alone would let it through.
    QTest::newRow("impossible date") << 0 << "31.02.2026" << "" << "" << "treatmentDate" << "";
    // 26 letters of two bytes each make 52 bytes, so the limit has to be counted in bytes and not
    // in letters.
    QTest::newRow("dose over 50 bytes") << 0 << formatTrDate(todayDateOnly()) << QString(26, QChar(0x011F)) << ""
                                        << "treatmentDose"
                                        << "Doz çok uzun; kısaltın";
    // 501 letters of one byte each, one over the limit.
    QTest::newRow("note over 500 bytes") << 0 << formatTrDate(todayDateOnly()) << "" << QString(501, QLatin1Char('a'))
                                         << "treatmentNote"
                                         << "Not çok uzun; kısaltın";
}

void TreatmentFormTest::fieldsAreCheckedBeforeSending()
{
    QFETCH(int, medicine);
    QFETCH(QString, date);
    QFETCH(QString, dose);
    QFETCH(QString, note);
    QFETCH(QString, wrong);
    QFETCH(QString, error);
    Fixture f;
    // Calling choose(-1) would also emit activated; skipping it leaves the picker as the form
    // opened it.
    if (medicine >= 0) f.choose(medicine);
    f.form->findChild<AppDateField*>()->setText(date);
    findNamed<QLineEdit>(f.form, QStringLiteral("treatmentDose"))->setText(dose);
    findNamed<QPlainTextEdit>(f.form, QStringLiteral("treatmentNote"))->setPlainText(note);
    clickNamed(f.form, QStringLiteral("saveButton"));
    QWidget* control = findNamed<QWidget>(f.form, wrong);
    QCOMPARE(f.host.focusWidget(), control);
    // The general sentence is the same for each row; the field's own error is checked after it.
    QCOMPARE(f.formError(), QStringLiteral("Eksik ya da hatalı alanları düzeltin."));
    // For the date rows it is enough that the field reports an error, whatever its words.
    if (error.isEmpty())
        QVERIFY(f.form->findChild<AppDateField*>()->errorText().has_value());
    else
        QCOMPARE(f.errorOf(control), error);
    // Lets the event loop run, so a request sent in spite of the error would be seen by the next
    // line.
    QTest::qWait(30);
    QCOMPARE(f.service.sent("POST", "/treatments").size(), 0);
    QVERIFY(!f.closed->finished);
}

void TreatmentFormTest::aMedicineIsAddedInPlaceAndChosen()
{
    Fixture f;
    // Something must be chosen first, so that giving up the dialog has an entry to go back to.
    f.choose(1);
    // Chosen and given up: the picker goes back to what was chosen and nothing is sent.
    f.choose(2);
    MedicineDialog* dialog = f.medicineDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yeni İlaç"));
    clickNamed(dialog, QStringLiteral("newMedicineCancel"));
    // Back on index 1 and not left on the "add" entry, which is no medicine.
    QTRY_COMPARE(f.picker()->currentIndex(), 1);
    QCOMPARE(f.meaning(), QStringLiteral("Süt arınma: 0 gün, kesim: 0 gün"));

    f.choose(2);
    dialog = f.medicineDialog();
    clickNamed(dialog, QStringLiteral("newMedicineAdd"));  // nothing typed: the dialog stays and says why
    QTest::qWait(30);
    QVERIFY(dialog->isVisible());
    // Shown in the dialog's own field, as nothing has been sent yet.
    QCOMPARE(f.errorOf(findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineName"))),
             QStringLiteral("İlaç adını girin"));
    findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineName"))->setText(QStringLiteral("Oksitetrasiklin"));
    findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineMilkDays"))->setText(QStringLiteral("5"));
    findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineMeatDays"))->setText(QStringLiteral("28"));
    clickNamed(dialog, QStringLiteral("newMedicineAdd"));
    QTRY_COMPARE(f.picker()->currentText(), QStringLiteral("Oksitetrasiklin"));
    // The unit was left empty, so its key is missing here, whereas an emptied unit in a PATCH is
    // sent as null.
    QCOMPARE(f.service.bodyOf(f.service.sent("POST", "/medicines").value(0)),
             QStringLiteral(R"({"name":"Oksitetrasiklin","milkWithdrawalDays":5,"meatWithdrawalDays":28})"));
    // Comes from the medicine just added, with no further choice made by the test.
    QCOMPARE(f.meaning(), QStringLiteral("Süt arınma: 5 gün, kesim: 28 gün"));
    // The new medicine goes in before the "add" entry, which stays last.
    QCOMPARE(f.picker()->itemText(f.picker()->count() - 1), QStringLiteral("+ Yeni ilaç ekle…"));
    QCOMPARE(f.host.messages->currentText(), QStringLiteral("İlaç eklendi: Oksitetrasiklin"));

    clickNamed(f.form, QStringLiteral("saveButton"));
    QTRY_VERIFY(f.closed->finished);
    // "new1" was given out by the stub a moment ago, so the treatment must use the id from the
    // answer.
    QVERIFY(f.service.sent("POST", "/treatments").value(0).body.contains("\"medicineId\":\"new1\""));
}

// A refused medicine is sent again from a second dialog, then a different one is added. The form
// has to remember the typed values and the key between dialogs, and start a new key once the
// medicine is saved.
void TreatmentFormTest::aFailedMedicineAddKeepsWhatWasTypedAndItsKey()
{
    Fixture f;
    f.service.refuse(QStringLiteral("POST /medicines"), 409, "\"Penisilin\" adlı bir ilaç zaten var.");
    const auto add = [&f](const QString& name) {
        // Looks up the last entry each time, because its index moves up by one with every medicine
        // added.
        f.choose(f.picker()->count() - 1);
        MedicineDialog* dialog = f.medicineDialog();
        QVERIFY(dialog);
        if (!name.isEmpty()) {
            findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineName"))->setText(name);
            findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineMilkDays"))->setText(QStringLiteral("3"));
            findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineMeatDays"))->setText(QStringLiteral("7"));
        }
        clickNamed(dialog, QStringLiteral("newMedicineAdd"));
    };
    add(QStringLiteral("Penisilin"));
    QTRY_COMPARE(f.formError(), QStringLiteral("İlaç eklenemedi: Exception: \"Penisilin\" adlı bir ilaç zaten var."));
    // Nothing was chosen before the failed add, so the picker goes back to no choice.
    QCOMPARE(f.picker()->currentIndex(), -1);
    // The next dialog shows what was typed; sent again as it was, it is the same medicine.
    f.service.refusals.clear();
    f.choose(f.picker()->count() - 1);
    // A new dialog is opened here without typing, so the values below can only be those kept from
    // the failed try.
    MedicineDialog* dialog = f.medicineDialog();
    QCOMPARE(findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineName"))->text(), QStringLiteral("Penisilin"));
    QCOMPARE(findNamed<QLineEdit>(dialog, QStringLiteral("newMedicineMeatDays"))->text(), QStringLiteral("7"));
    clickNamed(dialog, QStringLiteral("newMedicineAdd"));
    // Still "new1", because the refused request used up no id.
    QTRY_COMPARE(f.picker()->currentData().toString(), QStringLiteral("new1"));
    // The error from the first try has to go once the medicine is added.
    QCOMPARE(f.formError(), QString());
    add(QStringLiteral("Kalsiyum"));
    QTRY_COMPARE(f.picker()->currentData().toString(), QStringLiteral("new2"));
    QCOMPARE(f.picker()->currentText(), QStringLiteral("Kalsiyum"));
    const QList<StubRequest> posts = f.service.sent("POST", "/medicines");
    QCOMPARE(posts.size(), 3);
    // The first two requests carry the same medicine, the third another one.
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    QVERIFY(posts[2].header("Idempotency-Key") != posts[1].header("Idempotency-Key"));
}

void TreatmentFormTest::aFailedSaveSaysWhyAndARetryIsTheSameTreatment()
{
    Fixture f;
    f.service.refuse(QStringLiteral("POST /treatments"), 500, "Sunucu hatası");
    // A medicine is all that has to be chosen: the date starts as today, and dose and note may
    // stay empty.
    f.choose(0);
    clickNamed(f.form, QStringLiteral("saveButton"));
    QTRY_COMPARE(f.formError(), QStringLiteral("Tedavi kaydedilemedi: Exception: Sunucu hatası"));
    // A failed save leaves the form open with its contents, so the same button can be pressed
    // again.
    QVERIFY(!f.closed->finished);
    // The button has its usual label back, ready for the second try.
    QCOMPARE(textOf(f.form, QStringLiteral("saveButton")), QStringLiteral("Kaydet"));
    f.service.refusals.clear();
    clickNamed(f.form, QStringLiteral("saveButton"));
    QTRY_VERIFY(f.closed->finished);
    const QList<StubRequest> posts = f.service.sent("POST", "/treatments");
    QCOMPARE(posts.size(), 2);
    // Makes sure there is a key at all, since two empty ones would pass the comparison below.
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
}

// Builds its parts by hand, because the refusal must be in place before the form's first load, and
// Fixture would already have finished that load.
void TreatmentFormTest::aFailedLoadSaysWhy()
{
    HealthService service;
    service.refuse(QStringLiteral("GET /medicines"), 500, "Sunucu hatası");
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    ScreenHost host;
    // Opened directly, with no page beneath and no result kept, as this test never closes the
    // form.
    auto* form = host.open(new TreatmentFormScreen(api, QStringLiteral("a1"), std::nullopt));
    QTRY_COMPARE(form->loadFailureText(), QStringLiteral("Hata: Exception: Sunucu hatası"));
}

// The generated moc code below needs the full class declaration, so its include stays at the end.
QTEST_MAIN(TreatmentFormTest)
#include "test_treatment_form.moc"
