// The fertility endpoints: the queries they send, the action lists and the year's figures as they
// are read (a figure without a value, overdue days, a repeat breeder's services), and the answers
// that are refused.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/fertility_operations.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Tests the fertility client from both ends: what it sends, against an HTTP stub, and how it
// decodes answers, mostly by handing JSON straight to fromJson. actions() and summary() build
// complete, valid answers that serve the request tests as stub replies and the reading tests as
// input. The refusal test damages one spot in them through with(), so that a failure can only come
// from that change. Request rows store their call as a function taking the ApiClient, because the
// client is created in the test body, once the stub's origin is known.
Q_DECLARE_METATYPE(std::function<QCoro::Task<>(ApiClient&)>)

namespace {

using Call = std::function<QCoro::Task<>(ApiClient&)>;

// Gives calls with different result types the one type Call needs. The task is taken by value so
// that it lives in this coroutine until it is done, and an exception inside it passes through
// co_await to the caller.
template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// One list entry with its texts derived from the id: "h1" gives "N-h1", "TR h1" and "e-h1", so a
// mix-up of fields shows. There is no "inseminations" key; only the repeat breeder gets one.
json entry(const char* id, const char* since, int days)
{
    return {{"animalId", id}, {"animalNo", std::string("N-") + id}, {"earTagNo", std::string("TR ") + id},
            {"since", since}, {"days", days},                        {"eventId", std::string("e-") + id}};
}

// The day counts agree with the date: from 25 May to 15 June is 21 days, from 27 May 19. Calving
// counts the other way, so 12 June, three days past, gives -3.
json actions()
{
    json repeat = entry("r1", "2026-06-01", 14);
    repeat["inseminations"] = 3;
    return {{"date", "2026-06-15"},
            {"windows",
             {{"heatWatchFromDays", 18},
              {"heatWatchToDays", 24},
              {"pregnancyCheckFromDays", 35},
              {"dryOffAheadDays", 14},
              {"calvingAheadDays", 14},
              {"waitingPeriodDays", 60},
              {"repeatBreederServices", 3},
              {"overdueDays", 30}}},
            {"lists",
             {{"heatWatch", json::array({entry("h1", "2026-05-25", 21), entry("h2", "2026-05-27", 19)})},
              {"pregnancyCheck", json::array()},
              {"dryOff", json::array()},
              {"calving", json::array({entry("c1", "2026-06-12", -3)})},
              {"notInseminated", json::array()},
              {"repeatBreeder", json::array({repeat})}}}};
}

json months()
{
    json list = json::array();
    // The figures differ from month to month so that a shifted index is noticed: inseminations run
    // 1, 2, 0, 1, 2 and so on, and only April has births.
    for (int m = 1; m <= 12; ++m) list.push_back({{"month", m}, {"inseminations", m % 3}, {"births", m == 4 ? 2 : 0}});
    return list;
}

json summary()
{
    return {{"year", 2025},
            {"calvingInterval", {{"value", 362.0}, {"animals", 2}}},
            {"daysOpen", {{"value", nullptr}, {"animals", 0}}},
            {"servicesPerConception", {{"value", 1.67}, {"animals", 3}}},
            {"conceptionRate", {{"value", 42.9}, {"animals", 4}}},
            {"months", months()}};
}

// `base` with `key` (a path of keys, "lists/heatWatch/0/days") set to `value`, or removed when
// `value` is the string "<removed>".
json with(json base, const QString& path, const json& value)
{
    json* at = &base;
    const QStringList keys = path.split(QLatin1Char('/'));
    for (int i = 0; i < keys.size() - 1; ++i) {
        bool index = false;
        // A part that reads as a number is taken as an array index, anything else as an object
        // key.
        const int n = keys.at(i).toInt(&index);
        at = index ? &(*at)[size_t(n)] : &(*at)[keys.at(i).toStdString()];
    }
    if (value == json("<removed>"))
        at->erase(keys.last().toStdString());
    else
        (*at)[keys.last().toStdString()] = value;
    return base;
}

}  // namespace

class FertilityRecordsTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void exportNamesTheFile_data();
    void exportNamesTheFile();
    void actionsAreRead();
    void figuresAreReadWithAndWithoutValues();
    void badAnswersAreRefused_data();
    void badAnswersAreRefused();
};

void FertilityRecordsTest::requests_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");
    const StubResponse lists = StubResponse::json(200, actions());
    const StubResponse figures = StubResponse::json(200, summary());
    const StubResponse file = StubResponse::text(200, "%PDF", "application/pdf");
    // Without an argument the parameter must be missing altogether, not sent empty; the service
    // then picks the day.
    QTest::newRow("today's lists: no query")
        << Call([](ApiClient& a) { return drop(a.fertility().getActions()); }) << lists
        << QStringLiteral("/fertility/actions") << QByteArray();
    // A single-digit month and day, to show that both are padded with a zero.
    QTest::newRow("a day's lists") << Call([](ApiClient& a) {
        return drop(a.fertility().getActions(QDate(2026, 6, 5)));
    }) << lists << QStringLiteral("/fertility/actions")
                                   << QByteArray("date=2026-06-05");
    QTest::newRow("this year's figures: no query")
        << Call([](ApiClient& a) { return drop(a.fertility().getSummary()); }) << figures
        << QStringLiteral("/fertility/summary") << QByteArray();
    QTest::newRow("a year's figures") << Call([](ApiClient& a) { return drop(a.fertility().getSummary(2024)); })
                                      << figures << QStringLiteral("/fertility/summary") << QByteArray("year=2024");
    // The raw query is compared as one text, so the order of format, date and year is fixed too.
    QTest::newRow("export with the day and the year") << Call([](ApiClient& a) {
        return drop(a.fertility().exportFertility(QStringLiteral("xlsx"), QDate(2026, 12, 18), 2025));
    }) << file << QStringLiteral("/fertility/export")
                                                      << QByteArray("format=xlsx&date=2026-12-18&year=2025");
    // With no day given, "date" drops out and the two remaining parameters keep their order.
    QTest::newRow("export of the service's today") << Call([](ApiClient& a) {
        return drop(a.fertility().exportFertility(QStringLiteral("pdf"), std::nullopt, 2026));
    }) << file << QStringLiteral("/fertility/export")
                                                   << QByteArray("format=pdf&year=2026");
}

void FertilityRecordsTest::requests()
{
    QFETCH(Call, call);
    QFETCH(StubResponse, answer);
    HttpStub stub;
    // Answers whatever is asked, so a wrong path or method shows up in the comparisons below and
    // not as a failed call.
    stub.setHandler([answer](const StubRequest&) { return std::optional(answer); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(call(api));
    QVERIFY(result.finished);
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    // Checked before the first request is taken from the list: an empty list would have none, and
    // a second request would go unnoticed.
    QCOMPARE(stub.requests().size(), 1);
    const StubRequest sent = stub.requests().first();
    QCOMPARE(sent.method, QByteArray("GET"));
    QTEST(sent.path, "path");
    QTEST(sent.rawQuery, "query");
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
}

void FertilityRecordsTest::exportNamesTheFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("fileName");
    // With no name from the service, the file is called "verimlilik" and the requested format
    // becomes its extension.
    QTest::newRow("pdf, no name given") << "pdf" << QByteArray() << "verimlilik.pdf";
    QTest::newRow("xlsx, no name given") << "xlsx" << QByteArray() << "verimlilik.xlsx";
    // A name from the service wins over the default, but only its last component; the leading
    // "../../" must not reach the file system.
    QTest::newRow("the service's name, without its folders")
        << "pdf" << QByteArray("attachment; filename=\"../../verimlilik-2026-12-18.pdf\"")
        << "verimlilik-2026-12-18.pdf";
}

void FertilityRecordsTest::exportNamesTheFile()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, fileName);
    StubResponse file = StubResponse::text(200, "dosya", "application/octet-stream");
    // An empty column means no header at all, which is a different case from a header without a
    // name.
    if (!disposition.isEmpty()) file.withHeader("Content-Disposition", disposition);
    HttpStub stub;
    stub.on("GET", "/fertility/export", file);
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(api.fertility().exportFertility(format, QDate(2026, 12, 18), 2026));
    QVERIFY2(result.value, qPrintable(result.errorText()));
    QCOMPARE(result.value->fileName, fileName);
    QCOMPARE(result.value->bytes, QByteArray("dosya"));
}

