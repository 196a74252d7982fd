// The milk and finance endpoints: what goes on the wire, and what comes back.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// QtTest stores table cells as QVariant, so the callable's type has to be a known metatype before
// a column can hold it. The declaration belongs at global scope, ahead of the first use. The alias
// below names this same type, so addColumn and QFETCH can be given the short name.
Q_DECLARE_METATYPE(std::function<QCoro::Task<>(ApiClient&)>)

namespace {

using Call = std::function<QCoro::Task<>(ApiClient&)>;

// Lets calls with different result types share one table column: the typed task is awaited and its
// value thrown away. An exception from the inner task is rethrown by co_await, so decoding
// failures still reach the test. The task is taken by value so that the coroutine frame owns it
// until it completes; a reference could dangle once the calling lambda has returned.
template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

// The day has one digit and so has the month, which makes padding visible: dates go out as
// 2026-03-05, while a month sent as a separate query value is plain 3.
const QDate kDay(2026, 3, 5);

// Wraps a body as a successful JSON reply. Test functions that fetch a column called "answer" hide
// this helper with their local variable; the others call it directly.
StubResponse answer(const char* body) { return StubResponse::text(200, body, "application/json"); }

// Amounts in these fixtures are JSON strings, since the decoders refuse plain numbers there. The
// body holds the required keys and no optional ones, so a table row can add or break one key at a
// time.
const char* const kMilkYield = R"({"id":"m1","date":"2026-03-05","liters":"600.00","pricePerLiter":"18.50"})";
// The figures agree with the milk fixture: 600.00 litres at 18.50 give 11100.00, the shares
// 4000.00 and 1000.00 make up the overhead of 5000.00, and 6100.00 remains. The per-animal block
// and the break-even values are left out because they are optional.
const char* const kEconomics = R"({"incomeTotal":"11100.00","feedShareTotal":"4000.00","otherShareTotal":"1000.00",)"
                               R"("overheadTotal":"5000.00","netTotal":"6100.00"})";
const char* const kMilkTotal = R"({"year":2026,"month":3,"totalLiters":"0.00","totalIncome":"0.00"})";
const char* const kCategory = R"({"id":"c1","name":"Yem","isDefault":true})";
const char* const kExpense = R"({"id":"e1","categoryId":"c1","amount":"1500.50","expenseDate":"2026-03-05"})";
const char* const kMonthlyExpenses = R"({"year":2026,"month":3,"total":"0.00","categories":[]})";
const char* const kYearlyExpense = R"({"id":"y1","categoryId":"c1","amount":"2500.00","year":2026})";
const char* const kYearlyExpenses = R"({"year":2026,"total":"0.00","categories":[]})";
// An empty movement list is spelled out because the key is required: a debt without it does not
// decode, whereas a missing category is accepted.
const char* const kDebt =
    R"({"id":"d1","name":"Yem borcu","openingBalance":"0.00","balance":"0.00","transactions":[]})";
const char* const kTransaction = R"({"id":"t1","type":"PURCHASE","amount":"750.00","txDate":"2026-03-05"})";
// Leaves out the expense breakdown and the latest milk day, both optional. The yearly tests also
// place this body inside "months", so it has to remain decodable by itself.
const char* const kMonthlySummary =
    R"({"year":2026,"month":3,"totalMilkLiters":"0.00","totalMilkIncome":"0.00","totalExpense":"0.00",)"
    R"("netProfitLoss":"0.00","isProfitable":true,"isFinalized":false})";
// Has no "totalYearlyExpense" on purpose; the summaries test relies on its absence to see the
// fallback value.
const char* const kYearlySummary = R"({"year":2026,"months":[],"totalIncome":"0.00","totalExpense":"0.00",)"
                                   R"("netProfitLoss":"0.00","bestMonth":1,"worstMonth":1})";

// Decodes `body` as the record named `kind`.
void decode(const QString& kind, const json& body)
{
    // The decoded record is discarded because the strictness table cares solely about whether
    // decoding throws. A new kind needs a branch here as well as its rows. An unknown name records
    // a failure, but QFAIL returns from this helper and not from the test that called it.
    if (kind == QLatin1String("MilkYield"))
        (void)MilkYield::fromJson(body);
    else if (kind == QLatin1String("MilkYieldList"))
        (void)MilkYield::listFromJson(body);
    else if (kind == QLatin1String("MilkEconomics"))
        (void)MilkEconomics::fromJson(body);
    else if (kind == QLatin1String("MonthlyMilkTotal"))
        (void)MonthlyMilkTotal::fromJson(body);
    else if (kind == QLatin1String("ExpenseCategory"))
        (void)ExpenseCategory::fromJson(body);
    else if (kind == QLatin1String("Expense"))
        (void)Expense::fromJson(body);
    else if (kind == QLatin1String("MonthlyExpenses"))
        (void)MonthlyExpenses::fromJson(body);
    else if (kind == QLatin1String("YearlyExpense"))
        (void)YearlyExpense::fromJson(body);
    else if (kind == QLatin1String("YearlyExpenses"))
        (void)YearlyExpenses::fromJson(body);
    else if (kind == QLatin1String("Debt"))
        (void)Debt::fromJson(body);
    else if (kind == QLatin1String("MonthlySummary"))
        (void)MonthlySummary::fromJson(body);
    else if (kind == QLatin1String("YearlySummary"))
        (void)YearlySummary::fromJson(body);
    else
        QFAIL("unknown record kind");
}

// `base` with one key replaced (or removed when `value` is discarded).
QByteArray with(const char* base, const char* key, const json& value)
{
    // Parsing a fresh copy leaves the shared fixture untouched. Re-serialising may reorder the
    // keys, since the default json object sorts them, which is harmless for decoders that look
    // keys up by name.
    json body = json::parse(base);
    // Removal needs a marker of its own because null is a legitimate value under test:
    // "economics": null and a missing "economics" are different inputs. Assigning to a key that
    // the base lacks adds it, which is how optional fields are introduced.
    if (value.is_discarded())
        body.erase(key);
    else
        body[key] = value;
    return QByteArray::fromStdString(body.dump());
}

// The discarded state cannot come out of a valid JSON text, so it cannot be mistaken for a value
// that a row wants to set.
const json kRemoved = json(json::value_t::discarded);

}  // namespace

// QtTest runs the private slots in declaration order and pairs a slot with the one of the same
// name ending in "_data", which supplies its rows. Tests that talk to a server create their own
// stub and client, so no state passes between them and they can be run singly.
class FinanceOperationsTest : public QObject {
    Q_OBJECT
private slots:
    // A row holds a call, the canned reply, and the four parts of the request it must produce.
    // Replies have to be decodable by the call in question, since a decoding error fails the row
    // before the request is compared.
    void requests_data();
    void requests();
    void amountsGoOutInShortestForm_data();
    void amountsGoOutInShortestForm();
    void unreadableInputSendsNothing_data();
    void unreadableInputSendsNothing();
    void identifiersStayOnePathSegment();
    void creationsSendTheRecordsKey_data();
    void creationsSendTheRecordsKey();
    void exportNamesTheFile_data();
    void exportNamesTheFile();

    void decodingIsStrict_data();
    void decodingIsStrict();
    void milkRecordsKeepTheirTexts();
    void monthEconomicsAndItsDays();
    void expenseGroupsInServiceOrder();
    void debtsAndMovements();
    void summaries();

    void answersAreDecodedInOrder();
    void failuresReachTheCaller();
};

