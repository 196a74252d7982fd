// The import wizard: a file is refused or read, only dry runs are sent until "İçe Aktar" is
// confirmed, column and sheet choices go out as the query, the preview and the summary say what the
// service answered, failures show their message, and a closed wizard ignores a late answer.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/api/import_operations.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/import/import_wizard_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_line.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Lets an ImportKind travel as a test data column through addColumn and QFETCH. The macro has to
// stand outside any namespace, hence the full name, and before the first use of the type as a
// column.
Q_DECLARE_METATYPE(koravel::ImportKind)

namespace {

// Stands in for the file dialog: a task that yields the path without waiting for anyone. The path
// comes by value so that the coroutine keeps its own copy; a reference could outlive the caller's
// string.
QCoro::Task<QString> chosen(QString path) { co_return path; }

// The confirmation on screen (an answered one may linger hidden until it is deleted).
ConfirmDialog* shownDialog(const QWidget* screen)
{
    for (ConfirmDialog* dialog : screen->findChildren<ConfirmDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// Builds the service's answer from the query it was asked with, so a test can tell by the counts,
// rows and mapping which request the page is showing. The mapping values are indexes into the
// headers, from 0: birthDate 1 is "Doğum Tarihi".
json answerWith(const QUrlQuery& query, bool applied)
{
    json answer = json::parse(R"({
      "sheets": [], "sheet": "",
      "headers": ["Küpe No", "Doğum Tarihi", "Not"],
      "fields": [{"key": "earTagNo", "label": "Küpe No", "required": true},
                 {"key": "birthDate", "label": "Doğum Tarihi", "required": false}],
      "mapping": {"earTagNo": 0, "birthDate": 1},
      "counts": {"add": 380, "update": 15, "unchanged": 0, "error": 5},
      "rows": [{"row": 7, "outcome": "hata", "key": "TR123",
                "errors": [{"column": "Doğum Tarihi", "message": "Tarih okunamadı"}]},
               {"row": 9, "outcome": "hata", "key": "<b>TR9</b>",
                "errors": [{"column": "Cinsiyet", "message": "<i>Dişi</i> ya da Erkek olmalı."}]},
               {"row": 2, "outcome": "eklenecek", "key": "TR100"}],
      "rowsTruncated": false, "applied": false })");
    // Outside the raw text: moc reads an escaped quote in one as the text's end.
    answer["rows"][0]["errors"][0]["message"] = "Tarih okunamadı: \"31.02.2020\".";
    // With birthDate unmapped its mapping goes, the faulty rows go and the error count falls from
    // 5 to 0. That difference is what lets a test tell this answer from the plain one.
    if (query.queryItemValue(QStringLiteral("col.birthDate")) == QStringLiteral("-1")) {
        answer["mapping"].erase("birthDate");
        answer["counts"]["error"] = 0;
        answer["rows"] = json::array({{{"row", 2}, {"outcome", "eklenecek"}, {"key", "TR100"}}});
    }
    // Sheets are listed just when the query names one, so a plain first request is answered as for
    // a CSV. A test that needs sheets from the start has to set previewAnswer.
    if (query.hasQueryItem(QStringLiteral("sheet"))) {
        answer["sheets"] = json::array({"Sayfa1", "Eski"});
        answer["sheet"] = query.queryItemValue(QStringLiteral("sheet")).toStdString();
    }
    answer["applied"] = applied;
    return answer;
}

// One wizard on a screen stack with its own file and stub service. The member order matters: the
// stub exists before the api that takes its origin, and on the way out the host goes before the
// api its screen uses. The request handler holds this, so a Wizard must stay where it was built.
struct Wizard {
    QTemporaryDir dir;
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    ImportWizardScreen* screen = nullptr;
    QString path;
    std::shared_ptr<TaskResult<QVariant>> closed;  // the wizard's result, pushed over a first page
    // Both overrides are read when a request arrives, so a test can set or reset them between two
    // requests. Reset them after the request they are meant for has been counted, or it gets the
    // built answer.
    std::optional<StubResponse> previewAnswer;     // instead of the built answer
    std::optional<StubResponse> importAnswer;

    ImportKind kind;

    // A size of -1 keeps the three-column text as written; 0 or more cuts or stretches the file to
    // that many bytes, which makes an oversized file without writing its content.
    explicit Wizard(const QString& fileName = QStringLiteral("sürü.csv"), qint64 size = -1,
                    ImportKind importKind = ImportKind::animals) :
        kind(importKind)
    {
        path = dir.filePath(fileName);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("Küpe No;Doğum Tarihi;Not\nTR100;01.02.2020;\n");
            if (size >= 0) file.resize(size);
        }
        file.close();
        // A request without dryRun=true counts as the real import and is answered as applied. The
        // path is not looked at here, so a test that cares about the route has to check it itself.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            const bool dryRun = r.query().queryItemValue(QStringLiteral("dryRun")) == QStringLiteral("true");
            if (dryRun && previewAnswer) return *previewAnswer;
            if (!dryRun && importAnswer) return *importAnswer;
            return StubResponse::json(200, answerWith(r.query(), !dryRun));
        });
        // A local copy, so the chooser holds the path itself and does not reach back into this
        // struct.
        const QString chosenPath = path;
        host.open(new QWidget);
        screen =
            new ImportWizardScreen(api, kind, [chosenPath](QWidget*) { return chosen(chosenPath); });
        // The push ends when the wizard is closed; the result kept here then turns finished and
        // holds the value the wizard closed with.
        closed = startTask(host.stack->push(screen));
    }

    // Splits the requests by whether dryRun is present at all, not by its value, since the real
    // import goes out without it. Requests to another kind's route are not found here.
    QList<StubRequest> imports(bool dryRun) const
    {
        QList<StubRequest> found;
        for (const StubRequest& r : stub.requests("POST", importPath(kind)))
            if (r.query().hasQueryItem(QStringLiteral("dryRun")) == dryRun) found << r;
        return found;
    }

    // Reports a timeout as false and leaves the check to the test: QVERIFY does a plain return
    // from the function it stands in, so it can't be used in a helper with a result.
    bool toColumns()
    {
        clickNamed(screen, QStringLiteral("importChooseFile"));
        return waitUntil([&] { return screen->step() == ImportWizardScreen::Step::columns; });
    }

    // The combo's name ends in the field's key, not its label. It is looked up anew on each call
    // and is null when the field has no combo, as before the columns step.
    QComboBox* combo(const QString& key) const
    {
        return findNamed<QComboBox>(screen, QStringLiteral("importColumn_") + key);
    }

    // Waits for the preview's "İçe Aktar" and presses it: the confirmation it opens, or null.
    ConfirmDialog* pressImport()
    {
        // Starts from the columns step, as it first moves on to the preview. To press "İçe Aktar"
        // again from the preview, click importApply directly.
        clickNamed(screen, QStringLiteral("importToPreview"));
        clickNamed(screen, QStringLiteral("importApply"));
        ConfirmDialog* dialog = nullptr;
        // Each poll stores what it found, so after a timeout the dialog is null and the caller's
        // QVERIFY stops the test before it is used.
        waitUntil([&] { return (dialog = shownDialog(screen)) != nullptr; });
        return dialog;
    }

    QString errorText(const QString& name) const
    {
        auto* line = findNamed<ErrorLine>(screen, name);
        // A hidden line reads as empty, so text left in it from an earlier failure can't satisfy a
        // comparison.
        return line && line->isVisible() ? line->text() : QString();
    }
};

