// The medicine list: its rows, what it sends for a new and a changed medicine, the checks made
// before sending, the confirmed removal (a medicine in use is refused with the service's sentence)
// and a failed save.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "health_service.h"
#include "screen_host.h"
#include "screens/health/medicines_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/labeled_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Member order matters: the API client needs the stub's origin, so the service is built first, and
// the host is torn down before both.
struct Fixture {
    HealthService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    MedicinesScreen* screen;

    Fixture()
    {
        screen = host.open(new MedicinesScreen(api));
        // Waits out the first load, so a test starts with the two default medicines on the screen.
        ready();
    }
    // On a timeout the macro records the failure and returns from this helper only, not from the
    // test that called it.
    void ready() const { QTRY_VERIFY(!screen->isBusy()); }
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    QLineEdit* field(const char* name) const { return findNamed<QLineEdit>(screen, QLatin1String(name)); }
    QString fieldError(const char* name) const
    {
        // Relies on each input sitting directly inside its LabeledField. An empty result means
        // that no error is shown.
        return qobject_cast<LabeledField*>(field(name)->parentWidget())->errorText().value_or(QString());
    }
    // Sets all four inputs each time; leaving out the unit empties that input, so nothing carries
    // over from an earlier call.
    void type(const QString& name, const QString& milk, const QString& meat, const QString& unit = {}) const
    {
        field("medicineName")->setText(name);
        field("medicineUnit")->setText(unit);
        field("medicineMilkDays")->setText(milk);
        field("medicineMeatDays")->setText(meat);
    }
    // Counts every list request since the start, the first load included, so tests compare it with
    // a count taken earlier.
    int loads() const { return int(service.sent("GET", "/medicines").size()); }
    ConfirmDialog* confirmation() const
    {
        ConfirmDialog* dialog = nullptr;
        // Looks the dialog up again on each try and also asks for visibility, because findChild
        // returns hidden children too. The pointer stays null if no dialog was found.
        waitUntil([&] { return (dialog = screen->findChild<ConfirmDialog*>()) && dialog->isVisible(); });
        return dialog;
    }
};

}  // namespace

// Qt Test runs each private slot as a test, except the one ending in _data, which supplies the
// rows for its namesake. Each run builds its own Fixture, so no medicines, refusals or counts pass
// from one to the next.
class MedicinesScreenTest : public QObject {
    Q_OBJECT

private slots:
    void rowsShowTheDaysAndTheUnit();
    void emptyListAndFailedLoad();
    void createAndUpdateSendTheirBodies();
    void fieldsAreCheckedBeforeSending_data();
    void fieldsAreCheckedBeforeSending();
    void removalIsConfirmedAndAMedicineInUseIsRefused();
    void aFailedSaveSaysWhyAndARetryIsTheSameMedicine();
};

void MedicinesScreenTest::rowsShowTheDaysAndTheUnit()
{
    Fixture f;
    // The fixture has already loaded the list, so the changed name shows only after the reload
    // below.
    f.service.medicines[1]["name"] = "<b>İyot</b> Spreyi";
    f.screen->reload();
    f.ready();
    QWidget* penicillin = findNamed<QWidget>(f.screen, QStringLiteral("medicine_m1"));
    QCOMPARE(textOf(penicillin, QStringLiteral("medicineTitle")), QStringLiteral("Penisilin"));
    QCOMPARE(textOf(penicillin, QStringLiteral("medicineDays")), QStringLiteral("Süt: 3 gün · Kesim: 7 gün"));
    QCOMPARE(textOf(penicillin, QStringLiteral("medicineUnit")), QStringLiteral("Birim: ml"));
    QWidget* iodine = findNamed<QWidget>(f.screen, QStringLiteral("medicine_m2"));
    QCOMPARE(textOf(iodine, QStringLiteral("medicineDays")), QStringLiteral("Süt: 0 gün · Kesim: 0 gün"));
    QVERIFY(!findNamed<QLabel>(iodine, QStringLiteral("medicineUnit")));  // no unit, no line
    QLabel* title = findNamed<QLabel>(iodine, QStringLiteral("medicineTitle"));
    QCOMPARE(title->text(), QStringLiteral("<b>İyot</b> Spreyi"));
    // text() gives back the same string in any format, so this is the check that shows the tags
    // are displayed as typed and not rendered as bold.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(findNamed<QPushButton>(iodine, QStringLiteral("editMedicine_m2"))->text(), QStringLiteral("Düzenle"));
    QCOMPARE(findNamed<QPushButton>(iodine, QStringLiteral("deleteMedicine_m2"))->text(), QStringLiteral("Sil"));
    // With no medicine being edited, the save button offers to add one.
    QCOMPARE(textOf(f.screen, QStringLiteral("medicineSave")), QStringLiteral("İlaç Ekle"));
}

