// `koravel-service copy-to`: the demo farm moved into the other database engine and back answers every
// list, PDF and spreadsheet exactly as before; one farm copied out of a database of several takes
// nothing of the others; the copies it refuses, and a copy that fails, leave the target as it was.
// The way there and back starts on this run's backend: SQLite -> PostgreSQL -> SQLite (service.copy),
// PostgreSQL -> SQLite -> PostgreSQL (service_pg.copy). Both need the test cluster.
#include "checks.h"
#include "export_files.h"

#include "db/connection.h"
#include "ops/copy.h"
#include "store/transfer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>
#include <memory>

using namespace koravel::test;
using koravel::db::Connection;

namespace {

// Given to every command and service here as KORAVEL_TODAY. Origin and copies then work out the
// same answers even if the run passes midnight, and the months asked for in viewOf stay the right
// ones.
const char* const kToday = "2026-06-20";
const char* const kDemoEmail = "demo@koravel.local";
const char* const kDemoPassword = "koravel-demo";
// Given in the copy commands' URLs (the test cluster trusts its socket and ignores it); never printed.
const char* const kUrlSecret = "kopya-parolasi-7319";

// What a finished command left behind; both outputs are kept so that a failed check can show them
// through describe.
struct CommandRun {
    // Stays -1 when the command did not start, crashed or ran too long. The tests expect 0, 1 or
    // 2, so such a run can never pass for a refusal.
    int exitCode = -1;
    QString out, err;
};

// A maintenance command of the service; its source is named by its own arguments only.
CommandRun command(const QStringList& args)
{
    // Local to the call, so each command runs in a process of its own with an environment built
    // afresh.
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("KORAVEL_DATABASE_URL");  // set by the harness on PostgreSQL runs
    env.insert("KORAVEL_TODAY", kToday);
    p.setProcessEnvironment(env);
    p.start(serviceBinary(), args);
    CommandRun run;
    // Waits up to ten minutes, as a copy of the whole demo farm may take a while. On a timeout or
    // crash the run is returned with empty outputs.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit) return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

QString describe(const CommandRun& r)
{
    // The two outputs go in with one call of arg(), which replaces both places in a single pass; a
    // %1 or %2 inside a command's output is therefore left alone.
    return QString("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.exitCode).arg(r.out, r.err);
}

// The URL with a password in it, as an operator might give one.
QString withSecret(const QString& url)
{
    // Fills the empty host part of the harness's URL with a user and password and leaves the rest.
    // A URL of another form comes back unchanged.
    QString out = url;
    return out.replace("postgresql:///", QString("postgresql://koravel:%1@/").arg(kUrlSecret));
}

// Every cell of every worksheet, one line each: "sheet1.xml C9 n 46193".
QString spreadsheetCells(const QString& file)
{
    // Stays empty when the file is not a readable spreadsheet, which difference() reports as an
    // error.
    QString out;
    // unzip -Z1 prints just the entry names, one a line.
    const QStringList entries = QString::fromUtf8(runTool("unzip", {"-Z1", file})).split('\n', Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        if (!entry.startsWith("xl/worksheets/sheet")) continue;
        // Unpacks the one sheet to standard output, so nothing is written to disk.
        QXmlStreamReader r(runTool("unzip", {"-p", file, entry}));
        // Carried from a cell's start tag to its end tag, where the line is written.
        QString ref, type, value;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("c")) {
                ref = r.attributes().value("r").toString();
                type = r.attributes().value("t").toString();
                // Without this an empty cell would show the value of the cell before it.
                value.clear();
            } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
                // Added on rather than set, since text in a cell can be split over several t
                // elements. readElementText also moves the reader past the closing tag.
                value += r.readElementText();
            } else if (r.isEndElement() && r.name() == QLatin1String("c")) {
                // Written at the closing tag, so cells without a value get a line as well and a
                // lost cell shows up as a difference.
                out += entry.section('/', -1) + " " + ref + " " + type + " " + value + "\n";
            }
        }
    }
    return out;
}

// What the farmer sees of a farm: the main lists as JSON, the exports as PDF text and spreadsheet cells.
struct FarmView {
    // The key is the path with its query, such as /animals?limit=100&page=1, so every page, year
    // and month is kept apart.
    std::map<std::string, json> lists;
    // Keyed by file name; holds the readable content, not the bytes of the file.
    std::map<std::string, QString> exports;
    QString problem;  // a request that did not answer 200
};

