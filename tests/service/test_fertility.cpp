// The herd's fertility: GET /fertility/actions (the day's lists) and GET /fertility/summary (the year's
// figures), on a herd whose every figure is worked out by hand below.
#include "checks.h"

#include <QDate>
#include <QFile>

#include <optional>

using namespace koravel;
using namespace koravel::test;

namespace {

constexpr const char* kToday = "2026-06-15";
// The day the edge animals' histories start from (farm A).
constexpr const char* kBase = "2025-01-10";

std::string plus(const std::string& day, int n)
{
    return QDate::fromString(QString::fromStdString(day), Qt::ISODate).addDays(n).toString(Qt::ISODate).toStdString();
}

const char* const kLists[] = {"heatWatch", "pregnancyCheck", "dryOff", "calving", "notInseminated", "repeatBreeder"};

struct Herd {
    const Api& api;
    std::map<std::string, std::string> ids;  // animal number -> id

    std::string cow(const std::string& no, json fields = json::object())
    {
        json base = {{"gender", "FEMALE"}, {"birthDate", "2022-01-01"}};
        base.update(fields);
        const json animal = createAnimal(api, no, base);
        ids[no] = animal.value("id", std::string());
        return ids[no];
    }
    // An insemination (result: took / failed / unknown), or a birth; the event's id.
    std::string ins(const std::string& no, const std::string& day, std::optional<bool> took = std::nullopt)
    {
        json body = {{"animalId", ids.at(no)}, {"eventType", "INSEMINATION"}, {"eventDate", day}};
        if (took) body["confirmed"] = *took;
        return _event(body);
    }
    std::string birth(const std::string& no, const std::string& day)
    {
        return _event({{"animalId", ids.at(no)}, {"eventType", "BIRTH"}, {"eventDate", day}});
    }
    std::string _event(const json& body)
    {
        const auto r = api.post("/reproductive-events", body);
        if (r.status != 201) qWarning("event refused: %d %s", r.status, r.raw.c_str());
        return r.body.value("id", std::string());
    }
};

QString dumped(const json& j) { return QString::fromStdString(j.dump()); }

// A list as [animal number, since, days(, inseminations)] rows, for one comparison per list.
json compact(const json& list)
{
    json out = json::array();
    for (const auto& e : list) {
        json row = {e["animalNo"], e["since"], e["days"]};
        if (e.contains("inseminations")) row.push_back(e["inseminations"]);
        out.push_back(row);
    }
    return out;
}

}  // namespace

class TestFertility : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    std::unique_ptr<Api> _a, _b, _c;  // farm A: the edge animals; B: the hand-built herd; C: nothing
    std::map<std::string, std::string> _idsA, _idsB;
    std::string _r1LastInsemination;

    Reply actions(const Api& api, const std::string& date) const { return api.get("/fertility/actions", {{"date", date}}); }