void FinanceOperationsTest::requests_data()
{
    // Columns must exist before the first row, and values are streamed in this order with exactly
    // these types. That is why the rows spell out QByteArray and QString. An empty query or body
    // cell means that nothing may be sent there.
    QTest::addColumn<Call>("call");
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("body");

    // --- milk
    QTest::newRow("milk list, month without leading zero")
        << Call([](ApiClient& a) { return drop(a.finance().listMilkYield(2026, 3)); }) << answer("[]") << QByteArray("GET")
        << QStringLiteral("/finance/milk-yield") << QByteArray("year=2026&month=3") << QByteArray();
    // A two-digit month goes out unchanged, the counterpart of the single-digit case above.
    QTest::newRow("milk month total") << Call([](ApiClient& a) { return drop(a.finance().milkMonthlyTotal(2026, 12)); })
                                      << answer(kMilkTotal) << QByteArray("GET")
                                      << QStringLiteral("/finance/milk-yield/monthly-total")
                                      << QByteArray("year=2026&month=12") << QByteArray();
    // The comma in "20,5" becomes a point in the query, and the whole number "20" gains no
    // fraction. A missing animal count drops its key altogether instead of sending an empty value.
    QTest::newRow("preview without animal count has three keys")
        << Call([](ApiClient& a) {
               return drop(a.finance().milkEconomicsPreview(kDay, QStringLiteral("20"), QStringLiteral("20,5"), std::nullopt));
           })
        << answer(kEconomics) << QByteArray("GET") << QStringLiteral("/finance/milk-yield/economics-preview")
        << QByteArray("date=2026-03-05&liters=20&pricePerLiter=20.5") << QByteArray();
    // A typed zero fraction survives: "20,0" goes out as 20.0, not 20. The animal count is
    // appended after the price, and the comparison covers the raw query, so key order matters.
    QTest::newRow("preview with animal count, typed 20,0")
        << Call([](ApiClient& a) {
               return drop(a.finance().milkEconomicsPreview(kDay, QStringLiteral("20,0"), QStringLiteral("18"), 14));
           })
        << answer(kEconomics) << QByteArray("GET") << QStringLiteral("/finance/milk-yield/economics-preview")
        << QByteArray("date=2026-03-05&liters=20.0&pricePerLiter=18&milkingAnimalCount=14") << QByteArray();
    // A blank fat text ("  "), an absent protein value, an absent count and an empty note are
    // treated alike: their keys are left out. The remaining amounts are JSON numbers without
    // quotes, so "18,5" turns into 18.5.
    QTest::newRow("milk upsert, only the required keys")
        << Call([](ApiClient& a) {
               return drop(a.finance().upsertMilkYield(kDay, QStringLiteral("600"), QStringLiteral("18,5"), std::nullopt,
                                             QStringLiteral("  "), std::nullopt, QString()));
           })
        << answer(kMilkYield) << QByteArray("POST") << QStringLiteral("/finance/milk-yield") << QByteArray()
        << QByteArray(R"({"date":"2026-03-05","liters":600,"pricePerLiter":18.5})");
    // The body is compared byte for byte. Its keys are not alphabetical ("pricePerLiter" comes
    // before "fatPct"), so the encoder must keep insertion order and not sort as the default json
    // object does. The note keeps its outer blanks and has its quotes escaped, while "18.50"
    // shrinks to 18.5.
    QTest::newRow("milk upsert, every key in order, note as typed")
        << Call([](ApiClient& a) {
               return drop(a.finance().upsertMilkYield(kDay, QStringLiteral("600,0"), QStringLiteral("18.50"),
                                             QStringLiteral("3,8"), QStringLiteral("3.2"), 40,
                                             QStringLiteral(" sabah \"az\" ")));
           })
        << answer(kMilkYield) << QByteArray("POST") << QStringLiteral("/finance/milk-yield") << QByteArray()
        << QByteArray(R"({"date":"2026-03-05","liters":600.0,"pricePerLiter":18.5,"fatPct":3.8,"proteinPct":3.2,)"
                      R"("milkingAnimalCount":40,"note":" sabah \"az\" "})");
    // Deletions already return a task without a value, so they need no drop wrapper. An empty 204
    // reply must count as success; trying to parse it as JSON would fail the call.
    QTest::newRow("milk delete ignores the body")
        << Call([](ApiClient& a) { return a.finance().deleteMilkYield(QStringLiteral("m1")); })
        << StubResponse::text(204, QByteArray()) << QByteArray("DELETE") << QStringLiteral("/finance/milk-yield/m1")
        << QByteArray() << QByteArray();

    // --- monthly expenses
    QTest::newRow("expense categories") << Call([](ApiClient& a) { return drop(a.finance().listExpenseCategories()); })
                                        << answer("[]") << QByteArray("GET")
                                        << QStringLiteral("/finance/expense-categories") << QByteArray()
                                        << QByteArray();
    QTest::newRow("expenses of a month") << Call([](ApiClient& a) { return drop(a.finance().listExpenses(2025, 11)); })
                                         << answer(kMonthlyExpenses) << QByteArray("GET")
                                         << QStringLiteral("/finance/expenses") << QByteArray("year=2025&month=11")
                                         << QByteArray();
    // The call takes the amount first, yet the body starts with the category. Both are texts, so
    // swapping them would still compile; the expected body is what catches it.
    QTest::newRow("expense creation leaves out an empty description")
        << Call([](ApiClient& a) {
               return drop(a.finance().createExpense(QStringLiteral("1500,5"), QStringLiteral("c1"), QString(), kDay));
           })
        << answer(kExpense) << QByteArray("POST") << QStringLiteral("/finance/expenses") << QByteArray()
        << QByteArray(R"({"categoryId":"c1","amount":1500.5,"expenseDate":"2026-03-05"})");
    // Zero is accepted as an amount and sent as the integer 0, without a range check. The
    // description is tested for emptiness but not trimmed, so " Yem " keeps its blanks.
    QTest::newRow("expense creation with description, zero amount as typed")
        << Call([](ApiClient& a) {
               return drop(a.finance().createExpense(QStringLiteral("0"), QStringLiteral("c1"), QStringLiteral(" Yem "), kDay));
           })
        << answer(kExpense) << QByteArray("POST") << QStringLiteral("/finance/expenses") << QByteArray()
        << QByteArray(R"({"categoryId":"c1","amount":0,"expenseDate":"2026-03-05","description":" Yem "})");
    // Unlike creation, an update sends "description":"" for an empty text, so that a description
    // stored earlier can be cleared. Leaving the key out would give the service no sign that the
    // text had been emptied. The identifier is the last argument and ends up in the path, not in
    // the body.
    QTest::newRow("expense update always sends the description")
        << Call([](ApiClient& a) {
               return drop(a.finance().updateExpense(QStringLiteral("1500,0"), QStringLiteral("c2"), QString(), kDay,
                                           QStringLiteral("e1")));
           })
        << answer(kExpense) << QByteArray("PATCH") << QStringLiteral("/finance/expenses/e1") << QByteArray()
        << QByteArray(R"({"categoryId":"c2","amount":1500.0,"expenseDate":"2026-03-05","description":""})");
    // The reply is an empty object, and the call has to succeed without looking for a record in
    // it.
    QTest::newRow("expense delete") << Call([](ApiClient& a) { return a.finance().deleteExpense(QStringLiteral("e1")); })
                                    << answer("{}") << QByteArray("DELETE") << QStringLiteral("/finance/expenses/e1")
                                    << QByteArray() << QByteArray();
    QTest::newRow("expense category creation")
        << Call([](ApiClient& a) { return drop(a.finance().createExpenseCategory(QStringLiteral("Elektrik"))); })
        << answer(kCategory) << QByteArray("POST") << QStringLiteral("/finance/expense-categories") << QByteArray()
        << QByteArray(R"({"name":"Elektrik"})");

    // --- yearly expenses
    QTest::newRow("yearly categories") << Call([](ApiClient& a) { return drop(a.finance().listYearlyExpenseCategories()); })
                                       << answer("[]") << QByteArray("GET")
                                       << QStringLiteral("/finance/yearly-expense-categories") << QByteArray()
                                       << QByteArray();
    // The query holds the year alone; a month key would make the comparison fail.
    QTest::newRow("yearly expenses of a year")
        << Call([](ApiClient& a) { return drop(a.finance().listYearlyExpenses(2025)); }) << answer(kYearlyExpenses)
        << QByteArray("GET") << QStringLiteral("/finance/yearly-expenses") << QByteArray("year=2025") << QByteArray();
    // Same rule as for monthly expenses, with a numeric year in place of the date: an empty
    // description leaves no key behind.
    QTest::newRow("yearly creation leaves out an empty description")
        << Call([](ApiClient& a) {
               return drop(a.finance().createYearlyExpense(QStringLiteral("2500"), QStringLiteral("y1"), QString(), 2026));
           })
        << answer(kYearlyExpense) << QByteArray("POST") << QStringLiteral("/finance/yearly-expenses") << QByteArray()
        << QByteArray(R"({"categoryId":"y1","amount":2500,"year":2026})");
    // Here the record's identifier comes before the year in the argument list, after the empty
    // description. "2500,25" keeps both decimals, since neither is a trailing zero.
    QTest::newRow("yearly update always sends the description")
        << Call([](ApiClient& a) {
               return drop(a.finance().updateYearlyExpense(QStringLiteral("2500,25"), QStringLiteral("y1"), QString(),
                                                 QStringLiteral("ye1"), 2025));
           })
        << answer(kYearlyExpense) << QByteArray("PATCH") << QStringLiteral("/finance/yearly-expenses/ye1")
        << QByteArray() << QByteArray(R"({"categoryId":"y1","amount":2500.25,"year":2025,"description":""})");
    QTest::newRow("yearly delete") << Call([](ApiClient& a) { return a.finance().deleteYearlyExpense(QStringLiteral("ye1")); })
                                   << answer("{}") << QByteArray("DELETE")
                                   << QStringLiteral("/finance/yearly-expenses/ye1") << QByteArray() << QByteArray();
    QTest::newRow("yearly category creation")
        << Call([](ApiClient& a) { return drop(a.finance().createYearlyExpenseCategory(QStringLiteral("Saman"))); })
        << answer(kCategory) << QByteArray("POST") << QStringLiteral("/finance/yearly-expense-categories")
        << QByteArray() << QByteArray(R"({"name":"Saman"})");

    // --- debts
    QTest::newRow("debts") << Call([](ApiClient& a) { return drop(a.finance().listDebts()); }) << answer("[]")
                           << QByteArray("GET") << QStringLiteral("/finance/debts") << QByteArray() << QByteArray();
    // A blank opening amount is a valid input for a debt and becomes 0, whereas a blank litre text
    // in the preview is refused. The empty category is left out, which creates the debt without a
    // link.
    QTest::newRow("unlinked debt, empty opening amount is 0")
        << Call([](ApiClient& a) {
               return drop(a.finance().createDebt(QString(), QStringLiteral("Yem borcu"), QStringLiteral(" ")));
           })
        << answer(kDebt) << QByteArray("POST") << QStringLiteral("/finance/debts") << QByteArray()
        << QByteArray(R"({"name":"Yem borcu","openingBalance":0})");
    // The category is the first argument but the second key, between the name and the opening
    // amount.
    QTest::newRow("linked debt") << Call([](ApiClient& a) {
        return drop(a.finance().createDebt(QStringLiteral("c1"), QStringLiteral("Yem borcu"), QStringLiteral("2500")));
    }) << answer(kDebt) << QByteArray("POST")
                                 << QStringLiteral("/finance/debts") << QByteArray()
                                 << QByteArray(R"({"name":"Yem borcu","categoryId":"c1","openingBalance":2500})");
    // On update the empty category must be sent as "" because that is what unlinks the debt.
    // Creation omits the same empty value, so the two request bodies cannot share one rule for it.
    QTest::newRow("debt update sends an empty category to unlink")
        << Call([](ApiClient& a) {
               return drop(
                   a.finance().updateDebt(QString(), QStringLiteral("d1"), QStringLiteral("Yem"), QStringLiteral("2500,75")));
           })
        << answer(kDebt) << QByteArray("PATCH") << QStringLiteral("/finance/debts/d1") << QByteArray()
        << QByteArray(R"({"name":"Yem","categoryId":"","openingBalance":2500.75})");
    QTest::newRow("debt delete") << Call([](ApiClient& a) { return a.finance().deleteDebt(QStringLiteral("d1")); })
                                 << answer("{}") << QByteArray("DELETE") << QStringLiteral("/finance/debts/d1")
                                 << QByteArray() << QByteArray();
    // No movement type is sent, although the reply carries "PURCHASE". The debt's identifier sits
    // in the path, and the body holds just the amount and the day.
    QTest::newRow("purchase without description") << Call([](ApiClient& a) {
        return drop(a.finance().addDebtTransaction(QStringLiteral("750"), QStringLiteral("d1"), QString(), kDay));
    }) << answer(kTransaction) << QByteArray("POST")
                                                  << QStringLiteral("/finance/debts/d1/transactions") << QByteArray()
                                                  << QByteArray(R"({"amount":750,"txDate":"2026-03-05"})");
    // The day passes through unchanged with no upper limit applied: 2 January 2030 goes out as
    // 2030-01-02, zero-padded.
    QTest::newRow("purchase in the future, with description")
        << Call([](ApiClient& a) {
               return drop(a.finance().addDebtTransaction(QStringLiteral("750,5"), QStringLiteral("d1"),
                                                QStringLiteral("Temmuz yem geldi"), QDate(2030, 1, 2)));
           })
        << answer(kTransaction) << QByteArray("POST") << QStringLiteral("/finance/debts/d1/transactions")
        << QByteArray() << QByteArray(R"({"amount":750.5,"txDate":"2030-01-02","description":"Temmuz yem geldi"})");
    // A movement is addressed by its own identifier, so the path has no debt identifier in it.
    QTest::newRow("movement delete") << Call([](ApiClient& a) { return a.finance().deleteDebtTransaction(QStringLiteral("t1")); })
                                     << answer("{}") << QByteArray("DELETE")
                                     << QStringLiteral("/finance/debts/transactions/t1") << QByteArray()
                                     << QByteArray();

    // --- summaries
    QTest::newRow("monthly summary") << Call([](ApiClient& a) { return drop(a.finance().monthlySummary(2026, 3)); })
                                     << answer(kMonthlySummary) << QByteArray("GET")
                                     << QStringLiteral("/finance/summary/monthly") << QByteArray("year=2026&month=3")
                                     << QByteArray();
    QTest::newRow("yearly summary") << Call([](ApiClient& a) { return drop(a.finance().yearlySummary(2026)); })
                                    << answer(kYearlySummary) << QByteArray("GET")
                                    << QStringLiteral("/finance/summary/yearly") << QByteArray("year=2026")
                                    << QByteArray();
    // The arguments are format, month, scope, year, but the query starts with the scope and ends
    // with the month. The reply is a plain file and must not go through JSON decoding.
    QTest::newRow("monthly export adds the month") << Call([](ApiClient& a) {
        return drop(a.finance().exportFinanceSummary(QStringLiteral("pdf"), 3, QStringLiteral("monthly"), 2026));
    }) << StubResponse::text(200, "%PDF", "application/pdf")
                                                   << QByteArray("GET") << QStringLiteral("/finance/summary/export")
                                                   << QByteArray("scope=monthly&format=pdf&year=2026&month=3")
                                                   << QByteArray();
    // The month argument is still passed as 3, but the yearly scope must drop it from the query. A
    // leftover month key would break the exact comparison.
    QTest::newRow("yearly export has exactly three keys")
        << Call([](ApiClient& a) {
               return drop(a.finance().exportFinanceSummary(QStringLiteral("xlsx"), 3, QStringLiteral("yearly"), 2026));
           })
        << StubResponse::text(200, "PK", "application/octet-stream") << QByteArray("GET")
        << QStringLiteral("/finance/summary/export") << QByteArray("scope=yearly&format=xlsx&year=2026")
        << QByteArray();
}