// Asks the same questions of any service so that two views can be compared key by key. The folder
// must exist already; the exports are saved there for the tools that read them. A failed request
// does not stop the rest but is noted in problem.
FarmView viewOf(const Api& api, const QString& folder)
{
    FarmView v;
    // Used by lists and exports alike, so no request goes unchecked.
    auto get = [&](const std::string& key, const std::string& path, const std::map<std::string, std::string>& query) {
        auto r = api.get(path, query);
        if (r.status != 200)
            v.problem += QString::fromStdString(key + ": " + std::to_string(r.status) + " " + r.raw + "\n");
        return r;
    };
    auto list = [&](const std::string& path, const std::map<std::string, std::string>& query = {}) {
        std::string key = path;
        // The map is sorted by name, which puts limit before page. The lookups of paged answers
        // below spell their keys in that order.
        for (const auto& [k, value] : query) key += (key == path ? "?" : "&") + k + "=" + value;
        v.lists[key] = get(key, path, query).body;
    };
    // Paged lists: every page, up to the first empty one.
    for (const std::string path : {"/animals", "/reports/animals"}) {
        // At least page 1 is always asked for, and the limit of 99 pages ends the loop should an
        // empty page never come.
        for (int page = 1; page < 100; ++page) {
            list(path, {{"limit", "100"}, {"page", std::to_string(page)}});
            const json& answer = v.lists[path + "?limit=100&page=" + std::to_string(page)];
            // The empty last page is stored as well, so a copy with more or fewer pages gives
            // other keys. An answer that is not an object, as after a failure, ends the loop too.
            if (!answer.is_object() || answer.value("data", json::array()).empty()) break;
        }
    }
    list("/animals/stats");
    list("/vaccine-types");
    list("/vitamin-types");
    list("/medicines");
    list("/notifications", {{"limit", "100"}});
    list("/finance/expense-categories");
    list("/finance/yearly-expense-categories");
    list("/finance/debts");
    // Two years, so that both a finished year and the running one are compared.
    for (const char* year : {"2025", "2026"}) {
        list("/finance/yearly-expenses", {{"year", year}});
        list("/finance/summary/yearly", {{"year", year}});
    }
    // January to June, the month of kToday.
    for (int month = 1; month <= 6; ++month) {
        const std::map<std::string, std::string> query = {{"year", "2026"}, {"month", std::to_string(month)}};
        list("/finance/expenses", query);
        list("/finance/milk-yield", query);
        list("/finance/summary/monthly", query);
    }
    // Each animal's care and reproduction lists, for a handful of animals of the first report page.
    const json& report = v.lists["/reports/animals?limit=100&page=1"];
    // report refers into v.lists while list() adds to it; this is sound because inserting into a
    // std::map does not move its other entries.
    if (report.is_object() && report.contains("data")) {
        int n = 0;
        for (const auto& a : report["data"]) {
            // Five animals are enough to reach the lists per animal without a round of requests
            // for the whole herd.
            if (n++ == 5) break;
            const std::string id = a["id"].get<std::string>();
            list("/vaccine-records", {{"animalId", id}});
            list("/treatments", {{"animalId", id}});
            list("/reproductive-events", {{"animalId", id}});
            list("/animals/" + id);
        }
    }

    // One download: the name of its file and key, the request, and whether to read it as PDF or as
    // a spreadsheet.
    struct Export {
        const char* name;
        const char* path;
        std::map<std::string, std::string> query;
        bool pdf;
    };
    // The herd, a month and a year, each in both formats.
    const Export exports[] = {
        {"herd.pdf", "/reports/animals/export", {{"format", "pdf"}}, true},
        {"herd.xlsx", "/reports/animals/export", {{"format", "xlsx"}}, false},
        {"month.pdf",
         "/finance/summary/export",
         {{"scope", "monthly"}, {"format", "pdf"}, {"year", "2026"}, {"month", "5"}},
         true},
        {"month.xlsx",
         "/finance/summary/export",
         {{"scope", "monthly"}, {"format", "xlsx"}, {"year", "2026"}, {"month", "5"}},
         false},
        {"year.pdf", "/finance/summary/export", {{"scope", "yearly"}, {"format", "pdf"}, {"year", "2025"}}, true},
        {"year.xlsx", "/finance/summary/export", {{"scope", "yearly"}, {"format", "xlsx"}, {"year", "2025"}}, false},
    };
    for (const auto& e : exports) {
        auto r = get(e.name, e.path, e.query);
        const QString file = folder + "/" + e.name;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) continue;
        // Written with its length, since the files are binary and may hold zero bytes.
        f.write(r.raw.data(), static_cast<qint64>(r.raw.size()));
        // Closed before the tool starts, so that all of the content is on disk.
        f.close();
        // Text and cells are compared instead of the files themselves; -layout keeps the columns
        // of a PDF's tables on their lines.
        v.exports[e.name] =
            e.pdf ? QString::fromUtf8(runTool("pdftotext", {"-layout", file, "-"})) : spreadsheetCells(file);
    }
    return v;
}

