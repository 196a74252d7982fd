#pragma once
// Bringing a spreadsheet into the farm in three steps on one page: "Dosya Seç" (a CSV or XLSX file,
// refused before sending when it is larger than 10 MB), "Sütunlar" (the service's proposal of which
// column holds which field; every change asks the service again) and "Önizleme" (what would be
// added, updated and skipped, with every faulty row). Until the farmer confirms "İçe Aktar" only dry
// runs are sent; then the import runs once, under one Idempotency-Key for every try, and the page
// says what happened. "Tamam" closes the page with true.
#include <QCoro/QCoroTask>
#include <optional>

#include "core/api/idempotency_key.h"
#include "core/api/import_operations.h"
#include "screens/import/import_file_chooser.h"
#include "ui_kit/page.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace koravel {

class ApiClient;
class ErrorLine;

class ImportWizardScreen : public Page {
    Q_OBJECT

public:
    enum class Step { file, columns, preview, result };

    // `chooseFile` defaults to the desktop's file dialog.
    ImportWizardScreen(ApiClient& api, ImportKind kind, ChooseImportFile chooseFile = {}, QWidget* parent = nullptr);

    Step step() const { return _step; }
    // Takes the file at `path` as if it had been chosen (the gallery's way in).
    void takeFile(const QString& path);
    // Goes to the preview of the last answer (the gallery's way to the third step).
    void showPreviewStep();

private:
    QWidget* _buildFileStep();
    QWidget* _buildColumnsStep();
    QWidget* _buildPreviewStep();
    QWidget* _buildResultStep();

    QCoro::Task<> _chooseFile();
    QCoro::Task<> _preview();
    QCoro::Task<> _confirmAndImport();
    void _showStep(Step step);
    void _setPreviewing(bool previewing);
    void _renderColumns();
    void _renderPreview();
    void _close();

    ApiClient& _api;
    ImportKind _kind;
    ChooseImportFile _chooseFileFn;
    ImportOperations _imports;

    Step _step = Step::file;
    std::optional<ImportFile> _file;
    ImportChoice _choice;
    std::optional<ImportAnswer> _answer;  // of the current choice; none while it is asked for or failed
    QStringList _shownHeaders;            // the combos as built, rebuilt only when the file's columns change
    QStringList _shownSheets;
    bool _previewing = false;
    bool _importing = false;
    IdempotencyKey _importKey;
    int _loads = 0;

    QLabel* _stepTitle;
    QStackedWidget* _steps;

    QPushButton* _choose;
    QLabel* _fileName;
    QLabel* _fileBusy;
    ErrorLine* _fileError;

    QWidget* _sheetRow;
    QComboBox* _sheet;
    QGridLayout* _columnGrid;
    QLabel* _columnsBusy;
    ErrorLine* _columnsError;
    QPushButton* _toPreview;

    QLabel* _counts;
    QVBoxLayout* _rowsColumn;
    ErrorLine* _importError;
    QPushButton* _import;

    QWidget* _importBusy;
    QLabel* _summary;
    QPushButton* _done;
};

}  // namespace koravel
