// Against the real service: a farm with records of every kind is deleted through "Hesabı Sil",
// signing in again fails, no row of that farm is left in any table of the service's database, and
// another farm's rows are as they were.
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include "api_client_probe.h"
#include "app_root.h"
#include "app_start.h"
#include "core/api/api_client.h"
#include "core/prefs.h"
#include "local_service.h"
#include "memory_secure_store.h"
#include "screens/shell/root_branches.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/page_stack.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Runs the real application root against the given service, with its preferences in a folder of
// its own, and drives it through named widgets. root stays null when the start gives no value, and
// the other methods all reach the screen through it, so a test checks root before it calls them.
struct RunningApp {
    QTemporaryDir dir;
    QWidget window;
    KoravelApp* root = nullptr;

    explicit RunningApp(const QString& origin)
    {
        window.resize(1100, 800);
        StartOptions options;
        options.settings.apiOrigin = origin;
        options.secureStore = std::make_unique<MemorySecureStore>();
        // The file lies in dir, which is declared before window: members go in reverse order, so
        // the folder is removed only after the window is gone.
        options.preferences = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini")));
        options.branches = appBranches();
        auto started = runTask(startApp(std::move(options), &window));
        // A failed start leaves root null instead of dereferencing an empty result; the test's own
        // check then reports it.
        if (started.value) root = *started.value;
        if (root) root->resize(1100, 800);
        window.show();
    }

    QWidget* top() const { return root->pageStack()->top(); }
    // True only when the named page is the first one and nothing is pushed on it, so an open form
    // or settings page over the home shell counts as not showing it.
    bool showing(const QString& name) const
    {
        return root->pageStack()->depth() == 1 && root->pageStack()->firstPage()->objectName() == name;
    }
    void press(const QString& name)
    {
        // Queued events run before top() is read, so a page change already waiting takes effect
        // and the click goes to the page now on top.
        QCoreApplication::processEvents();
        clickNamed(top(), name);
    }
    // The field must exist on the top page, as the found widget is used directly.
    void fill(const QString& name, const QString& text) { findNamed<QLineEdit>(top(), name)->setText(text); }
    void signIn(const QString& email, const QString& password)
    {
        fill(QStringLiteral("emailField"), email);
        fill(QStringLiteral("passwordField"), password);
        press(QStringLiteral("loginButton"));
    }
};

struct Farm {
    QString tag;  // a text no other farm's rows contain, written into its free-text fields
    QString email;
    QString password;
};

// Sends one record as the signed-in farm. A refused call does not stop the filling: it leaves a
// warning in the log and gives a null json, which idOf turns into an empty id. The row counts
// taken before the deletion turn a missing record into a failure for the tables listed there.
json post(ApiClient& api, const QString& path, ordered_json body)
{
    auto answer = runTask(ApiClientProbe::call(api, "POST", path, std::nullopt, body));
    if (answer.failed()) qWarning("%s failed: %s", qPrintable(path), qPrintable(answer.errorText()));
    return answer.value ? *answer.value : json();
}

// Gives an empty text for an answer that is no object or has no "id", so a failed post can be
// passed on without an exception here.
std::string idOf(const json& record) { return record.is_object() ? record.value("id", std::string()) : std::string(); }

// A farm with animals, care records, reproductive events, milk, expenses, yearly expenses and debts.
void fill(const QString& origin, const Farm& farm)
{
    ApiClient api(origin);
    const std::string tag = farm.tag.toStdString();
    auto registered = runTask(api.auth().registerAccount(farm.email, QStringLiteral("Çiftlik ") + farm.tag, farm.password,
                                                  farm.tag));
    QVERIFY2(registered.value, qPrintable(registered.errorText()));
    // The client starts without a session; from here on its calls belong to the new account, so
    // this must come before the first post.
    api.setTokens(registered.value->token, registered.value->refreshToken);
    // The tag is put inside each number, as in "zqgiden-1" and "TRzqgiden"; the census looks for
    // it as a part of a value, so these rows are found by their text as well as by their farm's
    // id.
    const auto cow = post(api, "/animals", {{"animalNo", tag + "-1"}, {"earTagNo", "TR" + tag}, {"gender", "FEMALE"}});
    const auto heifer = post(api, "/animals", {{"animalNo", tag + "-2"}, {"earTagNo", "TR2" + tag}, {"gender", "FEMALE"}});
    const auto vaccine = post(api, "/vaccine-types", {{"name", "Şap " + tag}, {"intervalDays", 180}});
    // Needs the ids answered for the cow and the vaccine type, so both are created first; the
    // expenses below depend on their categories in the same way.
    post(api, "/vaccine-records", {{"animalId", idOf(cow)}, {"vaccineTypeId", idOf(vaccine)}, {"givenDate", "2026-01-10"}});
    post(api, "/reproductive-events", {{"animalId", idOf(heifer)},
                                       {"eventType", "INSEMINATION"},
                                       {"eventDate", "2025-12-01"},
                                       {"semenBreed", "Holstein " + tag}});
    post(api, "/finance/milk-yield",
         {{"date", "2026-01-15"}, {"liters", 120}, {"pricePerLiter", 18}, {"milkingAnimalCount", 2}, {"note", tag}});
    const auto category = post(api, "/finance/expense-categories", {{"name", "Kira " + tag}});
    post(api, "/finance/expenses",
         {{"categoryId", idOf(category)}, {"amount", 50}, {"expenseDate", "2026-01-20"}, {"description", tag}});
    const auto yearly = post(api, "/finance/yearly-expense-categories", {{"name", "Sigorta " + tag}});
    post(api, "/finance/yearly-expenses",
         {{"categoryId", idOf(yearly)}, {"amount", 700}, {"year", 2026}, {"description", tag}});
    const auto debt = post(api, "/finance/debts", {{"name", "Yemci " + tag}});
    // The debt is named in the path and not in the body, so its id has to be known before the path
    // is built.
    post(api, "/finance/debts/" + QString::fromStdString(idOf(debt)) + "/transactions",
         {{"amount", 5}, {"txDate", "2026-01-21"}, {"description", tag}});
}