// Empty when both views are the same, else the first difference.
QString difference(const FarmView& a, const FarmView& b)
{
    // Comes first: two views that failed in the same way would otherwise count as equal.
    if (!a.problem.isEmpty() || !b.problem.isEmpty()) return "requests failed:\n" + a.problem + b.problem;
    // With equal sizes, finding each key of a in b proves that both hold the same keys.
    if (a.lists.size() != b.lists.size()) return "not the same requests";
    for (const auto& [key, body] : a.lists) {
        const auto other = b.lists.find(key);
        if (other == b.lists.end()) return QString::fromStdString(key + " missing");
        if (body != other->second) {
            // A JSON patch names the place and the new value, which is easier to read than two
            // whole answers; it is cut to 600 characters.
            const json patch = json::diff(body, other->second);
            return QString::fromStdString(key + " differs: " + patch.dump().substr(0, 600));
        }
    }
    for (const auto& [name, content] : a.exports) {
        const auto other = b.exports.find(name);
        if (other == b.exports.end()) return QString::fromStdString(name + " missing");
        // An empty content means that the tool could not read the file, so two unreadable exports
        // do not pass as the same.
        if (content.isEmpty()) return QString::fromStdString(name + " could not be read");
        if (content != other->second) {
            const QStringList x = content.split('\n'), y = other->second.split('\n');
            // Runs to the longer of the two; value() gives an empty string past the end of the
            // shorter one, so extra lines are found too.
            for (int i = 0; i < std::max(x.size(), y.size()); ++i) {
                if (x.value(i) != y.value(i))
                    return QString::fromStdString(name) +
                        QString(" line %1: \"%2\" / \"%3\"").arg(i + 1).arg(x.value(i), y.value(i));
            }
        }
    }
    // The empty string is the good result here, so callers test isEmpty().
    return {};
}

// Whatever is not such a URL is taken as a data folder by the helpers below.
bool isUrl(const QString& database) { return database.startsWith("postgresql:"); }

// A service over a database: a PostgreSQL URL, or a data folder with its koravel.db.
std::unique_ptr<ServiceProcess> serviceOn(const QString& database, QStringList extra = {})
{
    // The caller owns the service and gets null when it does not start, so each use checks the
    // pointer first.
    auto svc = std::make_unique<ServiceProcess>();
    // The same fixed day as for the commands, so that a copy's answers can be compared with the
    // origin's.
    std::map<QString, QString> env = {{"KORAVEL_TODAY", kToday}};
    QStringList args = {"--quiet"};
    if (isUrl(database)) {
        args << "--database" << database;
    } else {
        args << "--data" << database;
        env["KORAVEL_DATABASE_URL"] = "";
    }
    if (!svc->start(args + extra, env)) return nullptr;
    return svc;
}

std::string signIn(int port, const std::string& email, const std::string& password)
{
    // An empty token stands for a failed sign-in, and the status is logged since the callers only
    // see that it is empty.
    auto r = Api(port).post("/auth/login", {{"email", email}, {"password", password}, {"rememberMe", true}});
    if (r.status != 200) qWarning("sign-in failed: %d %s", r.status, r.raw.c_str());
    return r.body.value("accessToken", "");
}

// The source arguments of copy-to for a database: its URL, or its data folder.
QStringList sourceOf(const QString& database)
{
    // A PostgreSQL source carries the password too, so the checks that it is never printed cover
    // both ends of a copy. A SQLite source is the folder, while targetOf names the file in it.
    return isUrl(database) ? QStringList{"--database", withSecret(database)} : QStringList{"--data", database};
}

// The target argument of copy-to: the URL, or the database file in the data folder.
QString targetOf(const QString& database) { return isUrl(database) ? withSecret(database) : database + "/koravel.db"; }

// The first column of the first row, or -1 without a row, which no real count equals. A farm id is
// bound only when given, so the statement has to contain :farm_id exactly in that case.
std::int64_t count(Connection& c, const std::string& sql, const std::string& farmId = {})
{
    auto st = c.prepare(sql.c_str());
    if (!farmId.empty()) st.bind("farm_id", farmId);
    return st.step() ? st.integer(0) : -1;
}

// Goes through the copy's own list of tables, so a table added there is checked here without a
// change.
bool anyRows(Connection& c)
{
    for (const auto& t : koravel::store::transfer::tables()) {
        if (koravel::store::transfer::hasRows(c, t.name)) return true;
    }
    return false;
}

QStringList leftovers(const QString& folder)
{
    // Hidden files are included, so a half-written copy cannot be overlooked because of its name.
    return QDir(folder).entryList({"*.partial-*"}, QDir::Files | QDir::Hidden);
}

}  // namespace

