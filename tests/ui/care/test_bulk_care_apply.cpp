// Bulk application: the first preview, the count note, the button at 0, the result line, the date
// rule and the pacing of failed dry runs.
#include <QComboBox>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Runs the bulk vaccine and vitamin screens against a stubbed service and compares the requests
// they send with the text they show. BulkService answers the type list and then tells previews
// from real applications by whether the body has a "dryRun" key; its dryRuns() and applications()
// sort the recorded requests the same way. Most tests first wait for the target note, since it
// appears only once the types have loaded and the first preview is answered. They then change a
// choice, press the button and check the requests again. The metatype declared here lets a data
// column hold a json value.
Q_DECLARE_METATYPE(nlohmann::json)

namespace {

// Order counts: the first entry is the one the screen selects on opening, and index 2 in the combo
// is "t3".
json threeTypes()
{
    return json::array({{{"id", "t1"}, {"name", "Şap"}, {"intervalDays", 180}},
                        {{"id", "t2"}, {"name", "Brusella"}, {"intervalDays", 365}},
                        {{"id", "t3"}, {"name", "Çiçek"}, {"intervalDays", 90}}});
}

// Dry runs answer the count for their target; applications answer `applied`.
struct BulkService {
    HttpStub stub;
    // Keyed by the group name in the request body. HEIFERS is 0 on purpose, to reach the state
    // with nobody to apply to; a group not listed here also counts as 0, since operator[] adds it
    // with that value.
    std::map<std::string, int> counts{{"ALL", 25}, {"HEIFERS", 0}, {"CALVES", 4}};
    // Read anew for each request, so a test can set it before opening the screen or change it
    // while the screen is open.
    int dryRunStatus = 200;
    // The reply to a real application, whatever group was asked for. Setting it to an error fails
    // the application and leaves the previews working.
    StubResponse applied = StubResponse::json(200, {{"targetCount", 25}, {"createdCount", 18}, {"skippedCount", 7}});

    // `kind` becomes part of the path: "vitamin" serves "/vitamin-types". The handler holds
    // `this`, so the object must not be moved or copied while the stub is in use.
    explicit BulkService(const json& types = threeTypes(), const QString& kind = QStringLiteral("vaccine"))
    {
        stub.on("GET", "/" + kind + "-types", StubResponse::json(200, types));
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            // Declines anything but a POST, which leaves the type list to the route registered
            // above.
            if (r.method != "POST") return std::nullopt;
            const json body = r.json();
            // The presence of the key decides, not its value, because an application leaves it out
            // altogether.
            if (!body.contains("dryRun")) return applied;
            if (dryRunStatus != 200) return StubResponse::json(dryRunStatus, {{"message", "Geçici hata"}});
            return StubResponse::json(200,
                                      {{"targetCount", counts[body["target"].get<std::string>()]}, {"dryRun", true}});
        });
    }
    // Built from the stub's record on each call, so its size can be polled. The method is tested
    // before the body is parsed, which keeps the GET for the types out of the JSON parser.
    QList<json> dryRuns() const
    {
        QList<json> runs;
        for (const auto& r : stub.requests())
            if (r.method == "POST" && r.json().contains("dryRun")) runs << r.json();
        return runs;
    }
    QList<json> applications() const
    {
        QList<json> runs;
        for (const auto& r : stub.requests())
            if (r.method == "POST" && !r.json().contains("dryRun")) runs << r.json();
        return runs;
    }
};

// Turns a json string into a QString for QCOMPARE; a value that is not a string throws.
QString text(const json& value) { return QString::fromStdString(value.get<std::string>()); }

// Empty while the label is hidden, unlike textOf(), which would return text left in it.
QString note(const QWidget& screen)
{
    auto* label = findNamed<QLabel>(&screen, QStringLiteral("targetNote"));
    return label->isVisible() ? label->text() : QString();
}

// Picks the group by the label the user sees; findText gives -1 for a label that is not in the
// list. The combo signals only a real change, so choosing the group already selected would start
// no preview.
void chooseTarget(QWidget& screen, const QString& label)
{
    auto* combo = findNamed<QComboBox>(&screen, QStringLiteral("targetCombo"));
    const int index = combo->findText(label);
    QVERIFY2(index >= 0, qPrintable(label));
    combo->setCurrentIndex(index);
}

}  // namespace

class BulkCareApplyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    void opensWithFirstTypeTodayAndOnePreview();
    void groupChoiceRefreshesThePreview();
    void typeChoiceDoesNotRefresh();
    void resultLine_data();
    void resultLine();
    void applyRules_data();
    void applyRules();
    void failedApplicationKeepsTheInput();
    void failingDryRunIsNotRepeatedOnItsOwn();
    void typeStates_data();
    void typeStates();
};

void BulkCareApplyTest::opensWithFirstTypeTodayAndOnePreview()
{
    BulkService service;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QCOMPARE(screen.title(), QStringLiteral("Toplu Aşı Uygulama"));
    auto* types = findNamed<QComboBox>(&screen, QStringLiteral("typeCombo"));
    // The types arrive asynchronously; the combo has to be filled before its current text means
    // anything.
    QTRY_COMPARE(types->count(), 3);
    QCOMPARE(types->currentText(), QStringLiteral("Şap"));
    QCOMPARE(textOf(&screen, QStringLiteral("dateFieldInput")), formatTrDate(todayDateOnly()));
    QCOMPARE(findNamed<QComboBox>(&screen, QStringLiteral("targetCombo"))->currentText(),
             QStringLiteral("Tüm hayvanlar"));
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    const QList<json> runs = service.dryRuns();
    QCOMPARE(runs.size(), 1);
    // dump() writes keys in sorted order on both sides, so this compares the content only. The
    // order on the wire needs the separate checks of the raw body below.
    QCOMPARE(QByteArray::fromStdString(runs.first().dump()),
             QByteArray::fromStdString(json({{"vaccineTypeId", "t1"},
                                             {"givenDate", formatApiDate(todayDateOnly()).toStdString()},
                                             {"target", "ALL"},
                                             {"dryRun", true}})
                                           .dump()));
    // Key order on the wire: the type, the date, the group, then the dry run flag.
    QVERIFY(service.stub.requests().last().body.startsWith(R"({"vaccineTypeId":"t1","givenDate":)"));
    QVERIFY(service.stub.requests().last().body.endsWith(R"("target":"ALL","dryRun":true})"));
    QVERIFY(findNamed<QPushButton>(&screen, QStringLiteral("applyButton"))->isEnabled());
    // Time for a second preview to show up, should one be sent.
    QTest::qWait(50);
    QCOMPARE(service.dryRuns().size(), 1);
}

void BulkCareApplyTest::groupChoiceRefreshesThePreview()
{
    BulkService service;
    service.stub.clearRequests();
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    chooseTarget(screen, QStringLiteral("Sadece düveler"));
    // Checked with no wait: the note must change at once, so the old count of 25 never stands
    // beside the new group.
    QCOMPARE(note(screen), QStringLiteral("Hedef sayısı hesaplanıyor…"));
    QTRY_COMPARE(note(screen), QStringLiteral("0 canlı hayvana uygulanacak."));
    QCOMPARE(text(service.dryRuns().last()["target"]), QStringLiteral("HEIFERS"));
    auto* button = findNamed<QPushButton>(&screen, QStringLiteral("applyButton"));
    QVERIFY(!button->isEnabled());  // nobody to apply to
    chooseTarget(screen, QStringLiteral("Sadece buzağılar"));
    QTRY_COMPARE(note(screen), QStringLiteral("4 canlı hayvana uygulanacak."));
    QCOMPARE(text(service.dryRuns().last()["target"]), QStringLiteral("CALVES"));
    QVERIFY(button->isEnabled());
    // One preview on opening and one for each of the two group choices.
    QCOMPARE(service.dryRuns().size(), 3);
}

void BulkCareApplyTest::typeChoiceDoesNotRefresh()
{
    BulkService service;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    // Index 2 is "t3", which the request body below must carry.
    findNamed<QComboBox>(&screen, QStringLiteral("typeCombo"))->setCurrentIndex(2);
    // Eight digits typed day first; 01012024 has to leave as "2024-01-01".
    typeInto(&screen, QStringLiteral("dateFieldInput"), QStringLiteral("01012024"));
    QTest::qWait(50);
    // Still the opening preview only: the type and the date do not affect which animals are
    // counted.
    QCOMPARE(service.dryRuns().size(), 1);
    clickNamed(&screen, QStringLiteral("applyButton"));
    QTRY_COMPARE(service.applications().size(), 1);
    // The application uses the chosen type and date, with no dry run key.
    QCOMPARE(service.stub.requests().last().body,
             QByteArray(R"({"vaccineTypeId":"t3","givenDate":"2024-01-01","target":"ALL"})"));
}