QStringList visibleTexts(const QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name)) {
        if (!label->isVisible()) continue;
        // A label that is not plain text could render markup from the file, yet text() would
        // return the same string either way. The extra entry makes the list differ from the
        // expected one, so the comparison fails.
        if (label->textFormat() != Qt::PlainText) texts << QStringLiteral("<not plain>");
        texts << label->text();
    }
    return texts;
}

}  // namespace

// Every test builds its own Wizard, so no file, request or override carries over from one to the
// next. The slots ending in _data fill the table for the slot of the same name, which then runs
// once for each row.
class ImportWizardTest : public QObject {
    Q_OBJECT
private slots:
    void columnsFromTheDryRun();
    void changedColumnAndSheetGoOutAsQuery();
    void supersededPreviewIsIgnored();
    void previewShowsCountsAndFaultyRows();
    void importOnlyAfterConfirmation();
    void eachKindGoesToItsRoute_data();
    void eachKindGoesToItsRoute();
    void failedImportKeepsItsKey();
    void failuresShowTheirMessages_data();
    void failuresShowTheirMessages();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void closedWhileImportingIgnoresTheAnswer();
};

void ImportWizardTest::columnsFromTheDryRun()
{
    Wizard w;
    QVERIFY(w.toColumns());
    const auto sent = w.imports(true);
    QCOMPARE(sent.size(), 1);
    // The whole query is compared: the first dry run leaves the mapping to the service and sends
    // no column or sheet.
    QCOMPARE(sent[0].rawQuery, QByteArray("dryRun=true"));
    QCOMPARE(sent[0].header("content-type"), QByteArray("text/csv"));
    QVERIFY(sent[0].body.startsWith("Küpe No;"));
    QVERIFY(w.combo("earTagNo"));
    QCOMPARE(w.combo("earTagNo")->currentText(), QStringLiteral("Küpe No"));
    QCOMPARE(w.combo("birthDate")->currentText(), QStringLiteral("Doğum Tarihi"));
    // "(kullanma)" takes index 0, so header n sits at index n + 1: "Doğum Tarihi" is header 1 and
    // entry 2.
    QCOMPARE(w.combo("birthDate")->itemText(0), QStringLiteral("(kullanma)"));
    QCOMPARE(w.combo("birthDate")->accessibleName(), QStringLiteral("Doğum Tarihi"));
    QVERIFY(shownNamed(w.screen, QStringLiteral("importRequired_earTagNo")));
    // For an optional field the mark must not exist at all, hidden or not; the sheet choice below
    // may exist as long as it isn't shown.
    QVERIFY(!findNamed<QWidget>(w.screen, QStringLiteral("importRequired_birthDate")));
    QVERIFY(!shownNamed(w.screen, QStringLiteral("importSheet")));  // a CSV has no sheets
    QVERIFY(textOf(w.screen, QStringLiteral("importFileName")).startsWith(QStringLiteral("sürü.csv · ")));
}