private slots:
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}, {"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"}}));
        _a = std::make_unique<Api>(_svc.port());
        _a->token = registerFarm(*_a, "fert-a").accessToken;
        _b = std::make_unique<Api>(_svc.port());
        _b->token = registerFarm(*_b, "fert-b").accessToken;
        _c = std::make_unique<Api>(_svc.port());
        _c->token = registerFarm(*_c, "fert-c").accessToken;

        // Farm A: one history per animal, all from kBase (B below). Expected dry-off B+223, calving B+283.
        Herd a{*_a, {}};
        const std::string b = kBase;
        a.cow("E1");  // a heifer inseminated once, result unknown
        a.ins("E1", b);
        a.cow("E2");  // took
        a.ins("E2", b, true);
        a.cow("E3");  // failed
        a.ins("E3", b, false);
        a.cow("E4");  // took, calved on B+280, inseminated again on B+350
        a.ins("E4", b, true);
        a.birth("E4", plus(b, 280));
        a.ins("E4", plus(b, 350));
        a.cow("E5");  // two services before calving on B, then B+50 (failed), B+71, B+92
        a.ins("E5", plus(b, -300), false);
        a.ins("E5", plus(b, -279), false);
        a.birth("E5", b);
        a.ins("E5", plus(b, 50), false);
        a.ins("E5", plus(b, 71));
        a.ins("E5", plus(b, 92));
        a.cow("E6");  // a heifer served on B, B+21 (both failed), B+42
        a.ins("E6", b, false);
        a.ins("E6", plus(b, 21), false);
        a.ins("E6", plus(b, 42));
        a.cow("E7");  // the same, but the third took
        a.ins("E7", b, false);
        a.ins("E7", plus(b, 21), false);
        a.ins("E7", plus(b, 42), true);
        _idsA = a.ids;
        for (const auto& [no, id] : _idsA) QVERIFY2(!id.empty(), no.c_str());

        // Farm B, the hand-built herd (the figures are worked out in the tests below).
        Herd h{*_b, {}};
        h.cow("C1");  // calves 2024-03-01 and 2025-03-11; served 2024-05-20 (took), 2025-05-10 (failed), 2025-06-01 (took)
        h.birth("C1", "2024-03-01");
        h.ins("C1", "2024-05-20", true);
        h.birth("C1", "2025-03-11");
        h.ins("C1", "2025-05-10", false);
        h.ins("C1", "2025-06-01", true);
        h.birth("C1", "2026-03-10");
        h.cow("C2");  // a first birth without an insemination, served once, then twins: two births in 2025
        h.birth("C2", "2025-01-05");
        h.ins("C2", "2025-03-20", true);
        h.birth("C2", "2025-12-20");
        h.birth("C2", "2025-12-21");
        h.cow("H1");  // a heifer without a calving: failed, then took
        h.ins("H1", "2025-04-01", false);
        h.ins("H1", "2025-04-22", true);
        h.cow("R1");  // a repeat breeder: calved 2024-11-01, three services since, none took
        h.birth("R1", "2024-11-01");
        h.ins("R1", "2025-01-05", false);
        h.ins("R1", "2025-01-26");
        _r1LastInsemination = h.ins("R1", "2025-02-16", false);
        h.cow("U1");  // an insemination without a result
        h.birth("U1", "2025-02-01");
        h.ins("U1", "2025-04-15");
        h.cow("O1");  // calved, never served
        h.birth("O1", "2025-03-01");
        h.cow("W1");  // a heifer served 2025-06-10, result unknown
        h.ins("W1", "2025-06-10");
        h.cow("P1");  // took 2024-10-01: calving 2025-07-11, dry-off 2025-05-12
        h.ins("P1", "2024-10-01", true);
        h.cow("P2");  // took 2024-11-25: calving 2025-09-04, dry-off 2025-07-06
        h.ins("P2", "2024-11-25", true);
        h.cow("F1", {{"purpose", "FATTENING"}});  // calved, put to fattening: not to be served
        h.birth("F1", "2025-01-10");
        h.cow("S1", {{"status", "SOLD"}, {"statusChangedAt", "2025-05-01"}});  // calved, never served, sold
        h.birth("S1", "2025-01-01");
        h.cow("D1", {{"status", "DEAD"}, {"statusChangedAt", "2025-06-01"}});  // dead, an unknown service
        h.birth("D1", "2024-12-01");
        h.ins("D1", "2025-05-01");
        h.cow("M1");  // recorded as a male after its events: never counted
        h.ins("M1", "2025-06-11");
        h.birth("M1", "2025-02-02");
        EXPECT_STATUS(_b->patch("/animals/" + h.ids["M1"], {{"gender", "MALE"}}), 200);
        _idsB = h.ids;
        for (const auto& [no, id] : _idsB) QVERIFY2(!id.empty(), no.c_str());
        QVERIFY(!_r1LastInsemination.empty());
    }

    // Each list's edges, on farm A, by asking for the day B + offset.
    void listEdges_data()
    {
        QTest::addColumn<QString>("animal");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("offset");  // the day asked: B + offset
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("sinceOffset");  // the entry's since: B + sinceOffset
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("inseminations");  // repeatBreeder only

        // Heat watch: days 18..24 after an insemination of unknown result.
        QTest::newRow("heat day 17") << "E1" << "heatWatch" << 17 << false << 0 << 0 << 0;
        QTest::newRow("heat day 18") << "E1" << "heatWatch" << 18 << true << 0 << 18 << 0;
        QTest::newRow("heat day 24") << "E1" << "heatWatch" << 24 << true << 0 << 24 << 0;
        QTest::newRow("heat day 25") << "E1" << "heatWatch" << 25 << false << 0 << 0 << 0;
        QTest::newRow("heat, took") << "E2" << "heatWatch" << 20 << false << 0 << 0 << 0;
        QTest::newRow("heat, failed") << "E3" << "heatWatch" << 20 << false << 0 << 0 << 0;
        QTest::newRow("heat, before the service") << "E1" << "heatWatch" << -1 << false << 0 << 0 << 0;
        // Pregnancy check: from day 35 while the result is unknown.
        QTest::newRow("check day 34") << "E1" << "pregnancyCheck" << 34 << false << 0 << 0 << 0;
        QTest::newRow("check day 35") << "E1" << "pregnancyCheck" << 35 << true << 0 << 35 << 0;
        QTest::newRow("check day 200") << "E1" << "pregnancyCheck" << 200 << true << 0 << 200 << 0;
        QTest::newRow("check, took") << "E2" << "pregnancyCheck" << 40 << false << 0 << 0 << 0;
        QTest::newRow("check, failed") << "E3" << "pregnancyCheck" << 40 << false << 0 << 0 << 0;
        // Dry-off B+223 (283 - 60): 14 days ahead, up to 30 days overdue.
        QTest::newRow("dry-off 15 ahead") << "E1" << "dryOff" << 208 << false << 0 << 0 << 0;
        QTest::newRow("dry-off 14 ahead") << "E1" << "dryOff" << 209 << true << 223 << 14 << 0;
        QTest::newRow("dry-off on the day") << "E1" << "dryOff" << 223 << true << 223 << 0 << 0;
        QTest::newRow("dry-off 30 overdue") << "E1" << "dryOff" << 253 << true << 223 << -30 << 0;
        QTest::newRow("dry-off 31 overdue") << "E1" << "dryOff" << 254 << false << 0 << 0 << 0;
        QTest::newRow("dry-off, took") << "E2" << "dryOff" << 223 << true << 223 << 0 << 0;
        QTest::newRow("dry-off, failed") << "E3" << "dryOff" << 223 << false << 0 << 0 << 0;
        // Calving B+283: 14 days ahead, up to 30 days overdue, until a birth is recorded.
        QTest::newRow("calving 15 ahead") << "E1" << "calving" << 268 << false << 0 << 0 << 0;
        QTest::newRow("calving 14 ahead") << "E1" << "calving" << 269 << true << 283 << 14 << 0;
        QTest::newRow("calving 30 overdue") << "E1" << "calving" << 313 << true << 283 << -30 << 0;
        QTest::newRow("calving 31 overdue") << "E1" << "calving" << 314 << false << 0 << 0 << 0;
        QTest::newRow("calving, failed") << "E3" << "calving" << 283 << false << 0 << 0 << 0;
        QTest::newRow("calving, the day before the birth") << "E4" << "calving" << 279 << true << 283 << 4 << 0;
        QTest::newRow("calving, born") << "E4" << "calving" << 280 << false << 0 << 0 << 0;
        QTest::newRow("calving, born, overdue") << "E4" << "calving" << 290 << false << 0 << 0 << 0;
        // Not inseminated: 60 days after calving (B+280) without a service; served on B+350.
        QTest::newRow("open day 59") << "E4" << "notInseminated" << 339 << false << 0 << 0 << 0;
        QTest::newRow("open day 60") << "E4" << "notInseminated" << 340 << true << 280 << 60 << 0;
        QTest::newRow("open day 69") << "E4" << "notInseminated" << 349 << true << 280 << 69 << 0;
        QTest::newRow("open, served") << "E4" << "notInseminated" << 350 << false << 0 << 0 << 0;
        QTest::newRow("open, never calved") << "E1" << "notInseminated" << 400 << false << 0 << 0 << 0;
        // Repeat breeder: 3 services since calving (two before it do not count), or ever for a heifer.
        QTest::newRow("repeat, two since calving") << "E5" << "repeatBreeder" << 91 << false << 0 << 0 << 0;
        QTest::newRow("repeat, three since calving") << "E5" << "repeatBreeder" << 92 << true << 92 << 0 << 3;
        QTest::newRow("repeat, three since, later") << "E5" << "repeatBreeder" << 100 << true << 92 << 8 << 3;
        QTest::newRow("repeat, heifer two") << "E6" << "repeatBreeder" << 41 << false << 0 << 0 << 0;
        QTest::newRow("repeat, heifer three") << "E6" << "repeatBreeder" << 42 << true << 42 << 0 << 3;
        QTest::newRow("repeat, the third took") << "E7" << "repeatBreeder" << 42 << false << 0 << 0 << 0;
    }

    void listEdges()
    {
        QFETCH(QString, animal);
        QFETCH(QString, list);
        QFETCH(int, offset);
        QFETCH(bool, listed);
        QFETCH(int, sinceOffset);
        QFETCH(int, days);
        QFETCH(int, inseminations);
        const std::string day = plus(kBase, offset);
        const auto r = actions(*_a, day);
        EXPECT_STATUS(r, 200);
        QCOMPARE(r.body["date"].get<std::string>(), day);
        const std::string no = animal.toStdString();
        const std::string& id = _idsA.at(no);
        std::vector<json> found;
        for (const auto& e : r.body["lists"][list.toStdString()]) {
            if (e["animalId"] == id) found.push_back(e);
        }
        QCOMPARE(static_cast<int>(found.size()), listed ? 1 : 0);
        if (!listed) return;
        const json& e = found[0];
        QCOMPARE(e["animalNo"].get<std::string>(), no);
        QCOMPARE(e["earTagNo"].get<std::string>(), "TR" + no);
        QCOMPARE(e["since"].get<std::string>(), plus(kBase, sinceOffset));
        QCOMPARE(e["days"].get<int>(), days);
        QCOMPARE(e["eventId"].get<std::string>().size(), std::size_t(32));
        QCOMPARE(e.contains("inseminations"), list == "repeatBreeder");
        if (list == "repeatBreeder") QCOMPARE(e["inseminations"].get<int>(), inseminations);
    }

    // Farm B on 2025-07-01, every list whole: only its own living females, the sold, dead, male and
    // fattening ones never.
    void herdActions()
    {
        const auto r = actions(*_b, "2025-07-01");
        EXPECT_STATUS(r, 200);
        json got = json::object();
        for (const char* key : kLists) got[key] = compact(r.body["lists"][key]);
        const json expected = {
            // W1 served 2025-06-10, unknown: 20 (June) + 1 = 21 days. (M1, 20 days, is a male now.)
            {"heatWatch", {{"W1", "2025-06-10", 21}}},
            // U1 served 2025-04-15, unknown: 15 (April) + 31 + 30 + 1 = 77 days. (D1, 61 days, is dead.)
            {"pregnancyCheck", {{"U1", "2025-04-15", 77}}},
            // P2: calving 2024-11-25 + 283 = 2025-09-04, dry-off 60 days before = 2025-07-06, 5 days ahead.
            // P1: dry-off 2025-05-12 is 50 days behind (more than 30).
            {"dryOff", {{"P2", "2025-07-06", 5}}},
            // P1: 2024-10-01 + 283 = 2025-07-11, 10 days ahead. (P2's calving is 65 days ahead.)
            {"calving", {{"P1", "2025-07-11", 10}}},
            // O1 calved 2025-03-01: 31 + 30 + 31 + 30 = 122 days. (S1 sold, F1 fattening.)
            {"notInseminated", {{"O1", "2025-03-01", 122}}},
            // R1: 3 services since calving 2024-11-01, none took; the last 2025-02-16: 12 + 1 + 122 = 135 days.
            {"repeatBreeder", {{"R1", "2025-02-16", 135, 3}}},
        };
        QCOMPARE(dumped(got), dumped(expected));
        const json& repeat = r.body["lists"]["repeatBreeder"][0];
        QCOMPARE(repeat["animalId"].get<std::string>(), _idsB.at("R1"));
        QCOMPARE(repeat["eventId"].get<std::string>(), _r1LastInsemination);
        // The windows the lists were made with.
        QCOMPARE(dumped(r.body["windows"]),
                 dumped(json{{"heatWatchFromDays", 18}, {"heatWatchToDays", 24}, {"pregnancyCheckFromDays", 35},
                             {"dryOffAheadDays", 14}, {"calvingAheadDays", 14}, {"waitingPeriodDays", 60},
                             {"repeatBreederServices", 3}, {"overdueDays", 30}}));
    }

    // A list holds several animals ordered by the day they come from, the longest waiting first (not by
    // animal number).
    void listOrder()
    {
        // On B+127 three heifers and cows await a check: E1 (served B, 127 days), E5 (last served B+92,
        // 35 days), E6 (last served B+42, 85 days).
        const auto r = actions(*_a, plus(kBase, 127));
        EXPECT_STATUS(r, 200);
        std::vector<std::string> order;
        for (const auto& e : r.body["lists"]["pregnancyCheck"]) order.push_back(e["animalNo"].get<std::string>());
        QCOMPARE(order, (std::vector<std::string>{"E1", "E6", "E5"}));
    }

    // The hand-built herd's year 2025 (farm B). Only females count, living or not (S1 and D1 are in);
    // M1, now a male, is not.
    void herdSummary()
    {
        const auto r = _b->get("/fertility/summary", {{"year", "2025"}});
        EXPECT_STATUS(r, 200);
        QCOMPARE(r.body["year"].get<int>(), 2025);
        // Calving interval, pairs whose second calving is in 2025:
        //   C1 2024-03-01 -> 2025-03-11 = 365 + 10 = 375; C2 2025-01-05 -> 2025-12-20 = 349
        //   (2025-12-21 is her twin, the same calving); (375 + 349) / 2 = 362.0 over 2 cows.
        QCOMPARE(dumped(r.body["calvingInterval"]), dumped(json{{"value", 362.0}, {"animals", 2}}));
        // Days open, the first service that took after a calving, that service in 2025:
        //   C1 2025-03-11 -> 2025-06-01 = 20 + 30 + 31 + 1 = 82; C2 2025-01-05 -> 2025-03-20 = 26 + 28 + 20 = 74;
        //   H1 has no calving. (82 + 74) / 2 = 78.0 over 2.
        QCOMPARE(dumped(r.body["daysOpen"]), dumped(json{{"value", 78.0}, {"animals", 2}}));
        // Services per conception, conceptions in 2025 with the services since the calving (heifer: ever):
        //   C1 2 (05-10, 06-01), C2 1, H1 2 (04-01, 04-22): 5 / 3 = 1.67 over 3.
        QCOMPARE(dumped(r.body["servicesPerConception"]), dumped(json{{"value", 1.67}, {"animals", 3}}));
        // Conception rate, 2025 services with a known result: C1 2 (1 took), C2 1 (1), H1 2 (1), R1 2 (0;
        //   01-26 unknown), U1, W1 and D1 unknown: 3 / 7 = 42.857 % -> 42.9 over 4 cows.
        QCOMPARE(dumped(r.body["conceptionRate"]), dumped(json{{"value", 42.9}, {"animals", 4}}));
        // Services: Jan R1 2; Feb R1 1; Mar C2 1; Apr H1 2 + U1 1; May C1 1 + D1 1; Jun C1 1 + W1 1.
        // Births: Jan C2, S1, F1; Feb U1; Mar C1, O1; Dec C2's twins 2.
        const int services[12] = {2, 1, 1, 3, 2, 2, 0, 0, 0, 0, 0, 0};
        const int births[12] = {3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2};
        json months = json::array();
        for (int m = 0; m < 12; ++m)
            months.push_back({{"month", m + 1}, {"inseminations", services[m]}, {"births", births[m]}});
        QCOMPARE(dumped(r.body["months"]), dumped(months));
    }

    // 2024 on the same herd: a first calving has no interval, and a figure without data is null.
    void herdSummaryEarlierYear()
    {
        const auto r = _b->get("/fertility/summary", {{"year", "2024"}});
        EXPECT_STATUS(r, 200);
        // Births in 2024: C1 03-01, R1 11-01, D1 12-01, each her first: no pair.
        QCOMPARE(dumped(r.body["calvingInterval"]), dumped(json{{"value", nullptr}, {"animals", 0}}));
        // C1 2024-03-01 -> 2024-05-20 = 30 + 30 + 20 = 80 (2024 is a leap year: March 1 + 80 days).
        QCOMPARE(dumped(r.body["daysOpen"]), dumped(json{{"value", 80.0}, {"animals", 1}}));
        // Conceptions: C1 05-20, P1 10-01, P2 11-25, one service each.
        QCOMPARE(dumped(r.body["servicesPerConception"]), dumped(json{{"value", 1.0}, {"animals", 3}}));
        QCOMPARE(dumped(r.body["conceptionRate"]), dumped(json{{"value", 100.0}, {"animals", 3}}));
        int services = 0, births = 0;
        for (const auto& m : r.body["months"]) {
            services += m["inseminations"].get<int>();
            births += m["births"].get<int>();
        }
        QCOMPARE(services, 3);
        QCOMPARE(births, 3);
        QCOMPARE(r.body["months"][10]["births"].get<int>(), 1);  // R1 in November
    }

    // The figures look back past the year as far as the rules do: a heifer's services since her first,
    // a calving years ago that the year's next calving and conception are measured from, a chain of
    // births across New Year whose first one decides which of them are the same calving.
    void summaryLooksBack()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "fert-back").accessToken;
        Herd h{api, {}};
        h.cow("L1");  // a heifer served four times over four years; the last, in 2025, took
        h.ins("L1", "2021-05-01", false);
        h.ins("L1", "2022-05-01");
        h.ins("L1", "2023-05-01", false);
        h.ins("L1", "2025-03-01", true);
        h.cow("L2");  // calved 2021-06-01, served in 2021 and 2024 (failed), took 2025-02-10, calved 2025-11-20
        h.birth("L2", "2021-06-01");
        h.ins("L2", "2021-08-20", false);
        h.ins("L2", "2024-10-01", false);
        h.ins("L2", "2025-02-10", true);
        h.birth("L2", "2025-11-20");
        h.cow("L3");  // births 2024-10-01, 2024-12-10, 2024-12-25 (a twin of the 10th), 2025-01-15
        h.birth("L3", "2024-10-01");
        h.birth("L3", "2024-12-10");
        h.birth("L3", "2024-12-25");
        h.birth("L3", "2025-01-15");
        for (const auto& [no, id] : h.ids) QVERIFY2(!id.empty(), no.c_str());

        const auto r = api.get("/fertility/summary", {{"year", "2025"}});
        EXPECT_STATUS(r, 200);
        // Calving interval: L2 2021-06-01 -> 2025-11-20 = 1633; L3 2024-12-10 -> 2025-01-15 = 36 (the
        // 25th was the 10th's twin, so the 15th is a calving of its own): (1633 + 36) / 2 = 834.5 over 2.
        QCOMPARE(dumped(r.body["calvingInterval"]), dumped(json{{"value", 834.5}, {"animals", 2}}));
        // Days open: L2 2021-06-01 -> 2025-02-10 = 1350 (a heifer has none).
        QCOMPARE(dumped(r.body["daysOpen"]), dumped(json{{"value", 1350.0}, {"animals", 1}}));
        // Services per conception: L1 4 (every one since her first), L2 3 (since her 2021 calving): 3.5.
        QCOMPARE(dumped(r.body["servicesPerConception"]), dumped(json{{"value", 3.5}, {"animals", 2}}));
        // Conception rate: only the year's services with a result, both took.
        QCOMPARE(dumped(r.body["conceptionRate"]), dumped(json{{"value", 100.0}, {"animals", 2}}));
        QCOMPARE(r.body["months"][0]["births"].get<int>(), 1);  // L3's January calving
        QCOMPARE(r.body["months"][1]["inseminations"].get<int>(), 1);
        QCOMPARE(r.body["months"][2]["inseminations"].get<int>(), 1);
        QCOMPARE(r.body["months"][10]["births"].get<int>(), 1);

        // 2024 on the same herd: L3 2024-10-01 -> 2024-12-10 = 70, the 25th a twin; L2's only service
        // with a result failed; nothing took.
        const auto earlier = api.get("/fertility/summary", {{"year", "2024"}});
        EXPECT_STATUS(earlier, 200);
        QCOMPARE(dumped(earlier.body["calvingInterval"]), dumped(json{{"value", 70.0}, {"animals", 1}}));
        QCOMPARE(dumped(earlier.body["daysOpen"]), dumped(json{{"value", nullptr}, {"animals", 0}}));
        QCOMPARE(dumped(earlier.body["servicesPerConception"]), dumped(json{{"value", nullptr}, {"animals", 0}}));
        QCOMPARE(dumped(earlier.body["conceptionRate"]), dumped(json{{"value", 0.0}, {"animals", 1}}));
        QCOMPARE(earlier.body["months"][11]["births"].get<int>(), 2);
    }

    // The figures are kept between requests; every kind of write that changes them is seen at once:
    // an event added, changed and deleted, an animal's sex changed, an animal deleted with her events.
    void summaryFollowsEveryChange()
    {
        Api api(_svc.port());
        api.token = registerFarm(api, "fert-kept").accessToken;
        Herd h{api, {}};
        h.cow("K1");
        h.birth("K1", "2025-01-01");
        const std::string took = h.ins("K1", "2025-03-01", true);
        h.cow("K2");
        h.birth("K2", "2024-01-01");
        h.birth("K2", "2025-01-01");
        for (const auto& [no, id] : h.ids) QVERIFY2(!id.empty(), no.c_str());
        const auto figures = [&] {
            const auto r = api.get("/fertility/summary", {{"year", "2025"}});
            json out = r.body;
            out.erase("months");
            out.erase("year");
            return dumped(out);
        };
        const auto expect = [&](json interval, json open, json services, json rate) {
            return dumped(json{{"calvingInterval", interval}, {"daysOpen", open}, {"servicesPerConception", services},
                               {"conceptionRate", rate}});
        };
        const json none = {{"value", nullptr}, {"animals", 0}};
        // K2 2024-01-01 -> 2025-01-01 = 366 (leap year); K1 2025-01-01 -> 03-01 = 59 days open.
        const QString first = expect({{"value", 366.0}, {"animals", 1}}, {{"value", 59.0}, {"animals", 1}},
                                     {{"value", 1.0}, {"animals", 1}}, {{"value", 100.0}, {"animals", 1}});
        QCOMPARE(figures(), first);
        QCOMPARE(figures(), first);  // the kept answer

        const std::string failed = h.ins("K1", "2025-02-10", false);  // added: two services, one took
        QCOMPARE(figures(), expect({{"value", 366.0}, {"animals", 1}}, {{"value", 59.0}, {"animals", 1}},
                                   {{"value", 2.0}, {"animals", 1}}, {{"value", 50.0}, {"animals", 1}}));
        // Changed: moved before her calving, it no longer counts for this conception or this year.
        EXPECT_STATUS(api.patch("/reproductive-events/" + failed, {{"eventDate", "2024-12-01"}}), 200);
        QCOMPARE(figures(), first);
        EXPECT_STATUS(api.del("/reproductive-events/" + took), 204);  // deleted
        QCOMPARE(figures(), expect({{"value", 366.0}, {"animals", 1}}, none, none, none));
        // K2 said to be male: her calvings leave the figures.
        EXPECT_STATUS(api.patch("/animals/" + h.ids["K2"], {{"animalNo", "K2"}, {"earTagNo", "TRK2"}, {"gender", "MALE"}, {"birthDate", "2022-01-01"}}),
                      200);
        QCOMPARE(figures(), expect(none, none, none, none));
        EXPECT_STATUS(api.patch("/animals/" + h.ids["K2"], {{"animalNo", "K2"}, {"earTagNo", "TRK2"}, {"gender", "FEMALE"}, {"birthDate", "2022-01-01"}}),
                      200);
        QCOMPARE(figures(), expect({{"value", 366.0}, {"animals", 1}}, none, none, none));
        EXPECT_STATUS(api.del("/animals/" + h.ids["K2"]), 204);  // her events go with her
        QCOMPARE(figures(), expect(none, none, none, none));
    }

    // A farm sees only its own animals: farm C has none, whatever the others hold.
    void farmIsolation()
    {
        const auto r = _c->get("/fertility/actions");
        EXPECT_STATUS(r, 200);
        QCOMPARE(r.body["date"].get<std::string>(), std::string(kToday));  // default: today
        QCOMPARE(static_cast<int>(r.body["lists"].size()), 6);
        for (const char* key : kLists) {
            QVERIFY2(r.body["lists"][key].is_array(), key);
            QVERIFY2(r.body["lists"][key].empty(), key);
        }
        const auto s = _c->get("/fertility/summary");
        EXPECT_STATUS(s, 200);
        QCOMPARE(s.body["year"].get<int>(), 2026);  // default: this year
        for (const char* key : {"calvingInterval", "daysOpen", "servicesPerConception", "conceptionRate"})
            QCOMPARE(dumped(s.body[key]), dumped(json{{"value", nullptr}, {"animals", 0}}));
        QCOMPARE(static_cast<int>(s.body["months"].size()), 12);
        for (const auto& m : s.body["months"]) {
            QCOMPARE(m["inseminations"].get<int>(), 0);
            QCOMPARE(m["births"].get<int>(), 0);
        }
        // Farm A's lists on the day farm B's herd is full of entries: none of B's animals.
        const auto a = actions(*_a, "2025-07-01");
        EXPECT_STATUS(a, 200);
        for (const char* key : kLists) {
            for (const auto& e : a.body["lists"][key]) {
                const std::string no = e["animalNo"].get<std::string>();
                QVERIFY2(_idsA.count(no) && _idsA.at(no) == e["animalId"], e.dump().c_str());
            }
        }
        // An empty value is the default.
        const auto empty = _c->get("/fertility/summary", {{"year", ""}});
        EXPECT_STATUS(empty, 200);
        QCOMPARE(empty.body["year"].get<int>(), 2026);
    }

    void badQueries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const char* dateProblem = "actions";
        const char* yearProblem = "summary";
        QTest::newRow("date: not a day") << dateProblem << "date" << "yarın";
        QTest::newRow("date: 13th month") << dateProblem << "date" << "2025-13-01";
        QTest::newRow("date: February 30") << dateProblem << "date" << "2025-02-30";
        QTest::newRow("date: short") << dateProblem << "date" << "2025-1-1";
        QTest::newRow("date: with a time") << dateProblem << "date" << "2025-01-01T00:00";
        QTest::newRow("date: before 2000") << dateProblem << "date" << "1999-12-31";
        QTest::newRow("date: after 2100") << dateProblem << "date" << "2101-01-01";
        QTest::newRow("year: a word") << yearProblem << "year" << "geçen";
        QTest::newRow("year: a fraction") << yearProblem << "year" << "2025.5";
        QTest::newRow("year: before 2000") << yearProblem << "year" << "1999";
        QTest::newRow("year: after 2100") << yearProblem << "year" << "2101";
        QTest::newRow("year: huge") << yearProblem << "year" << "99999999999999999999";
    }

    void badQueries()
    {
        QFETCH(QString, path);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto r = _b->get("/fertility/" + path.toStdString(), {{key.toStdString(), value.toStdString()}});
        EXPECT_ERROR(r, 400, key.toStdString());
        QCOMPARE(r.body["field"].get<std::string>(), key.toStdString());
        const std::string expected =
            key == "date" ? "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı."
                          : "\"year\" parametresi 2000 ile 2100 arasında bir tam sayı olmalı.";
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), QString::fromStdString(expected));
    }

    void signInRequired()
    {
        const Api anonymous(_svc.port());
        EXPECT_ERROR(anonymous.get("/fertility/actions"), 401, "");
        EXPECT_ERROR(anonymous.get("/fertility/summary"), 401, "");
    }

    // The windows are service settings: another service with its own.
    void windowsFromSettings()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday},
                                        {"KORAVEL_HEAT_WATCH_FROM_DAYS", "10"},
                                        {"KORAVEL_HEAT_WATCH_TO_DAYS", "12"},
                                        {"KORAVEL_PREGNANCY_CHECK_DAYS", "20"},
                                        {"KORAVEL_DRY_OFF_AHEAD_DAYS", "30"},
                                        {"KORAVEL_CALVING_AHEAD_DAYS", "40"},
                                        {"KORAVEL_WAITING_PERIOD_DAYS", "30"},
                                        {"KORAVEL_REPEAT_BREEDER_SERVICES", "2"}}));
        Api api(svc.port());
        api.token = registerFarm(api, "fert-windows").accessToken;
        Herd h{api, {}};
        const std::string b = kBase;
        h.cow("K1");  // a heifer served on B, result unknown: dry-off B+223, calving B+283
        h.ins("K1", b);
        h.cow("K2");  // calved on B
        h.birth("K2", b);
        h.cow("K3");  // a heifer served twice, none took
        h.ins("K3", plus(b, -21), false);
        h.ins("K3", b);

        auto listed = [&](const std::string& day, const char* list, const std::string& no) -> json {
            const auto r = actions(api, day);
            if (r.status != 200) return json("status " + std::to_string(r.status));
            for (const auto& e : r.body["lists"][list]) {
                if (e["animalNo"] == no) return e["days"];
            }
            return nullptr;
        };
        // With the defaults each of these would be out (18, 35, 14, 14, 60 days; 3 services).
        QCOMPARE(dumped(listed(plus(b, 10), "heatWatch", "K1")), dumped(json(10)));
        QCOMPARE(dumped(listed(plus(b, 13), "heatWatch", "K1")), dumped(json(nullptr)));
        QCOMPARE(dumped(listed(plus(b, 20), "pregnancyCheck", "K1")), dumped(json(20)));
        QCOMPARE(dumped(listed(plus(b, 19), "pregnancyCheck", "K1")), dumped(json(nullptr)));
        QCOMPARE(dumped(listed(plus(b, 223 - 30), "dryOff", "K1")), dumped(json(30)));
        QCOMPARE(dumped(listed(plus(b, 223 - 31), "dryOff", "K1")), dumped(json(nullptr)));
        QCOMPARE(dumped(listed(plus(b, 283 - 40), "calving", "K1")), dumped(json(40)));
        QCOMPARE(dumped(listed(plus(b, 30), "notInseminated", "K2")), dumped(json(30)));
        QCOMPARE(dumped(listed(plus(b, 29), "notInseminated", "K2")), dumped(json(nullptr)));
        QCOMPARE(dumped(listed(plus(b, 1), "repeatBreeder", "K3")), dumped(json(1)));
        const auto r = actions(api, b);
        QCOMPARE(r.body["windows"]["heatWatchFromDays"].get<int>(), 10);
        QCOMPARE(r.body["windows"]["repeatBreederServices"].get<int>(), 2);
    }

    // A setting out of its range stops the start, naming the variable.
    void badWindowSettings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("heat watch ends before it starts") << "KORAVEL_HEAT_WATCH_FROM_DAYS" << "25";
        QTest::newRow("one service is no repeat") << "KORAVEL_REPEAT_BREEDER_SERVICES" << "1";
        QTest::newRow("not a number") << "KORAVEL_WAITING_PERIOD_DAYS" << "altmış";
    }

    void badWindowSettings()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        ServiceProcess svc;
        QVERIFY(!svc.start({"--quiet"}, {{name, value}}));
        QFile log(svc.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(name), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestFertility)
#include "test_fertility.moc"
