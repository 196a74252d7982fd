// Spreadsheet import: the CSV and XLSX readers on their own (encodings, separators, quoted line
// breaks, shared strings, date cells, damaged and hostile files), then the three routes against the
// real service: per-row outcomes with their Turkish messages, dry run, idempotency, farm isolation,
// column overrides and the body limits of these routes.
#include "checks.h"

#include "import/csv_reader.h"
#include "import/values.h"
#include "import/xlsx_reader.h"

#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <fstream>
#include <iterator>

using namespace koravel::test;
namespace imp = koravel::import;

namespace {

// The service is started with this as its day, so date checks give the same result whenever the
// tests run. The expense test depends on it: it is the upper bound quoted in the refusal of
// 05.04.2027.
const char* const kToday = "2026-06-20";
const char* const kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Binary mode keeps the bytes of a ZIP as they are. A path that can't be opened gives an empty
// string, not an exception, so a failed write shows up later as an unexpected reader message.
std::string _readFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A workbook written by libxlsxwriter: sheet "Sürü" with shared strings, a date-formatted serial, a plain
// number, a gap (column C empty), then a second sheet "Boş Sayfa".
std::string _workbook(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("herd.xlsx");
    lxw_workbook* wb = workbook_new(path.toUtf8().constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sürü");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd.mm.yyyy");
    const char* heads[] = {"Küpe No", "Hayvan No", "", "Doğum Tarihi", "Cinsiyet"};
    // An empty heading is not written at all, so cell C1 is absent from the sheet and not merely
    // blank. Rows and columns are zero-based here: (1, 3) below is cell D2.
    for (int c = 0; c < 5; ++c)
        if (*heads[c]) worksheet_write_string(ws, 0, c, heads[c], nullptr);
    worksheet_write_string(ws, 1, 0, "TR300", nullptr);
    worksheet_write_number(ws, 1, 1, 7, nullptr);
    // A workbook stores a date as a plain number; only the number format passed here sets it apart
    // from the 7 in the column before.
    worksheet_write_number(ws, 1, 3, 44270, date);  // 2021-03-15
    worksheet_write_string(ws, 1, 4, "Dişi", nullptr);
    worksheet_write_string(ws, 3, 0, "TR301", nullptr);  // row 3 left empty
    worksheet_write_string(ws, 3, 1, "8", nullptr);
    worksheet_write_string(ws, 3, 3, "01.02.2022", nullptr);
    worksheet_write_string(ws, 3, 4, "Erkek", nullptr);
    workbook_add_worksheet(wb, "Boş Sayfa");
    // Closing is what writes the file and frees the workbook, so it has to come before the read,
    // and wb, ws and date are not to be used after it.
    workbook_close(wb);
    return _readFile(path);
}

// A ZIP with the given entries (name, content), written by libzip.
std::string _zip(const QTemporaryDir& dir, const std::vector<std::pair<std::string, std::string>>& entries)
{
    const QString path = dir.filePath("file.zip");
    // Calls share this one file name, so the archive of an earlier call is removed first. Callers
    // keep the returned bytes, which later calls can't change.
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only while
        // closing, so content must outlive zip_close; the loop binds references into entries, not
        // copies, for that reason.
        zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    return _readFile(path);
}

// The smallest workbook around one sheet's XML.
std::string _bareXlsx(const QTemporaryDir& dir, const std::string& sheetXml)
{
    // The parts form a chain: the sheet element names rId1, and the relationship of that id leads
    // to worksheets/sheet1.xml. There is no shared strings part, so test cells carry inline
    // strings or plain values, apart from the case that refers to a shared string on purpose.
    return _zip(dir, {{"xl/workbook.xml",
                       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                       "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                      {"xl/_rels/workbook.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                      {"xl/worksheets/sheet1.xml", sheetXml}});
}

// Takes indexes into the kept rows, not spreadsheet row numbers. A position outside the table
// gives a marker, so a short row fails as a readable comparison and not as an out-of-range access.
std::string _cell(const imp::Table& t, std::size_t row, std::size_t col)
{
    if (row >= t.rows.size() || col >= t.rows[row].cells.size()) return "<none>";
    return t.rows[row].cells[col].text;
}

// Turns a refusal into its message so that it can be compared like a value. "<read>" means nothing
// was thrown, which makes a file that was wrongly accepted fail the comparison too.
std::string _error(const std::function<void()>& read)
{
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<read>";
}

// Looks a row up by its spreadsheet number, since the reply lists rows with errors first and
// positions in the array say nothing about the file. A missing row comes back as null, which
// doesn't match the expected values.
json _row(const Reply& r, int number)
{
    for (const auto& row : r.body["rows"])
        if (row["row"] == number) return row;
    return nullptr;
}

// Compared as a whole object, so a missing or additional counter in the reply fails as well as a
// wrong number.
json _counts(int add, int update, int unchanged, int error)
{
    return {{"add", add}, {"update", update}, {"unchanged", unchanged}, {"error", error}};
}

// Expects exactly one error on the row, as the whole array is compared. The array is built by name
// because bare braces around a single json value can be taken as a copy of that value by some
// compilers.
json _errors(const std::string& column, const std::string& message)
{
    return json::array({json{{"column", column}, {"message", message}}});
}

// Asks with the caller's token and compares the name exactly, unlike the import, which also takes
// "yem" and "YEM" for "Yem". An unknown name gives an empty id.
std::string _categoryId(const Api& api, const std::string& name)
{
    for (const auto& k : api.get("/finance/expense-categories").body)
        if (k["name"] == name) return k["id"];
    return {};
}

}  // namespace

// One service process and its data serve all the tests. Qt runs the slots in the order they are
// declared, and what one test writes is still there for the next, so tests compare with a count
// taken beforehand or use tags and dates of their own.
class TestImport : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Two farms registered in the same service; the second one is there to show that data doesn't
    // cross over. Being declared after _svc, both clients are destroyed before the process object.
    std::unique_ptr<Api> _api, _other;
    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        // If the start fails, QVERIFY leaves this function and Qt skips the test functions, so
        // none of them runs with clients that were never created.
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_TODAY", kToday}}));
        _api = std::make_unique<Api>(_svc.port());
        _api->token = registerFarm(*_api, "import").accessToken;
        _other = std::make_unique<Api>(_svc.port());
        _other->token = registerFarm(*_other, "other").accessToken;
    }

    // ---- readers ----

    void csv_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");  // a row to look at: its spreadsheet number and two cells
        QTest::addColumn<int>("number");
        QTest::addColumn<std::string>("first");
        QTest::addColumn<std::string>("second");
        // Excel in Turkey: Windows-1254 and ';' ("Küpe No;Adı" / "TR1;Sarıkız" / "TR2;Şirin Ğ").
        QTest::newRow("windows-1254 ;") << std::string("K\xFCpe No;Ad\xFD\r\nTR1;Sar\xFDk\xFDz\r\nTR2;\xDEirin \xD0\r\n")
                                        << 3 << 2 << 3 << std::string("TR2") << std::string("Şirin Ğ");
        QTest::newRow("utf-8 bom ,") << std::string("\xEF\xBB\xBFKüpe No,Adı\nTR1,Sarıkız\n") << 2 << 1 << 2
                                     << std::string("TR1") << std::string("Sarıkız");
        // The decimal comma in "2,5" must not be taken for a separator when the fields are split
        // by tabs.
        QTest::newRow("tab") << std::string("a\tb\n1\t2,5\n") << 2 << 1 << 2 << std::string("1") << std::string("2,5");
        // A quoted field holds the separator and a line break, and stays one row (as Excel shows it).
        QTest::newRow("quoted") << std::string("Küpe No;Not\nTR1;\"bir; iki\nüç\"\nTR2;\"\"\"tırnak\"\"\"\n") << 3
                                << 2 << 3 << std::string("TR2") << std::string("\"tırnak\"");
        // Blank lines are skipped but counted; cells are trimmed.
        QTest::newRow("blank lines") << std::string("a;b\r\n\r\n;\r\n  x ; y \r\n") << 2 << 1 << 4 << std::string("x")
                                     << std::string("y");
    }
    void csv()
    {
        QFETCH(std::string, bytes);
        QFETCH(int, rows);
        QFETCH(int, row);
        const imp::Table t = imp::readCsv(bytes);
        // Has to come before the lines below, which index t.rows without a check of their own.
        QCOMPARE(t.rows.size(), std::size_t(rows));
        QTEST(int(t.rows[row].number), "number");
        QTEST(_cell(t, row, 0), "first");
        QTEST(_cell(t, row, 1), "second");
        QVERIFY(t.sheets.empty());
    }

    void csvRefused_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::string>("message");
        QTest::newRow("empty") << std::string() << std::string("Dosya boş.");
        QTest::newRow("only blanks") << std::string("\xEF\xBB\xBF \r\n;;\r\n") << std::string("Dosya boş.");
        // The explicit length keeps the NUL byte inside the string; without it the literal would
        // end after "a" and be an ordinary one-cell file.
        QTest::newRow("binary") << std::string("a\0b", 3) << std::string("Dosya okunamadı: metin (CSV) dosyası değil.");
        // 201 separators make 202 cells. They are all blank, yet the expected refusal is the one
        // about the width, not the one about an empty file.
        QTest::newRow("wide row") << std::string(201, ';') + "\n"
                                  << std::string("Dosya okunamadı: bir satırda en fazla 200 sütun olabilir (satır 1).");
        // One byte over the limit of 10,000, and on the second line so that the row number in the
        // message is checked too.
        QTest::newRow("long cell") << "a\n" + std::string(10001, 'x') + "\n"
                                   << std::string("Dosya okunamadı: bir hücre en fazla 10.000 bayt olabilir (satır 2).");
        // Two million cells kept would take hundreds of MiB: 10,001 rows of 200 are refused.
        std::string wide;
        // 199 separators and an "x" make exactly 200 cells, which is still an allowed width. The
        // "x" keeps the row from being skipped as blank. 10,001 such rows hold 2,000,200 cells,
        // just over the limit, while the number of rows stays well under 50,000.
        for (int i = 0; i < 10001; ++i) wide += std::string(199, ';') + "x\n";
        QTest::newRow("too many cells") << wide
                                        << std::string("Dosya okunamadı: dosyada en fazla 2.000.000 hücre olabilir.");
        std::string many = "a\n";
        // The heading is not a data row, so 50,001 rows follow it to be one over the limit.
        for (int i = 0; i < 50001; ++i) many += "1\n";
        QTest::newRow("too many rows") << many
                                       << std::string("Dosyada en fazla 50.000 veri satırı olabilir. Dosyayı bölerek "
                                                      "parça parça aktarın.");
    }
    void csvRefused()
    {
        QFETCH(std::string, bytes);
        QTEST(_error([&] { imp::readCsv(bytes); }), "message");
    }

    void xlsx()
    {
        const std::string bytes = _workbook(_dir);
        const imp::Table t = imp::readXlsx(bytes, "");
        QCOMPARE(t.sheets, (std::vector<std::string>{"Sürü", "Boş Sayfa"}));
        QCOMPARE(t.sheet, std::string("Sürü"));
        // The heading, row 2 and row 4. The empty row 3 is not kept, but it still counts in the
        // numbers checked below.
        QCOMPARE(t.rows.size(), std::size_t(3));
        QCOMPARE(_cell(t, 0, 0), std::string("Küpe No"));
        QCOMPARE(_cell(t, 0, 3), std::string("Doğum Tarihi"));
        QVERIFY(t.rows[0].cells[2].empty());  // the gap stays a gap: D is column 3
        QCOMPARE(t.rows[1].number, std::size_t(2));
        // Both cells hold a plain number in the file; the kind follows from the cell's format, and
        // readDay then turns 44270 into a day.
        QCOMPARE(t.rows[1].cells[1].kind, imp::Cell::Kind::Number);
        QCOMPARE(_cell(t, 1, 1), std::string("7"));
        QCOMPARE(t.rows[1].cells[3].kind, imp::Cell::Kind::Date);
        QCOMPARE(imp::readDay(t.rows[1].cells[3])->iso(), std::string("2021-03-15"));
        QCOMPARE(t.rows[2].number, std::size_t(4));  // row 3 was empty
        QCOMPARE(_cell(t, 2, 4), std::string("Erkek"));
        QCOMPARE(_error([&] { imp::readXlsx(bytes, "Yok"); }), std::string("Dosyada \"Yok\" adlı bir sayfa yok."));
        // Unlike "Yok", this sheet exists. It has no rows, and that is reported in the same words
        // as a file without content.
        QCOMPARE(_error([&] { imp::readXlsx(bytes, "Boş Sayfa"); }), std::string("Dosya boş."));
    }

    void xlsxCells()
    {
        // Inline strings, rich-text runs without their phonetic part, booleans, cells placed by reference.
        const std::string sheet =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><r><t>Kü</t></r><r><t>pe</t></r><rPh><t>x</t></rPh></is></c>"
            "<c r=\"D1\" t=\"b\"><v>1</v></c></row>"
            "<row r=\"9\"><c r=\"A9\"><v>1500.75</v></c></row></sheetData></worksheet>";
        // The first cell is placed at B1, so it has index 1 and not 0. Its two runs join to
        // "Küpe", while the "x" inside rPh is left out. The second row takes its number, 9, from
        // the r attribute.
        const imp::Table t = imp::readXlsx(_bareXlsx(_dir, sheet), "");
        QCOMPARE(_cell(t, 0, 1), std::string("Küpe"));
        QCOMPARE(_cell(t, 0, 3), std::string("DOĞRU"));
        QCOMPARE(t.rows[1].number, std::size_t(9));
        QCOMPARE(*imp::readDecimal(t.rows[1].cells[0]), std::string("1500.75"));
    }

    void xlsxRefused_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::string>("message");
        const std::string notXlsx = "Dosya okunamadı: geçerli bir XLSX dosyası değil.";
        QTest::newRow("empty") << std::string() << std::string("Dosya boş.");
        QTest::newRow("not a zip") << std::string("Küpe No;Adı\n") << notXlsx;
        // A valid archive alone is not enough: without xl/workbook.xml it is refused in the same
        // words as bytes that are no ZIP.
        QTest::newRow("zip without workbook") << _zip(_dir, {{"word/document.xml", "<document/>"}}) << notXlsx;
        // The entity is declared and used correctly, so the expected refusal is for the document
        // type declaration and not for broken XML.
        QTest::newRow("doctype") << _bareXlsx(_dir, "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><worksheet><sheetData><row>"
                                                    "<c t=\"inlineStr\"><is><t>&a;</t></is></c></row></sheetData></worksheet>")
                                 << notXlsx;
        // Index 3 points into a shared strings table that this workbook doesn't have.
        QTest::newRow("shared string out of range")
            << _bareXlsx(_dir, "<worksheet><sheetData><row><c t=\"s\"><v>3</v></c></row></sheetData></worksheet>")
            << notXlsx;
        // A sheet that unpacks a thousand times larger than it is packed: refused while it unpacks.
        const std::string bomb = "<worksheet><sheetData>" + std::string(40u << 20, ' ') + "</sheetData></worksheet>";
        QTest::newRow("zip bomb") << _bareXlsx(_dir, bomb)
                                  << std::string("Dosya okunamadı: dosyanın içi açıldığında çok büyük.");
        // ZZ is column 26 * 26 + 26 = 702. A single cell is enough to be refused, as the limit
        // applies to the position and not to the number of cells present.
        QTest::newRow("column beyond 200")
            << _bareXlsx(_dir, "<worksheet><sheetData><row><c r=\"ZZ1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                               "</sheetData></worksheet>")
            << std::string("Dosya okunamadı: bir satırda en fazla 200 sütun olabilir (satır 1).");
    }
    void xlsxRefused()
    {
        QFETCH(std::string, bytes);
        QTEST(_error([&] { imp::readXlsx(bytes, ""); }), "message");
    }

    // Each text is read both as a day and as a decimal; an empty expectation means that the reader
    // gives no value. A dotted day must therefore not pass as a number, nor a number as a day.
    void values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("decimal");
        QTest::newRow("dotted day") << "15.03.2021" << "2021-03-15" << "";
        // Day before month: 5 March, not 3 May.
        QTest::newRow("slashed day") << "5/3/2021" << "2021-03-05" << "";
        QTest::newRow("iso day with time") << "2021-03-15T00:00:00" << "2021-03-15" << "";
        QTest::newRow("no such day") << "31.02.2020" << "" << "";
        // With both marks present, the last one is the decimal mark and the other only groups: the
        // point goes and the comma becomes the point of "1500.75".
        QTest::newRow("grouped comma") << "1.500,75" << "" << "1500.75";
        QTest::newRow("comma") << "1500,75" << "" << "1500.75";
        QTest::newRow("point") << "1500.75" << "" << "1500.75";
        // A single point followed by three digits groups thousands, so this is fifteen hundred and
        // not one and a half. The point in "1500.75" above has two digits after it and is a
        // decimal mark.
        QTest::newRow("thousands") << "1.500" << "" << "1500";
        QTest::newRow("english groups") << "1,234,567.5" << "" << "1234567.5";
        QTest::newRow("spaced") << "-1 500,5" << "" << "-1500.5";
        QTest::newRow("words") << "on beş" << "" << "";
        // The point comes last but occurs more than once, so neither mark can be the decimal one
        // and no number is read.
        QTest::newRow("two marks") << "1,5,5.5.5" << "" << "";
    }
    void values()
    {
        QFETCH(QString, text);
        QFETCH(QString, day);
        QFETCH(QString, decimal);
        imp::Cell c;
        c.kind = imp::Cell::Kind::Text;
        c.text = text.toStdString();
        const auto d = imp::readDay(c);
        // A missing day becomes a null QString, which equals the empty string of the data table,
        // so one comparison covers both outcomes.
        QCOMPARE(d ? QString::fromStdString(d->iso()) : QString(), day);
        const auto n = imp::readDecimal(c);
        QCOMPARE(n ? QString::fromStdString(*n) : QString(), decimal);
    }

    void serials()
    {
        QCOMPARE(imp::daySerial(1)->iso(), std::string("1900-01-01"));
        // Serials 59 and 61 are neighbouring days in the real calendar. The gap between them means
        // that the offset from serial to date differs by one on either side of 60.
        QCOMPARE(imp::daySerial(59)->iso(), std::string("1900-02-28"));
        QVERIFY(!imp::daySerial(60));  // Excel's 29 February 1900, a day that never was
        QCOMPARE(imp::daySerial(61)->iso(), std::string("1900-03-01"));
        // The fraction is the time of day, .75 being 18:00, and is dropped rather than rounded up
        // to the next day.
        QCOMPARE(imp::daySerial(44270.75)->iso(), std::string("2021-03-15"));
        // Headings are matched by key, so the three pairs must fold together: letter case with
        // Turkish letters, an underscore or a double space against one space, and a unit in
        // brackets against none.
        QCOMPARE(imp::headerKey("Küpe No"), imp::headerKey("KUPE NO"));
        QCOMPARE(imp::headerKey("küpe_no"), imp::headerKey("KÜPE  NO"));
        QCOMPARE(imp::headerKey("LİTRE FİYATI (₺)"), imp::headerKey("Litre Fiyatı"));
    }

    // ---- the routes ----

    void animals()
    {
        const Api& api = *_api;
        createAnimal(api, "5", {{"earTagNo", "TR050"}, {"gender", "FEMALE"}});
        // Other tests write to the same farm, so later totals are compared with this one and not
        // with a fixed number.
        const int before = api.get("/animals").body["total"];
        // Windows-1254 with ';': a new cow, a calf of hers (mother given by tag, later in the file), a bad
        // day, a tag seen before, the existing TR050 changed, a male given as a mother.
        const std::string file = "K\xFCpe No;Hayvan No;Do\xF0um Tarihi;Cinsiyet;Ama\xE7;Anne K\xFCpe No\r\n"
                                 "TR100;100;15.03.2021;Di\xFEi;Dam\xFDzl\xFDk;\r\n"
                                 "TR101;101;2024-01-02;E;Besi;tr100\r\n"
                                 "TR102;102;31.02.2020;D;;\r\n"
                                 "TR100;103;;D;;\r\n"
                                 "TR050;5;01/02/2020;D;;\r\n"
                                 "TR104;104;;E;;TR101\r\n";
        // The dry run has to come before the real import: afterwards the same file would give
        // unchanged rows in place of added and updated ones.
        const Reply dry = api.postFile("/import/animals?dryRun=true", file, "text/csv");
        QCOMPARE(dry.status, 200);
        QCOMPARE(dry.body["mapping"], json({{"earTagNo", 0}, {"animalNo", 1}, {"birthDate", 2}, {"gender", 3}, {"purpose", 4}, {"motherEarTag", 5}}));
        // Rows 2 and 3 are added, row 6 changes TR050, and rows 4, 5 and 7 are errors.
        QCOMPARE(dry.body["counts"], _counts(2, 1, 0, 3));
        QCOMPARE(dry.body["applied"], false);
        QCOMPARE(dry.body["rows"][0]["outcome"], "hata");  // errors first
        QCOMPARE(_row(dry, 2)["outcome"], "eklenecek");
        // The mother is given as "tr100", while the file has TR100 in row 2. The match ignores
        // case and finds an animal that at this point exists only in the file.
        QCOMPARE(_row(dry, 3)["outcome"], "eklenecek");
        QCOMPARE(_row(dry, 4)["errors"],
                 _errors("Doğum Tarihi", "Tarih okunamadı: \"31.02.2020\"."));
        QCOMPARE(_row(dry, 5)["errors"][0]["message"], "Bu küpe numarası dosyada daha önce geçiyor (satır 2).");
        QCOMPARE(_row(dry, 6)["outcome"], "güncellenecek");
        QCOMPARE(_row(dry, 6)["key"], "TR050");
        // TR101 is found, but row 3 of the same file makes it a male. The sex is checked for
        // mothers that come from the file as well.
        QCOMPARE(_row(dry, 7)["errors"],
                 _errors("Anne Küpe No", "Değer dişi bir hayvanı göstermeli."));
        QCOMPARE(api.get("/animals").body["total"], before);  // the dry run wrote nothing

        const Reply real = api.postFile("/import/animals", file, "text/csv");
        QCOMPARE(real.status, 200);
        // Rows with errors don't hold back the others: three are refused while the rest is
        // written.
        QCOMPARE(real.body["applied"], true);
        QCOMPARE(real.body["counts"], dry.body["counts"]);
        // Only the two added animals raise the total; TR050 is changed in place.
        QCOMPARE(api.get("/animals").body["total"], before + 2);
        const json calf = api.get("/animals", {{"search", "TR101"}}).body["data"][0];
        QCOMPARE(calf["purpose"], "FATTENING");
        // The tag in the file has been resolved to the id of the animal added by the same import,
        // so the link is followed back to TR100.
        const json mother = api.get("/animals/" + calf["motherId"].get<std::string>()).body;
        QCOMPARE(mother["earTagNo"], "TR100");
        QCOMPARE(mother["birthDate"], "2021-03-15");
        QCOMPARE(api.get("/animals", {{"search", "TR050"}}).body["data"][0]["birthDate"], "2020-02-01");

        // The same file again changes nothing.
        const Reply again = api.postFile("/import/animals", file, "text/csv");
        // The rows that were added and updated now all match what is kept, 2 + 1 = 3, and the
        // three errors are the same as before.
        QCOMPARE(again.body["counts"], _counts(0, 0, 3, 3));
        QCOMPARE(api.get("/animals").body["total"], before + 2);

        // Another farm's TR050 is not this farm's: there it is a new animal.
        const Reply other = _other->postFile("/import/animals?dryRun=true", "Küpe No,Hayvan No\nTR050,5\n", "text/csv");
        QCOMPARE(other.body["counts"], _counts(1, 0, 0, 0));
    }

    void xlsxAnimals()
    {
        // The sheet name has letters outside ASCII, so it must be encoded to travel in the query.
        const Reply r = _api->postFile("/import/animals?dryRun=true&sheet=" + urlEncode("Sürü"), _workbook(_dir), kXlsx);
        QVERIFY2(r.status == 200, r.raw.c_str());
        QCOMPARE(r.body["sheets"], json({"Sürü", "Boş Sayfa"}));
        // The gap keeps its place as an empty heading. Without it "Doğum Tarihi" would be column 2
        // and the column indexes would no longer fit the cells.
        QCOMPARE(r.body["headers"], json({"Küpe No", "Hayvan No", "", "Doğum Tarihi", "Cinsiyet"}));
        // Holds only while no other test gives this farm the tags TR300 and TR301. The raw reply
        // is printed if it fails.
        QVERIFY2(r.body["counts"]["add"] == 2, r.raw.c_str());
        QCOMPARE(_row(r, 4)["key"], "TR301");
    }

    void mapping()
    {
        const Api& api = *_api;
        const std::string file = "Tag;Numara;DOB\nTR200;200;01.01.2020\n";
        const Reply missing = api.postFile("/import/animals?dryRun=true", file, "text/csv");
        QCOMPARE(missing.status, 400);
        QCOMPARE(missing.body["field"], "mapping");
        QCOMPARE(missing.body["message"], "Zorunlu sütun bulunamadı: Hayvan No.");
        // The refusal carries the headings it found, so that a caller can offer them for choosing
        // the missing column.
        QCOMPARE(missing.body["headers"], json({"Tag", "Numara", "DOB"}));
        // An override gives the zero-based column of a field, so 1 is "Numara". -1 leaves a field
        // without a column, which is why birthDate is absent from the mapping. earTagNo has no
        // override and is still found by its heading.
        const Reply mapped = api.postFile("/import/animals?dryRun=true&col.animalNo=1&col.birthDate=-1", file, "text/csv");
        QCOMPARE(mapped.status, 200);
        QCOMPARE(mapped.body["mapping"], json({{"earTagNo", 0}, {"animalNo", 1}}));
        QCOMPARE(mapped.body["counts"]["add"], 1);
        // The file has columns 0 to 2, so 3 is the first index outside it. The reply names the
        // parameter at fault, as it does for the unknown field "color" below.
        const Reply outside = api.postFile("/import/animals?dryRun=true&col.animalNo=3", file, "text/csv");
        QCOMPARE(outside.status, 400);
        QCOMPARE(outside.body["field"], "col.animalNo");
        QCOMPARE(api.postFile("/import/animals?dryRun=true&col.color=1", file, "text/csv").body["field"], "col.color");
    }

    void refusedFiles_data()
    {
        QTest::addColumn<std::string>("body");
        QTest::addColumn<std::string>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<std::string>("message");
        QTest::newRow("empty csv") << std::string("\r\n") << std::string("text/csv") << 400 << std::string("Dosya boş.");
        QTest::newRow("zip, not xlsx") << _zip(_dir, {{"a.txt", "a"}}) << std::string(kXlsx) << 400
                                       << std::string("Dosya okunamadı: geçerli bir XLSX dosyası değil.");
        QTest::newRow("json") << std::string("{}") << std::string("application/json") << 415
                              << std::string("Dosya CSV (text/csv) ya da XLSX olmalı.");
        std::string many = "Küpe No;Hayvan No\n";
        // The rows repeat one tag, but the file is refused as a whole for its length, with 413,
        // instead of row by row for the duplicates.
        for (int i = 0; i < 50001; ++i) many += "T;1\n";
        QTest::newRow("too many rows") << many << std::string("text/csv") << 413
                                       << std::string("Dosyada en fazla 50.000 veri satırı olabilir. Dosyayı bölerek "
                                                      "parça parça aktarın.");
    }
    void refusedFiles()
    {
        QFETCH(std::string, body);
        QFETCH(std::string, type);
        const Reply r = _api->postFile("/import/animals?dryRun=true", body, type);
        QTEST(r.status, "status");
        QTEST(r.body["message"].get<std::string>(), "message");
    }

    void bodyLimits_data()
    {
        QTest::addColumn<std::string>("path");
        QTest::addColumn<std::string>("type");
        QTest::addColumn<std::size_t>("length");
        QTest::addColumn<int>("status");
        // Refused from the head alone, before any of the body is read; 2 MiB is over the limit of every
        // other route, and a file is taken by the import routes only.
        QTest::newRow("import over 10 MiB") << std::string("/import/animals") << std::string("text/csv")
                                            << std::size_t((10u << 20) + 1) << 413;
        QTest::newRow("json over 1 MiB") << std::string("/animals") << std::string("application/json")
                                         << std::size_t(2u << 20) << 413;
        // 20 bytes are under the size limits, so only the content type can be the reason for the
        // refusal.
        QTest::newRow("csv elsewhere") << std::string("/animals") << std::string("text/csv") << std::size_t(20) << 415;
        QTest::newRow("xlsx elsewhere") << std::string("/finance/expenses") << std::string(kXlsx) << std::size_t(20)
                                        << 415;
    }
    void bodyLimits()
    {
        QFETCH(std::string, path);
        QFETCH(std::string, type);
        QFETCH(std::size_t, length);
        // The head promises a body that is never sent, so a service that waited for it could not
        // answer with the expected status. The valid token makes sure the refusal is not about
        // authorization.
        const std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(_svc.port()) +
            "\r\nAuthorization: Bearer " + _api->token + "\r\nContent-Type: " + type +
            "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
        QTEST(rawExchange(_svc.port(), head).status, "status");
    }

    void milk()
    {
        const Api& api = *_api;
        // Kept beforehand with the same litres and price as row 3 of the file, and with a fat
        // value that the file leaves empty.
        api.post("/finance/milk-yield", {{"date", "2026-05-02"}, {"liters", 100}, {"pricePerLiter", 20}, {"fatPct", 3.5}});
        const std::string file = "Tarih;Miktar;Fiyat;Yağ (%);Not\n"
                                 "01.05.2026;1.500,5;20,25;;sabah\n"
                                 "02.05.2026;100;20;;\n"          // the same day as kept: fat stays
                                 "03.05.2026;120;-1;;\n"
                                 "01.05.2026;1;1;;\n"
                                 "2026-05-04;abc;20;;\n";
        const Reply r = api.postFile("/import/milk-yield", file, "text/csv");
        QCOMPARE(r.status, 200);
        // Row 2 is added. Row 3 counts as unchanged because its empty fat cell doesn't clear the
        // kept 3.5. Rows 4, 5 and 6 are errors.
        QCOMPARE(r.body["counts"], _counts(1, 0, 1, 3));
        QCOMPARE(_row(r, 4)["errors"], _errors("Fiyat", "Değer sıfırdan büyük olmalı."));
        QCOMPARE(_row(r, 5)["errors"][0]["message"], "Bu tarih dosyada daha önce geçiyor (satır 2).");
        QCOMPARE(_row(r, 6)["errors"], _errors("Miktar", "Sayı okunamadı: \"abc\"."));
        const json days = api.get("/finance/milk-yield", {{"year", "2026"}, {"month", "5"}}).body;
        QCOMPARE(days.size(), std::size_t(2));
        bool found = false;
        // The order of the days in the reply is not assumed. found makes the test fail if the day
        // is missing, where the loop alone would pass without comparing anything.
        for (const auto& d : days) {
            if (d["date"] != "2026-05-01") continue;
            found = true;
            // "1.500,5" is read as a grouped number with a decimal comma and comes back with two
            // decimals.
            QCOMPARE(d["liters"], "1500.50");
            QCOMPARE(d["note"], "sabah");
        }
        QVERIFY(found);
        // Row 2 now matches the day it added, so it joins row 3 as unchanged.
        const Reply again = api.postFile("/import/milk-yield", file, "text/csv");
        QCOMPARE(again.body["counts"]["unchanged"], 2);
        QCOMPARE(again.body["counts"]["add"], 0);
    }

    void expenses()
    {
        const Api& api = *_api;
        const std::string foreign = "Sadece Diğer Çiftlikte";
        // The status is checked because the refusal of row 5 proves isolation only if the category
        // really exists in the other farm.
        QCOMPARE(_other->post("/finance/expense-categories", {{"name", foreign}}).status, 201);
        api.post("/finance/expenses",
                 {{"categoryId", _categoryId(api, "Yem")}, {"amount", 90}, {"expenseDate", "2026-04-02"}});
        const std::string file = "Tarih,Kategori,Tutar,Açıklama\n"
                                 "02.04.2026,yem,90,\n"                     // the one kept already
                                 "03.04.2026,YEM,\"1.250,50\",Saman\n"
                                 "03.04.2026,Yem,\"1250,5\",Saman\n"        // the same expense again
                                 "04.04.2026," + foreign + ",10,\n"
                                 "05.04.2027,Yem,10,\n";
        const Reply key = [&] {
            // A copy of the client, so the key is sent with these two requests only and the import
            // at the end of the test runs without it.
            Api once = api;
            once.headers["Idempotency-Key"] = "import-expenses-1";
            const Reply first = once.postFile("/import/expenses", file, "text/csv");
            const Reply repeat = once.postFile("/import/expenses", file, "text/csv");
            // QCOMPARE leaves its function with a plain return, which doesn't compile in a lambda
            // that returns a Reply, hence the inner one. Equal bytes show that the first answer
            // was repeated: a second run would have counted row 3 as unchanged instead of added.
            [&] { QCOMPARE(repeat.raw, first.raw); }();
            return first;
        }();
        const Reply& r = key;
        QCOMPARE(r.status, 200);
        // Row 2 is the expense kept above, with "yem" matching "Yem". Row 3 is added, row 4
        // repeats it, as 1.250,50 and 1250,5 are the same amount, row 5 has an unknown category
        // and row 6 a day in the future.
        QCOMPARE(r.body["counts"], _counts(1, 0, 1, 3));
        QCOMPARE(_row(r, 4)["errors"][0]["message"], "Bu gider dosyada daha önce geçiyor (satır 3).");
        QCOMPARE(_row(r, 5)["errors"],
                 _errors("Kategori", "Bu adla bir gider kategorisi yok: " + foreign + "."));
        QCOMPARE(_row(r, 6)["errors"][0]["message"], "Değer 2000-01-01 ile 2026-06-20 arasında bir tarih olmalı.");
        const json month = api.get("/finance/expenses", {{"year", "2026"}, {"month", "4"}}).body;
        // 90 + 1250.50: the new expense was written once, although the file was sent twice with
        // the same key.
        QCOMPARE(month["total"], "1340.50");
        // Without the key the file is really processed again, and it is the comparison with kept
        // expenses that stops row 3 from being added twice.
        QCOMPARE(api.postFile("/import/expenses", file, "text/csv").body["counts"]["add"], 0);
    }
};

// Runs without a GUI application, so no display is needed. The class is declared in a .cpp file,
// so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