// The skipped part is left out when it is 0, while the applied part is printed even for 0 animals.
void BulkCareApplyTest::resultLine_data()
{
    QTest::addColumn<int>("created");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("line");
    QTest::newRow("some skipped") << 18 << 7
                                  << QStringLiteral("18 hayvana uygulandı, 7 hayvan atlandı (zaten kayıtlı).");
    QTest::newRow("none skipped") << 18 << 0 << QStringLiteral("18 hayvana uygulandı.");
    QTest::newRow("one skipped") << 0 << 1 << QStringLiteral("0 hayvana uygulandı, 1 hayvan atlandı (zaten kayıtlı).");
}

// Uses the vitamin screen, so the shared behaviour is also checked outside the vaccine one. The
// line is built from the created and skipped counts; the preview's 25 does not appear in it.
void BulkCareApplyTest::resultLine()
{
    QFETCH(int, created);
    QFETCH(int, skipped);
    QFETCH(QString, line);
    BulkService service(threeTypes(), QStringLiteral("vitamin"));
    service.applied =
        StubResponse::json(200, {{"targetCount", 25}, {"createdCount", created}, {"skippedCount", skipped}});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVitaminApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    clickNamed(&screen, QStringLiteral("applyButton"));
    // Read straight after the click, with no wait between, to catch the button while the request
    // is still out.
    QCOMPARE(textOf(&screen, QStringLiteral("applyButton")), QStringLiteral("Uygulanıyor…"));
    QVERIFY(!findNamed<QPushButton>(&screen, QStringLiteral("applyButton"))->isEnabled());
    QTRY_VERIFY(findNamed<QWidget>(&screen, QStringLiteral("resultRow"))->isVisible());
    QCOMPARE(textOf(&screen, QStringLiteral("resultLine")), line);
    QCOMPARE(textOf(&screen, QStringLiteral("applyButton")), QStringLiteral("Toplu Uygula"));
    // The vitamin screen names its type key differently; the rest of the flow is the same.
    QCOMPARE(text(service.applications().first()["vitaminTypeId"]), QStringLiteral("t1"));
    // The screen stays open, the count is not refreshed, and the choice survives.
    QCOMPARE(service.dryRuns().size(), 1);
    QCOMPARE(findNamed<QComboBox>(&screen, QStringLiteral("typeCombo"))->currentText(), QStringLiteral("Şap"));
}

// Each refused date has its own message. "0503" stops before the year, so its format is wrong;
// "31042024" is complete, but April has 30 days. Today is the last date allowed and tomorrow the
// first refused; an empty error marks the accepted row.
void BulkCareApplyTest::applyRules_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("error");
    QTest::newRow("tomorrow") << formatTrDate(todayDateOnly().addDays(1))
                              << QStringLiteral("Uygulama tarihi: İleri tarih girilemez");
    QTest::newRow("empty") << QString() << QStringLiteral("Uygulama tarihi: Tarih girin");
    QTest::newRow("partial") << QStringLiteral("0503")
                             << QStringLiteral("Uygulama tarihi: Tarihi GG.AA.YYYY biçiminde girin");
    QTest::newRow("impossible") << QStringLiteral("31042024") << QStringLiteral("Uygulama tarihi: Geçersiz tarih");
    QTest::newRow("today") << formatTrDate(todayDateOnly()) << QString();
}

void BulkCareApplyTest::applyRules()
{
    QFETCH(QString, date);
    QFETCH(QString, error);
    BulkService service;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    auto* field = findNamed<QLineEdit>(&screen, QStringLiteral("dateFieldInput"));
    // The field opens with today's date, which would otherwise mix with the typed keys.
    field->clear();
    if (!date.isEmpty()) QTest::keyClicks(field, date);
    clickNamed(&screen, QStringLiteral("applyButton"));
    // The accepted row ends here, once the application has really been sent.
    if (error.isEmpty()) {
        QTRY_COMPARE(service.applications().size(), 1);
        return;
    }
    QCOMPARE(textOf(&screen, QStringLiteral("applyError")), error);
    // The message alone does not prove that nothing was sent, so a late application gets time to
    // arrive.
    QTest::qWait(50);
    QVERIFY(service.applications().isEmpty());
    // The date field itself shows no message: the form is not a validating one.
    QCOMPARE(textOf(&screen, QStringLiteral("dateFieldHelper")), QString());
}