// The rows of every table of the database that carry one of `markers` in any column.
class Census {
public:
    // Opened read-only beside the running service, so counting cannot change what it counts. A
    // failed open shows later: no statement can be prepared, column() gives nothing, and the
    // test's check on the number of markers fails.
    explicit Census(const QString& path) { sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READONLY, nullptr); }
    ~Census() { sqlite3_close(_db); }

    // The farm's own identifiers: its tag, its user, farm and session ids, its e-mail key.
    QStringList markersOf(const Farm& farm)
    {
        // The ids are looked up through the account's users row, so this has to run while the
        // account exists; after the deletion only the tag would be left to search for.
        QStringList markers{farm.tag};
        for (const QString& sql : {QStringLiteral("SELECT id FROM users WHERE email = ?1"),
                                   QStringLiteral("SELECT farm_id FROM users WHERE email = ?1"),
                                   QStringLiteral("SELECT email_key FROM users WHERE email = ?1"),
                                   QStringLiteral("SELECT s.id FROM sessions s JOIN users u ON u.id = s.user_id "
                                                  "WHERE u.email = ?1")})
            markers += column(sql, {farm.email});
        return markers;
    }

    // Counts per table the rows in which any column contains any marker. The tables and columns
    // come from the database's own schema, so a table added to the service is searched without a
    // change here. A row with several markers counts once, since the tests are joined with OR.
    std::map<QString, qint64> rows(const QStringList& markers)
    {
        std::map<QString, qint64> counts;
        for (const QString& table :
             column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), {})) {
            QStringList tests;
            // One test for each pair of column and marker: 4 columns and 5 markers give 20 tests,
            // yet only ?1 to ?5 are bound, because a numbered placeholder may be repeated. The
            // cast lets numeric columns be searched as text, and a NULL column matches nothing.
            for (const QString& name : column(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), {table}))
                for (int m = 0; m < markers.size(); ++m)
                    tests << QStringLiteral("instr(CAST(\"%1\" AS TEXT), ?%2) > 0").arg(name).arg(m + 1);
            const QStringList found = column(
                QStringLiteral("SELECT count(*) FROM \"%1\" WHERE %2").arg(table, tests.join(QStringLiteral(" OR "))),
                markers);
            // A count that could not be read becomes -1, which satisfies neither the "more than 0"
            // check before the deletion nor the "equal to 0" check after it.
            counts[table] = found.isEmpty() ? -1 : found.first().toLongLong();
        }
        return counts;
    }

private:
    // The first column of every row as text. A statement that cannot be prepared gives an empty
    // list, the same as one without rows.
    QStringList column(const QString& sql, const QStringList& parameters)
    {
        QStringList values;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) return values;
        // SQLite numbers parameters from 1. The UTF-8 bytes are a temporary that dies with this
        // statement, so SQLITE_TRANSIENT makes SQLite keep its own copy.
        for (int i = 0; i < parameters.size(); ++i)
            sqlite3_bind_text(st, i + 1, parameters[i].toUtf8().constData(), -1, SQLITE_TRANSIENT);
        // The text SQLite returns is valid only until the next step, so it is copied into a
        // QString at once.
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return values;
    }

    sqlite3* _db = nullptr;
};

}  // namespace

class AccountDeletionE2ETest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void deleteThroughTheScreen();

