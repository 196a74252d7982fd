// The treatments section of an animal's detail: its rows (withdrawals only while they run), its
// loading, empty and failed states, the confirmed removal, and the form it opens, after whose save
// it loads again and tells the detail.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api/api_client.h"
#include "health_service.h"
#include "screen_host.h"
#include "screens/health/treatment_form_screen.h"
#include "screens/health/treatments_section.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/pill.h"
#include "ui_kit/section_header.h"
#include "ui_kit/state_view.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The day is passed as a count backwards, so 1 gives yesterday and 0 today. Dose, note and the two
// withdrawal ends are json values rather than strings, so that a test can pass nullptr and have
// null in the record.
json treatment(const char* id, int daysAgo, const json& dose, const json& note, const json& milkUntil,
               const json& meatUntil)
{
    return {{"id", id},
            {"animalId", "a1"},
            {"medicineId", "m1"},
            {"medicineName", "Penisilin"},
            {"date", apiDay(-daysAgo).toStdString()},
            {"dose", dose},
            {"note", note},
            {"milkWithdrawalUntil", milkUntil},
            {"meatWithdrawalUntil", meatUntil}};
}

// The section inside a first page, as the animal detail holds it.
struct Fixture {
    // Declared before api, whose initializer reads the stub's origin: members are built in this
    // order and destroyed in reverse.
    HealthService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    TreatmentsSection* section;
    // Counts the calls of the callback given to the section, which is how a test sees that the
    // detail was told.
    int changes = 0;

    Fixture()
    {
        // Set before the section is made, so that its first load finds both rows. t1 was given
        // yesterday and holds back milk for 2 more days and meat for 6; t2 is 40 days old and its
        // withdrawals ended 37 and 33 days ago. The tags in t1's note are there to prove that a
        // note is shown as typed.
        service.treatments = json::array(
            {treatment("t1", 1, "10 ml", "<b>sol</b> arka bacak", apiDay(2).toStdString(), apiDay(6).toStdString()),
             treatment("t2", 40, nullptr, nullptr, apiDay(-37).toStdString(), apiDay(-33).toStdString())});
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // The callback keeps this fixture's address, so the fixture has to stay where it was
        // built.
        section = new TreatmentsSection(api, QStringLiteral("a1"), [this] { ++changes; });
        column->addWidget(section);
        column->addStretch(1);
        host.open(page);
    }
    // A timeout is recorded as a failure but returns from this helper alone, and the test goes on.
    // Tests that need a certain row poll for it after this call.
    void ready() const { QTRY_VERIFY(!section->states()->isBusy()); }
    // Counts from the start of the fixture, so a test notes the number before an action and then
    // expects it unchanged or one higher.
    int loads() const { return int(service.sent("GET", "/treatments").size()); }
    QStringList pills(const QString& id) const
    {
        QStringList texts;
        // The row has to exist by now, as its pointer is used unchecked. The texts come in the
        // order of the row's children, and the tests compare that order too.
        for (Pill* pill : findNamed<QWidget>(section, QStringLiteral("treatment_") + id)->findChildren<Pill*>())
            texts << pill->text();
        return texts;
    }
    ConfirmDialog* confirmation() const
    {
        ConfirmDialog* dialog = nullptr;
        // A dialog that exists but is hidden does not end the wait, so one just closed is not
        // taken for the next one. When the time runs out the result is null or a dialog not on
        // screen.
        waitUntil([&] { return (dialog = section->findChild<ConfirmDialog*>()) && dialog->isVisible(); });
        return dialog;
    }
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
};

}  // namespace

class TreatmentsSectionTest : public QObject {
    Q_OBJECT

private slots:
    void rowsShowWithdrawalsOnlyWhileTheyRun();
    void loadingEmptyAndFailedStates();
    void removalIsConfirmedThenReloadsAndTellsTheDetail();
    void aFailedRemovalSaysWhy();
    void theFormOpensOverTheDetailAndASaveReloads();
};

