// The animal detail: its tiles and history lines, the male animal, deletion and editing with the
// messages the user sees, and the pages it opens.
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "screen_host.h"
#include "task_runner.h"
#include "screens/herd/animal_detail_content.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/herd_links.h"
#include "screens/herd/history_card.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/error_state.h"
#include "ui_kit/info_tile.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/pill.h"
#include "core/dates.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Overlays top-level keys of changes on the fixture report before parsing it. The overlay is
// shallow: passing {"vitaminHistory":[]} replaces that whole list, and a null value is stored as
// null instead of removing the key, which is how the rows below produce a missing date or age.
// changes must be a JSON object, since update throws for other values.
AnimalReport report(const json& changes = json::object())
{
    json value = reportJson();
    value.update(changes);
    return AnimalReport::fromJson(value);
}

// Flattens the tiles to "caption=value" strings, so that one comparison covers the captions, the
// values, their order and the number of tiles. A tile too many or too few fails just as a wrong
// value does.
QStringList tileTexts(const QList<FactTile>& tiles)
{
    QStringList texts;
    for (const FactTile& t : tiles) texts << t.caption + QStringLiteral("=") + t.value;
    return texts;
}

// Lists the section headers below the screen as "title/count", for example "ÜREME GEÇMIŞI/2".
// findChildren searches recursively and returns widgets in tree order, so the comparisons also
// depend on the order in which the sections were added.
QStringList sectionTitles(const QWidget* screen)
{
    QStringList titles;
    for (auto* header : screen->findChildren<SectionHeader*>())
        titles << header->shownTitle() + QLatin1Char('/') + header->shownCount();
    return titles;
}

// A service for one animal "a1" whose answers a test can change.
struct DetailService {
    // The handler set in the constructor captures this, so a DetailService has to stay where it
    // was built and must not be copied or moved. It has to outlive the requests sent to its stub
    // as well.
    HttpStub stub;
    json reportAnswer = reportJson();
    StubResponse animalAnswer = StubResponse::json(200, animalJson(1));
    StubResponse deleteAnswer = StubResponse::text(204, {});
    // Holds back the report alone; the animal and the deletion are answered without it. Tests use
    // it to keep a screen in the state where a deletion was asked for but the report is still on
    // its way.
    int reportDelayMs = 0;

    DetailService()
    {
        // The answer fields are read when a request arrives, not when the handler is set, so a
        // test can change them between two requests and the next one gets the new answer.
        // Returning nullopt declines a path, which lets a test register further ones, such as
        // /animals/m1, on the stub itself.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == QLatin1String("/reports/animals/a1"))
                return StubResponse::json(200, reportAnswer).delayed(reportDelayMs);
            // Reading and deleting the animal share one path, so the method has to be compared
            // here, unlike for the report above.
            if (r.method == "GET" && r.path == QLatin1String("/animals/a1")) return animalAnswer;
            if (r.method == "DELETE" && r.path == QLatin1String("/animals/a1")) return deleteAnswer;
            return std::nullopt;
        });
    }
};

// Waits up to five seconds for a visible confirmation below host and returns null if none appears.
// Visibility is part of the condition because a dialog can exist as a child before it is shown.
// findChild returns the first match, so a test that asks twice waits until the earlier dialog is
// gone before calling this again; otherwise it could get the old one.
ConfirmDialog* confirmation(QWidget* host)
{
    ConfirmDialog* dialog = nullptr;
    if (!QTest::qWaitFor([&] { return (dialog = host->findChild<ConfirmDialog*>()) && dialog->isVisible(); }, 5000))
        return nullptr;
    return dialog;
}

}  // namespace

class AnimalDetailScreenTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other test functions, so the screens below are built under
    // the app's theme.
    void initTestCase() { applyAppTheme(*qApp); }

    // The changes column is overlaid on the fixture report, and animalRead tells whether the
    // animal's own record is handed over too. Two tiles, the farm number and the category, come
    // from that record and read "…" while it is absent; the remaining ones are filled from the
    // report alone.
    void factTiles_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<bool>("animalRead");
        QTest::addColumn<QStringList>("tiles");
        QTest::newRow("female, magnet with date, animal pending")
            << "{}" << false << QStringList{"ÇİFTLİK NO=…", "DOĞUM=05.03.2021 (4 yaş)", "CİNSİYET=Dişi",
                                            "KATEGORİ=…",   "BUZAĞI SAYISI=1",          "MIKNATIS=Atıldı (10.01.2022)"};
        // A missing birth date shows "-", yet the age stays because it is a separate field of the
        // report. With the animal present, an absent farm number also turns from "…" (not known
        // yet) into "-" (known to be empty).
        QTest::newRow("no birth date but an age, animal read")
            << R"({"birthDate":null})" << true << QStringList{"ÇİFTLİK NO=-",    "DOĞUM=- (4 yaş)",
                                                              "CİNSİYET=Dişi",   "KATEGORİ=Anaç (Damızlık)",
                                                              "BUZAĞI SAYISI=1", "MIKNATIS=Atıldı (10.01.2022)"};
        // The age in brackets is dropped along with ageInYears although the birth date is still
        // there, so the tile does not work the age out from the date. The magnet keeps its
        // "Atıldı" without the bracketed date.
        QTest::newRow("no gender, magnet without date, no age")
            << R"({"gender":null,"magnetAppliedAt":null,"ageInYears":null})" << false
            << QStringList{"ÇİFTLİK NO=…", "DOĞUM=05.03.2021", "CİNSİYET=-",
                           "KATEGORİ=…",   "BUZAĞI SAYISI=1",  "MIKNATIS=Atıldı"};
        // The seventh tile needs both a status of sold or dead and a date for it. Without the date
        // the list ends at six tiles, rather than gaining one that reads "-".
        QTest::newRow("sold without a date: no date tile")
            << R"({"status":"SOLD","magnetApplied":false})" << false
            << QStringList{"ÇİFTLİK NO=…", "DOĞUM=05.03.2021 (4 yaş)", "CİNSİYET=Dişi",
                           "KATEGORİ=…",   "BUZAĞI SAYISI=1",          "MIKNATIS=Atılmadı"};
        QTest::newRow("sold with a date")
            << R"({"status":"SOLD","statusChangedAt":"2024-06-01"})" << false
            << QStringList{"ÇİFTLİK NO=…",    "DOĞUM=05.03.2021 (4 yaş)",     "CİNSİYET=Dişi",          "KATEGORİ=…",
                           "BUZAĞI SAYISI=1", "MIKNATIS=Atıldı (10.01.2022)", "SATIŞ TARİHİ=01.06.2024"};
        // The time stamp must give its own calendar day. At UTC+3, 22:30Z on 1 June is already
        // 01:30 on 2 June, so converting it to such a local time would show 02.06.2024 and fail
        // this row.
        QTest::newRow("dead with a date")
            << R"({"status":"DEAD","statusChangedAt":"2024-06-01T22:30:00Z"})" << false
            << QStringList{"ÇİFTLİK NO=…",    "DOĞUM=05.03.2021 (4 yaş)",     "CİNSİYET=Dişi",         "KATEGORİ=…",
                           "BUZAĞI SAYISI=1", "MIKNATIS=Atıldı (10.01.2022)", "ÖLÜM TARİHİ=01.06.2024"};
    }
    void factTiles()
    {
        QFETCH(QString, changes);
        QFETCH(bool, animalRead);
        QFETCH(QStringList, tiles);
        const Animal animal = Animal::fromJson(animalJson(1));
        // A null pointer stands for an animal that has not been read, the same state the screen is
        // in between the two answers.
        QCOMPARE(tileTexts(animalFactTiles(report(json::parse(changes.toStdString())), animalRead ? &animal : nullptr)),
                 tiles);
    }

    // The animal column is overlaid on the fixture animal, so a key that a row leaves out keeps
    // the fixture's value. The expected text is the category followed by the purpose in brackets;
    // a missing category becomes "-" while the purpose is still shown.
    void categoryTileReadsTheAnimal_data()
    {
        QTest::addColumn<QString>("animal");
        QTest::addColumn<QString>("farmNo");
        QTest::addColumn<QString>("category");
        QTest::newRow("fattening") << R"({"purpose":"FATTENING","category":"FATTENING","farmNo":"TR-F 9"})"
                                   << "TR-F 9"
                                   << "Besi (Besi)";
        // Only the category changes here, so "Damızlık" comes from the purpose already in the
        // fixture. An empty farm number is treated like a missing one and reads "-".
        QTest::newRow("calf bred for breeding") << R"({"category":"CALF","farmNo":""})"
                                                << "-"
                                                << "Buzağı (Damızlık)";
        QTest::newRow("no category") << R"({"category":null,"purpose":"BREEDING"})"
                                     << "-"
                                     << "- (Damızlık)";
    }
    void categoryTileReadsTheAnimal()
    {
        QFETCH(QString, animal);
        QFETCH(QString, farmNo);
        QFETCH(QString, category);
        json value = animalJson(1);
        value.update(json::parse(animal.toStdString()));
        const Animal a = Animal::fromJson(value);
        const QList<FactTile> tiles = animalFactTiles(report(), &a);
        // The tiles are picked by position: 0 is the farm number and 3 the category. The screen
        // tests rely on the same positions through the names fact_0 and fact_3, so inserting a
        // tile before them affects both places.
        QCOMPARE(tiles[0].value, farmNo);
        QCOMPARE(tiles[3].value, category);
    }

    void historyLines()
    {
        // This is a copy taken out of a temporary report, so the edits further down change only
        // this event and later calls of report() start from the untouched fixture.
        ReproductiveEventSummary insemination = report().reproductiveHistory.at(0);
        HistoryEntry entry = reproductiveHistoryEntry(insemination);
        QCOMPARE(entry.title, QStringLiteral("Tohumlama"));
        QCOMPARE(entry.date, QStringLiteral("10.01.2024"));
        // An empty breed gives no "Irk: " line; missing expected dates read "-".
        QCOMPARE(entry.details, (QStringList{"Durum: Tuttu", "Buzağılama: -", "Kuru Dönem: -", "Tekrar Tohumlama: -"}));

        // confirmed has three states, and the test goes through them: true in the fixture gives
        // "Tuttu", no value gives "Henüz belli değil", and false gives "Tutmadı". Treating no
        // value as false would tell the user that an open insemination had failed.
        insemination.confirmed.reset();
        insemination.semenBreed = QStringLiteral("Holstein");
        // The expected dates are set by hand and must come out as given, only reformatted:
        // 2024-10-19 becomes 19.10.2024. The breed line, once there is a breed, goes between the
        // status and the dates.
        insemination.expectedCalvingDate = QDate(2024, 10, 19);
        insemination.expectedDryOffDate = QDate(2024, 8, 20);
        insemination.expectedRebreedingDate = QDate(2024, 1, 31);
        QCOMPARE(reproductiveHistoryEntry(insemination).details,
                 (QStringList{"Durum: Henüz belli değil", "Irk: Holstein", "Buzağılama: 19.10.2024",
                              "Kuru Dönem: 20.08.2024", "Tekrar Tohumlama: 31.01.2024"}));
        insemination.confirmed = false;
        QCOMPARE(reproductiveHistoryEntry(insemination).details.first(), QStringLiteral("Durum: Tutmadı"));

        const HistoryEntry birth = reproductiveHistoryEntry(report().reproductiveHistory.at(1));
        QCOMPARE(birth.title, QStringLiteral("Doğum"));
        QCOMPARE(birth.details, QStringList{"Buzağı Cinsiyeti: Erkek"});

        const HistoryEntry vitamin = careHistoryEntry(report().vitaminHistory.at(0), false);
        QCOMPARE(vitamin.title, QStringLiteral("AD3E"));
        QCOMPARE(vitamin.date, QStringLiteral("01.02.2024"));
        QCOMPARE(vitamin.details, QStringList{"Sonraki uygulama: 01.08.2024"});
        QCOMPARE(vitamin.icon, QStringLiteral("medication"));
        // The same record is passed with the flag reversed. The flag picks the icon, "vaccines"
        // for true and "medication" for false, since a care record looks alike in both histories.
        QCOMPARE(careHistoryEntry(report().vitaminHistory.at(0), true).icon, QStringLiteral("vaccines"));
    }

    void deletionTextCountsEveryHistory_data()
    {
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("text");
        // The 3 is the sum over the histories: two reproductive events, no vaccine and one
        // vitamin.
        QTest::newRow("two events and one vitamin")
            << "{}"
            << "1 / TR-1 silinsin mi? Bu hayvana ait 3 kayıt (üreme/aşı/vitamin) ve zamanlanmış hatırlatmalar da "
               "silinecek. Bu işlem geri alınamaz.";
        // The screen leaves the reproduction section out for a male, but the count in the question
        // is taken from the report's lists and not from what is shown, so it stays 3.
        QTest::newRow("male: its hidden events still count")
            << R"({"gender":"MALE"})"
            << "1 / TR-1 silinsin mi? Bu hayvana ait 3 kayıt (üreme/aşı/vitamin) ve zamanlanmış hatırlatmalar da "
               "silinecek. Bu işlem geri alınamaz.";
        // With a count of zero the whole sentence about records and reminders is left out, instead
        // of saying that 0 records will be deleted.
        QTest::newRow("no records") << R"({"reproductiveHistory":[],"vitaminHistory":[]})"
                                    << "1 / TR-1 silinsin mi? Bu işlem geri alınamaz.";
    }
    void deletionTextCountsEveryHistory()
    {
        QFETCH(QString, changes);
        QFETCH(QString, text);
        QCOMPARE(animalDeletionText(report(json::parse(changes.toStdString()))), text);
    }

    void showsTheReportWithItsSections()
    {
        DetailService service;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        // The report and the animal have separate load states because they arrive through separate
        // requests. Each is waited for on its own; a loaded report says nothing about the animal.
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QCOMPARE(service.stub.requests().first().path, QStringLiteral("/reports/animals/a1"));  // report first
        QTRY_COMPARE(screen->animalLoad(), AnimalDetailScreen::Load::Loaded);
        QCOMPARE(textOf(screen, QStringLiteral("animalNumber")), QStringLiteral("1"));
        QVERIFY(findNamed<QToolButton>(screen, QStringLiteral("detailRepro")));
        QCOMPARE(textOf(screen, QStringLiteral("detailRepro")), QStringLiteral("+ Üreme"));
        QCOMPARE(textOf(screen, QStringLiteral("detailVaccine")), QStringLiteral("+ Aşı"));
        QCOMPARE(textOf(screen, QStringLiteral("detailVitamin")), QStringLiteral("+ Vitamin"));
        QCOMPARE(sectionTitles(screen), (QStringList{"ANNESI/0", "YAVRULARI/0", "ÜREME GEÇMIŞI/2", "AŞI GEÇMIŞI/0",
                                                     "VITAMIN GEÇMIŞI/1"}));
        QCOMPARE(textOf(screen, QStringLiteral("familyMotherNote")), QStringLiteral("Anne kaydı yok"));
        QCOMPARE(textOf(screen, QStringLiteral("familyCalvesNote")), QStringLiteral("Yavru kaydı yok"));
        // The withdrawal area exists even when there is nothing to show and is merely hidden.
        // isHidden asks about the widget's own flag, so the result does not depend on whether its
        // parents are on screen.
        QVERIFY(findNamed<QWidget>(screen, QStringLiteral("animalWithdrawal"))->isHidden());
        QCOMPARE(textOf(screen, QStringLiteral("historyEmpty")), QStringLiteral("Aşı kaydı yok"));
        // Two reproductive events and one vitamin make three cards. The mother and the calves
        // would use the same card type, but here they are replaced by their notes and add none.
        QCOMPARE(screen->findChildren<HistoryCard*>().size(), 3);
        // The category tile fills in once the animal arrives.
        auto* category = findNamed<InfoTile>(screen, QStringLiteral("fact_3"));
        QTRY_COMPARE(category->valueLabel()->text(), QStringLiteral("Anaç (Damızlık)"));
    }

    void aMaleAnimalHasNoReproduction()
    {
        DetailService service;
        // Only the report is changed, and before the screen is opened, so that its first request
        // already gets it. The animal's answer is the same as in the test above, which shows that
        // the report's gender decides about the sections and the button.
        service.reportAnswer["gender"] = "MALE";
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QTRY_COMPARE(screen->animalLoad(), AnimalDetailScreen::Load::Loaded);
        QVERIFY(!findNamed<QToolButton>(screen, QStringLiteral("detailRepro")));
        QVERIFY(findNamed<QToolButton>(screen, QStringLiteral("detailVaccine")));
        // A male animal has a mother, but no calves of his own are registered against him.
        QCOMPARE(sectionTitles(screen), (QStringList{"ANNESI/0", "AŞI GEÇMIŞI/0", "VITAMIN GEÇMIŞI/1"}));
        // The two reproductive events are still in the report but get no cards, which leaves the
        // vitamin entry.
        QCOMPARE(screen->findChildren<HistoryCard*>().size(), 1);
    }

    void failedRequestsShowWhatTheyCan()
    {
        DetailService service;
        service.animalAnswer = serviceError(500, "Hata");
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        // A failed animal request must not take the report down with it: the screen keeps its
        // content, and the two tiles fed by the animal stay at "…", as they do while the answer is
        // pending.
        QTRY_COMPARE(screen->animalLoad(), AnimalDetailScreen::Load::Failed);
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QCOMPARE(findNamed<InfoTile>(screen, QStringLiteral("fact_0"))->valueLabel()->text(), QStringLiteral("…"));
        QCOMPARE(findNamed<InfoTile>(screen, QStringLiteral("fact_3"))->valueLabel()->text(), QStringLiteral("…"));

        HttpStub failing;
        // Two answers are registered for one path and used in turn: the first load gets the 404
        // and the retry the report. In the other direction, a failed report replaces the content
        // with an error, since there is little to show without it.
        failing.on("GET", "/reports/animals/a1", serviceError(404, "Hayvan bulunamadı."));
        failing.on("GET", "/reports/animals/a1", StubResponse::json(200, reportJson()));
        failing.on("GET", "/animals/a1", StubResponse::json(200, animalJson(1)));
        ApiClient failingApi(failing.origin(), QStringLiteral("tok"));
        ScreenHost failingHost;
        auto* failed = failingHost.open(new AnimalDetailScreen(failingApi, QStringLiteral("a1")));
        ErrorState* error = nullptr;
        // The assignment sits inside the condition so that the widget found by the last poll is
        // kept for the lines below. The extra parentheses mark it as intended.
        QTRY_VERIFY((error = findNamed<ErrorState>(failed, QStringLiteral("animalDetailError"))));
        QCOMPARE(error->message(), QStringLiteral("Hayvan bulunamadı."));
        QTest::mouseClick(error->retryButton(), Qt::LeftButton);  // repeats both requests
        QTRY_COMPARE(failed->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QCOMPARE(failing.requests("GET", "/animals/a1").size(), 2);
    }

    void deletingAsAPageClosesItWithTrue()
    {
        DetailService service;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        // An empty page goes in first, so that the detail is pushed on top of something and has a
        // page to return to when it closes.
        host.open(new QWidget);
        auto* screen = new AnimalDetailScreen(api, QStringLiteral("a1"));
        // The task returned by push ends when the page closes and carries the value the page
        // closed with. Keeping it lets the test see that a deletion closes with true, which the
        // page below can use to tell it from an ordinary return.
        auto closed = startTask(host.stack->push(screen));
        // Asked before the report arrived, the deletion waits for it and then asks with its count.
        screen->findChild<QAction*>(QStringLiteral("animalDelete"))->trigger();
        ConfirmDialog* dialog = confirmation(&host);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Silme Onayı"));
        QCOMPARE(dialog->actionButton()->text(), QStringLiteral("Sil"));
        QCOMPARE(dialog->cancelButton()->text(), QStringLiteral("Vazgeç"));
        QVERIFY(dialog->findChildren<QLabel*>().size() > 0);
        bool asked = false;
        // The question may be any one of the dialog's labels, so they are all looked through. The
        // report can be dereferenced here because the dialog appears only after it has arrived.
        for (auto* label : dialog->findChildren<QLabel*>())
            asked = asked || label->text() == animalDeletionText(*screen->report());
        QVERIFY(asked);
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(closed->finished);
        QCOMPARE(closed->value->toBool(), true);
        QCOMPARE(service.stub.requests("DELETE", "/animals/a1").size(), 1);
    }

    void twoQuickDeletionsAskOnce()
    {
        DetailService service;
        // The delay makes sure that both triggers below happen while the report is still missing,
        // the moment when two waiting deletions could each open a dialog.
        service.reportDelayMs = 200;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        auto* remove = screen->findChild<QAction*>(QStringLiteral("animalDelete"));
        remove->trigger();
        remove->trigger();
        ConfirmDialog* dialog = confirmation(&host);
        QVERIFY(dialog);
        // confirmation returns at the first visible dialog. The short wait gives a second one time
        // to appear before they are counted.
        QTest::qWait(50);
        QCOMPARE(host.findChildren<ConfirmDialog*>().size(), 1);
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!host.findChild<ConfirmDialog*>());
        remove->trigger();  // asked again once the first question is answered
        QVERIFY(confirmation(&host));
    }

    void aDeletionWaitingForTheReportEndsWithTheScreen()
    {
        DetailService service;
        service.reportDelayMs = 300;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        // No host owns this screen, so the test can delete it directly while its deletion task is
        // still suspended.
        auto* screen = new AnimalDetailScreen(api, QStringLiteral("a1"));
        auto deletion = startTask(screen->deleteAnimal());
        QTest::qWait(30);
        QVERIFY(!deletion->finished);
        delete screen;
        QTRY_VERIFY(deletion->finished);  // not left waiting forever for a signal that never comes
        QVERIFY(!deletion->failed());
        // The wait of 400 ms outlasts the report's delay of 300 ms, so its answer would have come
        // in by now. A deletion that carried on after the screen was gone would show up as a
        // DELETE request.
        QTest::qWait(400);
        QCOMPARE(service.stub.requests("DELETE", "/animals/a1").size(), 0);
    }

    void declinedOrFailedDeletionsKeepTheScreen()
    {
        DetailService service;
        service.deleteAnswer = serviceError(500, "Silinemedi.");
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        int deletedCalls = 0;
        // The third argument is the callback for changes, left empty here, and the fourth the one
        // for a completed deletion. The counter must stay at 0 when the user declines and when the
        // service refuses.
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1"), {}, [&] { ++deletedCalls; }));
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);

        screen->findChild<QAction*>(QStringLiteral("animalDelete"))->trigger();
        QTest::mouseClick(confirmation(&host)->cancelButton(), Qt::LeftButton);
        // The first dialog has to be gone before the deletion is triggered again, or confirmation
        // could find it a second time. The pause after it leaves room for a wrongly sent request
        // to reach the stub.
        QTRY_VERIFY(!host.findChild<ConfirmDialog*>());
        QTest::qWait(30);
        QCOMPARE(service.stub.requests("DELETE", "/animals/a1").size(), 0);

        screen->findChild<QAction*>(QStringLiteral("animalDelete"))->trigger();
        QTest::mouseClick(confirmation(&host)->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(host.messages->isShowing());
        // The message is put together from the screen's own prefix, "Exception: " and the text
        // sent by the service, so the user sees the reason for the refusal. The report stays
        // loaded and the deletion can be tried again.
        QCOMPARE(host.messages->currentText(), QStringLiteral("Hayvan silinemedi: Exception: Silinemedi."));
        QCOMPARE(deletedCalls, 0);
        QCOMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
    }

    void editReadsTheAnimalAnewAndReloadsAfterwards()
    {
        DetailService service;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        int changed = 0;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1"), [&] { ++changed; }));
        QTRY_COMPARE(screen->animalLoad(), AnimalDetailScreen::Load::Loaded);
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        clickNamed(screen, QStringLiteral("animalEdit"));
        QTRY_COMPARE(host.stack->depth(), 2);
        QCOMPARE(service.stub.requests("GET", "/animals/a1").size(), 2);  // a fresh read, not the one held
        QCOMPARE(textOf(host.stack->top(), QStringLiteral("animalEarTag")), QStringLiteral("TR-1"));
        // The form is closed without saving anything. Returning from it is enough to call the
        // change callback once and to read the report a second time.
        host.stack->pop();
        QTRY_COMPARE(changed, 1);
        QTRY_COMPARE(service.stub.requests("GET", "/reports/animals/a1").size(), 2);

        // The handler looks at animalAnswer for each request, so the next edit's fresh read fails
        // although the screen still holds the animal from before. The edit must then stop with a
        // message: no form is pushed and the change callback is not called again.
        service.animalAnswer = serviceError(404, "Hayvan bulunamadı.");
        clickNamed(screen, QStringLiteral("animalEdit"));
        QTRY_VERIFY(host.messages->isShowing());
        QCOMPARE(host.messages->currentText(),
                 QStringLiteral("Hayvan bilgisi alınamadı: Exception: Hayvan bulunamadı."));
        QCOMPARE(host.stack->depth(), 1);
        QCOMPARE(changed, 1);
    }

    void actionButtonsAndCardsOpenTheLinkedForms()
    {
        DetailService service;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        {
            // Without the forms linked in, the buttons open nothing.
            ScreenHost host;
            auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
            QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
            clickNamed(screen, QStringLiteral("detailVaccine"));
            QCOMPARE(host.stack->depth(), 1);
        }

        QStringList opened;
        HerdLinks links;
        // The three factories write down what they were called with. The optional record separates
        // the two uses of a form: the buttons pass none, giving "vaccine a1", while a card passes
        // its entry, giving "vitamin a1 v1".
        links.vaccineForm = [&](ApiClient&, QString id, std::optional<CareRecordSummary> record) -> QWidget* {
            opened << QStringLiteral("vaccine ") + id + (record ? QStringLiteral(" ") + record->id : QString());
            return new QWidget;
        };
        links.vitaminForm = [&](ApiClient&, QString id, std::optional<CareRecordSummary> record) -> QWidget* {
            opened << QStringLiteral("vitamin ") + id + (record ? QStringLiteral(" ") + record->id : QString());
            return new QWidget;
        };
        links.reproductionForm = [&](ApiClient&, QString id,
                                     std::optional<ReproductiveEventSummary> event) -> QWidget* {
            opened << QStringLiteral("reproduction ") + id + (event ? QStringLiteral(" ") + event->id : QString());
            return new QWidget;
        };
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1"), {}, {}, links));
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        // The screen in the block above has already read the report from the same stub, so the
        // reload is measured against the count at this point and not against a fixed number.
        const int reportReads = int(service.stub.requests("GET", "/reports/animals/a1").size());
        clickNamed(screen, QStringLiteral("detailVaccine"));
        QTRY_COMPARE(host.stack->depth(), 2);
        host.stack->pop();
        QTRY_COMPARE(service.stub.requests("GET", "/reports/animals/a1").size(), reportReads + 1);  // reload on return
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);

        clickNamed(screen, QStringLiteral("detailRepro"));
        QTRY_COMPARE(host.stack->depth(), 2);
        host.stack->pop();
        QTRY_COMPARE(screen->reportLoad(), AnimalDetailScreen::Load::Loaded);
        // The cards are looked up only after the forms have been closed and the report read again,
        // because a reload builds new content and earlier pointers may no longer be valid. The two
        // reproduction cards come first, which puts the vitamin at index 2.
        const auto cards = screen->findChildren<HistoryCard*>();
        QTest::mouseClick(cards.at(2), Qt::LeftButton);  // the vitamin entry
        QTRY_COMPARE(host.stack->depth(), 2);
        host.stack->pop();
        QCOMPARE(opened, (QStringList{"vaccine a1", "reproduction a1", "vitamin a1 v1"}));
    }

    // What only the animal's own record says: the running withdrawal, the mother and the calves,
    // each relative opening its own detail; an ended withdrawal is not shown.
    void withdrawalAndFamilyComeFromTheAnimal()
    {
        // Taken once, so that the dates sent to the stub and the text expected from the pill are
        // counted from the same day even if midnight passes during the test.
        const QDate today = QDate::currentDate();
        DetailService service;
        json animal = animalJson(1);
        animal["motherId"] = "m1";
        // Milk is still withheld for two days and gets a pill; the meat date was yesterday and
        // must give none, although the answer still contains it.
        animal["milkWithdrawalUntil"] = formatApiDate(today.addDays(2)).toStdString();
        animal["meatWithdrawalUntil"] = formatApiDate(today.addDays(-1)).toStdString();  // read before midnight
        // The second calf has no birth date and is sold, so one comparison covers the "-" for a
        // missing date as well as the status text beside the gender.
        animal["offspring"] = json::array({{{"id", "c1"}, {"animalNo", "31"}, {"earTagNo", "TR-31"}, {"gender", "FEMALE"},
                                            {"birthDate", "2024-10-19"}, {"status", "ALIVE"}},
                                           {{"id", "c2"}, {"animalNo", "32"}, {"earTagNo", "TR-32"}, {"gender", "MALE"},
                                            {"birthDate", nullptr}, {"status", "SOLD"}}});
        service.animalAnswer = StubResponse::json(200, animal);
        json mother = animalJson(7);
        mother["id"] = "m1";
        // The animal's record names its mother only by id, so the screen has to fetch her with a
        // request of her own. The service's handler declines this path, which is why it is
        // registered here.
        service.stub.on("GET", "/animals/m1", StubResponse::json(200, mother));
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        QTRY_VERIFY(findNamed<HistoryCard>(screen, QStringLiteral("familyMother")));

        QStringList pills;
        for (auto* pill : screen->findChildren<Pill*>(QStringLiteral("withdrawalPill"))) pills << pill->accessibleName();
        QCOMPARE(pills, QStringList{QStringLiteral("Süt: ") + untilTrDate(today.addDays(2))});
        QVERIFY(!findNamed<QWidget>(screen, QStringLiteral("animalWithdrawal"))->isHidden());

        QCOMPARE(findNamed<HistoryCard>(screen, QStringLiteral("familyMother"))->entry().title,
                 QStringLiteral("Hayvan No: 7"));
        QStringList calves;
        for (auto* card : screen->findChildren<HistoryCard*>(QStringLiteral("familyCalf")))
            calves << card->entry().title + QStringLiteral(" | ") + card->entry().date + QStringLiteral(" | ") +
                    card->entry().details.join(QStringLiteral(" / "));
        QCOMPARE(calves, (QStringList{"Hayvan No: 31 | 19.10.2024 | Küpe No: TR-31 / Dişi · Sağ",
                                      "Hayvan No: 32 | - | Küpe No: TR-32 / Erkek · Satıldı"}));
        QVERIFY(sectionTitles(screen).contains(QStringLiteral("YAVRULARI/2")));

        // The mother's card opens her own detail over this one.
        QTest::mouseClick(findNamed<HistoryCard>(screen, QStringLiteral("familyMother")), Qt::LeftButton);
        QTRY_COMPARE(host.stack->depth(), 2);
        // The cast proves that the new page is another animal detail and not an edit form; its id
        // then shows that it belongs to the mother.
        auto* opened = qobject_cast<AnimalDetailScreen*>(host.stack->top());
        QVERIFY(opened);
        QCOMPARE(opened->animalId(), QStringLiteral("m1"));
    }

    void aMotherThatCannotBeReadIsSaid()
    {
        DetailService service;
        json animal = animalJson(1);
        animal["motherId"] = "m1";
        service.animalAnswer = StubResponse::json(200, animal);
        service.stub.on("GET", "/animals/m1", serviceError(500, "Hata"));
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1")));
        // The failure must read differently from "Anne kaydı yok": this animal has a mother on
        // record, and only her data could not be fetched. No card is shown, as there would be
        // nothing to open it with.
        QTRY_COMPARE(textOf(screen, QStringLiteral("familyMotherNote")), QStringLiteral("Annenin bilgisi alınamadı."));
        QVERIFY(!findNamed<HistoryCard>(screen, QStringLiteral("familyMother")));
    }

    // The treatments section comes from the health feature's link, built for the loaded animal; a
    // change it reports reads the detail anew (the withdrawal may have moved).
    void theTreatmentsSectionIsLinkedAndItsChangesReload()
    {
        DetailService service;
        ApiClient api(service.stub.origin(), QStringLiteral("tok"));
        HerdLinks links;
        QStringList builtFor;
        // Keeps the callback from the latest build of the section, so the test can report a change
        // the way the linked widget would. It is empty until the section has been built, hence the
        // wait for linkedTreatments before it is called.
        std::function<void()> reportChange;
        links.treatments = [&](ApiClient&, const Animal& animal, std::function<void()> changed) -> QWidget* {
            builtFor << animal.id;
            reportChange = changed;
            auto* section = new QWidget;
            section->setObjectName(QStringLiteral("linkedTreatments"));
            return section;
        };
        ScreenHost host;
        auto* screen = host.open(new AnimalDetailScreen(api, QStringLiteral("a1"), {}, {}, links));
        QTRY_VERIFY(findNamed<QWidget>(screen, QStringLiteral("linkedTreatments")));
        QCOMPARE(builtFor, QStringList{QStringLiteral("a1")});
        const auto reads = service.stub.requests("GET", "/reports/animals/a1").size();
        reportChange();
        QTRY_COMPARE(service.stub.requests("GET", "/reports/animals/a1").size(), reads + 1);
        QTRY_COMPARE(builtFor.size(), 2);  // the new content has its own section
        // The count is polled because the old content may be removed a little after the new one is
        // built. Ending at one shows that the earlier section went with it and did not pile up.
        QTRY_COMPARE(screen->findChildren<QWidget*>(QStringLiteral("linkedTreatments")).size(), 1);
    }
};

QTEST_MAIN(AnimalDetailScreenTest)
#include "test_animal_detail_screen.moc"
