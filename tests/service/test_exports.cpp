// The finance summary and herd report exports: real PDF (read back with pdftotext, fonts embedded)
// and real XLSX (unzipped, cells read from the sheet XML: numbers as numbers, days as date serials).
// And the take-out ZIP: its CSV files as Excel in Turkey reads them, and its animals imported back.
#include "checks.h"
#include "export_files.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

using namespace koravel::test;

namespace {

// Handed to the service as its current day, so the dates in file names and the ages in the reports
// stay the same whenever the tests run.
const char* const kToday = "2026-06-20";

std::string idOf(const json& j) { return j["id"].get<std::string>(); }

// Finds a category by its exact Turkish name and gives an empty id when there is none. Yearly
// expenses have their own category list, so their callers must pass the other path.
std::string categoryId(const Api& api, const std::string& name, const char* path = "/finance/expense-categories")
{
    const json list = api.get(path).body;
    for (const auto& k : list) {
        if (k["name"] == name) return idOf(k);
    }
    return {};
}

// The records of a `;` CSV (BOM stripped), quoted fields with doubled quotes and line breaks read as
// Excel reads them.
std::vector<std::vector<std::string>> readCsv(std::string text)
{
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Walks the text once with a single state, inside quotes or not. Inside quotes ";" and line
    // breaks are ordinary characters; outside they end a field or a record.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // Two quotes in a row inside a quoted field stand for one, and the extra step skips
            // the second: "a ""b""" is read as a "b". This test has to come before the one for a
            // single quote, which closes the field.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ';') {
            row.push_back(std::move(field));
            // A moved-from string is valid but its content is unspecified, so it is cleared before
            // the next field is collected.
            field.clear();
        } else if (ch == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (ch != '\r') {
            // Dropping a carriage return outside quotes lets both kinds of line ending close a
            // record in the same way. Inside a quoted field it is kept.
            field += ch;
        }
    }
    // Stores a last record that has no line break after it. A text that does end with one adds no
    // empty record, so the row counts in the tests are the header plus the data.
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// A record's fields joined with '|', so that a failed comparison shows them.
QString joined(const std::vector<std::string>& row)
{
    QStringList fields;
    for (const auto& f : row) fields << QString::fromStdString(f);
    return fields.join('|');
}

// A farm's herd as the farmer sees it, by ear tag: number, farm no, birth day, sex, purpose, status and
// the mother's ear tag.
std::map<std::string, std::vector<std::string>> herdOf(const Api& api)
{
    // Reads a single page of at most 100 animals, so the comparison holds only for herds up to
    // that size.
    const json list = api.get("/animals", {{"limit", "100"}}).body["data"];
    // Ids differ between farms, so mothers are compared by ear tag. The table is filled in a pass
    // of its own because a calf may be listed before its mother.
    std::map<std::string, std::string> tagOf;
    for (const auto& a : list) tagOf[idOf(a)] = a["earTagNo"].get<std::string>();
    const auto text = [](const json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
    // The map is ordered by ear tag, so two herds compare equal whatever order the service lists
    // them in.
    std::map<std::string, std::vector<std::string>> herd;
    for (const auto& a : list) {
        const std::string mother = a["motherId"].is_string() ? tagOf[a["motherId"].get<std::string>()] : "";
        herd[a["earTagNo"].get<std::string>()] = {text(a["animalNo"]), text(a["farmNo"]),  text(a["birthDate"]),
                                                  text(a["gender"]),   text(a["purpose"]), text(a["status"]),
                                                  mother};
    }
    return herd;
}

// The day number a spreadsheet stores for a date. Counting from 30 December 1899 matches Excel
// from March 1900 on, because Excel also counts a 29 February 1900 that never existed. For
// example, 2026-04-01 becomes 46113.
QString serial(const QString& iso)
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate::fromString(iso, Qt::ISODate)));
}

}  // namespace