// Runs one row against a local stub and checks the reply handling first, then the single request
// that arrived. A failed check returns from the function, so later lines may rely on earlier ones
// having held.
void FinanceOperationsTest::requests()
{
    QFETCH(Call, call);
    QFETCH(StubResponse, answer);
    HttpStub stub;
    // The handler gives the row's reply to whatever request arrives, without matching method or
    // path. A call that goes to the wrong place therefore still gets its answer, and the mismatch
    // shows up in the comparisons below with both values printed. The reply is captured by value,
    // so the handler has its own copy.
    stub.setHandler([answer](const StubRequest&) { return std::optional(answer); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(call(api));
    // Completion is checked apart from failure, so that a call that hangs is not reported as one
    // that returned an error.
    QVERIFY(result.finished);
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    // Exactly one request must have arrived. This catches retries and extra calls, and it also
    // guards first(), which may not be used on an empty list.
    QCOMPARE(stub.requests().size(), 1);
    const StubRequest sent = stub.requests().first();
    // QTEST compares with the current row's cell of the given name, so the type on the left must
    // match the column's type exactly.
    QTEST(sent.method, "method");
    QTEST(sent.path, "path");
    QTEST(sent.rawQuery, "query");
    QTEST(sent.body, "body");
    // The token handed to the client's constructor has to arrive as a bearer header with these
    // calls, reads and writes alike.
    QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
}

void FinanceOperationsTest::creationsSendTheRecordsKey_data()
{
    // Each creation carries the key its form keeps for the record, so a repeat is recognised.
    using KeyedCall = std::function<QCoro::Task<>(ApiClient&, QString key)>;
    QTest::addColumn<Call>("call");
    QTest::addColumn<StubResponse>("answer");
    // The test function repeats this literal when it checks the header, so the two must be changed
    // together.
    const QString key = QStringLiteral("0f8e1c2a-5d3b-4a9e-8f71-2b6c9d0e4a13");
    // The row keeps its callable after this function has returned, so the inner lambda copies both
    // the keyed call and the key. The outer capture by reference is fine because row is used only
    // while its locals are alive. Wrapping turns a call with two parameters into the one-parameter
    // type the column holds.
    const auto row = [&](const char* name, KeyedCall keyed, const char* body) {
        QTest::newRow(name) << Call([keyed, key](ApiClient& a) { return keyed(a, key); }) << answer(body);
    };
    // The key is the last argument, after the note. The empty braces before it stand for an empty
    // note; leaving them out would put the key into the note's position.
    row(
        "milk",
        [](ApiClient& a, QString k) {
            return drop(a.finance().upsertMilkYield(kDay, "600", "18,5", std::nullopt, std::nullopt, std::nullopt, {}, k));
        },
        kMilkYield);
    row(
        "expense", [](ApiClient& a, QString k) { return drop(a.finance().createExpense("1500", "c1", {}, kDay, k)); }, kExpense);
    row(
        "expense category", [](ApiClient& a, QString k) { return drop(a.finance().createExpenseCategory("Yem", k)); }, kCategory);
    row(
        "yearly expense",
        [](ApiClient& a, QString k) { return drop(a.finance().createYearlyExpense("2500", "c1", {}, 2026, k)); }, kYearlyExpense);
    // Both kinds of category decode into the same record, so the monthly category's reply serves
    // here too.
    row(
        "yearly category", [](ApiClient& a, QString k) { return drop(a.finance().createYearlyExpenseCategory("Sigorta", k)); },
        kCategory);
    // Category and opening amount are both empty here, which is accepted for a debt, so the row
    // isolates the key.
    row(
        "debt", [](ApiClient& a, QString k) { return drop(a.finance().createDebt({}, "Yem borcu", {}, k)); }, kDebt);
    row(
        "purchase", [](ApiClient& a, QString k) { return drop(a.finance().addDebtTransaction("750", "d1", {}, kDay, k)); },
        kTransaction);
}

void FinanceOperationsTest::creationsSendTheRecordsKey()
{
    QFETCH(Call, call);
    QFETCH(StubResponse, answer);
    HttpStub stub;
    stub.setHandler([answer](const StubRequest&) { return std::optional(answer); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    // Success is required before the header is checked, so the reply has to decode just as in the
    // general request test.
    const auto result = runTask(call(api));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(stub.requests().size(), 1);
    QCOMPARE(stub.requests().first().method, QByteArray("POST"));
    // The key travels in a header and not in the body, which leaves the body comparisons of the
    // request table unaffected by it.
    QCOMPARE(stub.requests().first().header("Idempotency-Key"), QByteArray("0f8e1c2a-5d3b-4a9e-8f71-2b6c9d0e4a13"));
}

void FinanceOperationsTest::amountsGoOutInShortestForm_data()
{
    // Left is the text as typed, right the text expected on the wire. The right-hand text serves
    // for both query values and JSON bodies, so one column is enough.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("integer") << QStringLiteral("1500") << QStringLiteral("1500");
    QTest::newRow("decimal comma") << QStringLiteral("1500,5") << QStringLiteral("1500.5");
    // A typed fraction makes the value a decimal even when it is zero: "1500,0" becomes 1500.0,
    // while "1500" stays an integer. Compare the next row, where the last zero of "20.50" goes
    // because 20.5 already identifies the value.
    QTest::newRow("typed zero fraction") << QStringLiteral("1500,0") << QStringLiteral("1500.0");
    QTest::newRow("trailing zero dropped") << QStringLiteral("20.50") << QStringLiteral("20.5");
    QTest::newRow("blanks around") << QStringLiteral(" 7 ") << QStringLiteral("7");
    QTest::newRow("negative, as typed") << QStringLiteral("-3,25") << QStringLiteral("-3.25");
    // A tenth has no exact binary form. The shortest text that reads back to the same double is
    // 0.1, and that is what must be sent, not a long run of digits.
    QTest::newRow("tenth") << QStringLiteral("0,1") << QStringLiteral("0.1");
}

void FinanceOperationsTest::amountsGoOutInShortestForm()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    // The query formatter and the JSON number are separate functions, so both are held to the same
    // expected text. If one of them changed alone, the preview and the saved record would show
    // different amounts for the same typing.
    QCOMPARE(amountQueryText(typed), sent);
    QCOMPARE(QString::fromStdString(amountNumber(typed).dump()), sent);
}

void FinanceOperationsTest::unreadableInputSendsNothing_data()
{
    // The second column is the complete text shown to the user. It quotes the input exactly as
    // typed, so that the person can find the offending field.
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("error");
    QTest::newRow("expense amount") << Call([](ApiClient& a) {
        return drop(a.finance().createExpense(QStringLiteral("abc"), QStringLiteral("c1"), QString(), kDay));
    }) << QStringLiteral("\"abc\" geçerli bir tutar değil.");
    // One comma is a decimal separator, two make the text ambiguous. "1,500,5" is refused and not
    // read as 1500.5 with a thousands separator.
    QTest::newRow("two separators") << Call([](ApiClient& a) {
        return drop(a.finance().updateYearlyExpense(QStringLiteral("1,500,5"), QStringLiteral("y1"), QString(),
                                          QStringLiteral("ye1"), 2026));
    }) << QStringLiteral("\"1,500,5\" geçerli bir tutar değil.");
    QTest::newRow("debt opening amount") << Call([](ApiClient& a) {
        return drop(a.finance().createDebt(QString(), QStringLiteral("Yem"), QStringLiteral("iki bin")));
    }) << QStringLiteral("\"iki bin\" geçerli bir tutar değil.");
    // An empty text is an error where the amount is required, and the message then quotes nothing
    // between its marks.
    QTest::newRow("empty preview litres") << Call([](ApiClient& a) {
        return drop(a.finance().milkEconomicsPreview(kDay, QString(), QStringLiteral("18"), std::nullopt));
    }) << QStringLiteral("\"\" geçerli bir tutar değil.");
    // Many number parsers would read "1e2" as 100. Exponents are refused here, and the row shows
    // that an optional percentage is checked as strictly as the required amounts once it is not
    // blank.
    QTest::newRow("fat with exponent") << Call([](ApiClient& a) {
        return drop(a.finance().upsertMilkYield(kDay, QStringLiteral("600"), QStringLiteral("18"), QStringLiteral("1e2"),
                                      std::nullopt, std::nullopt, QString()));
    }) << QStringLiteral("\"1e2\" geçerli bir tutar değil.");
    // A default-constructed QDate is invalid. The amount in this row is readable, so the failure
    // must come from the date check, which has its own message.
    QTest::newRow("no day") << Call([](ApiClient& a) {
        return drop(a.finance().createExpense(QStringLiteral("10"), QStringLiteral("c1"), QString(), QDate()));
    }) << QStringLiteral("Tarih geçersiz.");
    // A currency sign is not stripped, so a pasted "₺50" is refused as a whole.
    QTest::newRow("purchase amount") << Call([](ApiClient& a) {
        return drop(a.finance().addDebtTransaction(QStringLiteral("₺50"), QStringLiteral("d1"), QString(), kDay));
    }) << QStringLiteral("\"₺50\" geçerli bir tutar değil.");
}

void FinanceOperationsTest::unreadableInputSendsNothing()
{
    QFETCH(Call, call);
    QFETCH(QString, error);
    HttpStub stub;
    // The stub would answer if asked, so a request that slips out is recorded and makes the last
    // check fail. Without a reply, the row could fail for a network reason and hide what happened.
    stub.setHandler([](const StubRequest&) { return std::optional(answer("{}")); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(call(api));
    QVERIFY(result.finished);
    QVERIFY(result.failed());
    QCOMPARE(result.errorText(), error);
    // The input must be checked before anything is sent. An error raised after the request would
    // satisfy the earlier checks but not this one.
    QVERIFY(stub.requests().isEmpty());
}

void FinanceOperationsTest::identifiersStayOnePathSegment()
{
    // The slashes become %2F while the dots stay, so the text remains a single segment below
    // /finance/expenses and cannot climb to another endpoint. Joining the raw text would produce a
    // path with two parent steps in it.
    QCOMPARE(financeItemPath(QStringLiteral("/finance/expenses"), QStringLiteral("../../auth/me")),
             QStringLiteral("/finance/expenses/..%2F..%2Fauth%2Fme"));
    // Letters, digits, hyphen and underscore need no escaping, so ordinary identifiers must come
    // through unaltered.
    QCOMPARE(financeItemPath(QStringLiteral("/finance/debts"), QStringLiteral("d-1_ok")),
             QStringLiteral("/finance/debts/d-1_ok"));

    // On the wire: an identifier holding "?" or "#" neither adds a query nor is cut short.
    HttpStub stub;
    stub.setHandler([](const StubRequest&) { return std::optional(answer("{}")); });
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(api.finance().deleteDebtTransaction(QStringLiteral("t1?all=true#x")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(stub.requests().size(), 1);
    // The stub's path is the decoded form, hence the literal "?" and "#". They can appear here
    // only if the client escaped them: a bare "?" would have started the query and a bare "#"
    // would have ended the path at "t1".
    QCOMPARE(stub.requests().first().path, QStringLiteral("/finance/debts/transactions/t1?all=true#x"));
    QVERIFY(stub.requests().first().rawQuery.isEmpty());
}

void FinanceOperationsTest::exportNamesTheFile_data()
{
    // An empty disposition cell stands for a reply without that header, not for a header with an
    // empty value.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("fileName");
    // Without a usable name from the service, the fallback is a fixed stem plus the requested
    // format as its extension.
    QTest::newRow("pdf without header") << QStringLiteral("pdf") << QByteArray() << QStringLiteral("finans-ozeti.pdf");
    QTest::newRow("xlsx without header") << QStringLiteral("xlsx") << QByteArray()
                                         << QStringLiteral("finans-ozeti.xlsx");
    // A filename that is not in quotes is not picked up, even though it is readable; the default
    // name is used as if there were no header.
    QTest::newRow("unquoted name keeps the default")
        << QStringLiteral("xlsx") << QByteArray("attachment; filename=ozet.xlsx")
        << QStringLiteral("finans-ozeti.xlsx");
    QTest::newRow("service name") << QStringLiteral("pdf") << QByteArray(R"(attachment; filename="finans-2026-03.pdf")")
                                  << QStringLiteral("finans-2026-03.pdf");
}

void FinanceOperationsTest::exportNamesTheFile()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, disposition);
    QFETCH(QString, fileName);
    // The length is given because a constructor that looks for the end of the text would stop at
    // the zero byte after the first eight characters. 18 covers the 17 written bytes and the
    // literal's closing zero. The 0xff byte is not valid UTF-8, so a detour through text would
    // alter the content and be noticed.
    const QByteArray bytes("%PDF-1.4\x00\xff binary", 18);
    StubResponse file = StubResponse::text(200, bytes, "application/octet-stream");
    // The header is added to the object in place, so this must happen before the reply is handed
    // to the stub.
    if (!disposition.isEmpty()) file.withHeader("Content-Disposition", disposition);
    HttpStub stub;
    stub.on("GET", "/finance/summary/export", file);
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(api.finance().exportFinanceSummary(format, 7, QStringLiteral("monthly"), 2026));
    // The value is tested before it is dereferenced below; on failure the macro returns and prints
    // the call's error.
    QVERIFY2(result.value, qPrintable(result.errorText()));
    QCOMPARE(result.value->fileName, fileName);
    // Comparing the whole array checks the length too, so a download cut at the zero byte would
    // not pass.
    QCOMPARE(result.value->bytes, bytes);
}

void FinanceOperationsTest::decodingIsStrict_data()
{
    // A row names the record to decode, the body, and a word that must appear in the error
    // message. The rows come in groups by record, most of them altering one key of a body that
    // decodes.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failingKey");  // empty: decodes

    // Plain character literals may be streamed into the QString columns because QtTest converts
    // them; the body column still needs a real QByteArray.
    QTest::newRow("milk minimal") << "MilkYield" << QByteArray(kMilkYield) << QString();
    // Null counts as absent for an optional block, so this decodes like the body without the key.
    QTest::newRow("milk economics null") << "MilkYield" << with(kMilkYield, "economics", nullptr) << QString();
    // A number is refused even though 600 would be readable. Amounts must arrive as text, which
    // keeps digits such as the zeros in "600.00" that a number would lose.
    QTest::newRow("milk litres as number") << "MilkYield" << with(kMilkYield, "liters", 600) << "liters";
    QTest::newRow("milk without price") << "MilkYield" << with(kMilkYield, "pricePerLiter", kRemoved)
                                        << "pricePerLiter";
    QTest::newRow("milk day not a date") << "MilkYield" << with(kMilkYield, "date", "05.03.2026") << "date";
    // The count is optional, but once present it has to be a whole number; 1.5 is neither rounded
    // nor ignored.
    QTest::newRow("milk fractional count")
        << "MilkYield" << with(kMilkYield, "milkingAnimalCount", 1.5) << "milkingAnimalCount";
    QTest::newRow("milk economics not an object")
        << "MilkYield" << with(kMilkYield, "economics", json::array()) << "economics";
    // The inner body is edited first and parsed back, then set as a nested object. The error has
    // to name the innermost key, "netTotal", and not the "economics" key that contains it.
    QTest::newRow("milk economics missing net")
        << "MilkYield"
        << with(kMilkYield, "economics", json::parse(with(kEconomics, "netTotal", kRemoved).toStdString()))
        << "netTotal";
    QTest::newRow("milk note as number") << "MilkYield" << with(kMilkYield, "note", 1) << "note";
    QTest::newRow("milk list of one") << "MilkYieldList" << QByteArray("[") + kMilkYield + "]" << QString();
    // There is no key to blame when the whole body has the wrong shape, so the message is expected
    // to name the record instead.
    QTest::newRow("milk list is an object") << "MilkYieldList" << QByteArray(kMilkYield) << "MilkYield";
    QTest::newRow("economics overhead is required")
        << "MilkEconomics" << with(kEconomics, "overheadTotal", kRemoved) << "overheadTotal";
    // An optional block must be complete once it is present. Litres and income are given, so the
    // first key found missing is "feedCost"; the expected word depends on the order in which the
    // decoder reads the fields. The nested braces form an object because each inner pair starts
    // with a string.
    QTest::newRow("economics per animal incomplete")
        << "MilkEconomics" << with(kEconomics, "perAnimal", {{"liters", "15"}, {"income", "1"}}) << "feedCost";
    QTest::newRow("month total economics null")
        << "MonthlyMilkTotal" << with(kMilkTotal, "economics", nullptr) << QString();
    QTest::newRow("month total without year") << "MonthlyMilkTotal" << with(kMilkTotal, "year", kRemoved) << "year";
    // The month's economics use other key names than a single day's: "totalIncome" is given here,
    // and "totalOverhead" is the next one read.
    QTest::newRow("month total economics incomplete")
        << "MonthlyMilkTotal" << with(kMilkTotal, "economics", {{"totalIncome", "0"}}) << "totalOverhead";

    QTest::newRow("category flag as text") << "ExpenseCategory" << with(kCategory, "isDefault", "true") << "isDefault";
    QTest::newRow("expense amount as number") << "Expense" << with(kExpense, "amount", 1500.5) << "amount";
    // Being optional does not loosen the type: a missing category name is accepted, a number in
    // its place is not.
    QTest::newRow("expense category name as number")
        << "Expense" << with(kExpense, "categoryName", 3) << "categoryName";
    QTest::newRow("expense recurring flag as text")
        << "Expense" << with(kExpense, "isRecurring", "no") << "isRecurring";
    QTest::newRow("expense without day") << "Expense" << with(kExpense, "expenseDate", kRemoved) << "expenseDate";
    QTest::newRow("month without groups")
        << "MonthlyExpenses" << with(kMonthlyExpenses, "categories", kRemoved) << "categories";
    // The explicit json::array makes a list holding one group; its braces of key and value pairs
    // become an object. The group has its three texts, so the absent expense list is what fails.
    QTest::newRow("group without expenses")
        << "MonthlyExpenses"
        << with(kMonthlyExpenses, "categories",
                json::array({{{"categoryId", "c"}, {"categoryName", "Yem"}, {"total", "0"}}}))
        << "expenses";
    QTest::newRow("yearly expense without year") << "YearlyExpense" << with(kYearlyExpense, "year", kRemoved) << "year";
    QTest::newRow("yearly total as number") << "YearlyExpenses" << with(kYearlyExpenses, "total", 0) << "total";

    QTest::newRow("debt without movements") << "Debt" << with(kDebt, "transactions", kRemoved) << "transactions";
    QTest::newRow("debt balance as number") << "Debt" << with(kDebt, "balance", 12) << "balance";
    // The flag is added to an otherwise decodable movement, which is then placed in a debt. The
    // error must surface from two levels down with the movement's own key.
    QTest::newRow("movement auto flag as text")
        << "Debt"
        << with(kDebt, "transactions", json::array({json::parse(with(kTransaction, "isAuto", "evet").toStdString())}))
        << "isAuto";

    QTest::newRow("month summary without breakdown") << "MonthlySummary" << QByteArray(kMonthlySummary) << QString();
    QTest::newRow("month summary without profit flag")
        << "MonthlySummary" << with(kMonthlySummary, "isProfitable", kRemoved) << "isProfitable";
    // Day and litres are present, so the animal count is the first key missing. As with the other
    // optional blocks, a partial one is an error and not treated as absent.
    QTest::newRow("month summary latest day incomplete")
        << "MonthlySummary" << with(kMonthlySummary, "latestDailyMilk", {{"date", "2026-03-05"}, {"liters", "10"}})
        << "milkingAnimalCount";
    // Averages follow the same rule as amounts and must be text, whereas the best month in the
    // next row must be a number.
    QTest::newRow("year summary average as number")
        << "YearlySummary" << with(kYearlySummary, "avgFatPct", 3.5) << "avgFatPct";
    QTest::newRow("year summary best month as text")
        << "YearlySummary" << with(kYearlySummary, "bestMonth", "3") << "bestMonth";
    QTest::newRow("year summary months missing")
        << "YearlySummary" << with(kYearlySummary, "months", kRemoved) << "months";
}

void FinanceOperationsTest::decodingIsStrict()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(QString, failingKey);
    // Parsed outside the try block, so a mistyped row shows up as a JSON error and cannot pass for
    // a decoding failure.
    const json value = json::parse(body.toStdString());
    // A row that should decode has no check of its own: an exception would leave the function, and
    // QtTest reports that as a failure.
    if (failingKey.isEmpty()) {
        decode(kind, value);
        return;
    }
    try {
        decode(kind, value);
    } catch (const DecodeError& e) {
        // The check looks for the key inside the message and not for the whole sentence, so
        // wording may change without touching the table. One complete message is pinned in the
        // last test.
        QVERIFY2(e.message().contains(failingKey), qPrintable(e.message()));
        QVERIFY(e.textForm().startsWith(QStringLiteral("FormatException: ")));
        return;
    }
    // Reached when decode returned normally although the row expected an error.
    QFAIL("decoding did not fail");
}

void FinanceOperationsTest::milkRecordsKeepTheirTexts()
{
    // The net total is deliberately not what the other figures give: 10809.00 less 5000.00 would
    // be 5809.00. Getting "-5809.10" back shows that the record carries the service's text and
    // computes nothing itself.
    const MilkYield y = MilkYield::fromJson(json::parse(R"({
        "id":"m1","date":"2026-03-05T00:00:00.000Z","liters":"600.50","pricePerLiter":"18.00","fatPct":"3.80",
        "proteinPct":null,"milkingAnimalCount":40,"avgPerAnimal":"15.01","note":"sabah",
        "economics":{"incomeTotal":"10809.00","feedShareTotal":"4000.00","otherShareTotal":"1000.00",
                     "overheadTotal":"5000.00","netTotal":"-5809.10",
                     "perAnimal":{"liters":"15.01","income":"270.23","feedCost":"100.00","otherCost":"25.00",
                                  "totalCost":"125.00","net":"145.23"},
                     "breakEvenLitersPerAnimal":"6.94"}})"));
    // The timestamp is midnight UTC, and the day must be 5 March wherever the test runs.
    // Converting to local time first would give 4 March west of Greenwich.
    QCOMPARE(y.date, QDate(2026, 3, 5));
    // The trailing zeros must survive, since these texts are what the service sent. Shortening
    // applies to amounts going out, not to those coming in.
    QCOMPARE(y.liters, QStringLiteral("600.50"));
    QCOMPARE(y.pricePerLiter, QStringLiteral("18.00"));
    QCOMPARE(y.fatPct, std::optional<QString>(QStringLiteral("3.80")));
    // The body has this key with the value null, which must give an empty optional and not an
    // empty text.
    QVERIFY(!y.proteinPct);
    QCOMPARE(y.milkingAnimalCount, std::optional<qint64>(40));
    QCOMPARE(y.note, std::optional<QString>(QStringLiteral("sabah")));
    // Presence is verified before the arrow accesses below; on an empty optional they would be
    // undefined behaviour.
    QVERIFY(y.economics);
    QCOMPARE(y.economics->netTotal, QStringLiteral("-5809.10"));
    QCOMPARE(y.economics->overheadTotal, QStringLiteral("5000.00"));
    QVERIFY(y.economics->perAnimal);
    QCOMPARE(y.economics->perAnimal->totalCost, QStringLiteral("125.00"));
    QCOMPARE(y.economics->perAnimal->net, QStringLiteral("145.23"));
    // One break-even value is absent while the other is present, so the two are decoded
    // independently of each other.
    QVERIFY(!y.economics->breakEvenPricePerLiter);
    QCOMPARE(y.economics->breakEvenLitersPerAnimal, std::optional<QString>(QStringLiteral("6.94")));

    const MilkEconomics bare = MilkEconomics::fromJson(json::parse(kEconomics));
    QVERIFY(!bare.perAnimal);
    QVERIFY(!bare.breakEvenPricePerLiter && !bare.breakEvenLitersPerAnimal);
    QVERIFY(!MilkYield::fromJson(json::parse(kMilkYield)).economics);
}

void FinanceOperationsTest::monthEconomicsAndItsDays()
{
    // The sums fit together: 324000.00 less 150000.00 is 174000.00, and the adjustment of -5000.00
    // for the one day not entered leaves 169000.00.
    const MonthlyMilkTotal t = MonthlyMilkTotal::fromJson(json::parse(R"({
        "year":2026,"month":3,"totalLiters":"18000.00","totalIncome":"324000.00","lastPricePerLiter":"18.50",
        "economics":{"totalIncome":"324000.00","totalOverhead":"150000.00","totalNet":"174000.00",
                     "enteredDays":30,"daysInMonth":31,"unenteredDaysAdjustment":"-5000.00","monthNet":"169000.00",
                     "bestDay":{"date":"2026-03-02","netPerAnimal":"160.00"},
                     "worstDay":{"date":"2026-03-20","netPerAnimal":"-12.50"}}})"));
    QCOMPARE(t.totalLiters, QStringLiteral("18000.00"));
    QCOMPARE(t.lastPricePerLiter, std::optional<QString>(QStringLiteral("18.50")));
    QVERIFY(!t.avgFatPct);
    QVERIFY(t.economics);
    // Day counts are numbers in the body, unlike the amounts around them.
    QCOMPARE(t.economics->enteredDays, 30);
    QCOMPARE(t.economics->daysInMonth, 31);
    QCOMPARE(t.economics->unenteredDaysAdjustment, QStringLiteral("-5000.00"));
    QCOMPARE(t.economics->monthNet, QStringLiteral("169000.00"));
    QVERIFY(!t.economics->avgNetPerAnimalDay);
    // Best and worst day are optional blocks of their own, so both are checked before either is
    // dereferenced.
    QVERIFY(t.economics->bestDay && t.economics->worstDay);
    QCOMPARE(t.economics->bestDay->date, QDate(2026, 3, 2));
    QCOMPARE(t.economics->worstDay->netPerAnimal, QStringLiteral("-12.50"));

    QVERIFY(!MonthlyMilkTotal::fromJson(json::parse(kMilkTotal)).economics);
}

void FinanceOperationsTest::expenseGroupsInServiceOrder()
{
    // The order contradicts any obvious sorting: c2 comes before c1, and the expense of 9 March
    // before that of 1 March. Sorting by identifier or day while decoding would therefore break
    // the checks. The second expense also lacks the category name and the recurring flag, and the
    // second group is empty, all of which must decode.
    const MonthlyExpenses m = MonthlyExpenses::fromJson(json::parse(R"({
        "year":2026,"month":3,"total":"2300.00","categories":[
          {"categoryId":"c2","categoryName":"Yem","total":"2000.00","expenses":[
             {"id":"e2","categoryId":"c2","categoryName":"Yem","amount":"1500.00","expenseDate":"2026-03-09",
              "description":"Arpa","isRecurring":false},
             {"id":"e1","categoryId":"c2","amount":"500.00","expenseDate":"2026-03-01","description":null}]},
          {"categoryId":"c1","categoryName":"Elektrik","total":"300.00","expenses":[]}]})"));
    QCOMPARE(m.total, QStringLiteral("2300.00"));
    // The size is checked before indexing, so a short list ends the test here and does not lead to
    // an access out of range.
    QCOMPARE(m.categories.size(), 2);
    QCOMPARE(m.categories[0].categoryName, QStringLiteral("Yem"));
    QCOMPARE(m.categories[1].categoryName, QStringLiteral("Elektrik"));
    QCOMPARE(m.categories[0].expenses.size(), 2);
    QCOMPARE(m.categories[0].expenses[0].id, QStringLiteral("e2"));
    QCOMPARE(m.categories[0].expenses[0].expenseDate, QDate(2026, 3, 9));
    QCOMPARE(m.categories[0].expenses[0].description, std::optional<QString>(QStringLiteral("Arpa")));
    // An explicit null description gives an empty optional; the yearly expense further down
    // reaches the same result with the key missing.
    QVERIFY(!m.categories[0].expenses[1].description);

    const YearlyExpenses y = YearlyExpenses::fromJson(json::parse(R"({
        "year":2026,"total":"2500.00","categories":[
          {"categoryId":"y1","categoryName":"Saman","total":"2500.00","expenses":[
             {"id":"ye1","categoryId":"y1","amount":"2500.00","year":2026}]}]})"));
    QCOMPARE(y.categories.size(), 1);
    QCOMPARE(y.categories[0].expenses[0].amount, QStringLiteral("2500.00"));
    QVERIFY(!y.categories[0].expenses[0].description);
}

void FinanceOperationsTest::debtsAndMovements()
{
    // The first debt adds up: 2500.00 opening, plus a purchase of 750.00, less a deduction of
    // 1500.00, is 1750.00. The second has no category keys, which is how an unlinked debt arrives.
    const QList<Debt> debts = Debt::listFromJson(json::parse(R"([
        {"id":"d1","name":"Yem borcu","categoryId":"c1","categoryName":"Yem","openingBalance":"2500.00",
         "balance":"1750.00","transactions":[
           {"id":"t1","type":"PURCHASE","amount":"750.00","txDate":"2026-03-05","description":"Temmuz"},
           {"id":"t2","type":"EXPENSE_DEDUCTION","amount":"1500.00","txDate":"2026-03-09T00:00:00.000Z",
            "isAuto":true}]},
        {"id":"d2","name":"Veteriner","openingBalance":"0.00","balance":"0.00","transactions":[]}])"));
    QCOMPARE(debts.size(), 2);
    QCOMPARE(debts[0].categoryName, std::optional<QString>(QStringLiteral("Yem")));
    QVERIFY(!debts[1].categoryId && !debts[1].categoryName);
    const auto& moves = debts[0].transactions;
    QCOMPARE(moves.size(), 2);
    QCOMPARE(moves[0].type, QStringLiteral("PURCHASE"));
    // This movement has no "isAuto" key, so a missing flag reads as false. Text in its place is an
    // error, as the strictness table shows.
    QVERIFY(!moves[0].isAuto);
    QVERIFY(moves[1].isAuto);
    // Shown exactly as sent.
    QCOMPARE(moves[1].txDate, QStringLiteral("2026-03-09T00:00:00.000Z"));
}

void FinanceOperationsTest::summaries()
{
    // The figures agree: the two breakdown amounts sum to 325234.50, and income of 324000.00 less
    // that is -1234.50, hence the false profit flag.
    const MonthlySummary m = MonthlySummary::fromJson(json::parse(R"({
        "year":2026,"month":3,"totalMilkLiters":"18000.00","totalMilkIncome":"324000.00","totalExpense":"325234.50",
        "netProfitLoss":"-1234.50","isProfitable":false,"isFinalized":false,
        "expenseBreakdown":[{"categoryId":"c2","categoryName":"Yem","amount":"300000.00"},
                            {"categoryId":"c1","categoryName":"Elektrik","amount":"25234.50"}],
        "avgFatPct":"3.80","latestDailyMilk":{"date":"2026-03-30","liters":"600.00","milkingAnimalCount":40,
                                              "avgPerAnimal":"15.00"}})"));
    QCOMPARE(m.month, 3);
    QCOMPARE(m.netProfitLoss, QStringLiteral("-1234.50"));
    QCOMPARE(m.expenseBreakdown.size(), 2);
    QCOMPARE(m.expenseBreakdown[1].categoryName, QStringLiteral("Elektrik"));
    QCOMPARE(m.expenseBreakdown[1].amount, QStringLiteral("25234.50"));
    QVERIFY(!m.avgProteinPct);
    QVERIFY(m.latestDailyMilk);
    QCOMPARE(m.latestDailyMilk->date, QDate(2026, 3, 30));
    QCOMPARE(m.latestDailyMilk->avgPerAnimal, QStringLiteral("15.00"));
    // A missing breakdown becomes an empty list, so callers can iterate without checking for
    // presence first.
    QVERIFY(MonthlySummary::fromJson(json::parse(kMonthlySummary)).expenseBreakdown.isEmpty());

    // The month is parsed before it is inserted; passing the text itself would put a string in the
    // list, not an object.
    const QByteArray withMonths = with(kYearlySummary, "months", json::array({json::parse(kMonthlySummary)}));
    const YearlySummary y = YearlySummary::fromJson(json::parse(withMonths.toStdString()));
    QCOMPARE(y.year, 2026);
    QCOMPARE(y.months.size(), 1);
    QCOMPARE(y.months[0].month, 3);
    // The fixture has no such key, so the decoder must supply "0.00". The case below shows that a
    // value sent by the service takes precedence over this default.
    QCOMPARE(y.totalYearlyExpense, QStringLiteral("0.00"));
    const YearlySummary given =
        YearlySummary::fromJson(json::parse(with(kYearlySummary, "totalYearlyExpense", "2500.00").toStdString()));
    QCOMPARE(given.totalYearlyExpense, QStringLiteral("2500.00"));
}

void FinanceOperationsTest::answersAreDecodedInOrder()
{
    HttpStub stub;
    // The first category has no "isDefault" flag and the second does, and c2 comes before c1, so
    // the test covers both the optional flag and the untouched order.
    stub.on("GET", "/finance/expense-categories",
            answer(R"([{"id":"c2","name":"Yem"},{"id":"c1","name":"Elektrik","isDefault":false}])"));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    const auto result = runTask(api.finance().listExpenseCategories());
    QVERIFY2(result.value, qPrintable(result.errorText()));
    QCOMPARE(result.value->size(), 2);
    QCOMPARE(result.value->at(0).id, QStringLiteral("c2"));
    QCOMPARE(result.value->at(1).name, QStringLiteral("Elektrik"));
}

void FinanceOperationsTest::failuresReachTheCaller()
{
    HttpStub stub;
    // The litres are a number, so the reply is successful at HTTP level and fails in decoding. The
    // three replies give two kinds of failure: a body that does not decode and a refusal by the
    // service.
    stub.on("GET", "/finance/milk-yield",
            answer(R"([{"id":"m1","date":"2026-03-05","liters":600,"pricePerLiter":"18.50"}])"));
    stub.on("POST", "/finance/expenses", StubResponse::json(400, {{"message", "Kategori bulunamadı."}}));
    stub.on("GET", "/finance/summary/yearly", answer(R"({"year":2026})"));
    // One client serves the three calls in turn, so a failed call must leave it usable for the
    // next.
    ApiClient api(stub.origin(), QStringLiteral("tok"));

    const auto listing = runTask(api.finance().listMilkYield(2026, 3));
    QVERIFY(listing.failedWith<DecodeError>());
    // The full sentence is pinned here because it reaches the user: it names the record, the field
    // and the expected type, behind the same prefix that the strictness test checks.
    QCOMPARE(
        listing.errorText(),
        QStringLiteral("FormatException: MilkYield kaydında \"liters\" alanı eksik ya da hatalı (beklenen: metin)."));

    const auto created = runTask(api.finance().createExpense(QStringLiteral("10"), QStringLiteral("x"), QString(), kDay));
    QVERIFY(created.failedWith<ApiError>());
    // For a refused request the text is the service's own message behind a short prefix, not the
    // status code.
    QCOMPARE(created.errorText(), QStringLiteral("Exception: Kategori bulunamadı."));

    const auto summary = runTask(api.finance().yearlySummary(2026));
    QVERIFY(summary.failedWith<DecodeError>());
    // The key is searched for with its quotation marks, so the word has to appear as a field name
    // and not merely somewhere in the text.
    QVERIFY2(summary.errorText().contains(QStringLiteral("\"months\"")), qPrintable(summary.errorText()));
}

// Supplies main with a QCoreApplication, which gives the network code its event loop without
// needing a display. The moc include has to follow because the class with Q_OBJECT is defined in a
// source file, not in a header.
QTEST_GUILESS_MAIN(FinanceOperationsTest)
#include "test_finance_operations.moc"
