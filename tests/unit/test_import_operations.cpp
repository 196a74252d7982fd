// The spreadsheet import: what goes on the wire (the file as it is, its type, the query, the key),
// and which answers are read and which refused.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/api/import_operations.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Follows the spreadsheet import both ways: from file name and column choice to the request sent,
// and from the server's JSON back to an ImportAnswer. The content type and query helpers are
// compared directly, while preview and apply run against an HttpStub that records what arrives.
// This sample is the valid answer the tests share: one reads its exact values, one breaks a single
// spot per row, and one has the stub return it. Changing it therefore means checking the expected
// values and JSON pointers further down.
json sampleAnswer()
{
    // Mapping values are zero-based positions in headers, so with three headers 0 to 2 are
    // possible, and "Not" stays unmapped. The second row deliberately has no "errors" key.
    json answer = json::parse(R"({
      "sheets": ["Sayfa1", "Eski"], "sheet": "Sayfa1",
      "headers": ["Küpe No", "Doğum Tarihi", "Not"],
      "fields": [{"key": "earTagNo", "label": "Küpe No", "required": true},
                 {"key": "birthDate", "label": "Doğum Tarihi", "required": false}],
      "mapping": {"earTagNo": 0, "birthDate": 1},
      "counts": {"add": 380, "update": 15, "unchanged": 0, "error": 5},
      "rows": [{"row": 7, "outcome": "hata", "key": "TR123",
                "errors": [{"column": "Doğum Tarihi", "message": "Tarih okunamadı"}]},
               {"row": 2, "outcome": "eklenecek", "key": "TR100"}],
      "rowsTruncated": false, "applied": false })");
    // Outside the raw text: moc reads an escaped quote in one as the text's end.
    answer["rows"][0]["errors"][0]["message"] = "Tarih okunamadı: \"31.02.2020\".";
    return answer;
}

}  // namespace

// Tests that need a server build their own stub and client, so no recorded request carries over
// from one slot or row to the next.
class ImportOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void contentTypeByName_data();
    void contentTypeByName();
    void queryOrder();
    void readsTheAnswer();
    void refusesAnswers_data();
    void refusesAnswers();
    void previewAndApplyOnTheWire();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
};

// An empty type stands for a file that cannot be imported.
void ImportOperationsTest::contentTypeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("csv") << "hayvanlar.csv" << QByteArray("text/csv");
    QTest::newRow("upper case") << "SÜRÜ.CSV" << QByteArray("text/csv");
    QTest::newRow("xlsx") << "sürü.xlsx"
                          << QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    QTest::newRow("old excel") << "sürü.xls" << QByteArray();
    // Only the last suffix decides, so ".csv" earlier in the name does not help.
    QTest::newRow("csv inside the name") << "sürü.csv.txt" << QByteArray();
}

void ImportOperationsTest::contentTypeByName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    QCOMPARE(importContentType(name), type);
}

// The choice names earTagNo first, yet col.birthDate is expected before it: columns go out sorted
// by key, after dryRun and sheet. A column of -1 is sent as such, not dropped.
void ImportOperationsTest::queryOrder()
{
    const ImportChoice choice{QStringLiteral("Sayfa 2"),
                              {{QStringLiteral("earTagNo"), 3}, {QStringLiteral("birthDate"), -1}}};
    const QueryParams preview = importQuery(true, choice);
    const QueryParams expected{
        {"dryRun", "true"}, {"sheet", "Sayfa 2"}, {"col.birthDate", "-1"}, {"col.earTagNo", "3"}};
    QCOMPARE(preview, expected);
    // Without a dry run and with an empty choice nothing is sent at all, neither dryRun=false nor
    // an empty sheet.
    QCOMPARE(importQuery(false, {}), QueryParams());
}

// Sizes are compared before elements are indexed; a failed QCOMPARE leaves the method, so a short
// list is reported instead of read past its end.
void ImportOperationsTest::readsTheAnswer()
{
    const ImportAnswer a = ImportAnswer::fromJson(sampleAnswer());
    QCOMPARE(a.sheets, QStringList({"Sayfa1", "Eski"}));
    QCOMPARE(a.headers.size(), 3);
    QCOMPARE(a.fields.size(), 2);
    QVERIFY(a.fields[0].required);
    QVERIFY(!a.fields[1].required);
    QCOMPARE(a.columnOf("birthDate"), 1);
    // A field that is not in the mapping gives -1, which cannot be confused with column 0.
    QCOMPARE(a.columnOf("motherEarTag"), -1);
    QCOMPARE(a.counts.add, 380);
    QCOMPARE(a.counts.error, 5);
    QCOMPARE(a.rows.size(), 2);
    QCOMPARE(a.rows[0].outcome, ImportOutcome::error);
    QCOMPARE(a.rows[0].errors[0].column, QStringLiteral("Doğum Tarihi"));
    QCOMPARE(a.rows[0].errors[0].message, QStringLiteral("Tarih okunamadı: \"31.02.2020\"."));
    QCOMPARE(a.rows[1].outcome, ImportOutcome::add);
    // A missing "errors" key reads as an empty list.
    QVERIFY(a.rows[1].errors.isEmpty());
}