void MedicinesScreenTest::emptyListAndFailedLoad()
{
    Fixture f;
    // Emptied after the fixture's first load, so the reload also has to take away the two rows
    // already shown.
    f.service.medicines = json::array();
    f.screen->reload();
    f.ready();
    QTRY_COMPARE(textOf(f.screen, QStringLiteral("medicineEmpty")),
                 QStringLiteral("Henüz ilaç eklenmedi. İlacı ve arınma sürelerini yukarıdan ekleyin."));
    f.service.refuse(QStringLiteral("GET /medicines"), 500, "Sunucu hatası");
    f.screen->reload();
    // The service's message arrives with the screen's own prefix in front of it.
    QTRY_COMPARE(f.screen->loadFailureText(), QStringLiteral("Hata: Exception: Sunucu hatası"));
}

void MedicinesScreenTest::createAndUpdateSendTheirBodies()
{
    Fixture f;
    // The spaces around the name are there to be trimmed: the body below must carry it without
    // them.
    f.type(QStringLiteral(" Oksitetrasiklin "), QStringLiteral("5"), QStringLiteral("28"), QStringLiteral("ml"));
    // Taken before the click, because a successful save loads the list again.
    int loads = f.loads();
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.service.sent("POST", "/medicines").size(), 1);
    // Compared as text, so the key order and the plain numbers (5, not "5") are part of what is
    // checked.
    QCOMPARE(f.service.bodyOf(f.service.sent("POST", "/medicines").first()),
             QStringLiteral(R"({"name":"Oksitetrasiklin","unit":"ml","milkWithdrawalDays":5,"meatWithdrawalDays":28})"));
    QTRY_COMPARE(f.message(), QStringLiteral("İlaç eklendi"));
    QTRY_COMPARE(f.loads(), loads + 1);
    f.ready();
    QCOMPARE(f.field("medicineName")->text(), QString());
    // "new1" is the first id the stub gives out, so this row can only come from the reloaded list.
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("medicine_new1")));

    clickNamed(f.screen, QStringLiteral("editMedicine_m1"));
    // Checked without waiting: the edit must fill the form at once, from the row already loaded.
    QCOMPARE(f.message(), QStringLiteral("İlaç düzenleniyor"));
    QCOMPARE(f.field("medicineName")->text(), QStringLiteral("Penisilin"));
    QCOMPARE(f.field("medicineUnit")->text(), QStringLiteral("ml"));
    QCOMPARE(f.field("medicineMilkDays")->text(), QStringLiteral("3"));
    QCOMPARE(f.field("medicineMeatDays")->text(), QStringLiteral("7"));
    QCOMPARE(textOf(f.screen, QStringLiteral("medicineSave")), QStringLiteral("Güncelle"));
    f.field("medicineUnit")->clear();  // an emptied unit is cleared, not kept
    f.field("medicineMeatDays")->setText(QStringLiteral("10"));
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.service.sent("PATCH", "/medicines/m1").size(), 1);
    // All four values are sent, changed or not: the name and the 3 milk days go out as they were,
    // and the emptied unit goes as null.
    QCOMPARE(f.service.bodyOf(f.service.sent("PATCH", "/medicines/m1").first()),
             QStringLiteral(R"({"name":"Penisilin","unit":null,"milkWithdrawalDays":3,"meatWithdrawalDays":10})"));
    QTRY_COMPARE(f.message(), QStringLiteral("İlaç güncellendi"));
    QCOMPARE(f.screen->editingId(), QString());
    // Still the one POST from the first half, so the update did not also create a medicine.
    QCOMPARE(f.service.sent("POST", "/medicines").size(), 1);
}

// Each row has one wrong input; "field" names the input that must show the error and take the
// focus.
void MedicinesScreenTest::fieldsAreCheckedBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("milk");
    QTest::addColumn<QString>("meat");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("error");
    const QString days = QStringLiteral("0 ile 365 arasında bir gün sayısı girin");
    // Two spaces rather than nothing: a blank name must count as missing.
    QTest::newRow("no name") << "  " << "" << "3" << "7" << "medicineName" << "İlaç adını girin";
    // 51 letters of two bytes each: over the service's 100 bytes.
    QTest::newRow("name over 100 bytes") << QString(51, QChar(0x015F)) << "" << "3" << "7" << "medicineName"
                                         << "İlaç adı çok uzun; kısaltın";
    // 9 + 1 + 9 + 1 + 1 = 21 bytes, one more than allowed.
    QTest::newRow("unit over 20 bytes") << "Penisilin" << "mililitre mililitre x" << "3" << "7" << "medicineUnit"
                                        << "Birim çok uzun; kısaltın (örn. ml)";
    QTest::newRow("milk days left empty") << "Penisilin" << "" << "" << "7" << "medicineMilkDays" << days;
    // One above the upper limit; the negative row below is one under the lower limit of 0.
    QTest::newRow("milk days above 365") << "Penisilin" << "" << "366" << "7" << "medicineMilkDays" << days;
    QTest::newRow("meat days negative") << "Penisilin" << "" << "3" << "-1" << "medicineMeatDays" << days;
    QTest::newRow("meat days with a fraction") << "Penisilin" << "" << "3" << "3,5" << "medicineMeatDays" << days;
    QTest::newRow("days in words") << "Penisilin" << "" << "üç" << "7" << "medicineMilkDays" << days;
}

