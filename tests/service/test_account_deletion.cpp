// Deleting an account removes every row of its farm from every table of the database, including
// tables added later, and leaves another farm's rows as they were.
#include <sqlite3.h>

#include "checks.h"
#include "db/connection.h"

using namespace koravel::test;

namespace {

// A missing id gives the empty text, which callers can test for.
std::string idOf(const json& j) { return j.value("id", std::string()); }

// The api has no token until fill signs in, and fill also completes the account. Rows are found by
// substring, so neither farm's tag may occur in the other's data.
struct Farm {
    std::string tag;  // a text no other farm's rows contain; written into every free-text field
    Account account;
    Api api;
    Farm(int port, std::string t) : tag(std::move(t)), api(port) { }
};

// Every table of the database except SQLite's own bookkeeping.
std::vector<std::string> tablesOf(koravel::db::Connection& db)
{
    std::vector<std::string> tables;
    // Read from the live schema, so a new table joins the census with no change here.
    auto st = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    while (st.step()) tables.push_back(st.text(0));
    return tables;
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table)
{
    std::vector<std::string> columns;
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT name FROM pragma_table_info(?1)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return columns;
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return columns;
}

// Identifiers cannot be bound as parameters, so they are quoted into the SQL with inner quotes
// doubled: a"b becomes "a""b".
std::string quoted(const std::string& name)
{
    std::string q = "\"";
    for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// The rows of `table` in which some column holds one of `markers` (anywhere in its text).
std::int64_t rowsMarkedIn(sqlite3* db, const std::string& table, const std::vector<std::string>& markers)
{
    const std::vector<std::string> columns = columnsOf(db, table);
    // One condition for each pair of column and marker, joined by OR: 3 columns and 5 markers give
    // 15 conditions. The numbered parameters repeat per column, so only 5 values are bound. The
    // cast to text lets columns of other types be searched in the same way.
    std::string where;
    for (const std::string& column : columns) {
        for (size_t m = 0; m < markers.size(); ++m) {
            if (!where.empty()) where += " OR ";
            where += "instr(CAST(" + quoted(column) + " AS TEXT), ?" + std::to_string(m + 1) + ") > 0";
        }
    }
    // Without a condition the WHERE clause would be empty and the SQL invalid.
    if (where.empty()) return 0;
    // A row counts once, however many of its columns or markers match.
    const std::string sql = "SELECT count(*) FROM " + quoted(table) + " WHERE " + where;
    sqlite3_stmt* st = nullptr;
    // -1 marks an error, so it passes neither a test for no rows nor one for more than zero.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
    for (size_t m = 0; m < markers.size(); ++m)
        sqlite3_bind_text(st, int(m + 1), markers[m].c_str(), -1, SQLITE_TRANSIENT);
    const std::int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

}  // namespace

// Fills two farms through the API, then counts the rows of each directly in the SQLite file. After
// one account is deleted, the counts for that farm must all be zero and those for the other
// unchanged. The order matters: the markers that identify a farm are read from its users and
// sessions rows, so they must be collected before the deletion.
class TestAccountDeletion : public QObject {
    Q_OBJECT
    ServiceProcess _svc;

    // Registers the farm and fills it with a record of every kind the farmer can make.
    void fill(Farm& farm)
    {
        Api& api = farm.api;
        const std::string& tag = farm.tag;
        // The address contains the tag, so a row that stores it is found by the tag alone.
        farm.account.email = tag + "-" + std::to_string(QCoreApplication::applicationPid()) + "@example.com";
        farm.account.password = "parola-" + tag;
        auto registered = api.post("/auth/register", {{"username", tag},
                                                      {"farmName", "Çiftlik " + tag},
                                                      {"email", farm.account.email},
                                                      {"password", farm.account.password},
                                                      {"rememberMe", true}});
        EXPECT_STATUS(registered, 201);
        // A second session, after a wrong password (login attempts and rate windows keyed by the e-mail).
        EXPECT_STATUS(api.post("/auth/login", {{"email", farm.account.email}, {"password", "yanlış"}, {"rememberMe", false}}),
                      401);
        auto login = api.post("/auth/login",
                              {{"email", farm.account.email}, {"password", farm.account.password}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
        // From here on the calls act as this farm; without the token they would not be signed in.
        api.token = login.body.value("accessToken", "");

        api.headers["Idempotency-Key"] = "hayvan-" + tag;  // an idempotency row of this user
        const json cow = createAnimal(api, tag + "-1", {{"gender", "FEMALE"}, {"farmNo", tag}});
        // Api sends its headers with every request, so the key must go before the second animal is
        // created, or two different requests would share it.
        api.headers.erase("Idempotency-Key");
        const json heifer = createAnimal(api, tag + "-2", {{"gender", "FEMALE"}});
        // The records below refer to both animals by id, so empty ids would make later failures
        // misleading.
        QVERIFY(!idOf(cow).empty() && !idOf(heifer).empty());

        // The type comes first because the record below needs its id. The tag in the name makes
        // the type's own row findable.
        auto vaccine = api.post("/vaccine-types", {{"name", "Şap " + tag}, {"intervalDays", 180}});
        EXPECT_STATUS(vaccine, 201);
        EXPECT_STATUS(api.post("/vaccine-records",
                               {{"animalId", idOf(cow)}, {"vaccineTypeId", idOf(vaccine.body)}, {"givenDate", "2026-01-10"}}),
                      201);
        auto vitamin = api.post("/vitamin-types", {{"name", "AD3E " + tag}, {"intervalDays", 90}});
        EXPECT_STATUS(vitamin, 201);
        // Targets the whole herd, so no animal id is passed. Either success status is accepted.
        auto bulk = api.post("/vitamin-records/bulk",
                             {{"vitaminTypeId", idOf(vitamin.body)}, {"givenDate", "2026-01-12"}, {"target", "ALL"}});
        QVERIFY2(bulk.status == 200 || bulk.status == 201, bulk.raw.c_str());
        EXPECT_STATUS(api.post("/reproductive-events", {{"animalId", idOf(heifer)},
                                                        {"eventType", "INSEMINATION"},
                                                        {"eventDate", "2025-12-01"},
                                                        {"semenBreed", "Holstein " + tag}}),
                      201);
        EXPECT_STATUS(api.post("/reproductive-events", {{"animalId", idOf(cow)},
                                                        {"eventType", "BIRTH"},
                                                        {"eventDate", "2026-01-05"},
                                                        {"calfGender", "FEMALE"}}),
                      201);

        auto milk = api.post("/finance/milk-yield", {{"date", "2026-01-15"},
                                                     {"liters", 120},
                                                     {"pricePerLiter", 18},
                                                     {"milkingAnimalCount", 2},
                                                     {"note", "sabah " + tag}});
        QVERIFY2(milk.status == 201 || milk.status == 200, milk.raw.c_str());
        // Made before the expense and the debt, which both refer to its id.
        auto category = api.post("/finance/expense-categories", {{"name", "Kira " + tag}});
        EXPECT_STATUS(category, 201);
        EXPECT_STATUS(api.post("/finance/expenses", {{"categoryId", idOf(category.body)},
                                                     {"amount", 50},
                                                     {"expenseDate", "2026-01-20"},
                                                     {"description", "ahır " + tag}}),
                      201);
        // Yearly expenses have categories of their own, so the id from above is not used for them.
        auto yearlyCategory = api.post("/finance/yearly-expense-categories", {{"name", "Sigorta " + tag}});
        EXPECT_STATUS(yearlyCategory, 201);
        EXPECT_STATUS(api.post("/finance/yearly-expenses", {{"categoryId", idOf(yearlyCategory.body)},
                                                            {"amount", 700},
                                                            {"year", 2026},
                                                            {"description", "yıllık " + tag}}),
                      201);
        // The transaction below takes this debt's id in its path.
        auto debt = api.post("/finance/debts", {{"name", "Yemci " + tag}, {"categoryId", idOf(category.body)}});
        EXPECT_STATUS(debt, 201);
        EXPECT_STATUS(api.post("/finance/debts/" + idOf(debt.body) + "/transactions",
                               {{"amount", 5}, {"txDate", "2026-01-21"}, {"description", "saman " + tag}}),
                      201);
        (void)api.get("/notifications", {{"limit", "50"}});  // lets the service raise the farm's reminders
    }

    // What identifies the farm's rows: its tag, its farm, user and session ids, its e-mail key.
    std::vector<std::string> markersOf(koravel::db::Connection& db, const Farm& farm)
    {
        // Many rows hold only ids and none of the farm's own texts, so the tag alone would miss
        // them.
        std::vector<std::string> markers{farm.tag};
        auto user = db.prepare("SELECT id, farm_id, email_key FROM users WHERE email = :email");
        user.bind("email", farm.account.email);
        // With no such user only the tag is returned, and the caller's check for at least 5
        // markers then fails.
        if (!user.step()) return markers;
        const std::string userId = user.text(0);
        markers.push_back(userId);
        markers.push_back(user.text(1));
        markers.push_back(user.text(2));
        // Collects every session of the user, so rows that point only to a session are found as
        // well.
        auto sessions = db.prepare("SELECT id FROM sessions WHERE user_id = :user_id");
        sessions.bind("user_id", userId);
        while (sessions.step()) markers.push_back(sessions.text(0));
        return markers;
    }

    // Maps each table to its number of marked rows, including tables with zero, so two results can
    // be compared as a whole. If the file cannot be opened the map is empty.
    std::map<std::string, std::int64_t> census(koravel::db::Connection& db, const std::vector<std::string>& markers)
    {
        std::map<std::string, std::int64_t> counts;
        sqlite3* raw = nullptr;
        const std::string path = (_svc.dataDir() + "/data/koravel.db").toStdString();
        // A second handle, opened read-only, so counting cannot alter the database under test.
        if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return counts;
        for (const std::string& table : tablesOf(db)) counts[table] = rowsMarkedIn(raw, table, markers);
        sqlite3_close(raw);
        return counts;
    }

private slots:
    // The test makes several password checks in quick succession, so the limit per minute is
    // raised to keep it from refusing them.
    void initTestCase() { QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"}})); }

    void deletionLeavesNoRowOfTheFarm()
    {
        if (_svc.onPostgres()) QSKIP("reads the tables through SQLite's own catalogue");
        // The tags are made-up words that do not contain each other, so a match in a row points to
        // one farm.
        Farm leaving(_svc.port(), "zqayrilan"), staying(_svc.port(), "zqkalan");
        fill(leaving);
        // A failed check inside fill returns only from fill, so the test has to stop here itself.
        if (QTest::currentTestFailed()) return;
        fill(staying);
        if (QTest::currentTestFailed()) return;

        // Opens the same file the running service uses, once both farms are filled.
        koravel::db::Connection db((_svc.dataDir() + "/data/koravel.db").toStdString());
        const std::vector<std::string> leavingMarkers = markersOf(db, leaving);
        const std::vector<std::string> stayingMarkers = markersOf(db, staying);
        // The minimum of 5 is the tag, the three values from the users row and at least one
        // session.
        QVERIFY(leavingMarkers.size() >= 5 && stayingMarkers.size() >= 5);  // tag, user, farm, e-mail key, sessions

        // Not const, because the counters are taken out of it after the refused deletion.
        auto leavingBefore = census(db, leavingMarkers);
        const auto stayingBefore = census(db, stayingMarkers);
        // The fill reached every kind of record, the finance and idempotency tables included.
        for (const char* table : {"farms", "users", "sessions", "refresh_tokens", "animals", "care_types", "care_records",
                                  "reproductive_events", "milk_yields", "expense_categories", "expenses",
                                  "yearly_expense_categories", "yearly_expenses", "debts", "debt_transactions",
                                  "idempotent_answers", "rate_windows"}) {
            // count comes first because at would throw for a missing table; this way the failure
            // names the table. A table that was empty beforehand would prove nothing when found
            // empty afterwards.
            QVERIFY2(leavingBefore.count(table) && leavingBefore.at(table) > 0, table);
            QVERIFY2(stayingBefore.at(table) > 0, table);
        }

        // The wrong password deletes nothing (it only counts as a failed password check).
        EXPECT_ERROR(leaving.api.del("/auth/me", {{"password", "yanlış"}}), 403, "");
        auto afterRefusal = census(db, leavingMarkers);
        // The refused attempt may itself change these tables, so they are left out of both sides
        // before comparing.
        for (const char* counter : {"login_attempts", "login_failures", "rate_windows"}) {
            afterRefusal.erase(counter);
            leavingBefore.erase(counter);
        }
        // Compares table names and counts together, so a single missing row in any other table
        // fails.
        QVERIFY(afterRefusal == leavingBefore);

        // Taken before the deletion and compared at the end, to show the other farm's view through
        // the API as well as in its rows.
        const int stayingAnimals = staying.api.get("/animals").body["total"].get<int>();
        EXPECT_STATUS(leaving.api.del("/auth/me", {{"password", leaving.account.password}}), 204);

        // Uses the markers saved earlier, since the rows they came from should now be gone. An
        // error count of -1 fails here too.
        for (const auto& [table, rows] : census(db, leavingMarkers))
            QVERIFY2(rows == 0, (table + ": " + std::to_string(rows) + " rows of the deleted farm left").c_str());
        // The staying farm sent only one GET between its two censuses, so a difference points to
        // the deletion.
        QVERIFY2(census(db, stayingMarkers) == stayingBefore, "the other farm's rows changed");

        // The right password must no longer work, which shows that the account itself is gone and
        // not just its records.
        EXPECT_STATUS(leaving.api.post("/auth/login", {{"email", leaving.account.email},
                                                       {"password", leaving.account.password},
                                                       {"rememberMe", true}}),
                      401);
        // The access token issued before the deletion must be refused too, though this client
        // still sends it.
        EXPECT_ERROR(leaving.api.get("/animals"), 401, "");
        QCOMPARE(staying.api.get("/animals").body["total"].get<int>(), stayingAnimals);
    }
};

// Runs the slots without a GUI application. The generated moc file is included because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestAccountDeletion)
#include "test_account_deletion.moc"