// Each row names one spot by JSON pointer and the JSON text to put there, which is why string
// values carry their own escaped quotes.
void ImportOperationsTest::refusesAnswers_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("value");
    // With three headers the last valid position is 2, so 3 is the first one past the end.
    QTest::newRow("column past the headers") << "/mapping/birthDate"
                                             << "3";
    // The query may carry -1, but an answer may not.
    QTest::newRow("negative column") << "/mapping/birthDate"
                                     << "-1";
    // The sample has no such key, so the assignment adds it; "weight" is not among the answer's
    // fields.
    QTest::newRow("unknown field mapped") << "/mapping/weight"
                                          << "0";
    // The value is whole, but JSON parses 1.0 as a floating-point number, and that type is
    // refused.
    QTest::newRow("fraction column") << "/mapping/birthDate"
                                     << "1.0";
    QTest::newRow("unknown outcome") << "/rows/1/outcome"
                                     << "\"eklendi\"";
    QTest::newRow("negative count") << "/counts/add"
                                    << "-1";
    QTest::newRow("no counts") << "/counts"
                               << "null";
    QTest::newRow("header not text") << "/headers/0"
                                     << "7";
    QTest::newRow("row without number") << "/rows/0/row"
                                        << "null";
    QTest::newRow("error without message") << "/rows/0/errors/0/message"
                                           << "null";
}

// The untouched sample decodes in readsTheAnswer, so the DecodeError here comes from the replaced
// spot. Null replaces a value; the key itself stays.
void ImportOperationsTest::refusesAnswers()
{
    QFETCH(QString, pointer);
    QFETCH(QString, value);
    json body = sampleAnswer();
    body[json::json_pointer(pointer.toStdString())] = json::parse(value.toStdString());
    QVERIFY_THROWS_EXCEPTION(DecodeError, ImportAnswer::fromJson(body));
}

// Sends the same file and choice twice, first as a preview and then for real. The body must be
// identical; what differs is that apply leaves out dryRun and carries the idempotency key.
void ImportOperationsTest::previewAndApplyOnTheWire()
{
    HttpStub stub;
    stub.on("POST", "/import/milk-yield", StubResponse::json(200, sampleAnswer()));
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ImportOperations ops(api);
    // Bytes that are neither UTF-8 nor text must arrive untouched.
    const QByteArray bytes = QByteArray("Tarih;S\xfct (L)\r\n01.03.2026;600\r\n");
    const ImportFile file{QStringLiteral("süt.csv"), bytes};
    // The sheet is left empty, so no sheet parameter appears in either raw query.
    const ImportChoice choice{{}, {{QStringLiteral("liters"), 1}}};

    QVERIFY(!runTask(ops.preview(ImportKind::milkYield, file, choice)).failed());
    QVERIFY(!runTask(ops.apply(ImportKind::milkYield, file, choice, QStringLiteral("key-1"))).failed());

    // Recorded in order of arrival: index 0 is the preview, index 1 the apply.
    const auto sent = stub.requests("POST", "/import/milk-yield");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].body, bytes);
    QCOMPARE(sent[0].header("content-type"), QByteArray("text/csv"));
    QCOMPARE(sent[0].rawQuery, QByteArray("dryRun=true&col.liters=1"));
    QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(sent[1].body, bytes);
    QCOMPARE(sent[1].rawQuery, QByteArray("col.liters=1"));
    QCOMPARE(sent[1].header("idempotency-key"), QByteArray("key-1"));
}

// Each row breaks one rule only: the large file has an accepted suffix, and the PDF is just 10
// bytes, so the message shows which check refused it.
void ImportOperationsTest::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("one byte over") << "sürü.xlsx" << qsizetype(importFileLimit + 1)
                                   << "Dosya çok büyük (en çok 10 MB).";
    QTest::newRow("not a spreadsheet") << "sürü.pdf" << qsizetype(10)
                                       << "Yalnızca CSV ya da Excel (.xlsx) dosyası içe aktarılabilir.";
}

// The error text must match exactly, and the stub must have seen no request on the import path,
// which shows that the refusal happens on the client.
void ImportOperationsTest::refusedBeforeSending()
{
    QFETCH(QString, name);
    QFETCH(qsizetype, size);
    QFETCH(QString, error);
    HttpStub stub;
    ApiClient api(stub.origin(), QStringLiteral("tok"));
    ImportOperations ops(api);
    const ImportFile file{name, QByteArray(size, 'a')};
    QCOMPARE(runTask(ops.preview(ImportKind::animals, file, {})).errorText(), error);
    QVERIFY(stub.requests("POST", "/import/animals").isEmpty());
}

// Creates a QCoreApplication, so the test has an event loop but needs no display.
QTEST_GUILESS_MAIN(ImportOperationsTest)
#include "test_import_operations.moc"
