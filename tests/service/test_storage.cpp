// The storage layer on both engines (the service_pg.* run is the PostgreSQL one): named parameters
// and their mistakes, the schema steps, folded uniqueness, a conflict between two writers retried,
// and what a restarted service still knows.
#include "checks.h"

#include "db/connection.h"
#include "db/database.h"
#include "db/engines.h"
#include "db/migrations.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace koravel;
using namespace koravel::test;

Q_DECLARE_METATYPE(db::DbError::Kind)

namespace {

// The error kind `work` throws; Other when it throws none.
template <typename F>
std::optional<db::DbError::Kind> errorOf(F&& work)
{
    // Only DbError is turned into a result. A call that throws nothing gives an empty optional,
    // which never equals an expected kind, and an exception of another type passes through to the
    // caller.
    try {
        work();
    } catch (const db::DbError& e) {
        return e.kind;
    }
    return std::nullopt;
}

}  // namespace

// Holds one database opened directly and one running service for all tests. The tests of
// parameters, schema and conflicts work on `_db` or `_target`; those of folded names and restarts
// go through the service over HTTP.
class TestStorage : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::string _target;  // the SQLite file, or a PostgreSQL database of this test
    std::unique_ptr<db::Database> _db;
    ServiceProcess _svc;

private slots:
    // Qt Test runs this once before the other slots, and a failed check here keeps them from
    // running against a half-made fixture.
    void initTestCase()
    {
        _target = testingPostgres() ? newPostgresDatabase().toStdString() : (_dir.path() + "/store.db").toStdString();
        QVERIFY(!_target.empty());
        // Opening has to leave the schema complete: schema() reads the version and tables from
        // this connection without running any step itself.
        _db = std::make_unique<db::Database>(_target);
        // The limit of 3 is what the restart test counts on: two failures before the restart and
        // one after reach it.
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_LOGIN_MAX_FAILURES", "3"}}));
    }

    void translation_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // A name may contain digits and underscores: `:y_2` is taken whole, not as `:y` followed
        // by text.
        QTest::newRow("in order") << "a = :x AND b = :y_2"
                                  << "a = $1 AND b = $2" << QStringList{"x", "y_2"};
        // A repeated name keeps its first number and is listed once, so one bind serves both
        // places.
        QTest::newRow("one name twice") << ":x + :x - :y"
                                        << "$1 + $1 - $2" << QStringList{"x", "y"};
        // The double colon is PostgreSQL's cast operator, so `::text` must stay as it is and not
        // become a parameter.
        QTest::newRow("cast") << "CAST(:x AS text)::text"
                              << "CAST($1 AS text)::text" << QStringList{"x"};
        QTest::newRow("in a text") << "':no' || :yes"
                                   << "':no' || $1" << QStringList{"yes"};
        // The doubled quote is an escaped quote inside the text, so `:no` is still quoted and only
        // `:yes` gets a number.
        QTest::newRow("quote in a text") << "'it''s :no' || :yes"
                                         << "'it''s :no' || $1" << QStringList{"yes"};
        // Double quotes enclose an identifier, where a colon is just part of the name.
        QTest::newRow("quoted name") << "\"a:b\" = :v"
                                     << "\"a:b\" = $1" << QStringList{"v"};
        // The comment ends at the line break: `:no` before it is left alone, `:yes` after it
        // becomes $1.
        QTest::newRow("comment") << "-- :no\n:yes"
                                 << "-- :no\n$1" << QStringList{"yes"};
        QTest::newRow("time of day") << "'12:30' = :t"
                                     << "'12:30' = $1" << QStringList{"t"};
    }
    void translation()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const auto t = db::translateNamed(sql.toStdString());
        QCOMPARE(QString::fromStdString(t.text), text);
        QStringList got;
        for (const auto& n : t.names) got << QString::fromStdString(n);
        // Order matters as much as content: the first name belongs to $1, the second to $2. For
        // ":x + :x - :y" the list is x, y.
        QCOMPARE(got, names);
    }

    void positionalRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("question mark") << "SELECT ?";
        QTest::newRow("numbered question mark") << "SELECT ?1";
        QTest::newRow("dollar") << "SELECT $1";
        QTest::newRow("at") << "SELECT @x";
    }
    void positionalRefused()
    {
        QFETCH(QString, sql);
        const std::string text = sql.toStdString();
        // The same refusal on both engines: at translation for PostgreSQL, at preparation for SQLite.
        QCOMPARE(errorOf([&] { db::translateNamed(text); }), std::optional(db::DbError::Kind::Usage));
        // step() is included so that a refusal counts whether it comes from preparing or from
        // running the statement.
        QCOMPARE(errorOf([&] { _db->conn().prepare(text.c_str()).step(); }), std::optional(db::DbError::Kind::Usage));
    }

    // Runs one row through binding and reading back: a name used twice but bound once, a number
    // beyond 32 bits, a null, and a quoted text that resembles a parameter.
    void namedParameters()
    {
        auto& c = _db->conn();
        // The casts tell PostgreSQL the type of each parameter, which it could not work out from a
        // bare parameter in these places.
        auto st = c.prepare("SELECT CAST(:word AS text) || CAST(:word AS text), CAST(:n AS bigint) + 1, "
                            "coalesce(CAST(:none AS text), 'yok'), ':word'");
        // Nine trillion does not fit in 32 bits, so a narrowing anywhere on the way in or out
        // would show in the result. The nullopt is bound as NULL, which makes coalesce answer
        // 'yok'.
        st.bind("word", "Sarıkız").bind("n", std::int64_t(9'000'000'000'000)).bind("none", std::nullopt);
        QVERIFY(st.step());
        QCOMPARE(st.text(0), std::string("SarıkızSarıkız"));
        QCOMPARE(st.integer(1), std::int64_t(9'000'000'000'001));  // money is kuruş in 64 bits
        QCOMPARE(st.text(2), std::string("yok"));
        QCOMPARE(st.text(3), std::string(":word"));  // a text that looks like a name is a text
        // The query has one row; step() returns false once the rows are used up.
        QVERIFY(!st.step());
    }

    void parameterMistakes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("bound");
        // Binding `b`, which the statement does not have, is a mistake even though everything it
        // does have is bound.
        QTest::newRow("unknown name") << "SELECT CAST(:a AS text)" << QStringList{"a", "b"};
        QTest::newRow("one left unbound") << "SELECT CAST(:a AS text) || CAST(:b AS text)" << QStringList{"a"};
        QTest::newRow("none bound") << "SELECT CAST(:a AS text)" << QStringList{};
        // Names are bound without the colon that marks them in the SQL.
        QTest::newRow("name with its colon") << "SELECT CAST(:a AS text)" << QStringList{":a"};
    }
    void parameterMistakes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, bound);
        // Static texts: the statement cache keys on the pointer's text, so keep it alive.
        const std::string text = sql.toStdString();
        // Covers binding and running together, because a wrong name can be noticed at bind() while
        // a missing value shows only when the statement runs.
        auto kind = errorOf([&] {
            auto st = _db->conn().prepare(text.c_str());
            for (const auto& name : bound) st.bind(name.toStdString(), "x");
            st.step();
        });
        QCOMPARE(kind, std::optional(db::DbError::Kind::Usage));
    }

    void schema()
    {
        auto& c = _db->conn();
        // PostgreSQL keeps the version in a table of its own, SQLite in the file's user_version.
        std::int64_t version = c.dialect() == db::Dialect::Postgres ? c.scalar("SELECT version FROM koravel_schema")
                                                                    : c.scalar("PRAGMA user_version");
        QCOMPARE(version, std::int64_t(db::schemaVersion()));
        std::vector<std::string> tables;
        // Each engine has its own catalogue. SQLite's internal tables and the PostgreSQL version
        // table are left out, so that one expected list fits both.
        auto st = c.prepare(db::Dialects{
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
            "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
            "AND table_name <> 'koravel_schema' ORDER BY table_name"});
        while (st.step()) tables.push_back(st.text(0));
        // Compared element by element with an ORDER BY result, so it has to stay sorted. A schema
        // step that adds or drops a table needs the same change here.
        const std::vector<std::string> expected = {"animals",
                                                   "care_records",
                                                   "care_types",
                                                   "debt_transactions",
                                                   "debts",
                                                   "expense_categories",
                                                   "expenses",
                                                   "farm_invitations",
                                                   "farm_members",
                                                   "farms",
                                                   "idempotent_answers",
                                                   "login_attempts",
                                                   "login_failures",
                                                   "medicines",
                                                   "milk_yields",
                                                   "notification_reads",
                                                   "notifications",
                                                   "password_reset_codes",
                                                   "rate_windows",
                                                   "refresh_tokens",
                                                   "reproductive_events",
                                                   "sessions",
                                                   "treatments",
                                                   "used_reset_signatures",
                                                   "users",
                                                   "yearly_expense_categories",
                                                   "yearly_expenses"};
        QCOMPARE(tables, expected);
        // Opening again (a second instance, a restart) finds the schema done and changes nothing.
        db::Database again(_target);
        auto& c2 = again.conn();
        QCOMPARE(c2.dialect() == db::Dialect::Postgres ? c2.scalar("SELECT version FROM koravel_schema")
                                                       : c2.scalar("PRAGMA user_version"),
                 std::int64_t(db::schemaVersion()));
    }

    // Animal numbers and care type names are unique per farm after the Turkish fold and NFC, the
    // same on both engines.
    void foldedUniqueness_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("clash");
        QTest::newRow("capitals") << "Sarıkız"
                                  << "SARIKIZ" << true;
        QTest::newRow("dotted capital İ") << "Sarıkız"
                                          << "SARİKİZ" << true;
        // The fold treats dotted and dotless i as the same letter: "Sarıkız" and "sarikiz" meet in
        // one key.
        QTest::newRow("dotted small i") << "Sarıkız"
                                        << "sarikiz" << true;
        // The second name spells Ç as C followed by the combining cedilla U+0327. The bytes differ
        // from the single character, and NFC joins them into the same one.
        QTest::newRow("decomposed Ç") << QString::fromUtf8("Çiçek") << QString::fromUtf8("C\u0327ic\u0327ek") << true;
        QTest::newRow("decomposed, capitals")
            << QString::fromUtf8("Çiçek") << QString::fromUtf8("C\u0327IC\u0327EK") << true;
        QTest::newRow("another name") << "Sarıkız"
                                      << "Sarıbaş" << false;
    }
    // Checks the rule twice per row, for animal numbers and for care type names, each time storing
    // `first` and then trying `second`.
    void foldedUniqueness()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, clash);
        Api api(_svc.port());
        // Each row registers again. Four rows begin with the same name "Sarıkız", and its 201
        // below depends on names being unique per farm, not across the service.
        api.token = registerFarm(api, "unique").accessToken;
        const std::string a = first.toStdString(), b = second.toStdString();
        EXPECT_STATUS(api.post("/animals", {{"animalNo", a}, {"earTagNo", "TR-" + a}}), 201);
        // The ear tags differ on purpose, for example "TR-Sarıkız" and "TR-other", so a 409 can
        // come only from the animal number, as the `field` check confirms.
        auto animal = api.post("/animals", {{"animalNo", b}, {"earTagNo", "TR-other"}});
        if (clash) {
            EXPECT_ERROR(animal, 409, "");
            QCOMPARE(animal.body["field"].get<std::string>(), std::string("animalNo"));
        } else {
            EXPECT_STATUS(animal, 201);
        }
        EXPECT_STATUS(api.post("/vaccine-types", {{"name", a}, {"intervalDays", 30}}), 201);
        auto type = api.post("/vaccine-types", {{"name", b}, {"intervalDays", 30}});
        if (clash) {
            EXPECT_ERROR(type, 409, "");
            // Looks for the Turkish words for "already exists" in the message and prints the raw
            // answer when they are absent.
            QVERIFY2(type.body["message"].get<std::string>().find("zaten var") != std::string::npos, type.raw.c_str());
        } else {
            EXPECT_STATUS(type, 201);
        }
    }

    // Two writers read the same row and both write it: on PostgreSQL one loses (a serialization
    // failure) and is run again; no update is lost and no failure comes out.
    void conflictIsRetried()
    {
        if (!testingPostgres()) QSKIP("SQLite has one writer at a time: its writes never conflict");
        auto& setup = _db->conn();
        {
            // The row is committed before the threads start, since their own connections could not
            // see it otherwise. The inner block ends the transaction object first.
            db::Transaction tx(setup, db::Transaction::Kind::Write);
            auto st = setup.prepare("INSERT INTO rate_windows (bucket, window_start, count) VALUES (:b, 0, 0)");
            st.bind("b", "retry-test");
            st.run();
            tx.commit();
        }
        // `attempts` counts runs of the transaction body by both writers together, reruns
        // included; `read` counts the first two that have done their SELECT.
        std::atomic<int> read{0}, attempts{0};
        std::atomic<bool> failed{false};
        auto writer = [&] {
            try {
                // Each thread opens its own connection, which gives the two transactions separate
                // sessions that can conflict.
                db::Connection c(_target);
                db::retrying(c, [&] {
                    const int attempt = ++attempts;
                    db::Transaction tx(c, db::Transaction::Kind::Write);
                    auto get = c.prepare("SELECT count FROM rate_windows WHERE bucket = :b");
                    get.bind("b", "retry-test");
                    get.step();
                    // Both writers first read 0 and both try to store 1. One commits, the other
                    // fails and runs again as attempt 3, reads 1 and stores 2.
                    const std::int64_t count = get.integer(0);
                    // The first two attempts both read before either writes.
                    if (attempt <= 2) {
                        ++read;
                        // Waits until both have read, but no longer than 2000 times 5 ms, about 10
                        // seconds, so a writer that never arrives cannot hang the test. Reruns
                        // skip the wait.
                        for (int i = 0; i < 2000 && read < 2; ++i)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    auto put = c.prepare("UPDATE rate_windows SET count = :count WHERE bucket = :b");
                    put.bind("count", count + 1).bind("b", "retry-test");
                    put.run();
                    tx.commit();
                });
            } catch (const std::exception& e) {
                // An exception leaving a thread function would terminate the program, so it is
                // logged and passed on through `failed`.
                qWarning("writer: %s", e.what());
                failed = true;
            }
        };
        std::thread one(writer), two(writer);
        one.join();
        two.join();
        QVERIFY(!failed);
        // Two writers need two runs when nothing collides. A third proves that a rerun took place;
        // without it a total of 2 might come from writers that simply took turns.
        QVERIFY2(attempts >= 3, "no conflict happened, so nothing was retried");
        auto st = setup.prepare("SELECT count FROM rate_windows WHERE bucket = :b");
        st.bind("b", "retry-test");
        QVERIFY(st.step());
        // Two increments from 0. A lost update would leave 1.
        QCOMPARE(st.integer(0), std::int64_t(2));
    }

    // Everything the service knows is in the database: after a restart the sessions, the answers of
    // idempotent requests and the count of failed sign-ins are all still there.
    void stateSurvivesRestart()
    {
        Api api(_svc.port());
        Account account = registerFarm(api, "restart");
        api.token = account.accessToken;
        // A copy with the same token, so the key goes with this request and not with later ones
        // made through `api`.
        Api keyed = api;
        keyed.headers["Idempotency-Key"] = "restart-key-1";
        const json body = {{"animalNo", "R1"}, {"earTagNo", "TR-R1"}};
        auto first = keyed.post("/animals", body);
        EXPECT_STATUS(first, 201);
        Api anonymous(_svc.port());
        // Two failures stay one below the limit of 3, so both still answer 401, not 429.
        for (int i = 0; i < 2; ++i)
            EXPECT_STATUS(anonymous.post("/auth/login", {{"email", account.email}, {"password", "yanlış-parola"}}),
                          401);

        QVERIFY(_svc.restart());
        // The port is asked for again after the restart instead of reusing the earlier client.
        Api after(_svc.port());
        // The refresh token of the session before still works.
        auto renewed = after.post("/auth/refresh", {{"refreshToken", account.refreshToken}});
        EXPECT_STATUS(renewed, 200);
        after.token = renewed.body["accessToken"].get<std::string>();
        // A repeat of the request answers what the first one did, and records nothing new.
        Api afterKeyed = after;
        // Same key, same body, same account as before the restart, but sent with the renewed
        // access token: the stored answer does not depend on the token that first earned it.
        afterKeyed.headers["Idempotency-Key"] = "restart-key-1";
        auto repeat = afterKeyed.post("/animals", body);
        EXPECT_STATUS(repeat, 201);
        // The status alone would not do, as a newly created animal also answers 201. The equal id
        // shows that this is the first answer again.
        QCOMPARE(repeat.body["id"], first.body["id"]);
        auto list = after.get("/animals");
        EXPECT_STATUS(list, 200);
        QCOMPARE(list.body["total"].get<int>(), 1);
        // The two failures before count: the third locks the e-mail at this address, even for the
        // right password.
        Api anonymousAfter(_svc.port());
        EXPECT_STATUS(anonymousAfter.post("/auth/login", {{"email", account.email}, {"password", "yanlış-parola"}}),
                      401);
        // With the count kept, the wrong password above was the third failure. Had the restart
        // reset it, that would be the first, and this sign-in would succeed.
        auto locked = anonymousAfter.post("/auth/login", {{"email", account.email}, {"password", account.password}});
        EXPECT_ERROR(locked, 429, "");
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