void ImportWizardTest::changedColumnAndSheetGoOutAsQuery()
{
    Wizard w(QStringLiteral("sürü.xlsx"));
    // The first request names no sheet, so the built answer would list none. This one is made as
    // if Sayfa1 had been asked for; after the reset below, answers follow the query again.
    w.previewAnswer = StubResponse::json(200, answerWith(QUrlQuery(QStringLiteral("sheet=Sayfa1")), false));
    QVERIFY(w.toColumns());
    w.previewAnswer.reset();
    QCOMPARE(w.imports(true)[0].header("content-type"),
             QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    QVERIFY(shownNamed(w.screen, QStringLiteral("importSheet")));

    // "(kullanma)" chosen from the keyboard: the service is asked again with the column unmapped.
    w.combo("birthDate")->setFocus();
    QTest::keyClick(w.combo("birthDate"), Qt::Key_Home);
    QTRY_COMPARE(w.imports(true).size(), 2);
    // The sheet comes from the answer and goes back with the next request, while of the columns
    // just the changed one is sent: earTagNo keeps its proposal and is left out.
    QCOMPARE(w.imports(true)[1].rawQuery, QByteArray("dryRun=true&sheet=Sayfa1&col.birthDate=-1"));
    // The request is counted before its answer is shown. The enabled button marks the answer's
    // arrival, and from then on the combo reflects it.
    QTRY_VERIFY(findNamed<QPushButton>(w.screen, QStringLiteral("importToPreview"))->isEnabled());
    QCOMPARE(w.combo("birthDate")->currentIndex(), 0);

    // Another sheet: its columns are proposed anew, so the earlier choice is not sent.
    auto* sheet = findNamed<QComboBox>(w.screen, QStringLiteral("importSheet"));
    sheet->setFocus();
    // End picks the last sheet, which is "Eski" of the two.
    QTest::keyClick(sheet, Qt::Key_End);
    QTRY_COMPARE(w.imports(true).size(), 3);
    QCOMPARE(w.imports(true)[2].rawQuery, QByteArray("dryRun=true&sheet=Eski"));
    QVERIFY(w.imports(false).isEmpty());
}

void ImportWizardTest::supersededPreviewIsIgnored()
{
    Wizard w;
    QVERIFY(w.toColumns());
    // The first change is answered late; the second one, answered at once, is what the page keeps.
    w.previewAnswer =
        StubResponse::json(200, answerWith(QUrlQuery(QStringLiteral("col.birthDate=-1")), false)).delayed(300);
    w.combo("birthDate")->setFocus();
    QTest::keyClick(w.combo("birthDate"), Qt::Key_Home);
    // The first request must have reached the stub before the override is dropped, or it too would
    // be answered at once and nothing would come late.
    QTRY_COMPARE(w.imports(true).size(), 2);
    w.previewAnswer.reset();
    QTest::keyClick(w.combo("birthDate"), Qt::Key_End);
    QTRY_COMPARE(w.imports(true).size(), 3);
    // End picks "Not", entry 3 of the combo, which is header 2 in the query.
    QCOMPARE(w.imports(true)[2].rawQuery, QByteArray("dryRun=true&col.birthDate=2"));
    QTRY_VERIFY(findNamed<QPushButton>(w.screen, QStringLiteral("importToPreview"))->isEnabled());
    clickNamed(w.screen, QStringLiteral("importToPreview"));
    QCOMPARE(textOf(w.screen, QStringLiteral("importCounts")),
             QStringLiteral("380 eklenecek, 15 güncellenecek, 5 hatalı"));
    // Long after the late answer came, the page still shows the newer one.
    QTest::qWait(400);
    // The wait of 400 ms outlasts the 300 ms delay, which began earlier still. Had the late answer
    // been taken, its error count of 0 would have replaced the 5 here.
    QCOMPARE(textOf(w.screen, QStringLiteral("importCounts")),
             QStringLiteral("380 eklenecek, 15 güncellenecek, 5 hatalı"));
    // The newer answer maps birthDate to header 1, so the combo stands at entry 2 although entry 3
    // was picked. The late answer, with no mapping for it, would have put it at 0.
    QCOMPARE(w.combo("birthDate")->currentIndex(), 2);
}

void ImportWizardTest::previewShowsCountsAndFaultyRows()
{
    Wizard w;
    QVERIFY(w.toColumns());
    clickNamed(w.screen, QStringLiteral("importToPreview"));
    QCOMPARE(w.screen->step(), ImportWizardScreen::Step::preview);
    QCOMPARE(textOf(w.screen, QStringLiteral("importCounts")),
             QStringLiteral("380 eklenecek, 15 güncellenecek, 5 hatalı"));
    // Rows keep the order of the answer (7, 9, 2) and are not sorted. A faulty row leaves its
    // outcome out, as its errors follow, and markup in a key stays readable as typed.
    QCOMPARE(visibleTexts(w.screen, QStringLiteral("importRowHead")),
             QStringList({"Satır 7 · TR123", "Satır 9 · <b>TR9</b>", "Satır 2 · TR100 · eklenecek"}));
    QCOMPARE(
        visibleTexts(w.screen, QStringLiteral("importRowError")),
        QStringList({"Doğum Tarihi: Tarih okunamadı: \"31.02.2020\".", "Cinsiyet: <i>Dişi</i> ya da Erkek olmalı."}));
    QVERIFY(w.imports(false).isEmpty());
}

void ImportWizardTest::importOnlyAfterConfirmation()
{
    Wizard w;
    QVERIFY(w.toColumns());
    ConfirmDialog* dialog = w.pressImport();
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(),
             QStringLiteral("380 kayıt eklenecek, 15 kayıt güncellenecek. Hatalı 5 satır atlanacak."));
    QVERIFY(w.imports(false).isEmpty());  // nothing written while the farmer decides
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // The answered dialog must be gone from view first, or the search after the next click could
    // return it instead of the new one.
    QTRY_VERIFY(!shownDialog(w.screen));
    QCOMPARE(w.screen->step(), ImportWizardScreen::Step::preview);
    QVERIFY(w.imports(false).isEmpty());

    // The wizard is still on the preview, so pressImport, which begins on the columns step,
    // doesn't fit here.
    clickNamed(w.screen, QStringLiteral("importApply"));
    QTRY_VERIFY((dialog = shownDialog(w.screen)) != nullptr);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(shownNamed(w.screen, QStringLiteral("importSummary")));
    QCOMPARE(textOf(w.screen, QStringLiteral("importSummary")),
             QStringLiteral("380 hayvan eklendi, 15 güncellendi, 5 satır atlandı."));
    const auto imports = w.imports(false);
    QCOMPARE(imports.size(), 1);
    // An import without dryRun and without column choices, as none were changed. Its body must
    // equal the one previewed, so that what is written is what the farmer saw.
    QVERIFY(imports[0].rawQuery.isEmpty());
    QVERIFY(!imports[0].header("idempotency-key").isEmpty());
    QCOMPARE(imports[0].body, w.imports(true)[0].body);

    // "Tamam" closes the wizard with true, so the list reloads.
    clickNamed(w.screen, QStringLiteral("importDone"));
    // Closing ends the push a little later, so its value is read once the result is finished.
    QTRY_VERIFY(w.closed->finished);
    QCOMPARE(w.closed->value, std::optional<QVariant>(true));
}