void FertilityRecordsTest::actionsAreRead()
{
    const FertilityActions a = FertilityActions::fromJson(actions());
    QCOMPARE(a.date, QDate(2026, 6, 15));
    QCOMPARE(a.windows.heatWatchFromDays, qint64(18));
    QCOMPARE(a.windows.heatWatchToDays, qint64(24));
    QCOMPARE(a.windows.repeatBreederServices, qint64(3));
    QCOMPARE(a.windows.overdueDays, qint64(30));
    QCOMPARE(a.heatWatch.size(), 2);
    // Reads through entries(), which picks a list by its enum value, while the size above comes
    // from the field; both have to lead to the same list.
    const FertilityEntry& first = a.entries(FertilityList::HeatWatch).first();
    QCOMPARE(first.animalId, QStringLiteral("h1"));
    QCOMPARE(first.animalNo, QStringLiteral("N-h1"));
    QCOMPARE(first.earTagNo, QStringLiteral("TR h1"));
    QCOMPARE(first.since, QDate(2026, 5, 25));
    QCOMPARE(first.days, qint64(21));
    QCOMPARE(first.eventId, QStringLiteral("e-h1"));
    // A missing key leaves the optional empty, so "not told" stays distinct from zero services.
    QVERIFY(!first.inseminations);
    QVERIFY(a.entries(FertilityList::PregnancyCheck).isEmpty());
    QVERIFY(a.entries(FertilityList::DryOff).isEmpty());
    QVERIFY(a.entries(FertilityList::NotInseminated).isEmpty());
    QCOMPARE(a.entries(FertilityList::Calving).first().days, qint64(-3));  // overdue
    QCOMPARE(a.entries(FertilityList::RepeatBreeder).first().inseminations, std::optional<qint64>(3));
}

void FertilityRecordsTest::figuresAreReadWithAndWithoutValues()
{
    const FertilitySummary s = FertilitySummary::fromJson(summary());
    QCOMPARE(s.year, 2025);
    // Figures are kept as text, so 362.0 keeps its decimal instead of turning into "362".
    QCOMPARE(s.calvingInterval.value, std::optional<QString>(QStringLiteral("362.0")));
    QCOMPARE(s.calvingInterval.animals, qint64(2));
    QVERIFY(!s.daysOpen.value);  // null: the year has nothing to say it from
    QCOMPARE(s.daysOpen.animals, qint64(0));
    QCOMPARE(s.servicesPerConception.value, std::optional<QString>(QStringLiteral("1.67")));
    QCOMPARE(s.conceptionRate.value, std::optional<QString>(QStringLiteral("42.9")));
    QCOMPARE(s.conceptionRate.animals, qint64(4));
    QCOMPARE(s.months.size(), 12);
    // The list is in calendar order and indexed from zero, so index 3 is April, the one month with
    // births.
    QCOMPARE(s.months.at(3).month, 4);
    QCOMPARE(s.months.at(3).births, qint64(2));
    QCOMPARE(s.months.at(4).inseminations, qint64(2));  // May: 5 % 3
}

