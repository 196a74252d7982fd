// GET /fertility/export: the day's action lists and the year's figures as a real PDF (read back with
// pdftotext, fonts embedded) and a real XLSX (the cells of each worksheet), on a small hand-built herd
// whose every entry and figure is worked out below.
#include "checks.h"
#include "export_files.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

using namespace koravel::test;

namespace {

constexpr const char* kToday = "2026-06-15";

QString serial(const char* iso)
{
    return QString::number(QDate(1899, 12, 30).daysTo(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate)));
}

struct Herd {
    const Api& api;
    std::map<std::string, std::string> ids;  // animal number -> id

    void cow(const std::string& no, json fields = json::object())
    {
        json base = {{"gender", "FEMALE"}, {"birthDate", "2022-01-01"}};
        base.update(fields);
        ids[no] = createAnimal(api, no, base).value("id", std::string());
    }
    void ins(const std::string& no, const std::string& day, std::optional<bool> took = std::nullopt)
    {
        json body = {{"animalId", ids.at(no)}, {"eventType", "INSEMINATION"}, {"eventDate", day}};
        if (took) body["confirmed"] = *took;
        _event(body);
    }
    void birth(const std::string& no, const std::string& day)
    {
        _event({{"animalId", ids.at(no)}, {"eventType", "BIRTH"}, {"eventDate", day}});
    }
    void _event(const json& body)
    {
        const auto r = api.post("/reproductive-events", body);
        if (r.status != 201) qWarning("event refused: %d %s", r.status, r.raw.c_str());
    }
};

}  // namespace