void ImportWizardTest::eachKindGoesToItsRoute_data()
{
    QTest::addColumn<ImportKind>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("summary");
    // Animals are covered by the other tests. The routes are written out here instead of taken
    // from importPath, so a wrong route there is noticed.
    QTest::newRow("milk days") << ImportKind::milkYield << "/import/milk-yield" << "Süt Kayıtlarını İçe Aktar"
                               << "380 süt kaydı eklendi, 15 güncellendi, 5 satır atlandı.";
    QTest::newRow("expenses") << ImportKind::expenses << "/import/expenses" << "Giderleri İçe Aktar"
                              << "380 gider eklendi, 15 güncellendi, 5 satır atlandı.";
}

void ImportWizardTest::eachKindGoesToItsRoute()
{
    QFETCH(ImportKind, kind);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, summary);
    Wizard w(QStringLiteral("defter.csv"), -1, kind);
    QCOMPARE(w.screen->title(), title);
    QVERIFY(w.toColumns());
    ConfirmDialog* dialog = w.pressImport();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(shownNamed(w.screen, QStringLiteral("importSummary")));
    QCOMPARE(textOf(w.screen, QStringLiteral("importSummary")), summary);
    // Counted by the literal path, because imports() asks importPath and would agree with a wrong
    // one. The total below rules out requests to any other route.
    QCOMPARE(w.stub.requests("POST", path).size(), 2);  // the dry run and the import
    QCOMPARE(w.stub.requests().size(), 2);
}