void FertilityRecordsTest::badAnswersAreRefused_data()
{
    QTest::addColumn<bool>("isSummary");
    QTest::addColumn<QString>("path");
    // Being JSON text, one column can carry a number, a string, an object or a whole list. The
    // removal marker therefore needs its own quotes to parse as a string.
    QTest::addColumn<QVariant>("value");  // a JSON text; "<removed>" takes the key away
    QTest::addColumn<QString>("failingKey");

    QTest::newRow("a list left out") << false << "lists/dryOff" << QVariant("\"<removed>\"") << "dryOff";
    QTest::newRow("a list that is no list") << false << "lists/calving" << QVariant("{}") << "calving";
    // Days are whole numbers; a fraction is refused and not rounded.
    QTest::newRow("days as a fraction") << false << "lists/heatWatch/0/days" << QVariant("21.5") << "days";
    // Day, month and year with dots are not accepted; the entry next to it keeps its valid date,
    // so the decoder has to check beyond the first one.
    QTest::newRow("since not a day") << false << "lists/heatWatch/1/since" << QVariant("\"27.05.2026\"") << "since";
    QTest::newRow("services as text") << false << "lists/repeatBreeder/0/inseminations" << QVariant("\"3\"")
                                      << "inseminations";
    QTest::newRow("an entry without its animal")
        << false << "lists/heatWatch/0/animalId" << QVariant("\"<removed>\"") << "animalId";
    QTest::newRow("no windows") << false << "windows" << QVariant("\"<removed>\"") << "windows";
    QTest::newRow("no day") << false << "date" << QVariant("\"<removed>\"") << "date";

    // A null value is a proper answer, as daysOpen shows, but the key has to be there.
    QTest::newRow("a figure without its value key")
        << true << "calvingInterval/value" << QVariant("\"<removed>\"") << "value";
    QTest::newRow("a value as text") << true << "conceptionRate/value" << QVariant("\"%42\"") << "value";
    QTest::newRow("a figure without its animals")
        << true << "daysOpen/animals" << QVariant("\"<removed>\"") << "animals";
    QTest::newRow("a figure left out") << true << "servicesPerConception" << QVariant("\"<removed>\"")
                                       << "servicesPerConception";
    // Drops December from a correct list, so the length is the only thing wrong with it.
    json eleven = months();
    eleven.erase(eleven.end() - 1);
    QTest::newRow("eleven months") << true << "months" << QVariant(QString::fromStdString(eleven.dump())) << "months";
    // Setting January to 2 makes the list start 2, 2, 3. The error names the whole "months" list,
    // not the "month" key that was changed.
    QTest::newRow("months out of order") << true << "months/0/month" << QVariant("2") << "months";
    QTest::newRow("a month's births as a fraction") << true << "months/5/births" << QVariant("1.5") << "births";
}

void FertilityRecordsTest::badAnswersAreRefused()
{
    QFETCH(bool, isSummary);
    QFETCH(QString, path);
    QFETCH(QVariant, value);
    QFETCH(QString, failingKey);
    const json changed = with(isSummary ? summary() : actions(), path, json::parse(value.toString().toStdString()));
    // Only a DecodeError counts as a refusal; an exception of another type is not caught here and
    // cannot pass the row.
    try {
        if (isSummary)
            (void)FertilitySummary::fromJson(changed);
        else
            (void)FertilityActions::fromJson(changed);
    } catch (const DecodeError& e) {
        // The key is looked for with its quotes, so a longer key or a word of the message that
        // merely contains it does not match.
        QVERIFY2(e.message().contains(QLatin1Char('"') + failingKey + QLatin1Char('"')), qPrintable(e.message()));
        QVERIFY(e.textForm().startsWith(QStringLiteral("FormatException: ")));
        // Ends the row as passed; going on would reach the failure below, which is meant for
        // decoding that succeeds.
        return;
    }
    QFAIL("decoding did not fail");
}

QTEST_MAIN(FertilityRecordsTest)
#include "test_fertility_records.moc"