void TreatmentsSectionTest::rowsShowWithdrawalsOnlyWhileTheyRun()
{
    Fixture f;
    f.ready();
    // value(0) gives a default request if none was sent, so the comparison fails instead of
    // reading past the end of the list.
    QCOMPARE(f.service.sent("GET", "/treatments").value(0).rawQuery, QByteArray("animalId=a1"));
    QCOMPARE(f.section->findChild<SectionHeader*>()->shownTitle(), SectionHeader::displayTitle("Tedaviler"));
    QTRY_COMPARE(f.section->findChild<SectionHeader*>()->shownCount(), QStringLiteral("2"));
    QWidget* recent = findNamed<QWidget>(f.section, QStringLiteral("treatment_t1"));
    QCOMPARE(textOf(recent, QStringLiteral("treatmentMedicine")), QStringLiteral("Penisilin"));
    QCOMPARE(textOf(recent, QStringLiteral("treatmentDate")), formatTrDate(todayDateOnly().addDays(-1)));
    QCOMPARE(textOf(recent, QStringLiteral("treatmentDose")), QStringLiteral("Doz: 10 ml"));
    QLabel* note = findNamed<QLabel>(recent, QStringLiteral("treatmentNote"));
    QCOMPARE(note->text(), QStringLiteral("<b>sol</b> arka bacak"));
    // text() returns the same string in either format, so the format needs its own check: under
    // QLabel's default, automatic one the tags would be taken as markup.
    QCOMPARE(note->textFormat(), Qt::PlainText);
    // The milk ends 2 days from today and the meat 6, in that order, as the fixture set them for
    // t1.
    QCOMPARE(f.pills(QStringLiteral("t1")),
             (QStringList{QStringLiteral("Süt: ") + untilTrDate(todayDateOnly().addDays(2)),
                          QStringLiteral("Kesim: ") + untilTrDate(todayDateOnly().addDays(6))}));
    QWidget* old = findNamed<QWidget>(f.section, QStringLiteral("treatment_t2"));
    QCOMPARE(f.pills(QStringLiteral("t2")), QStringList());  // both ended
    // A null dose leaves its label out of the row altogether.
    QVERIFY(!findNamed<QLabel>(old, QStringLiteral("treatmentDose")));
    QCOMPARE(textOf(old, QStringLiteral("treatmentEdit_t2")), QStringLiteral("Düzenle"));
    QCOMPARE(textOf(old, QStringLiteral("treatmentDelete_t2")), QStringLiteral("Sil"));

    // A withdrawal ending today still runs; a milk-only medicine shows only the milk.
    f.service.treatments =
        json::array({treatment("t3", 0, nullptr, nullptr, apiDay(0).toStdString(), nullptr)});
    f.section->reload();
    f.ready();
    // The section may be idle before the new row exists, so the row itself is waited for; pills()
    // needs it.
    QTRY_VERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t3")));
    QCOMPARE(f.pills(QStringLiteral("t3")), QStringList{QStringLiteral("Süt: ") + untilTrDate(todayDateOnly())});
}

void TreatmentsSectionTest::loadingEmptyAndFailedStates()
{
    Fixture f;
    // Has to come before ready(), while the first load is still under way.
    QVERIFY(f.section->states()->isBusy());
    f.ready();
    f.service.treatments = json::array();
    f.section->reload();
    QTRY_COMPARE(f.section->states()->noteText(), QStringLiteral("Henüz tedavi kaydı yok."));
    QVERIFY(!shownNamed(f.section, QStringLiteral("treatmentRetry")));

    // The refusal is keyed by method and path, so only the list request fails.
    f.service.refuse(QStringLiteral("GET /treatments"), 500, "Sunucu hatası");
    f.section->reload();
    // The text is built from three parts: "Hata: ", then "Exception: ", then the service's own
    // message.
    QTRY_COMPARE(f.section->states()->failureText(), QStringLiteral("Hata: Exception: Sunucu hatası"));
    QVERIFY(shownNamed(f.section, QStringLiteral("treatmentRetry")));
    QVERIFY(shownNamed(f.section, QStringLiteral("treatmentAdd")));  // a treatment can still be added
    // Lifted before the click, so that the request sent by the retry button gets the new list.
    f.service.refusals.clear();
    f.service.treatments = json::array({treatment("t9", 3, nullptr, nullptr, nullptr, nullptr)});
    clickNamed(f.section, QStringLiteral("treatmentRetry"));
    QTRY_VERIFY(f.section->states()->isShowingContent());
    QVERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t9")));
    QVERIFY(!shownNamed(f.section, QStringLiteral("treatmentRetry")));
    QCOMPARE(f.changes, 0);  // loading alone changes nothing of the animal
}