void ImportWizardTest::failedImportKeepsItsKey()
{
    Wizard w;
    w.importAnswer = StubResponse::json(500, {{"message", "Veritabanına yazılamadı."}});
    QVERIFY(w.toColumns());
    ConfirmDialog* dialog = w.pressImport();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(w.errorText(QStringLiteral("importApplyError")),
                 QStringLiteral("İçe aktarılamadı: Exception: Veritabanına yazılamadı."));
    QCOMPARE(w.screen->step(), ImportWizardScreen::Step::preview);

    // From here the stub accepts the import, so the second try differs from the first by its
    // answer alone.
    w.importAnswer.reset();
    clickNamed(w.screen, QStringLiteral("importApply"));
    QTRY_VERIFY((dialog = shownDialog(w.screen)) != nullptr);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_VERIFY(shownNamed(w.screen, QStringLiteral("importSummary")));
    const auto imports = w.imports(false);
    QCOMPARE(imports.size(), 2);
    // A failed answer doesn't prove that nothing was written. With the same key the service can
    // recognise the second try as the same import; a new key would make it look like another one.
    QCOMPARE(imports[1].header("idempotency-key"), imports[0].header("idempotency-key"));
}

void ImportWizardTest::failuresShowTheirMessages_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("required column missing")
        << StubResponse::json(400, {{"message", "Zorunlu sütun bulunamadı: Küpe No."}, {"field", "mapping"}})
        << "Dosya okunamadı: Exception: Zorunlu sütun bulunamadı: Küpe No.";
    QTest::newRow("unreadable file") << StubResponse::json(400, {{"message", "Dosya bir Excel tablosu değil."}})
                                     << "Dosya okunamadı: Exception: Dosya bir Excel tablosu değil.";
    QTest::newRow("too many rows") << StubResponse::json(413, {{"message", "Dosyada en çok 20.000 satır olabilir."}})
                                   << "Dosya okunamadı: Exception: Dosyada en çok 20.000 satır olabilir.";
    // A body that is not JSON has no message to show, so the status is named in a general sentence
    // and the HTML stays off the page.
    QTest::newRow("proxy page") << StubResponse::text(413, "<html>too large</html>", "text/html")
                                << "Dosya okunamadı: Exception: Sunucu beklenmeyen bir yanıt verdi (HTTP 413). "
                                   "Lütfen biraz sonra tekrar deneyin.";
}