void MedicinesScreenTest::fieldsAreCheckedBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(QString, unit);
    QFETCH(QString, milk);
    QFETCH(QString, meat);
    QFETCH(QString, field);
    QFETCH(QString, error);
    Fixture f;
    f.type(name, milk, meat, unit);
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    // Read straight after the click: the check runs in the form, with no answer to wait for.
    QCOMPARE(f.fieldError(field.toLatin1().constData()), error);
    QCOMPARE(f.host.focusWidget(), static_cast<QWidget*>(f.field(field.toLatin1().constData())));
    // A request would reach the stub only through the event loop. Without this pause the next line
    // would pass even if one had been sent.
    QTest::qWait(30);
    QVERIFY(f.service.sent("POST", "/medicines").isEmpty());
    // Put right, it goes out and the error is gone.
    f.type(QStringLiteral("Penisilin G"), QStringLiteral("3"), QStringLiteral("7"));
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.service.sent("POST", "/medicines").size(), 1);
    // The same input that held the error is asked again; the successful save must have left it
    // clear.
    QCOMPARE(f.fieldError(field.toLatin1().constData()), QString());
}

void MedicinesScreenTest::removalIsConfirmedAndAMedicineInUseIsRefused()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("deleteMedicine_m1"));
    ConfirmDialog* dialog = f.confirmation();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("İlaç silinsin mi?"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Gives a wrongly sent DELETE time to arrive before its absence is checked.
    QTest::qWait(50);
    QVERIFY(f.service.sent("DELETE", "/medicines/m1").isEmpty());

    // Names m1 only, so the removal of m2 further down still goes through.
    f.service.refuse(QStringLiteral("DELETE /medicines/m1"), 409, "Bu ilaç tedavilerde kullanıldığı için silinemez.");
    clickNamed(f.screen, QStringLiteral("deleteMedicine_m1"));
    QTest::mouseClick(f.confirmation()->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.message(), QStringLiteral("Silinemedi: Exception: Bu ilaç tedavilerde kullanıldığı için silinemez."));
    // Exactly one: the cancelled try sent nothing, and the refused one was not repeated.
    QCOMPARE(f.service.sent("DELETE", "/medicines/m1").size(), 1);
    // After the refusal the row must be there and usable, so the removal can be tried again.
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("medicine_m1"))->isEnabled());

    // Counted after the refused removal, so the one extra load below belongs to m2.
    const int loads = f.loads();
    clickNamed(f.screen, QStringLiteral("deleteMedicine_m2"));
    QTest::mouseClick(f.confirmation()->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.sent("DELETE", "/medicines/m2").size(), 1);
    QTRY_COMPARE(f.loads(), loads + 1);
    f.ready();
    // Waits instead of looking once, so the old row may still go away through the event loop after
    // the load ends.
    QTRY_VERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("medicine_m2")));
}

// Three saves are compared by their Idempotency-Key: a refused one, the same one again, and a
// different medicine. The first two must share a key, so that a repeat can be recognised as the
// same record; the third needs its own.
void MedicinesScreenTest::aFailedSaveSaysWhyAndARetryIsTheSameMedicine()
{
    Fixture f;
    f.service.refuse(QStringLiteral("POST /medicines"), 409, "\"Penisilin\" adlı bir ilaç zaten var.");
    f.type(QStringLiteral("Penisilin"), QStringLiteral("3"), QStringLiteral("7"));
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: \"Penisilin\" adlı bir ilaç zaten var."));
    QCOMPARE(f.field("medicineName")->text(), QStringLiteral("Penisilin"));  // kept to be put right
    // From here the stub stores what it is sent, so the second click succeeds with the inputs
    // untouched.
    f.service.refusals.clear();
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("İlaç eklendi"));
    f.ready();
    // Typed only after the screen is ready again, so the reset that follows a successful save
    // can't wipe it.
    f.type(QStringLiteral("Kalsiyum"), QStringLiteral("0"), QStringLiteral("0"));
    clickNamed(f.screen, QStringLiteral("medicineSave"));
    QTRY_COMPARE(f.service.sent("POST", "/medicines").size(), 3);
    const QList<StubRequest> posts = f.service.sent("POST", "/medicines");
    // Without this check, two missing headers would also compare equal on the next line.
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    QVERIFY(posts[2].header("Idempotency-Key") != posts[1].header("Idempotency-Key"));
}

// A class with Q_OBJECT declared in a source file needs its moc output included in that file,
// after the class.
QTEST_MAIN(MedicinesScreenTest)
#include "test_medicines_screen.moc"