// Lets the rows of checksumTellsRowsApart travel as test data. It has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::vector<koravel::store::transfer::Row>)

// The copies need the test cluster: skipped without one, failed when one was required.
#define NEEDS_CLUSTER()                                                                                                \
    do {                                                                                                               \
        if (qEnvironmentVariable("KORAVEL_TEST_PG_HOST").isEmpty()) {                                                  \
            if (!qEnvironmentVariable("KORAVEL_REQUIRE_POSTGRES").isEmpty())                                           \
                QFAIL("KORAVEL_REQUIRE_POSTGRES is set, but KORAVEL_TEST_PG_HOST names no PostgreSQL cluster");        \
            QSKIP("copy-to needs a PostgreSQL cluster (KORAVEL_TEST_PG_HOST)");                                        \
        }                                                                                                              \
    } while (false)

class TestCopy : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    // A new database of the given engine: an empty PostgreSQL database, or a new data folder.
    QString _newDatabase(bool postgres, const QString& name)
    {
        // The harness names the database itself; the name is used for a folder only. Callers take
        // an empty result as a failure.
        if (postgres) return newPostgresDatabase();
        const QString folder = _dir.filePath(name);
        // The folder exists but has no koravel.db yet, as a copy wants for its target.
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder;
    }

    // A PostgreSQL database with two farms, each with animals, an expense, sessions and sign-in records.
    struct TwoFarms {
        // Kept without a running service: tests use it as a copy source, read it directly, or try
        // to copy into it.
        QString url;
        Account first, second;
        std::string firstFarm, secondFarm;
    };
    // Built on first use and shared by the slots that need two farms. They must not change it, as
    // farmCopyHoldsOnlyThatFarm compares its rows and refusals() expects exactly two farms.
    std::unique_ptr<TwoFarms> _twoFarms;

    // Returns null when the service does not start. Nothing is stored then, so the next caller
    // tries again.
    TwoFarms* _shared()
    {
        if (_twoFarms) return _twoFarms.get();
        auto farms = std::make_unique<TwoFarms>();
        farms->url = newPostgresDatabase();
        auto svc = serviceOn(farms->url);
        if (!svc) return nullptr;
        Api api(svc->port());
        farms->first = registerFarm(api, "copy-first");
        farms->second = registerFarm(api, "copy-second");
        // Both farms get the same kinds of rows, so that a copy of one could pick up rows of the
        // other in every table used.
        for (const Account* a : {&farms->first, &farms->second}) {
            Api as(svc->port());
            as.token = a->accessToken;
            // Number 1 or 2 tells the farms apart, while 3 exists in both. Each farm has two
            // animals in all.
            createAnimal(as, a == &farms->first ? "1" : "2");
            createAnimal(as, "3", {{"gender", "FEMALE"}});
            const json categories = as.get("/finance/expense-categories").body;
            as.post("/finance/expenses",
                    {{"categoryId", categories[0]["id"]}, {"amount", 150}, {"expenseDate", "2026-06-01"}});
            // Meant to fail: the wrong password leaves a sign-in record in the source, which a
            // farm's copy must not take.
            as.post("/auth/login", {{"email", a->email}, {"password", "yanlış-parola"}, {"rememberMe", false}});
        }
        Connection c(farms->url.toStdString());
        // The farm ids are read from the table, matched by e-mail, because the counts later on are
        // made per farm_id.
        auto st = c.prepare("SELECT email, farm_id FROM users");
        while (st.step()) {
            if (st.text(0) == farms->first.email) farms->firstFarm = st.text(1);
            if (st.text(0) == farms->second.email) farms->secondFarm = st.text(1);
        }
        // Stored only now that everything is filled in, so a later caller never sees a half-built
        // pair.
        _twoFarms = std::move(farms);
        return _twoFarms.get();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QProcess probe;  // the exports are read with poppler-utils and unzip
        probe.start("pdftotext", {"-v"});
        // A tool that is not installed never finishes a run, so this fails at once instead of
        // later as a puzzling difference in the exports.
        QVERIFY(probe.waitForFinished(10000) && probe.exitCode() == 0);
    }

    // Takes the demo farm's answers, copies it into the other engine and from there back, then
    // compares both copies with those answers. The second copy reads the first, so an error made
    // on the way there also shows in the one that came back.
    void demoFarmThereAndBackAnswersTheSame()
    {
        // A macro rather than a function, because QSKIP and QFAIL leave only the function they
        // stand in. It has to be first in the slot, before any database is asked for.
        NEEDS_CLUSTER();
        // Decides both ways: origin and back are on this run's engine, middle is on the other.
        const bool originOnPostgres = testingPostgres();
        const QString origin = _newDatabase(originOnPostgres, "origin");
        const QString middle = _newDatabase(!originOnPostgres, "middle");
        const QString back = _newDatabase(originOnPostgres, "back");
        QVERIFY(!origin.isEmpty() && !middle.isEmpty() && !back.isEmpty());

        // The demo farm on the origin, its reminders raised, its answers taken while it keeps serving.
        if (!originOnPostgres) {
            // A SQLite origin gets the demo farm from a command before its service starts; a
            // PostgreSQL one gets it from the --demo option of the service below.
            const CommandRun demo = command({"demo-farm", "--data", origin});
            QVERIFY2(demo.exitCode == 0, qPrintable(describe(demo)));
        }
        auto first = serviceOn(origin, originOnPostgres ? QStringList{"--demo"} : QStringList{});
        QVERIFY(first);
        Api originApi(first->port());
        originApi.token = signIn(first->port(), kDemoEmail, kDemoPassword);
        QVERIFY(!originApi.token.empty());
        QVERIFY(!originApi.get("/notifications", {{"limit", "100"}}).body.empty());
        QDir().mkpath(_dir.filePath("files/origin"));
        // Taken before the copy, as the one reference for both copies.
        const FarmView before = viewOf(originApi, _dir.filePath("files/origin"));
        QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
        // With 100 animals a page, more than 200 means at least three filled pages, so the paged
        // lists are really put to the test.
        QVERIFY(before.lists.at("/animals?limit=100&page=1")["total"].get<int>() > 200);

        // There: everything the origin holds; back: the farm, by its owner's e-mail.
        const CommandRun there = command(QStringList{"copy-to", targetOf(middle)} + sourceOf(origin));
        QVERIFY2(there.exitCode == 0, qPrintable(describe(there)));
        // Stopped only after the first copy, which therefore read a database that was in use.
        first->stop();
        // The source is the middle database, not the origin. Naming the owner's e-mail also tests
        // the copy of a single farm.
        const CommandRun home =
            command(QStringList{"copy-to", targetOf(back), "--farm", kDemoEmail} + sourceOf(middle));
        QVERIFY2(home.exitCode == 0, qPrintable(describe(home)));
        for (const CommandRun* run : {&there, &home}) {
            // Every table is reported with its check; the password of a URL is never shown.
            for (const auto& t : koravel::store::transfer::tables()) {
                // Tables whose rows belong to no farm are left out of a copy with --farm, so only
                // the first run has to report them.
                if (run == &home && t.owner == koravel::store::transfer::Owner::Nobody) continue;
                // The line breaks at both ends tie the pattern to a whole line, so a table is not
                // taken for another whose name contains its own.
                QVERIFY2(run->out.contains(QRegularExpression(
                             QString("\\n  %1 +\\d+ rows  checksum [0-9a-f]{32}  same as the source\\n").arg(t.name))),
                         qPrintable(t.name + QString(" not reported:\n") + describe(*run)));
            }
            // Both outputs are searched, and each run was given the password in at least one URL.
            QVERIFY(!run->out.contains(kUrlSecret) && !run->err.contains(kUrlSecret));
        }

        // Both copies were finished before this loop writes to either, so the rows added to middle
        // below cannot turn up in back.
        for (const QString& database : {middle, back}) {
            auto svc = serviceOn(database);
            QVERIFY2(svc, qPrintable(database));
            Api api(svc->port());
            api.token = signIn(svc->port(), kDemoEmail, kDemoPassword);
            QVERIFY(!api.token.empty());
            const QString files = _dir.filePath("files/" + QString::number(svc->port()));
            QDir().mkpath(files);
            const FarmView after = viewOf(api, files);
            // Compared before anything is added, as the steps after this change the lists.
            const QString diff = difference(before, after);
            QVERIFY2(diff.isEmpty(), qPrintable((isUrl(database) ? "PostgreSQL: " : "SQLite: ") + diff));

            // The copy goes on as a database of its own: new rows take ids past the copied ones (the
            // identity columns of PostgreSQL, SQLite's rowids), and the triggers count them again.
            const json categories = api.get("/finance/expense-categories").body;
            auto added = api.post("/finance/expenses",
                                  {{"categoryId", categories[0]["id"]},
                                   {"amount", 77},
                                   {"expenseDate", "2026-06-20"},
                                   {"description", "kopyadan sonra"}});
            EXPECT_STATUS(added, 201);
            const json june = api.get("/finance/expenses", {{"year", "2026"}, {"month", "6"}}).body;
            // The description is searched for in the whole answer, so the check does not depend on
            // the expense's place in it.
            QVERIFY2(june.dump().find("kopyadan sonra") != std::string::npos, june.dump().c_str());
            EXPECT_STATUS(api.post("/animals", {{"animalNo", "K-1"}, {"earTagNo", "TR-K-1"}}), 201);
            // The total of the origin plus the one animal just added.
            QCOMPARE(api.get("/animals/stats").body["total"].get<int>(),
                     before.lists.at("/animals/stats")["total"].get<int>() + 1);
            Connection c(isUrl(database) ? database.toStdString() : (database + "/koravel.db").toStdString());
            // The database holds one farm at this point, so its first row and the count over all
            // animals speak of the same farm. The farm registered below would break that, which is
            // why it comes after.
            QCOMPARE(count(c, "SELECT animal_count FROM farms"), count(c, "SELECT count(*) FROM animals"));
            // A new farm gets its default categories from the trigger, as on any database.
            Api fresh(svc->port());
            fresh.token = registerFarm(fresh, "after-copy").accessToken;
            QCOMPARE(fresh.get("/finance/expense-categories").body.size(), size_t(8));
        }
    }

    // Copies the first of two farms into a new SQLite file and checks both directions: none of its
    // rows is missing, and no row of the other farm or of no farm came along.
    void farmCopyHoldsOnlyThatFarm()
    {
        NEEDS_CLUSTER();
        TwoFarms* farms = _shared();
        QVERIFY(farms && !farms->firstFarm.empty() && !farms->secondFarm.empty());
        const QString folder = _newDatabase(false, "first-only");
        const CommandRun run = command(
            QStringList{"copy-to", folder + "/koravel.db", "--farm", QString::fromStdString(farms->first.email)} +
            sourceOf(farms->url));
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));

        Connection source(farms->url.toStdString());
        Connection copy((folder + "/koravel.db").toStdString());
        QCOMPARE(count(copy, "SELECT count(*) FROM farms"), std::int64_t(1));
        // The first check says that there is one farm, this one that it is the right one.
        QCOMPARE(count(copy, "SELECT count(*) FROM farms WHERE id = :farm_id", farms->firstFarm), std::int64_t(1));
        // Every table of farm records: the first farm's rows, all of them, and nothing else.
        int tablesWithRows = 0;
        for (const auto& t : koravel::store::transfer::tables()) {
            // Only tables with a farm_id column fit the statements below; sessions and the tables
            // of no farm are checked separately.
            if (t.owner != koravel::store::transfer::Owner::FarmColumn) continue;
            const std::string all = std::string("SELECT count(*) FROM ") + t.name;
            const std::string mine = all + " WHERE farm_id = :farm_id";
            const std::int64_t copied = count(copy, all);
            // Equal to the farm's rows in the source: none was lost and none added.
            QVERIFY2(copied == count(source, mine, farms->firstFarm), t.name);
            // A row of the other farm would count in copied but not here. If the copy held 2 own
            // animals and 1 foreign one, this would compare 2 with 3.
            QCOMPARE(count(copy, mine, farms->firstFarm), copied);
            // Adds 1 for each table that has rows, so that a copy of empty tables cannot pass.
            tablesWithRows += copied > 0;
        }
        QVERIFY(tablesWithRows >= 4);  // users, animals, categories, expenses at least
        // The second farm does have animals in the source, so their absence from the copy means
        // something.
        QVERIFY(count(source, "SELECT count(*) FROM animals WHERE farm_id = :farm_id", farms->secondFarm) > 0);
        // Sessions only of the farm's accounts; sign-in counters and rate windows of nobody's farm stay.
        QCOMPARE(count(copy, "SELECT count(*) FROM sessions s JOIN users u ON u.id = s.user_id"),
                 count(copy, "SELECT count(*) FROM sessions"));
        // Without any session the comparison above would be 0 against 0.
        QVERIFY(count(copy, "SELECT count(*) FROM sessions") > 0);
        // Likewise, the source must have sign-in records for their absence below to prove
        // anything.
        QVERIFY(count(source, "SELECT count(*) FROM login_attempts") > 0);
        for (const char* table : {"login_attempts", "login_failures", "rate_windows"})
            QVERIFY2(!koravel::store::transfer::hasRows(copy, table), table);

        // On the copy the first farm's owner signs in and sees the farm; the second's account is not there.
        auto svc = serviceOn(folder);
        QVERIFY(svc);
        Api api(svc->port());
        api.token = signIn(svc->port(), farms->first.email, farms->first.password);
        QVERIFY(!api.token.empty());
        // Two animals: numbers 1 and 3 of the first farm.
        QCOMPARE(api.get("/animals").body["total"].get<int>(), 2);
        // This is the password the account was registered with, so the refusal means that the
        // account is not in the copy.
        EXPECT_STATUS(
            api.post("/auth/login",
                     {{"email", farms->second.email}, {"password", farms->second.password}, {"rememberMe", true}}),
            401);
    }

    // Each refusal says why, and leaves the target as it was.
    void refusals_data()
    {
        // situation picks the branch in refusals(); message is a part that the error output must
        // contain.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        // 1 is a copy that was refused, 2 a command line that could not be understood.
        QTest::addColumn<int>("exitCode");
        QTest::newRow("a PostgreSQL target with rows")
            << "non-empty"
            << "is not empty (the table farms has rows); copy-to copies into an empty database only" << 1;
        QTest::newRow("a file that exists") << "file-exists"
                                            << "already exists; copy-to writes a new file only" << 1;
        QTest::newRow("several farms without --farm")
            << "no-farm"
            << "copy-to: the source database holds 2 farms; name the farm to copy with --farm <owner's e-mail>" << 1;
        QTest::newRow("an unknown owner")
            << "unknown-owner"
            << "copy-to: no account with the e-mail yok@example.com in the source database" << 1;
        QTest::newRow("no target") << "no-target"
                                   << "usage: koravel-service" << 2;
    }

    // Sets up one situation per row with everything else in order, runs the command and checks
    // that neither the target nor the source database has changed.
    void refusals()
    {
        NEEDS_CLUSTER();
        QFETCH(QString, situation);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        TwoFarms* farms = _shared();
        QVERIFY(farms);
        // A fresh folder for each row, so a file found in it can only come from this run.
        const QString folder = _newDatabase(false, "refused-" + situation);
        const QString file = folder + "/koravel.db";
        QByteArray existing;
        QStringList args = {"copy-to"};
        if (situation == "non-empty") {
            // Into the two farms' database, from a database of one farm.
            const QString one = _newDatabase(false, "one-farm");
            // Starting a service and registering makes this a database of one farm. The command
            // then needs no --farm, and the rows in the target are the only reason left to refuse.
            auto svc = serviceOn(one);
            QVERIFY(svc);
            registerFarm(Api(svc->port()), "one");
            // Stopped before the command reads the folder.
            svc->stop();
            args << withSecret(farms->url) << "--data" << one;
        } else if (situation == "file-exists") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Not a database at all: the content must not matter, only that the file exists.
            existing = "bir çiftçinin başka bir dosyası";
            f.write(existing);
            f.close();
            args << file << "--farm" << QString::fromStdString(farms->first.email) << sourceOf(farms->url);
        } else if (situation == "no-farm") {
            args << file << sourceOf(farms->url);
        } else if (situation == "unknown-owner") {
            args << file << "--farm"
                 << "yok@example.com" << sourceOf(farms->url);
        } else {
            // All but the target is given, so the first argument after copy-to is an option.
            args << "--farm" << QString::fromStdString(farms->first.email) << sourceOf(farms->url);
        }
        // Counted in a lambda so that this connection is closed again before the command runs.
        const std::int64_t farmsBefore = [&] {
            Connection c(farms->url.toStdString());
            return count(c, "SELECT count(*) FROM farms");
        }();

        const CommandRun run = command(args);
        QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
        QVERIFY(!run.out.contains(kUrlSecret) && !run.err.contains(kUrlSecret));
        Connection c(farms->url.toStdString());
        // In the first row this database is the target, in the others it is the source or is named
        // as such; either way it keeps its farms.
        QCOMPARE(count(c, "SELECT count(*) FROM farms"), farmsBefore);
        if (situation == "file-exists") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Byte for byte what was there, so the file was neither replaced nor opened as a
            // database and written to.
            QCOMPARE(f.readAll(), existing);
        } else {
            // A refused copy does not leave an empty database behind, which would make the next
            // try fail with "already exists".
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        }
        QCOMPARE(leftovers(folder), QStringList());
    }

    // A row the target cannot take (a day PostgreSQL refuses) fails the copy: the target keeps no row.
    void failedCopyLeavesTargetEmpty()
    {
        // Runs in one direction only, from SQLite to PostgreSQL, whichever engine the test run
        // uses.
        NEEDS_CLUSTER();
        const QString folder = _newDatabase(false, "bad-day");
        {
            // The block ends the service before its database is edited directly below.
            auto svc = serviceOn(folder);
            QVERIFY(svc);
            Api api(svc->port());
            api.token = registerFarm(api, "bad-day").accessToken;
            createAnimal(api, "1");
            // The second animal gets a valid date first, which is then spoiled in the database;
            // the first stays good, so the table has a row that could be copied.
            createAnimal(api, "2", {{"birthDate", "2025-01-01"}});
        }
        {
            Connection c((folder + "/koravel.db").toStdString());
            auto st = c.prepare("UPDATE animals SET birth_date = :day WHERE animal_no = '2'");
            // 30 February, written past the service's own checks. SQLite stores the text as it is,
            // while a date column in PostgreSQL accepts real days only.
            st.bind("day", "2025-02-30");
            st.run();
        }
        const QString target = newPostgresDatabase();
        QVERIFY(!target.isEmpty());
        const CommandRun run = command({"copy-to", withSecret(target), "--data", folder});
        QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
        // The error names the table, so an operator knows where to look for the row.
        QVERIFY2(run.err.contains("copy-to: the rows of the table animals could not be copied"),
                 qPrintable(describe(run)));
        QVERIFY2(run.err.contains("nothing was copied"), qPrintable(describe(run)));
        QVERIFY(!run.err.contains(kUrlSecret));
        Connection c(target.toStdString());
        // Looks at all tables, not only animals: whatever was copied before the bad row has to be
        // gone as well.
        QVERIFY(!anyRows(c));
        // Once the day is mended, the same target takes the copy.
        {
            Connection source((folder + "/koravel.db").toStdString());
            auto st = source.prepare("UPDATE animals SET birth_date = :day WHERE animal_no = '2'");
            st.bind("day", "2025-02-28");
            st.run();
        }
        // The target was left empty, so it passes the check for an empty database and needs no
        // clearing by hand.
        const CommandRun again = command({"copy-to", target, "--data", folder});
        QVERIFY2(again.exitCode == 0, qPrintable(describe(again)));
        // Uses the connection opened before this copy; both animals are there now, the mended one
        // included.
        QCOMPARE(count(c, "SELECT count(*) FROM animals"), std::int64_t(2));
    }

    // The table checksum tells apart what a faulty copy would change, and nothing else.
    void checksumTellsRowsApart_data()
    {
        using Rows = std::vector<koravel::store::transfer::Row>;
        // The column types must match those fetched in the slot, which is why both use the same
        // alias.
        QTest::addColumn<Rows>("a");
        QTest::addColumn<Rows>("b");
        QTest::addColumn<bool>("same");
        // The base of most rows. A cell is text or std::nullopt for SQL NULL, and the two rows
        // differ in every column so that swaps can be built from them.
        const Rows two = {{"1", "a", std::nullopt}, {"2", "b", "x"}};
        // The only row that expects equality: two engines need not return rows in the same order.
        QTest::newRow("same rows, other order") << two << Rows{{"2", "b", "x"}, {"1", "a", std::nullopt}} << true;
        QTest::newRow("a value changed") << two << Rows{{"1", "a", std::nullopt}, {"2", "c", "x"}} << false;
        // NULL and the empty text are different values and must not be mixed up by a copy.
        QTest::newRow("null or empty text") << two << Rows{{"1", "a", ""}, {"2", "b", "x"}} << false;
        // Each column still holds the same values, only paired differently, so a checksum made
        // column by column would miss it.
        QTest::newRow("positions swapped") << two << Rows{{"2", "a", std::nullopt}, {"1", "b", "x"}} << false;
        // Joined together both rows read "abc"; the borders between the cells have to count too.
        QTest::newRow("text moved between columns") << Rows{{"ab", "c"}} << Rows{{"a", "bc"}} << false;
        QTest::newRow("a row missing") << two << Rows{{"1", "a", std::nullopt}} << false;
        // Two rows on either side, so the row count is equal and only the checksum can tell them
        // apart.
        QTest::newRow("a row twice") << two << Rows{{"1", "a", std::nullopt}, {"1", "a", std::nullopt}} << false;
        // Cells are compared as text, so both engines have to write a number in the same way for a
        // copy to match.
        QTest::newRow("an integer written otherwise") << Rows{{"7"}} << Rows{{"007"}} << false;
    }

    // Feeds both sets to a checksum of their own, one row at a time, as when a table is read
    // through.
    void checksumTellsRowsApart()
    {
        using Rows = std::vector<koravel::store::transfer::Row>;
        QFETCH(Rows, a);
        QFETCH(Rows, b);
        QFETCH(bool, same);
        koravel::ops::TableChecksum x, y;
        for (const auto& row : a) x.add(row);
        for (const auto& row : b) y.add(row);
        // 32 hexadecimal digits, the same form that the copy's report is searched for.
        QCOMPARE(x.hex().size(), size_t(32));
        // Sets count as equal only if checksum and row count both agree; a difference in either is
        // enough for the rows that expect false.
        QCOMPARE(x.hex() == y.hex() && x.rows() == y.rows(), same);
    }
};

QTEST_GUILESS_MAIN(TestCopy)
#include "test_copy.moc"