void ImportWizardTest::failuresShowTheirMessages()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, shown);
    Wizard w;
    w.previewAnswer = answer;
    clickNamed(w.screen, QStringLiteral("importChooseFile"));
    QTRY_COMPARE(w.errorText(QStringLiteral("importFileError")), shown);
    QCOMPARE(w.screen->step(), ImportWizardScreen::Step::file);

    // The same refusal after a change of columns is said on the columns step, which stays usable.
    w.previewAnswer.reset();
    // The first failure left the wizard on the file step with its button working, so the same file
    // can be chosen again.
    clickNamed(w.screen, QStringLiteral("importChooseFile"));
    QTRY_COMPARE(w.screen->step(), ImportWizardScreen::Step::columns);
    w.previewAnswer = answer;
    w.combo("earTagNo")->setFocus();
    QTest::keyClick(w.combo("earTagNo"), Qt::Key_Home);
    // The service's message stays the same and the lead-in alone changes: "Dosya okunamadı: "
    // becomes "Önizleme alınamadı: ".
    QTRY_COMPARE(w.errorText(QStringLiteral("importColumnsError")),
                 QString(shown).replace(QStringLiteral("Dosya okunamadı: "), QStringLiteral("Önizleme alınamadı: ")));
    // Without a valid preview of the current columns there is nothing to go on to, so the button
    // stays off until a dry run succeeds.
    QVERIFY(!findNamed<QPushButton>(w.screen, QStringLiteral("importToPreview"))->isEnabled());
    QVERIFY(w.imports(false).isEmpty());
}

void ImportWizardTest::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("shown");
    // The smallest size that is refused. The cast matters, as a value's type has to match its
    // qint64 column exactly.
    QTest::newRow("one byte over 10 MB") << "büyük.csv" << qint64(importFileLimit + 1)
                                         << "Dosya çok büyük (en çok 10 MB).";
    // The file holds the same text as the CSV that other tests get through with, so the refusal
    // rests on the name's ending.
    QTest::newRow("not a spreadsheet") << "sürü.ods" << qint64(-1)
                                       << "Yalnızca CSV ya da Excel (.xlsx) dosyası içe aktarılabilir.";
}

void ImportWizardTest::refusedBeforeSending()
{
    QFETCH(QString, fileName);
    QFETCH(qint64, size);
    QFETCH(QString, shown);
    Wizard w(fileName, size);
    clickNamed(w.screen, QStringLiteral("importChooseFile"));
    QTRY_COMPARE(w.errorText(QStringLiteral("importFileError")), shown);
    // Checked after the message is up, when the wizard has made its decision, so an empty list
    // means the file was refused without asking the service.
    QVERIFY(w.stub.requests().isEmpty());
    QCOMPARE(w.screen->step(), ImportWizardScreen::Step::file);
}

void ImportWizardTest::closedWhileImportingIgnoresTheAnswer()
{
    auto w = std::make_unique<Wizard>();
    w->importAnswer = StubResponse::json(200, answerWith({}, true)).delayed(150);
    QVERIFY(w->toColumns());
    ConfirmDialog* dialog = w->pressImport();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    // The import must have reached the stub before the wizard is closed, or there would be no
    // answer under way to ignore.
    QTRY_COMPARE(w->imports(false).size(), 1);
    QVERIFY(shownNamed(w->screen, QStringLiteral("importBusy")));
    w->host.stack->close(w->screen);  // closed mid-upload
    // Counted after the close, so a request sent on account of the late answer would raise the
    // number. The 300 ms wait is twice the answer's delay of 150 ms.
    const int sent = int(w->stub.requests().size());
    QTest::qWait(300);  // the held answer arrives; the wizard's coroutine must stop at its ticket
    QCOMPARE(int(w->stub.requests().size()), sent);
}

QTEST_MAIN(ImportWizardTest)
#include "test_import_wizard.moc"
