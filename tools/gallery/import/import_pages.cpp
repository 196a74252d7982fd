// Gallery pages of the import wizard: its three steps over a stub that answers the dry run with a
// preview holding faulty rows, and the first step refusing a file that is too big.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "gallery.h"
#include "http_stub.h"
#include "screens/import/import_wizard_screen.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubResponse;

// The mapping gives each field the index of its column in headers, from 0: motherEarTag 5 is
// "Anne". Column 4, "Irk", goes to no field, and farmNo, purpose and status have no column, which
// is allowed since none of them is required. The counts add up to 400, but only eight rows are
// listed: the five faulty ones, matching the error count, then three others. In this raw string \"
// reaches the parser as a JSON escape.
const char* const kPreview = R"({
  "sheets": ["Sürü", "Satılanlar"], "sheet": "Sürü",
  "headers": ["Küpe", "Hayvan No", "Doğum", "Cinsiyet", "Irk", "Anne"],
  "fields": [{"key": "earTagNo", "label": "Küpe No", "required": true},
             {"key": "animalNo", "label": "Hayvan No", "required": false},
             {"key": "farmNo", "label": "Çiftlik No", "required": false},
             {"key": "birthDate", "label": "Doğum Tarihi", "required": true},
             {"key": "gender", "label": "Cinsiyet", "required": true},
             {"key": "purpose", "label": "Amaç", "required": false},
             {"key": "status", "label": "Durum", "required": false},
             {"key": "motherEarTag", "label": "Anne Küpe No", "required": false}],
  "mapping": {"earTagNo": 0, "animalNo": 1, "birthDate": 2, "gender": 3, "motherEarTag": 5},
  "counts": {"add": 380, "update": 15, "unchanged": 0, "error": 5},
  "rows": [
    {"row": 7, "outcome": "hata", "key": "TR340000123",
     "errors": [{"column": "Doğum", "message": "Tarih okunamadı: \"31.02.2020\"."}]},
    {"row": 19, "outcome": "hata", "key": "TR340000135",
     "errors": [{"column": "Cinsiyet", "message": "\"İnek\" anlaşılmadı; Dişi ya da Erkek yazın."},
                {"column": "Anne", "message": "Anne küpe numarası sürüde yok: TR349999999."}]},
    {"row": 54, "outcome": "hata", "key": "",
     "errors": [{"column": "Küpe", "message": "Küpe No boş."}]},
    {"row": 88, "outcome": "hata", "key": "TR340000188",
     "errors": [{"column": "Küpe", "message": "Bu küpe numarası dosyada iki kez var (satır 12)."}]},
    {"row": 131, "outcome": "hata", "key": "TR340000231",
     "errors": [{"column": "Doğum", "message": "Doğum tarihi bugünden sonra olamaz."}]},
    {"row": 2, "outcome": "eklenecek", "key": "TR340000100"},
    {"row": 3, "outcome": "güncellenecek", "key": "TR340000101"},
    {"row": 4, "outcome": "eklenecek", "key": "TR340000102"}],
  "rowsTruncated": false, "applied": false })";

// A file choice that is already made. The path is taken by value so that the coroutine keeps its
// own copy.
QCoro::Task<QString> chosen(QString path) { co_return path; }

// A window (page stack and transient messages) over a stub that answers every dry run alike.
struct ImportWindow : QObject {
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    // Removes its folder when destroyed, so the files made by file() last as long as the window.
    QTemporaryDir dir;
    ImportWizardScreen* screen = nullptr;

    ImportWindow()
    {
        // Ties this object to the window: deleting root also ends the stub, the client and the
        // temporary folder.
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        // Set before any file is taken, since taking one can start the dry run. Every dry run gets
        // this reply, whatever the file holds.
        stub->on("POST", QStringLiteral("/import/animals"), StubResponse::json(200, json::parse(kPreview)));
        screen = new ImportWizardScreen(*api, ImportKind::animals, [](QWidget*) { return chosen(QString()); });
        stack->setFirstPage(screen);
        root->show();
    }

    QString file(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write("Küpe;Hayvan No;Doğum\n");
            // Stretches the file to the wanted size without writing that many bytes. The content
            // is no real workbook, which does not matter because the stub's reply does not depend
            // on it.
            out.resize(size);
        }
        return path;
    }

    // Processes events until the wizard reaches the given step, or gives up after 3 s without an
    // error; the page then shows whichever step it is on.
    void settle(ImportWizardScreen::Step until)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000 && screen->step() != until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
};

QWidget* fileRefused()
{
    auto* window = new ImportWindow;
    // There is no settle here: a refused file leaves the wizard on its first step, so there is no
    // later step to wait for.
    window->screen->takeFile(window->file(QStringLiteral("sürü-2026.xlsx"), 14 * 1024 * 1024));
    return window->root;
}

QWidget* columns()
{
    auto* window = new ImportWindow;
    window->screen->takeFile(window->file(QStringLiteral("sürü-2026.xlsx"), 48 * 1024));
    // The step changes only once the dry run has been answered, and that answer needs events to be
    // processed.
    window->settle(ImportWizardScreen::Step::columns);
    return window->root;
}

QWidget* preview()
{
    auto* window = new ImportWindow;
    window->screen->takeFile(window->file(QStringLiteral("sürü-2026.xlsx"), 48 * 1024));
    // The preview step can only follow the columns step, so the wizard must have got there before
    // it is moved on by hand.
    window->settle(ImportWizardScreen::Step::columns);
    window->screen->showPreviewStep();
    return window->root;
}

// Plain function pointers are enough, as these builders take no arguments. They wait for the
// wizard themselves, so the default settle time does.
const GalleryRegistration pages({
    {QStringLiteral("import_wizard_file_too_big"), &fileRefused},
    {QStringLiteral("import_wizard_columns"), &columns},
    {QStringLiteral("import_wizard_preview"), &preview},
});

}  // namespace
}  // namespace koravel::gallery
