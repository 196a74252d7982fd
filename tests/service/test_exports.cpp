// The finance summary and herd report exports: real PDF (read back with pdftotext, fonts embedded)
// and real XLSX (unzipped, cells read from the sheet XML: numbers as numbers, days as date serials).
#include "checks.h"
#include "export_files.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

using namespace koravel::test;

namespace {

const char* const kToday = "2026-06-20";

std::string idOf(const json& j) { return j["id"].get<std::string>(); }

std::string categoryId(const Api& api, const std::string& name, const char* path = "/finance/expense-categories")
{
    const json list = api.get(path).body;
    for (const auto& k : list) {
        if (k["name"] == name) return idOf(k);
    }
    return {};
}

QString serial(const QString& iso)
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate::fromString(iso, Qt::ISODate)));
}

}  // namespace

class TestExports : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    std::unique_ptr<Api> _api;
    QTemporaryDir _files;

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
        api.post("/finance/milk-yield", {{"date", "2026-04-02"}, {"liters", 12.5}, {"pricePerLiter", 21.5}});
        api.post("/finance/yearly-expenses",
                 {{"categoryId", categoryId(api, "Saman", "/finance/yearly-expense-categories")},
                  {"amount", 1234.5},
                  {"year", 2026},
                  {"description", "Kış samanı"}});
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
        const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) QVERIFY2(line.contains(" yes "), qPrintable(fonts));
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
        QCOMPARE(months["C9"].value, QString("12268.75"));
        QCOMPARE(months["D9"].value, QString("12000"));
        QCOMPARE(months["E9"].value, QString("268.75"));
        QCOMPARE(months["A18"].value, QString("Toplam"));
        // Sheet 1: the year's figures; the net counts the yearly expense (268.75 - 1234.50).
        auto summary = sheetCells(file, 1);
        QCOMPARE(summary["A9"].value, QString("Net Zarar"));
        QCOMPARE(summary["B9"].value, QString("-965.75"));
        QCOMPARE(summary["B8"].value, QString("1234.5"));
        const QString styles = QString::fromUtf8(runTool("unzip", {"-p", file, "xl/styles.xml"}));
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
        QCOMPARE(days["A6"].value, serial("2026-04-01"));
        QCOMPARE(days["B6"].value, QString("600"));
        QCOMPARE(days["E6"].value, QString("20"));
        QCOMPARE(days["B7"].value, QString("12.5"));
        QCOMPARE(days["E7"].value, QString());  // no animal count that day
    }

    void herdReport()
    {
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
        QCOMPARE(cells["D6"].value, QString("4"));  // whole years on 2026-06-20
        QCOMPARE(cells["D6"].type, QString());
        QVERIFY(!cells.count("A7"));  // the search keeps one animal
    }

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
        const json parsed = json::parse(query.toStdString());
        for (const auto& [k, v] : parsed.items()) q[k] = v.get<std::string>();
        auto r = _api->get(path.toStdString(), q);
        EXPECT_ERROR(r, 400, "");
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), message);
    }
};

QTEST_GUILESS_MAIN(TestExports)
#include "test_exports.moc"