// All tests share one service process, started and filled in initTestCase. The finance tests read
// the figures of the farm behind _api, so another expense or milk day added there changes their
// expected totals. The herd report and the take-out register farms of their own to keep their row
// counts exact.
class TestExports : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Created only after the service has started, since its port is not known before.
    std::unique_ptr<Api> _api;
    QTemporaryDir _files;

    // Writes the reply's bytes unchanged into the temporary folder and returns the path for the
    // command line tools. If the file cannot be opened the path is empty, and the check on the
    // tool's output fails later.
    QString _save(const Reply& r, const QString& name)
    {
        QFile f(_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(r.raw.data(), static_cast<qint64>(r.raw.size()));
        return f.fileName();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "exports").accessToken;  // farm "Test Çiftliği"
        const Api& api = *_api;
        // The April figures the tests expect come from here: expenses 9000 + 3000 = 12000; milk
        // 600 * 20 + 12.5 * 21.5 = 12268.75; net 268.75. The yearly expense of 1234.5 belongs to
        // no month, so only the yearly summary counts it.
        api.post("/finance/expenses",
                 {{"categoryId", categoryId(api, "Yem")},
                  {"amount", 9000},
                  {"expenseDate", "2026-04-02"},
                  {"description", "Şubat yemi, ağır çuval"}});
        api.post(
            "/finance/expenses",
            {{"categoryId", categoryId(api, "Veteriner ve İlaç")}, {"amount", 3000}, {"expenseDate", "2026-04-20"}});
        api.post("/finance/milk-yield",
                 {{"date", "2026-04-01"},
                  {"liters", 600},
                  {"pricePerLiter", 20},
                  {"milkingAnimalCount", 20},
                  {"fatPct", 3.8}});
        // Has no fat value or animal count on purpose. The month's fat must stay 3.80, because a
        // missing value taken as 0 would pull the average down, and the animal count must appear
        // as an empty cell.
        api.post("/finance/milk-yield", {{"date", "2026-04-02"}, {"liters", 12.5}, {"pricePerLiter", 21.5}});
        api.post("/finance/yearly-expenses",
                 {{"categoryId", categoryId(api, "Saman", "/finance/yearly-expense-categories")},
                  {"amount", 1234.5},
                  {"year", 2026},
                  {"description", "Kış samanı"}});
        // A missing tool stops the whole test class here, at the cause, instead of as a puzzling
        // text mismatch in each PDF test.
        QProcess probe;  // the PDF checks need poppler-utils
        probe.start("pdftotext", {"-v"});
        QVERIFY(probe.waitForFinished(10000) && probe.exitCode() == 0);
    }

    void monthlyPdf()
    {
        auto r = _api->get("/finance/summary/export",
                           {{"scope", "monthly"}, {"format", "pdf"}, {"year", "2026"}, {"month", "4"}});
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentType), QString("application/pdf"));
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"finans-ozeti-2026-04.pdf\""));
        QVERIFY(r.raw.rfind("%PDF-", 0) == 0);
        const QString file = _save(r, "monthly.pdf");
        // -layout keeps table columns side by side on their line, and the final "-" sends the text
        // to standard output.
        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", file, "-"}));
        for (const char* expected :
             {"Nisan 2026 Finans Özeti", "Test Çiftliği", "Dönem: 01.04.2026 – 30.04.2026", "12.268,75 ₺",
              "12.000,00 ₺", "Net Kâr", "268,75 ₺", "612,50 L", "%3,80", "Veteriner ve İlaç", "Şubat yemi, ağır çuval",
              "01.04.2026", "580,00 ₺", "Sayfa 1 / 1"}) {
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     (std::string(expected) + " not in:\n" + text.toStdString()).c_str());
        }
        // Every font is embedded.
        const QString fonts = QString::fromUtf8(runTool("pdffonts", {file}));
        // pdffonts prints a heading and a ruled line before the fonts, so two lines are skipped.
        // The check that some remain keeps the loop below from passing on an empty list.
        const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) QVERIFY2(line.contains(" yes "), qPrintable(fonts));
        // pdfinfo gives the page size in points: 210 mm * 72 / 25.4 = 595.276 and 297 mm * 72 /
        // 25.4 = 841.89.
        const QString info = QString::fromUtf8(runTool("pdfinfo", {file}));
        QVERIFY2(info.contains("595.276 x 841.89"), qPrintable(info));  // A4
    }

    void yearlyXlsx()
    {
        auto r = _api->get("/finance/summary/export", {{"scope", "yearly"}, {"format", "xlsx"}, {"year", "2026"}});
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"finans-ozeti-2026.xlsx\""));
        const QString file = _save(r, "yearly.xlsx");
        // Sheet 2: the months; header on row 5, January on row 6, so April is row 9.
        auto months = sheetCells(file, 2);
        QCOMPARE(months["A5"].value, QString("Ay"));
        QCOMPARE(months["A9"].value, QString("Nisan"));
        QCOMPARE(months["C9"].type, QString());  // a number cell
        // The sheet stores plain numbers with a decimal point. The Turkish form with comma and
        // currency sign comes from the cell's style, which is checked at the end of this test.
        QCOMPARE(months["C9"].value, QString("12268.75"));
        QCOMPARE(months["D9"].value, QString("12000"));
        QCOMPARE(months["E9"].value, QString("268.75"));
        // Twelve months from row 6 fill the rows up to 17, so the total is on row 18.
        QCOMPARE(months["A18"].value, QString("Toplam"));
        // Sheet 1: the year's figures; the net counts the yearly expense (268.75 - 1234.50).
        auto summary = sheetCells(file, 1);
        // The label follows the sign: the same figure is called "Net Kâr" in the April PDF, where
        // it is positive.
        QCOMPARE(summary["A9"].value, QString("Net Zarar"));
        QCOMPARE(summary["B9"].value, QString("-965.75"));
        QCOMPARE(summary["B8"].value, QString("1234.5"));
        const QString styles = QString::fromUtf8(runTool("unzip", {"-p", file, "xl/styles.xml"}));
        // The quotes around the currency sign may be escaped or literal in the XML. Both mean the
        // same number format, so either is accepted.
        QVERIFY(styles.contains(QString::fromUtf8("#,##0.00 &quot;₺&quot;")) ||
                styles.contains(QString::fromUtf8("#,##0.00 \"₺\"")));
    }

    void monthlyXlsxDates()
    {
        auto r = _api->get("/finance/summary/export",
                           {{"scope", "monthly"}, {"format", "xlsx"}, {"year", "2026"}, {"month", "4"}});
        EXPECT_STATUS(r, 200);
        const QString file = _save(r, "monthly.xlsx");
        auto days = sheetCells(file, 3);  // milk days
        QCOMPARE(days["A6"].type, QString());
        // A date cell is also a number cell holding the day's serial, which is what lets a
        // spreadsheet sort and calculate with it.
        QCOMPARE(days["A6"].value, serial("2026-04-01"));
        QCOMPARE(days["B6"].value, QString("600"));
        QCOMPARE(days["E6"].value, QString("20"));
        QCOMPARE(days["B7"].value, QString("12.5"));
        QCOMPARE(days["E7"].value, QString());  // no animal count that day
    }

    void herdReport()
    {
        // A new farm, so that the report covers exactly the three animals created here. The one
        // kept for fattening must be missing from it, which the "2 hayvan" count and the search
        // for its ear tag both check.
        Api api(_svc.port());
        api.token = registerFarm(api, "herd-export").accessToken;
        createAnimal(api, "12", {{"gender", "FEMALE"}, {"birthDate", "2022-03-05"}});
        createAnimal(api, "3", {{"gender", "MALE"}, {"earTagNo", "TR-ÇĞİ-3"}});
        createAnimal(api, "40", {{"gender", "FEMALE"}, {"purpose", "FATTENING"}});  // not a breeding animal

        auto pdf = api.get("/reports/animals/export", {{"format", "pdf"}});
        EXPECT_STATUS(pdf, 200);
        QCOMPARE(QString::fromStdString(pdf.contentDisposition),
                 QString("attachment; filename=\"anac-hayvan-raporu-2026-06-20.pdf\""));
        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", _save(pdf, "herd.pdf"), "-"}));
        for (const char* expected : {"Anaç Hayvan Raporu", "TR-ÇĞİ-3", "Dişi", "Erkek", "05.03.2022", "2 hayvan"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)),
                     (std::string(expected) + " not in:\n" + text.toStdString()).c_str());
        QVERIFY(!text.contains("TR40"));

        auto xlsx = api.get("/reports/animals/export", {{"format", "xlsx"}, {"search", "12"}});
        EXPECT_STATUS(xlsx, 200);
        auto cells = sheetCells(_save(xlsx, "herd.xlsx"), 1);
        QCOMPARE(cells["A6"].value, QString("12"));
        QCOMPARE(cells["C6"].value, serial("2022-03-05"));
        // Born on 2022-03-05, the animal had its fourth birthday in March 2026 and is 4 on the
        // service's fixed day.
        QCOMPARE(cells["D6"].value, QString("4"));  // whole years on 2026-06-20
        QCOMPARE(cells["D6"].type, QString());
        // Uses count because the index operator would add an empty cell to the map.
        QVERIFY(!cells.count("A7"));  // the search keeps one animal
    }

    void takeout()
    {
        Api a(_svc.port());
        a.token = registerFarm(a, "takeout").accessToken;
        // The farm number holds both the separator and quotes, to force quoting in the CSV. The
        // mother is created first because the calf below refers to her id.
        const json mother = createAnimal(a, "1", {{"earTagNo", "TR-ANA-1"},
                                                  {"gender", "FEMALE"},
                                                  {"birthDate", "2020-01-15"},
                                                  {"farmNo", "Ahır; \"Büyük\" Çiğdem"}});
        createAnimal(a, "7", {{"earTagNo", "TR-ÇĞŞ-7"},
                              {"gender", "MALE"},
                              {"purpose", "FATTENING"},
                              {"status", "SOLD"},
                              {"birthDate", "2024-11-02"},
                              {"motherId", idOf(mother)}});
        // Has no birth date, farm number or mother, so the export must leave those fields empty,
        // and the import must accept them that way.
        createAnimal(a, "9", {{"earTagNo", "TR-9"}, {"gender", "FEMALE"}, {"status", "DEAD"}});
        createAnimal(*_api, "55", {{"earTagNo", "TR-BASKA-55"}});  // another farm's animal
        a.post("/finance/milk-yield", {{"date", "2026-04-02"},
                                       {"liters", 12.5},
                                       {"pricePerLiter", 21.5},
                                       {"fatPct", 3.8},
                                       {"milkingAnimalCount", 4},
                                       {"note", "Sabah; \"iyi\" süt"}});
        a.post("/finance/expenses", {{"categoryId", categoryId(a, "Yem")},
                                     {"amount", 1234.5},
                                     {"expenseDate", "2026-04-03"},
                                     {"description", "Şubat yemi; ağır \"çuval\""}});
        const json medicine =
            a.post("/medicines", {{"name", "Penisilin"}, {"milkWithdrawalDays", 3}, {"meatWithdrawalDays", 7}}).body;
        // The note puts a separator, a line break and quotes into one field, the hardest case for
        // a reader that splits on lines.
        const Reply treated = a.post("/treatments", {{"animalId", idOf(mother)},
                                                      {"medicineId", idOf(medicine)},
                                                      {"date", "2026-06-01"},
                                                      {"dose", "10 ml"},
                                                      {"note", "Sol arka bacak;\nsabah \"iki\" kez"}});
        EXPECT_STATUS(treated, 201);

        auto r = a.get("/export/takeout");
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentType), QString("application/zip"));
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"koravel-verilerim-2026-06-20.zip\""));
        const QString file = _save(r, "takeout.zip");
        // -Z1 prints one entry name per line. The list is sorted because the order inside the
        // archive is not part of what is promised here.
        QStringList entries = QString::fromUtf8(runTool("unzip", {"-Z1", file})).split('\n', Qt::SkipEmptyParts);
        entries.sort();
        QCOMPARE(entries, QStringList({"asilar-vitaminler.csv", "borclar.csv", "giderler.csv", "hayvanlar.csv",
                                       "manifest.json", "sut.csv", "tedaviler.csv", "ureme.csv",
                                       "yillik-giderler.csv"}));
        const auto entry = [&](const char* name) { return runTool("unzip", {"-p", file, name}).toStdString(); };

        const std::string animalsCsv = entry("hayvanlar.csv");
        QVERIFY(animalsCsv.rfind("\xEF\xBB\xBF", 0) == 0);  // the BOM
        // The field with ';' and '"' is quoted, its quotes doubled.
        QVERIFY2(animalsCsv.find("\"Ahır; \"\"Büyük\"\" Çiğdem\"") != std::string::npos, animalsCsv.c_str());
        const auto animals = readCsv(animalsCsv);
        QCOMPARE(animals.size(), std::size_t(4));
        QCOMPARE(joined(animals[0]), joined({"Küpe No", "Hayvan No", "Çiftlik No", "Doğum Tarihi", "Cinsiyet",
                                                       "Amaç", "Durum", "Anne Küpe No"}));
        // Stored codes come out as Turkish words and ISO days as day.month.year: FEMALE as "Dişi",
        // 2020-01-15 as "15.01.2020". The next row also shows the mother as an ear tag and not as
        // an id.
        QCOMPARE(joined(animals[1]), joined({"TR-ANA-1", "1", "Ahır; \"Büyük\" Çiğdem", "15.01.2020", "Dişi",
                                                       "Damızlık", "Yaşıyor", ""}));
        QCOMPARE(joined(animals[2]), joined({"TR-ÇĞŞ-7", "7", "", "02.11.2024", "Erkek", "Besi", "Satıldı",
                                                       "TR-ANA-1"}));
        QCOMPARE(joined(animals[3]), joined({"TR-9", "9", "", "", "Dişi", "Damızlık", "Öldü", ""}));
        QVERIFY(animalsCsv.find("TR-BASKA-55") == std::string::npos);

        const auto milk = readCsv(entry("sut.csv"));
        QCOMPARE(milk.size(), std::size_t(2));
        QCOMPARE(joined(milk[0]), joined({"Tarih", "Süt (L)", "Litre Fiyatı (₺)", "Yağ (%)", "Protein (%)",
                                                    "Hayvan Sayısı", "Not"}));
        // Decimals use a comma, as Excel with Turkish settings expects. Litres and fat keep only
        // the digits they have ("12,5"), while prices get two decimals ("21,50"). The protein was
        // never given and stays empty instead of becoming 0.
        QCOMPARE(joined(milk[1]), joined({"02.04.2026", "12,5", "21,50", "3,8", "", "4", "Sabah; \"iyi\" süt"}));
        const auto expenses = readCsv(entry("giderler.csv"));
        QCOMPARE(expenses.size(), std::size_t(2));
        QCOMPARE(joined(expenses[0]), joined({"Tarih", "Kategori", "Tutar (₺)", "Açıklama"}));
        QCOMPARE(joined(expenses[1]), joined({"03.04.2026", "Yem", "1234,50", "Şubat yemi; ağır \"çuval\""}));
        const auto treatments = readCsv(entry("tedaviler.csv"));
        QCOMPARE(treatments.size(), std::size_t(2));  // the line break stays inside its quoted field
        QCOMPARE(joined(treatments[1]),
                 joined({"01.06.2026", "1", "TR-ANA-1", "Penisilin", "10 ml", "Sol arka bacak;\nsabah \"iki\" kez"}));

        const json manifest = json::parse(entry("manifest.json"));
        QCOMPARE(manifest["format"], 1);
        QCOMPARE(manifest["farm"], "Test Çiftliği");
        QVERIFY(manifest["exportedAt"].get<std::string>().find('T') != std::string::npos);
        // The archive has nine entries, and the manifest does not list itself. Its row counts
        // leave out the header line: 3 animals here, against 4 records read from the file above.
        QCOMPARE(manifest["files"].size(), std::size_t(8));
        QCOMPARE(manifest["files"][0], json({{"name", "hayvanlar.csv"}, {"rows", 3}}));
        QCOMPARE(manifest["files"][1], json({{"name", "sut.csv"}, {"rows", 1}}));

        // The other farm's take-out holds its own animal and none of this farm's.
        const std::string otherCsv = runTool("unzip", {"-p", _save(_api->get("/export/takeout"), "other.zip"),
                                                       "hayvanlar.csv"})
                                         .toStdString();
        // Finding the other farm's animal first shows that its export is not simply empty, which
        // gives the next check its meaning.
        QVERIFY(otherCsv.find("TR-BASKA-55") != std::string::npos);
        QVERIFY(otherCsv.find("TR-ANA-1") == std::string::npos);

        // The animals' file imported into a new farm gives the same herd.
        Api b(_svc.port());
        b.token = registerFarm(b, "takeout-new").accessToken;
        // Sends the exported bytes as they are, with BOM and quoting, so export and import are
        // tested against each other without any conversion in between.
        const Reply imported = b.postFile("/import/animals", animalsCsv, "text/csv");
        QVERIFY2(imported.status == 200 && imported.body["applied"] == true, imported.raw.c_str());
        const auto herdA = herdOf(a);
        // Checks the size first, because two empty herds would also compare equal.
        QCOMPARE(herdA.size(), std::size_t(3));
        QCOMPARE(herdOf(b), herdA);

        // A client that was never given a token must be refused.
        const Reply anonymous = Api(_svc.port()).get("/export/takeout");
        EXPECT_STATUS(anonymous, 401);
    }

    // The query parameters are written as a JSON object in a string so that each row can carry a
    // different set. The "scope" row leaves its parameter out entirely, and the month row goes one
    // past the upper end.
    void rejects_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::newRow("format") << "/finance/summary/export"
                                << R"({"scope":"yearly","format":"doc","year":"2026"})"
                                << "\"format\" parametresi pdf ya da xlsx olmalı.";
        QTest::newRow("scope") << "/finance/summary/export"
                               << R"({"format":"pdf","year":"2026"})"
                               << "\"scope\" parametresi monthly ya da yearly olmalı.";
        QTest::newRow("month of a monthly export") << "/finance/summary/export"
                                                   << R"({"scope":"monthly","format":"pdf","year":"2026","month":"13"})"
                                                   << "\"month\" parametresi 1 ile 12 arasında bir tam sayı olmalı.";
        QTest::newRow("report format") << "/reports/animals/export"
                                       << R"({"format":"csv"})"
                                       << "\"format\" parametresi pdf ya da xlsx olmalı.";
    }
    void rejects()
    {
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QString, message);
        std::map<std::string, std::string> q;
        // The parsed object needs a name of its own: items() only refers to it, and a temporary
        // would be gone before the loop reads it.
        const json parsed = json::parse(query.toStdString());
        for (const auto& [k, v] : parsed.items()) q[k] = v.get<std::string>();
        auto r = _api->get(path.toStdString(), q);
        EXPECT_ERROR(r, 400, "");
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), message);
    }
};

QTEST_GUILESS_MAIN(TestExports)
#include "test_exports.moc"