void TreatmentsSectionTest::removalIsConfirmedThenReloadsAndTellsTheDetail()
{
    Fixture f;
    f.ready();
    QTRY_VERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t1")));
    clickNamed(f.section, QStringLiteral("treatmentDelete_t1"));
    ConfirmDialog* dialog = f.confirmation();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Tedavi silinsin mi?"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // A request that must not come cannot be polled for, so one sent by mistake gets 50 ms to
    // arrive before the check.
    QTest::qWait(50);
    QVERIFY(f.service.sent("DELETE", "/treatments/t1").isEmpty());
    QCOMPARE(f.changes, 0);

    // Taken after the cancelled attempt, so that the single reload expected below belongs to the
    // confirmed one.
    const int loads = f.loads();
    clickNamed(f.section, QStringLiteral("treatmentDelete_t1"));
    QTest::mouseClick(f.confirmation()->actionButton(), Qt::LeftButton);
    // The request, the callback and the reload follow the click asynchronously, hence the polling
    // of each count.
    QTRY_COMPARE(f.service.sent("DELETE", "/treatments/t1").size(), 1);
    QTRY_COMPARE(f.changes, 1);
    QTRY_COMPARE(f.loads(), loads + 1);
    f.ready();
    QTRY_VERIFY(!findNamed<QWidget>(f.section, QStringLiteral("treatment_t1")));
    QCOMPARE(f.message(), QStringLiteral("Tedavi silindi"));
}

void TreatmentsSectionTest::aFailedRemovalSaysWhy()
{
    Fixture f;
    f.ready();
    QTRY_VERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t1")));
    f.service.refuse(QStringLiteral("DELETE /treatments/t1"), 404, "Bu tedavi kaydı bulunamadı.");
    const int loads = f.loads();
    clickNamed(f.section, QStringLiteral("treatmentDelete_t1"));
    QTest::mouseClick(f.confirmation()->actionButton(), Qt::LeftButton);
    // This message marks the end of the failed removal, so the checks after it can look once
    // without polling.
    QTRY_COMPARE(f.message(), QStringLiteral("Tedavi silinemedi: Exception: Bu tedavi kaydı bulunamadı."));
    // The row stays usable, so the removal can be tried again.
    QVERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t1"))->isEnabled());
    QCOMPARE(f.changes, 0);
    QCOMPARE(f.loads(), loads);
}

void TreatmentsSectionTest::theFormOpensOverTheDetailAndASaveReloads()
{
    Fixture f;
    f.ready();
    QTRY_VERIFY(findNamed<QWidget>(f.section, QStringLiteral("treatment_t1")));
    // Opened and left without saving: nothing changed.
    clickNamed(f.section, QStringLiteral("treatmentEdit_t1"));
    QTRY_COMPARE(f.host.stack->depth(), 2);
    // The cast gives null if another kind of screen was opened, which the next check catches.
    auto* form = qobject_cast<TreatmentFormScreen*>(f.host.stack->top());
    QVERIFY(form);
    QCOMPARE(form->title(), QStringLiteral("Tedaviyi Düzenle"));
    QTRY_VERIFY(!form->isBusy());
    // The form is filled from t1's record and holds the bare dose, without the "Doz: " that the
    // row puts before it.
    QCOMPARE(textOf(form, QStringLiteral("treatmentDose")), QStringLiteral("10 ml"));
    // Noted with the form already open. It also serves for the save below, because leaving the
    // form is shown to cause no load.
    int loads = f.loads();
    f.host.stack->pop();
    QTest::qWait(50);
    QCOMPARE(f.loads(), loads);
    QCOMPARE(f.changes, 0);

    clickNamed(f.section, QStringLiteral("treatmentAdd"));
    QTRY_COMPARE(f.host.stack->depth(), 2);
    form = qobject_cast<TreatmentFormScreen*>(f.host.stack->top());
    QVERIFY(form);
    QCOMPARE(form->title(), QStringLiteral("Tedavi Ekle"));
    QTRY_VERIFY(!form->isBusy());
    auto* picker = findNamed<QComboBox>(form, QStringLiteral("medicineCombo"));
    picker->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    emit picker->activated(0);
    clickNamed(form, QStringLiteral("saveButton"));
    QTRY_COMPARE(f.host.stack->depth(), 1);
    QTRY_COMPARE(f.changes, 1);
    QTRY_COMPARE(f.loads(), loads + 1);
    f.ready();
    // The two rows of the fixture and the one just saved.
    QTRY_COMPARE(f.section->findChild<SectionHeader*>()->shownCount(), QStringLiteral("3"));
    // Compares raw bytes, so animalId has to be the first key and the JSON has to be written
    // without spaces.
    QVERIFY(f.service.sent("POST", "/treatments").value(0).body.startsWith("{\"animalId\":\"a1\""));
}

// Supplies main() with the application object. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TreatmentsSectionTest)
#include "test_treatments_section.moc"