void BulkCareApplyTest::failedApplicationKeepsTheInput()
{
    BulkService service;
    // Only the application fails: previews still answer 200, so the note and the button work up to
    // the click.
    service.applied = StubResponse::json(500, {{"message", "Veritabanı meşgul"}});
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(note(screen), QStringLiteral("25 canlı hayvana uygulanacak."));
    // Moves away from the default group, so that a form reset after the failure would be noticed.
    chooseTarget(screen, QStringLiteral("Sadece buzağılar"));
    QTRY_COMPARE(note(screen), QStringLiteral("4 canlı hayvana uygulanacak."));
    clickNamed(&screen, QStringLiteral("applyButton"));
    QTRY_COMPARE(textOf(&screen, QStringLiteral("applyError")),
                 QStringLiteral("Toplu uygulama başarısız: Exception: Veritabanı meşgul"));
    QVERIFY(!findNamed<QWidget>(&screen, QStringLiteral("resultRow"))->isVisible());
    QCOMPARE(findNamed<QComboBox>(&screen, QStringLiteral("targetCombo"))->currentText(),
             QStringLiteral("Sadece buzağılar"));
    // Enabled again, so the user can retry with the same input.
    QVERIFY(findNamed<QPushButton>(&screen, QStringLiteral("applyButton"))->isEnabled());
}

void BulkCareApplyTest::failingDryRunIsNotRepeatedOnItsOwn()
{
    BulkService service;
    // Set before the screen exists, so its very first preview already fails.
    service.dryRunStatus = 503;
    ApiClient api(service.stub.origin(), QStringLiteral("tok"));
    BulkVaccineApplyScreen screen(api);
    screen.show();
    QTRY_COMPARE(service.dryRuns().size(), 1);
    QTest::qWait(300);
    QCOMPARE(service.dryRuns().size(), 1);  // one attempt when the types arrived, no loop
    QCOMPARE(note(screen), QString());
    // An unknown count does not block the button; only a known count of 0 does.
    QVERIFY(findNamed<QPushButton>(&screen, QStringLiteral("applyButton"))->isEnabled());
    // A new choice allows exactly one more attempt, bringing the total to 2, and the wait below
    // shows that this one is not repeated either.
    chooseTarget(screen, QStringLiteral("Sadece dişiler"));
    QTRY_COMPARE(service.dryRuns().size(), 2);
    QTest::qWait(300);
    QCOMPARE(service.dryRuns().size(), 2);
    // The service recovers while the screen is open; the next choice must bring the note back.
    service.dryRunStatus = 200;
    chooseTarget(screen, QStringLiteral("Sadece düveler"));
    QTRY_COMPARE(note(screen), QStringLiteral("0 canlı hayvana uygulanacak."));
}

// An empty list is a successful answer and gives a note that depends on the kind; a refused
// request gives the error line instead.
void BulkCareApplyTest::typeStates_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<json>("answer");
    QTest::addColumn<QString>("state");
    QTest::newRow("no vaccine types") << "vaccine" << 200 << json::array()
                                      << QStringLiteral("Önce en az bir aşı türü tanımlayın.");
    QTest::newRow("no vitamin types") << "vitamin" << 200 << json::array()
                                      << QStringLiteral("Önce en az bir vitamin türü tanımlayın.");
    QTest::newRow("failed") << "vaccine" << 401 << json{{"message", "Oturum yok"}}
                            << QStringLiteral("Hata: Exception: Oturum yok");
}

void BulkCareApplyTest::typeStates()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(json, answer);
    QFETCH(QString, state);
    HttpStub stub;
    stub.on("GET", "/" + kind + "-types", StubResponse::json(status, answer));
    ApiClient api(stub.origin());  // no token: a 401 is a plain failure here
    // Held by the common base, so both kinds go through the same checks below.
    std::unique_ptr<BulkCareApplyScreen> screen;
    if (kind == QLatin1String("vaccine"))
        screen = std::make_unique<BulkVaccineApplyScreen>(api);
    else
        screen = std::make_unique<BulkVitaminApplyScreen>(api);
    screen->show();
    // shownStateText() looks at the error label as well as the note, so one comparison serves all
    // the rows.
    QTRY_COMPARE(shownStateText(screen.get()), state);
    QTest::qWait(30);
    // With no type to apply, no preview may be sent either, so a POST of any sort fails the test.
    for (const auto& r : stub.requests()) QCOMPARE(r.method, QByteArray("GET"));
}

QTEST_MAIN(BulkCareApplyTest)
#include "test_bulk_care_apply.moc"