class TestFertilityExport : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    std::unique_ptr<Api> _a, _b;  // farm A: the herd; farm B: nothing
    QTemporaryDir _files;

    QString _save(const Reply& r, const QString& name)
    {
        QFile f(_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(r.raw.data(), static_cast<qint64>(r.raw.size()));
        return f.fileName();
    }

    Reply _export(const Api& api, const char* format, const char* date = "2025-07-01", const char* year = "2025")
    {
        return api.get("/fertility/export", {{"format", format}, {"date", date}, {"year", year}});
    }

    static void _expectIn(const QString& text, const std::vector<const char*>& expected)
    {
        for (const char* e : expected)
            QVERIFY2(text.contains(QString::fromUtf8(e)), (std::string(e) + " not in:\n" + text.toStdString()).c_str());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}, {"KORAVEL_PASSWORD_CHECKS_PER_MINUTE", "1000"}}));
        _a = std::make_unique<Api>(_svc.port());
        _a->token = registerFarm(*_a, "fert-export-a").accessToken;
        _b = std::make_unique<Api>(_svc.port());
        _b->token = registerFarm(*_b, "fert-export-b").accessToken;

        // On 2025-07-01 each list holds one animal; the figures of 2025 are worked out in xlsx().
        Herd h{*_a, {}};
        h.cow("C1");  // calves 2024-03-01 and 2025-03-11; served 2024-05-20 (took), 2025-05-10 (failed), 2025-06-01 (took)
        h.birth("C1", "2024-03-01");
        h.ins("C1", "2024-05-20", true);
        h.birth("C1", "2025-03-11");
        h.ins("C1", "2025-05-10", false);
        h.ins("C1", "2025-06-01", true);
        h.cow("C2");  // a first birth without a service, served once, then twins in December
        h.birth("C2", "2025-01-05");
        h.ins("C2", "2025-03-20", true);
        h.birth("C2", "2025-12-20");
        h.birth("C2", "2025-12-21");
        h.cow("H1");  // a heifer: failed, then took
        h.ins("H1", "2025-04-01", false);
        h.ins("H1", "2025-04-22", true);
        h.cow("R1");  // calved 2024-11-01, three services since, none took: a repeat breeder
        h.birth("R1", "2024-11-01");
        h.ins("R1", "2025-01-05", false);
        h.ins("R1", "2025-01-26");
        h.ins("R1", "2025-02-16", false);
        h.cow("U1");  // served 2025-04-15, result unknown: pregnancy check
        h.birth("U1", "2025-02-01");
        h.ins("U1", "2025-04-15");
        h.cow("O1");  // calved 2025-03-01, never served: not inseminated
        h.birth("O1", "2025-03-01");
        h.cow("W1");  // a heifer served 2025-06-10, result unknown: heat watch
        h.ins("W1", "2025-06-10");
        h.cow("P1");  // took 2024-10-01: calving 2025-07-11
        h.ins("P1", "2024-10-01", true);
        h.cow("P2");  // took 2024-11-25: dry-off 2025-07-06
        h.ins("P2", "2024-11-25", true);
        for (const auto& [no, id] : h.ids) QVERIFY2(!id.empty(), no.c_str());

        QProcess probe;  // the PDF checks need poppler-utils
        probe.start("pdftotext", {"-v"});
        QVERIFY(probe.waitForFinished(10000) && probe.exitCode() == 0);
    }

    void pdf()
    {
        const auto r = _export(*_a, "pdf");
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentType), QString("application/pdf"));
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"verimlilik-2025-07-01.pdf\""));
        QVERIFY(r.raw.rfind("%PDF-", 0) == 0);
        const QString file = _save(r, "fertility.pdf");
        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", file, "-"}));
        _expectIn(text, {"Verimlilik Raporu", "Test Çiftliği", "Tarih: 01.07.2025 • Yıl: 2025", "Kızgınlık Takibi",
                         "Gebelik Kontrolü", "Kuruya Çıkarılacak", "Doğumu Yaklaşan", "Tohumlanmamış",
                         "Tekrar Tohumlanan", "Hayvan No", "Küpe No", "TRW1", "10.06.2025", "15.04.2025", "06.07.2025",
                         "11.07.2025", "01.03.2025", "16.02.2025", "Buzağılama Aralığı", "362,0", "≤ 400 gün",
                         "Boş Gün", "78,0", "≤ 120 gün", "Gebelik Başına Tohumlama", "1,67", "≤ 2",
                         "Gebe Kalma Oranı", "42,9", "≥ %40", "2025 Aylar", "Aralık", "Toplam"});
        // The repeat breeder's line: number, tag, day, days and inseminations side by side.
        QVERIFY2(text.contains(QRegularExpression("R1\\s+TRR1\\s+16\\.02\\.2025\\s+135\\s+3")), qPrintable(text));
        // Every font is embedded; A4.
        const QString fonts = QString::fromUtf8(runTool("pdffonts", {file}));
        const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) QVERIFY2(line.contains(" yes "), qPrintable(fonts));
        const QString info = QString::fromUtf8(runTool("pdfinfo", {file}));
        QVERIFY2(info.contains("595.276 x 841.89"), qPrintable(info));
    }

    void xlsx()
    {
        const auto r = _export(*_a, "xlsx");
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"verimlilik-2025-07-01.xlsx\""));
        const QString file = _save(r, "fertility.xlsx");
        // One worksheet per part, named by its heading.
        const QString workbook = QString::fromUtf8(runTool("unzip", {"-p", file, "xl/workbook.xml"}));
        _expectIn(workbook, {"Kızgınlık Takibi", "Gebelik Kontrolü", "Kuruya Çıkarılacak", "Doğumu Yaklaşan",
                             "Tohumlanmamış", "Tekrar Tohumlanan", "2025 Göstergeleri", "2025 Aylar"});

        // Sheets 1–6, the lists on 2025-07-01 (header on row 5): number, tag, day (a date cell), days.
        struct Row {
            int sheet;
            const char *no, *since;
            int days;
        };
        const Row rows[] = {
            {1, "W1", "2025-06-10", 21},   // heat watch: 20 (June) + 1
            {2, "U1", "2025-04-15", 77},   // check: 15 (April) + 31 + 30 + 1
            {3, "P2", "2025-07-06", 5},    // dry-off: 2024-11-25 + 283 - 60, 5 days ahead
            {4, "P1", "2025-07-11", 10},   // calving: 2024-10-01 + 283, 10 days ahead
            {5, "O1", "2025-03-01", 122},  // open: 31 + 30 + 31 + 30
            {6, "R1", "2025-02-16", 135},  // repeat: 12 + 1 + 122
        };
        for (const Row& row : rows) {
            auto cells = sheetCells(file, row.sheet);
            const QString where = QString("sheet %1").arg(row.sheet);
            QVERIFY2(cells["A5"].value == "Hayvan No" && cells["B5"].value == QString::fromUtf8("Küpe No"),
                     qPrintable(where));
            QCOMPARE(cells["A6"].value, QString(row.no));
            QCOMPARE(cells["B6"].value, QString("TR") + row.no);
            QCOMPARE(cells["C6"].type, QString());
            QCOMPARE(cells["C6"].value, serial(row.since));
            QCOMPARE(cells["D6"].type, QString());
            QCOMPARE(cells["D6"].value, QString::number(row.days));
            QVERIFY2(!cells.count("A7"), qPrintable(where));  // one animal per list
        }
        auto repeat = sheetCells(file, 6);
        QCOMPARE(repeat["E5"].value, QString::fromUtf8("Tohumlama Sayısı"));
        QCOMPARE(repeat["E6"].value, QString("3"));
        QVERIFY(!sheetCells(file, 1).count("E5"));  // only the repeat breeders have it

        // Sheet 7, the figures of 2025 (as GET /fertility/summary gives them):
        //   calving interval C1 2024-03-01 -> 2025-03-11 = 375, C2 2025-01-05 -> 2025-12-20 = 349 (the 21st
        //   is her twin): 362.0 over 2; days open C1 82, C2 74: 78.0 over 2; services per conception C1 2,
        //   C2 1, H1 2: 1.67 over 3; conception rate 3 took of 7 with a result (C1 2, C2 1, H1 2, R1 2): 42.9 over 4.
        auto figures = sheetCells(file, 7);
        const char* expected[][4] = {{"Buzağılama Aralığı", "362", "≤ 400 gün", "2"},
                                     {"Boş Gün", "78", "≤ 120 gün", "2"},
                                     {"Gebelik Başına Tohumlama", "1.67", "≤ 2", "3"},
                                     {"Gebe Kalma Oranı", "42.9", "≥ %40", "4"}};
        for (int i = 0; i < 4; ++i) {
            const QString row = QString::number(6 + i);
            QCOMPARE(figures["A" + row].value, QString::fromUtf8(expected[i][0]));
            QCOMPARE(figures["B" + row].type, QString());  // a number cell
            QCOMPARE(figures["B" + row].value, QString(expected[i][1]));
            QCOMPARE(figures["C" + row].value, QString::fromUtf8(expected[i][2]));
            QCOMPARE(figures["D" + row].value, QString(expected[i][3]));
        }
        // Sheet 8, the months: services Jan 2, Feb 1, Mar 1, Apr 3, May 1, Jun 2; births Jan 1, Feb 1,
        // Mar 2, Dec 2 (the twins count two).
        auto months = sheetCells(file, 8);
        QCOMPARE(months["A6"].value, QString("Ocak"));
        QCOMPARE(months["B6"].value, QString("2"));
        QCOMPARE(months["C6"].value, QString("1"));
        QCOMPARE(months["B9"].value, QString("3"));   // April
        QCOMPARE(months["A17"].value, QString::fromUtf8("Aralık"));
        QCOMPARE(months["B17"].value, QString("0"));
        QCOMPARE(months["C17"].value, QString("2"));
        QCOMPARE(months["A18"].value, QString("Toplam"));
        QCOMPARE(months["B18"].value, QString("10"));
        QCOMPARE(months["C18"].value, QString("6"));
    }

    // A farm sees only its own herd: farm B has no animal, whatever farm A holds; a figure without
    // records says so. Left out, the day is today and the year this year.
    void isolationAndDefaults()
    {
        const auto r = _b->get("/fertility/export", {{"format", "xlsx"}, {"date", ""}});
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.contentDisposition),
                 QString("attachment; filename=\"verimlilik-2026-06-15.xlsx\""));
        const QString file = _save(r, "empty.xlsx");
        for (int sheet = 1; sheet <= 6; ++sheet) {
            auto cells = sheetCells(file, sheet);
            QCOMPARE(cells["A5"].value, QString("Hayvan No"));
            QVERIFY2(!cells.count("A6"), qPrintable(cells["A6"].value));
        }
        auto figures = sheetCells(file, 7);
        QCOMPARE(figures["A1"].value, QString::fromUtf8("Verimlilik Raporu — 2026 Göstergeleri"));
        QCOMPARE(figures["A3"].value, QString::fromUtf8("Tarih: 15.06.2026 • Yıl: 2026"));
        for (const char* row : {"B6", "B7", "B8", "B9"}) {
            QCOMPARE(figures[row].type, QString("inlineStr"));  // a text, not a number
            QCOMPARE(figures[row].value, QString::fromUtf8("Yeterli kayıt yok"));
        }
        QCOMPARE(figures["D6"].value, QString("0"));
        QCOMPARE(sheetCells(file, 8)["B18"].value, QString("0"));

        const auto pdf = _b->get("/fertility/export", {{"format", "pdf"}});
        EXPECT_STATUS(pdf, 200);
        const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", _save(pdf, "empty.pdf"), "-"}));
        _expectIn(text, {"Tarih: 15.06.2026 • Yıl: 2026", "Kayıt yok.", "Yeterli kayıt yok"});
        for (const char* other : {"TRW1", "TRR1", "TRC1"}) QVERIFY2(!text.contains(other), other);
    }

    void badQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString format = QString::fromUtf8("\"format\" parametresi pdf ya da xlsx olmalı.");
        const QString date = QString::fromUtf8(
            "\"date\" parametresi 2000 ile 2100 yılları arasında YYYY-AA-GG biçiminde bir tarih olmalı.");
        const QString year = QString::fromUtf8("\"year\" parametresi 2000 ile 2100 arasında bir tam sayı olmalı.");
        QTest::newRow("format left out") << R"({})" << "format" << format;
        QTest::newRow("format csv") << R"({"format":"csv"})" << "format" << format;
        QTest::newRow("format in capitals") << R"({"format":"PDF"})" << "format" << format;
        QTest::newRow("date: not a day") << R"({"format":"pdf","date":"yarın"})" << "date" << date;
        QTest::newRow("date: February 30") << R"({"format":"pdf","date":"2025-02-30"})" << "date" << date;
        QTest::newRow("date: after 2100") << R"({"format":"xlsx","date":"2101-01-01"})" << "date" << date;
        QTest::newRow("year: a word") << R"({"format":"pdf","year":"geçen"})" << "year" << year;
        QTest::newRow("year: before 2000") << R"({"format":"xlsx","year":"1999"})" << "year" << year;
        QTest::newRow("year: a fraction") << R"({"format":"pdf","date":"2025-07-01","year":"2025.5"})" << "year"
                                          << year;
    }

    void badQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, field);
        QFETCH(QString, message);
        std::map<std::string, std::string> q;
        const json parsed = json::parse(query.toStdString());
        for (const auto& [k, v] : parsed.items()) q[k] = v.get<std::string>();
        const auto r = _a->get("/fertility/export", q);
        EXPECT_ERROR(r, 400, field.toStdString());
        QCOMPARE(QString::fromStdString(r.body["field"].get<std::string>()), field);
        QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), message);
    }

    void signInRequired()
    {
        const Api anonymous(_svc.port());
        EXPECT_ERROR(anonymous.get("/fertility/export", {{"format", "pdf"}}), 401, "");
    }
};

QTEST_GUILESS_MAIN(TestFertilityExport)
#include "test_fertility_export.moc"
