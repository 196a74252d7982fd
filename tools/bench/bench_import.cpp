// Benchmark: spreadsheet import of 10,000 rows over loopback: the dry run and the real import of a
// herd (CSV, and the same herd as an XLSX written by libxlsxwriter), the same file again (every row
// unchanged), and 10,000 monthly expenses. Times each request and the process's memory high-water
// mark (the service runs in this process; the client's share is the file it sends).
//
//   bench_import [--rows N] [--data DIR]
#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/dates.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

using namespace koravel;

namespace {

// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. The mark covers the whole life of
// the process and cannot fall, so a later step's figure includes the peaks of earlier ones.
double maxRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Animals: every tenth row is a calf of one of the first cows of the file.
std::string herdCsv(int rows)
{
    // The rows below have to fill these seven columns in this order, with the same separator and
    // line ending.
    std::string out = "Küpe No;Hayvan No;Doğum Tarihi;Cinsiyet;Amaç;Durum;Anne Küpe No\r\n";
    for (int i = 1; i <= rows; ++i) {
        // The mother's tag is 10000001 + (i % 500) * 7, the tag of row 7k + 1, which i % 7 makes
        // "Dişi". Calf 10 names TR10000071 (row 71, later in the file than the calf itself) and
        // calf 500 names TR10000001. The highest row named is 3431, from i % 500 = 490.
        const bool calf = i % 10 == 0;
        // The remainder keeps birth dates between 2015-01-01 and 2023-03-19 however many rows are
        // asked for.
        const Date born = Date{2015, 1, 1}.plusDays(i % 3000);
        out += "TR" + std::to_string(10000000 + i) + ";" + std::to_string(i) + ";" + born.tr() + ";" +
            (i % 7 ? "Dişi" : "Erkek") + ";" + (i % 5 ? "Damızlık" : "Besi") + ";Yaşıyor;" +
            (calf ? "TR" + std::to_string(10000001 + (i % 500) * 7) : std::string()) + "\r\n";
    }
    return out;
}

// libxlsxwriter writes to a path, so the workbook goes through a file in dir, which must already
// exist, and is read back as bytes.
std::string herdXlsx(int rows, const std::string& dir)
{
    const std::string path = dir + "/herd.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sürü");
    // A spreadsheet date is a plain number; only this cell format marks the column as dates.
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    const char* heads[] = {"Küpe No", "Hayvan No", "Doğum Tarihi", "Cinsiyet"};
    for (int c = 0; c < 4; ++c) worksheet_write_string(ws, 0, c, heads[c], nullptr);
    for (int i = 1; i <= rows; ++i) {
        // The TX tags, and the numbers starting at 100001, keep this herd apart from the CSV one,
        // so its rows are new animals although the CSV was imported before.
        worksheet_write_string(ws, i, 0, ("TX" + std::to_string(10000000 + i)).c_str(), nullptr);
        worksheet_write_number(ws, i, 1, 100000 + i, nullptr);
        // Serial day 42005 is 2015-01-01, so row i has the same birth date as row i of the CSV.
        worksheet_write_number(ws, i, 2, 42005 + i % 3000, date);
        worksheet_write_string(ws, i, 3, i % 7 ? "Dişi" : "Erkek", nullptr);
    }
    // Closing writes the file and frees the workbook with its sheet and format, so it has to come
    // before the read.
    workbook_close(wb);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string expensesCsv(int rows)
{
    const char* categories[] = {"Yem", "Veteriner ve İlaç", "Elektrik", "Su", "İşçilik"};
    std::string out = "Tarih;Kategori;Tutar (₺);Açıklama\r\n";
    for (int i = 1; i <= rows; ++i) {
        const Date day = Date{2020, 1, 1}.plusDays(i % 2000);
        // Amounts carry a decimal comma: row 1 gives "101,50". The row number in the description
        // tells apart rows that share a day and category.
        out += day.tr() + ";" + categories[i % 5] + ";" + std::to_string(100 + i) + ",50;Fatura " +
            std::to_string(i) + "\r\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    int rows = 10000;
    std::string dataDir;
    // An option counts only when a value follows it; the inner ++i steps over that value.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows") rows = std::atoi(argv[++i]);
        else if (a == "--data") dataDir = argv[++i];
    }
    if (dataDir.empty())
        dataDir = (std::filesystem::temp_directory_path() / ("koravel-bench-import-" + std::to_string(::getpid()))).string();
    // Whatever is in the folder is deleted here and again at the end, also when it was named with
    // --data.
    std::filesystem::remove_all(dataDir);
    crypto::init();
    ensureDataDir(dataDir);
    {
        // The account is written straight to the database, and the block closes this connection
        // before the service opens the same folder.
        db::Database database(databasePath(dataDir));
        auto& c = database.conn();
        db::Transaction tx(c, db::Transaction::Kind::Write);
        auth::createAccount(c, "bench@koravel.local", "bench", "Bench", crypto::hashPassword("bench-parola"));
        tx.commit();
    }
    Settings settings;
    // Port 0 lets the system pick a free port, which bind() returns before the serving thread
    // starts.
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.accessLog = false;
    Service service(settings);
    const int port = service.bind();
    std::thread server([&] { service.serve(); });

    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    cli.set_read_timeout(120, 0);
    auto login = cli.Post("/auth/login", R"({"email":"bench@koravel.local","password":"bench-parola","rememberMe":true})",
                          "application/json");
    if (!login || login->status != 200) {
        std::cerr << "login failed\n";
        // The thread must be joined before main returns, since destroying a joinable std::thread
        // ends the process; stop() lets serve() come back first.
        service.stop();
        server.join();
        return 1;
    }
    const httplib::Headers auth = {
        {"Authorization", "Bearer " + nlohmann::json::parse(login->body)["accessToken"].get<std::string>()}};

    // The files are built before the first step, so no step's time includes making them, though
    // their memory counts in the high-water mark.
    const std::string csv = herdCsv(rows), xlsx = herdXlsx(rows, dataDir), expenses = expensesCsv(rows);
    const char* xlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    struct Step {
        const char* name;
        std::string path;
        // Points at one of the strings above, so the steps share the files instead of copying
        // them.
        const std::string* body;
        const char* type;
    };
    // The order matters: a dry run comes before the import of the same file, and "again" needs the
    // herd that the import before it stored.
    const Step steps[] = {
        {"animals CSV, dry run", "/import/animals?dryRun=true", &csv, "text/csv"},
        {"animals CSV, import", "/import/animals", &csv, "text/csv"},
        {"animals CSV, again", "/import/animals", &csv, "text/csv"},
        {"animals XLSX, dry run", "/import/animals?dryRun=true", &xlsx, xlsxType},
        {"animals XLSX, import", "/import/animals", &xlsx, xlsxType},
        {"expenses CSV, dry run", "/import/expenses?dryRun=true", &expenses, "text/csv"},
        {"expenses CSV, import", "/import/expenses", &expenses, "text/csv"},
    };
    std::printf("%d rows per file (CSV %.0f KiB, XLSX %.0f KiB), loopback; memory: the process's high-water mark\n",
                rows, csv.size() / 1024.0, xlsx.size() / 1024.0);
    for (const Step& s : steps) {
        const auto begin = std::chrono::steady_clock::now();
        auto res = cli.Post(s.path, auth, *s.body, s.type);
        // Taken before the answer is parsed, so it covers the request alone.
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!res || res->status != 200) {
            std::cerr << s.name << " failed: " << (res ? res->body : std::string("no answer")) << "\n";
            service.stop();
            server.join();
            return 1;
        }
        const auto counts = nlohmann::json::parse(res->body)["counts"];
        std::printf("  %-24s %6.2f s  high-water %6.1f MiB  %s\n", s.name, took, maxRssMiB(), counts.dump().c_str());
    }
    service.stop();
    server.join();
    std::filesystem::remove_all(dataDir);
    return 0;
}
