// Fertility against the real service, whose day is fixed: a cow inseminated 20 days before that day
// is on the "Kızgınlık Takibi" list of the screen with the day and the days since, the other lists
// say nobody is due, and the year's chart counts her insemination in its month.
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QtTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "local_service.h"
#include "screens/fertility/fertility_screen.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

constexpr const char* kToday = "2026-06-15";

QProcessEnvironment serviceDay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORAVEL_TODAY"), QString::fromLatin1(kToday));
    return environment;
}

struct Tokens {
    QString access, refresh;
};

QCoro::Task<Tokens> registerFarm(ApiClient* api)
{
    const QByteArray method = "POST";
    const QString path = QStringLiteral("/auth/register");
    const nlohmann::ordered_json body{{"username", "Fatma"},
                                      {"farmName", "Ova Çiftliği"},
                                      {"email", "fatma@example.com"},
                                      {"password", "parola123"},
                                      {"rememberMe", true}};
    const HttpResponse answer = co_await ApiClientProbe::callPublic(*api, method, path, body);
    const nlohmann::json parsed = decodeJsonBody(answer.body);
    co_return Tokens{QString::fromStdString(parsed.value("accessToken", "")),
                     QString::fromStdString(parsed.value("refreshToken", ""))};
}

}  // namespace

class FertilityEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aCowInseminatedTwentyDaysAgoIsWatchedForHeat();

private:
    LocalService _service{{}, serviceDay()};
    std::unique_ptr<ApiClient> _api;
    QString _cowId;
};

void FertilityEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    QVERIFY2(_service.start(), qPrintable(_service.failure()));
    const QString origin = _service.origin();
    ApiClient anonymous(origin);
    const auto tokens = runTask(registerFarm(&anonymous));
    QVERIFY2(tokens.finished && !tokens.failed() && !tokens.value->access.isEmpty(), qPrintable(tokens.errorText()));
    _api = std::make_unique<ApiClient>(origin, tokens.value->access, tokens.value->refresh);

    AnimalInput cow;
    cow.animalNo = QStringLiteral("301");
    cow.earTagNo = QStringLiteral("TR 34 301");
    cow.birthDate = QStringLiteral("2021-03-01");
    cow.gender = QStringLiteral("FEMALE");
    cow.status = QStringLiteral("ALIVE");
    const auto created = runTask(_api->animals().createAnimal(cow));
    QVERIFY2(created.finished && !created.failed(), qPrintable(created.errorText()));
    _cowId = created.value->id;
    // Twenty days before the service's day, no result yet.
    const auto served = runTask(_api->reproduction().createReproductiveEvent(_cowId, QStringLiteral("INSEMINATION"),
                                                                             QStringLiteral("2026-05-26")));
    QVERIFY2(served.finished && !served.failed(), qPrintable(served.errorText()));
}

void FertilityEndToEndTest::aCowInseminatedTwentyDaysAgoIsWatchedForHeat()
{
    PageStack stack;
    stack.resize(1100, 800);
    FertilityScreen::Options options;
    options.currentYear = 2026;
    auto* screen = new FertilityScreen(*_api, options);
    stack.setFirstPage(screen);
    stack.show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->actions() && screen->summary(), 15000);

    QCOMPARE(textOf(screen, QStringLiteral("fertilityDate")), QStringLiteral("15.06.2026"));
    QWidget* row = findNamed<QWidget>(screen, QStringLiteral("fertilityRow_heatWatch_") + _cowId);
    QVERIFY(row && row->isVisible());
    QCOMPARE(textOf(row, QStringLiteral("fertilityAnimalNo")), QStringLiteral("Hayvan No: 301"));
    QCOMPARE(textOf(row, QStringLiteral("fertilityReason")), QStringLiteral("Tohumlama: 26.05.2026 · 20 gün önce"));
    QCOMPARE(row->accessibleName(), QStringLiteral("Hayvan No: 301, Küpe No: TR 34 301"));
    QCOMPARE(findNamed<SectionHeader>(screen, QStringLiteral("fertilitySection_heatWatch"))->shownCount(),
             QStringLiteral("1"));
    for (const char* list : {"pregnancyCheck", "dryOff", "calving", "notInseminated", "repeatBreeder"})
        QCOMPARE(textOf(screen, QStringLiteral("fertilityEmpty_") + QLatin1String(list)),
                 QStringLiteral("Bugün kimse yok."));

    // No result recorded and no calving: the year's figures have nothing to say yet.
    QCOMPARE(textOf(findNamed<QWidget>(screen, QStringLiteral("figure_conceptionRate")), QStringLiteral("figureValue")),
             QStringLiteral("Yeterli kayıt yok"));
    auto* chart = findNamed<QChartView>(screen, QStringLiteral("fertilityMonthsChart"));
    QVERIFY(chart);
    const auto* series = static_cast<QBarSeries*>(chart->chart()->series().first());
    const QBarSet* inseminations = series->barSets().first();
    for (int m = 1; m <= 12; ++m) QCOMPARE(inseminations->at(m - 1), m == 5 ? 1.0 : 0.0);
}

QTEST_MAIN(FertilityEndToEndTest)
#include "test_fertility_e2e.moc"