private:
    // A pointer, because the service takes an environment that is only put together in
    // initTestCase.
    std::unique_ptr<LocalService> _service;
};

void AccountDeletionE2ETest::initTestCase()
{
    // A changed copy of the environment, handed to the service; the test process keeps its own as
    // it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORAVEL_PASSWORD_CHECKS_PER_MINUTE"), QStringLiteral("1000"));
    _service = std::make_unique<LocalService>(QStringList{}, environment);
    QVERIFY2(_service->start(), qPrintable(_service->failure()));
}

void AccountDeletionE2ETest::deleteThroughTheScreen()
{
    // Neither tag is part of the other. The census matches parts of values, so an overlap would
    // count one farm's rows as the other's.
    const Farm leaving{QStringLiteral("zqgiden"), QStringLiteral("giden@yayla.tr"), QStringLiteral("tarla-2024")};
    const Farm staying{QStringLiteral("zqkalan"), QStringLiteral("kalan@ova.tr"), QStringLiteral("bahce-2025")};
    fill(_service->origin(), leaving);
    fill(_service->origin(), staying);
    // A QVERIFY2 inside fill() returns from fill() only, so the test has to stop here by itself
    // when a registration failed.
    if (QTest::currentTestFailed()) return;

    RunningApp app(_service->origin());
    QVERIFY(app.root);
    app.signIn(leaving.email, leaving.password);
    QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("homeShell")); }));

    Census census(_service->dataDir() + QStringLiteral("/koravel.db"));
    // Collected after the sign-in above, so the session the window has just opened is searched for
    // too.
    const QStringList leavingMarkers = census.markersOf(leaving);
    const QStringList stayingMarkers = census.markersOf(staying);
    // The tag, three values from the users row and at least one session make 5; fewer means that a
    // lookup found nothing.
    QVERIFY(leavingMarkers.size() >= 5 && stayingMarkers.size() >= 5);
    const auto leavingBefore = census.rows(leavingMarkers);
    const auto stayingBefore = census.rows(stayingMarkers);
    // Finding no rows afterwards proves a deletion only where there were rows before, so these
    // tables must hold some of the farm's.
    for (const char* table : {"animals", "care_records", "reproductive_events", "milk_yields", "expenses",
                              "yearly_expenses", "debts", "debt_transactions", "idempotent_answers"})
        QVERIFY2(leavingBefore.at(QString::fromLatin1(table)) > 0, table);

    // "Hesabı Sil" from the More tab, with the password and "sil", confirmed in the dialog.
    app.press(QStringLiteral("tabMore"));
    app.press(QStringLiteral("moreDeleteAccount"));
    QVERIFY(waitUntil([&] { return app.top()->objectName() == QStringLiteral("deleteAccountScreen"); }));
    app.fill(QStringLiteral("deleteAccountPassword"), leaving.password);
    app.fill(QStringLiteral("deleteAccountConfirmation"), QStringLiteral("sil"));
    app.press(QStringLiteral("deleteAccountButton"));
    // Set by the wait below, which passes only once the dialog has been found and is visible, so
    // it is not null at the click.
    ConfirmDialog* dialog = nullptr;
    QVERIFY(waitUntil([&] { return (dialog = app.top()->findChild<ConfirmDialog*>()) && dialog->isVisible(); }));
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);

    // The session ends as for a sign-out: an empty sign-in screen, no message.
    QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("loginScreen")); }));
    // Leaves the event loop time for late updates before the sign-in screen is read.
    QTest::qWait(50);
    QCOMPARE(textOf(app.top(), QStringLiteral("emailField")), QString());
    QVERIFY(!app.root->api.accessToken());

    // No row of the farm is left in any table; the other farm's rows are untouched.
    for (const auto& [table, rows] : census.rows(leavingMarkers))
        QVERIFY2(rows == 0, qPrintable(QStringLiteral("%1: %2 rows of the deleted farm").arg(table).arg(rows)));
    // Compares the maps as a whole: the same tables, each with the same number of marked rows as
    // before.
    QVERIFY(census.rows(stayingMarkers) == stayingBefore);

    // Signing in again fails (the attempt itself is counted against the e-mail, as for any unknown one).
    app.signIn(leaving.email, leaving.password);
    QVERIFY(waitUntil([&] {
        // The label is searched for again on each try, so the wait holds whether it is created
        // late or only shown late.
        auto* error = findNamed<QLabel>(app.top(), QStringLiteral("loginError"));
        return error && error->isVisible();
    }));
    QCOMPARE(textOf(app.top(), QStringLiteral("loginError")), QStringLiteral("E-posta veya şifre hatalı."));
    QVERIFY(app.showing(QStringLiteral("loginScreen")));
}

QTEST_MAIN(AccountDeletionE2ETest)
#include "test_account_deletion_e2e.moc"
