/*
 * Leads the farmer through picking a spreadsheet, matching its columns, checking a preview and
 * applying the import. takeFile reads the file into memory and starts _preview, which sends the
 * file and _choice to the service and draws both the columns and the preview step from the one
 * _answer. A change of sheet or column alters _choice and runs _preview again. _confirmAndImport
 * then sends the same file and choice to apply. The import key is kept over a failed try and
 * marked saved after a finished import or when another file is taken.
 */
#include "screens/import/import_wizard_screen.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/card.h"
#include "ui_kit/clear_layout.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_line.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// The text switches here have no default case, so a compiler that warns about unhandled enum
// values can point out a new kind. A value outside the cases gives an empty text.
QString _title(ImportKind kind)
{
    switch (kind) {
    case ImportKind::animals:
        return QObject::tr("Hayvanları İçe Aktar");
    case ImportKind::milkYield:
        return QObject::tr("Süt Kayıtlarını İçe Aktar");
    case ImportKind::expenses:
        return QObject::tr("Giderleri İçe Aktar");
    }
    return {};
}

// The columns the service knows, as the farmer's sheet may name them.
QString _expectedColumns(ImportKind kind)
{
    switch (kind) {
    case ImportKind::animals:
        return QObject::tr("Küpe No, Hayvan No, Çiftlik No, Doğum Tarihi, Cinsiyet (Dişi/Erkek), Amaç (Damızlık/Besi), "
                           "Durum (Yaşıyor/Satıldı/Öldü), Anne Küpe No");
    case ImportKind::milkYield:
        return QObject::tr("Tarih, Süt (L), Litre Fiyatı (₺), Yağ (%), Protein (%), Hayvan Sayısı, Not");
    case ImportKind::expenses:
        return QObject::tr("Tarih, Kategori, Tutar (₺), Açıklama");
    }
    return {};
}

// "hayvan", "süt kaydı", "gider": what one imported row becomes.
QString _recordNoun(ImportKind kind)
{
    switch (kind) {
    case ImportKind::animals:
        return QObject::tr("hayvan");
    case ImportKind::milkYield:
        return QObject::tr("süt kaydı");
    case ImportKind::expenses:
        return QObject::tr("gider");
    }
    return {};
}

QString _outcomeWord(ImportOutcome outcome)
{
    switch (outcome) {
    case ImportOutcome::add:
        return QObject::tr("eklenecek");
    case ImportOutcome::update:
        return QObject::tr("güncellenecek");
    case ImportOutcome::unchanged:
        return QObject::tr("değişmeyecek");
    case ImportOutcome::error:
        return QObject::tr("hatalı");
    }
    return {};
}

// "380 eklenecek, 15 güncellenecek, 5 hatalı" ("değişmeyecek" only when there are such rows).
QString _countsLine(const ImportCounts& c)
{
    // Zeros are written out except for unchanged rows: 3 rows to add and nothing else reads "3
    // eklenecek, 0 güncellenecek, 0 hatalı".
    QStringList parts{QObject::tr("%1 eklenecek").arg(c.add), QObject::tr("%1 güncellenecek").arg(c.update)};
    if (c.unchanged > 0) parts << QObject::tr("%1 değişmeyecek").arg(c.unchanged);
    parts << QObject::tr("%1 hatalı").arg(c.error);
    return parts.join(QStringLiteral(", "));
}

// With 380 to add, 15 to update and 5 faulty: "380 kayıt eklenecek, 15 kayıt güncellenecek. Hatalı
// 5 satır atlanacak." The second sentence is left out when no row is faulty.
QString _confirmLine(const ImportCounts& c)
{
    QString line = QObject::tr("%1 kayıt eklenecek, %2 kayıt güncellenecek.").arg(c.add).arg(c.update);
    if (c.error > 0) line += QObject::tr(" Hatalı %1 satır atlanacak.").arg(c.error);
    return line;
}

// For 380 added animals, 15 updated and 5 faulty rows: "380 hayvan eklendi, 15 güncellendi, 5
// satır atlandı." The full stop comes last so that it follows the optional part.
QString _summaryLine(ImportKind kind, const ImportCounts& c)
{
    QString line = QObject::tr("%1 %2 eklendi, %3 güncellendi").arg(c.add).arg(_recordNoun(kind)).arg(c.update);
    if (c.error > 0) line += QObject::tr(", %1 satır atlandı").arg(c.error);
    return line + QLatin1Char('.');
}

QString _fileSize(qint64 bytes)
{
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // Units step by 1024 and the decimal sign is the Turkish comma, whatever the system's
    // language: 1536 bytes come out as 1,5 of the kilobyte unit.
    return turkish.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QLabel* _plain(const QString& text, const QString& objectName, TextRole role, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // These labels also carry file names, cell values and service messages. As plain text, a value
    // such as "<b>1</b>" shows as typed instead of being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

QPushButton* _button(const QString& text, const QString& objectName, ButtonKind kind)
{
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    setButtonKind(button, kind);
    button->setMinimumWidth(120);
    return button;
}

// The buttons have no parent yet; they get one when the caller adds this row to its card's layout.
// The leading stretch pushes them to the right.
QHBoxLayout* _buttonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

// Hands back the card's layout through `column`, so a step's builder can fill it and return the
// card itself.
Card* _card(QVBoxLayout*& column)
{
    auto* card = new Card;
    column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(12);
    return card;
}

// One row of the preview: "Satır 7 · TR123" and, for a faulty row, each reason on its own line.
QWidget* _rowWidget(const ImportRow& row)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("importRow_%1").arg(row.row));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    QString head = QObject::tr("Satır %1").arg(row.row);
    if (!row.key.isEmpty()) head += QStringLiteral(" · ") + row.key;
    // A faulty row goes without its outcome word, as it stands under the heading for faulty rows
    // and lists its reasons below. A row to add reads "Satır 7 · TR123 · eklenecek".
    if (row.outcome != ImportOutcome::error) head += QStringLiteral(" · ") + _outcomeWord(row.outcome);
    column->addWidget(_plain(head, QStringLiteral("importRowHead"), TextRole::SmallStrong, widget));
    // An error that names a column reads "column: message"; one without shows the message alone.
    for (const ImportCellError& error : row.errors) {
        const QString text =
            error.column.isEmpty() ? error.message : error.column + QStringLiteral(": ") + error.message;
        column->addWidget(_plain(text, QStringLiteral("importRowError"), TextRole::ErrorNotice, widget));
    }
    return widget;
}

}  // namespace

// An empty chooser falls back to the file dialog, so _chooseFileFn can be called without a check.
ImportWizardScreen::ImportWizardScreen(ApiClient& api, ImportKind kind, ChooseImportFile chooseFile, QWidget* parent) :
    Page(_title(kind), QStringLiteral("importWizardScreen"), parent), _api(api), _kind(kind),
    _chooseFileFn(chooseFile ? std::move(chooseFile) : ChooseImportFile(&chooseImportFileFromDisk)), _imports(api)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 13, 0);
    column->setSpacing(16);
    _stepTitle = _plain(QString(), QStringLiteral("importStepTitle"), TextRole::Headline, content);
    column->addWidget(_stepTitle);
    _steps = new QStackedWidget(content);
    // The pages have to be added in the order of the Step values, because _showStep casts a Step
    // to a stack index. All four must exist before the first _showStep call below.
    _steps->addWidget(_buildFileStep());
    _steps->addWidget(_buildColumnsStep());
    _steps->addWidget(_buildPreviewStep());
    _steps->addWidget(_buildResultStep());
    column->addWidget(_steps);
    column->addStretch(1);
    setContent(content, Width::Form);
    _showStep(Step::file);
    _choose->setFocus();
}

// The file name, the busy note and the error line stay out of sight until takeFile or _preview has
// something to say.
QWidget* ImportWizardScreen::_buildFileStep()
{
    QVBoxLayout* column = nullptr;
    Card* card = _card(column);
    column->addWidget(_plain(tr("Excel (.xlsx) ya da CSV dosyanızı seçin. İlk satırda sütun adları olmalı; "
                                "tanınan sütunlar:"),
                             QStringLiteral("importIntro"), TextRole::Body, card));
    column->addWidget(_plain(_expectedColumns(_kind), QStringLiteral("importExpectedColumns"), TextRole::Small, card));
    column->addWidget(_plain(tr("En çok 10 MB. Bir sonraki adımda sütunları eşleştirebilirsiniz; "
                                "onaylamadan hiçbir kayıt yazılmaz."),
                             QStringLiteral("importFileNote"), TextRole::Caption, card));
    _fileName = _plain(QString(), QStringLiteral("importFileName"), TextRole::Emphasis, card);
    _fileName->hide();
    column->addWidget(_fileName);
    _fileBusy = _plain(tr("Dosya okunuyor…"), QStringLiteral("importFileBusy"), TextRole::Muted, card);
    _fileBusy->hide();
    column->addWidget(_fileBusy);
    _fileError = new ErrorLine(QStringLiteral("importFileError"), card);
    column->addWidget(_fileError);
    _choose = _button(tr("Dosya Seç…"), QStringLiteral("importChooseFile"), ButtonKind::Filled);
    column->addLayout(_buttonRow({_choose}));
    connect(_choose, &QPushButton::clicked, this, [this] { start(this, _chooseFile()); });
    return card;
}

QWidget* ImportWizardScreen::_buildColumnsStep()
{
    QVBoxLayout* column = nullptr;
    Card* card = _card(column);
    column->addWidget(_plain(tr("Her bilgi için dosyanızdaki sütunu seçin. Okunmayacak bilgiler için "
                                "\"(kullanma)\" seçin."),
                             QStringLiteral("importColumnsIntro"), TextRole::Body, card));
    _sheetRow = new QWidget(card);
    auto* sheetLine = new QHBoxLayout(_sheetRow);
    sheetLine->setContentsMargins(0, 0, 0, 0);
    auto* sheetLabel = _plain(tr("Sayfa"), QStringLiteral("importSheetLabel"), TextRole::Strong, _sheetRow);
    _sheet = new QComboBox(_sheetRow);
    _sheet->setObjectName(QStringLiteral("importSheet"));
    _sheet->setAccessibleName(tr("Sayfa"));
    sheetLabel->setBuddy(_sheet);
    sheetLine->addWidget(sheetLabel);
    sheetLine->addWidget(_sheet, 1);
    // Stays hidden until an answer lists sheets; _renderColumns decides that for each answer.
    _sheetRow->hide();
    column->addWidget(_sheetRow);
    // QComboBox sends `activated` only for the user's own choice, not when code fills the list or
    // sets the index. _renderColumns can therefore update the combos without starting another
    // preview.
    connect(_sheet, &QComboBox::activated, this, [this](int index) {
        _choice.sheet = _sheet->itemText(index);
        // Another sheet has other columns: the service proposes them anew.
        _choice.columns.clear();
        start(this, _preview());
    });

    auto* grid = new QWidget(card);
    _columnGrid = new QGridLayout(grid);
    _columnGrid->setContentsMargins(0, 0, 0, 0);
    _columnGrid->setHorizontalSpacing(12);
    _columnGrid->setVerticalSpacing(8);
    // Column 0 holds the field's label, 1 the mark for a required field and 2 the combo, which
    // takes the spare width.
    _columnGrid->setColumnStretch(2, 1);
    column->addWidget(grid);

    _columnsBusy = _plain(tr("Önizleme hazırlanıyor…"), QStringLiteral("importColumnsBusy"), TextRole::Muted, card);
    _columnsBusy->hide();
    column->addWidget(_columnsBusy);
    _columnsError = new ErrorLine(QStringLiteral("importColumnsError"), card);
    column->addWidget(_columnsError);
    auto* back = _button(tr("Geri"), QStringLiteral("importColumnsBack"), ButtonKind::Outlined);
    _toPreview = _button(tr("Devam"), QStringLiteral("importToPreview"), ButtonKind::Filled);
    column->addLayout(_buttonRow({back, _toPreview}));
    connect(back, &QPushButton::clicked, this, [this] { _showStep(Step::file); });
    connect(_toPreview, &QPushButton::clicked, this, [this] { showPreviewStep(); });
    return card;
}

QWidget* ImportWizardScreen::_buildPreviewStep()
{
    QVBoxLayout* column = nullptr;
    Card* card = _card(column);
    _counts = _plain(QString(), QStringLiteral("importCounts"), TextRole::Figure, card);
    column->addWidget(_counts);
    // The rows get a widget and layout of their own, so _renderPreview can clear them for each
    // answer without touching the counts, the error line or the buttons.
    auto* rows = new QWidget(card);
    _rowsColumn = new QVBoxLayout(rows);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(4);
    column->addWidget(rows);
    _importError = new ErrorLine(QStringLiteral("importApplyError"), card);
    column->addWidget(_importError);
    auto* back = _button(tr("Geri"), QStringLiteral("importPreviewBack"), ButtonKind::Outlined);
    _import = _button(tr("İçe Aktar"), QStringLiteral("importApply"), ButtonKind::Filled);
    column->addLayout(_buttonRow({back, _import}));
    connect(back, &QPushButton::clicked, this, [this] { _showStep(Step::columns); });
    connect(_import, &QPushButton::clicked, this, [this] { start(this, _confirmAndImport()); });
    return card;
}

// One page serves both the running import and its result: _confirmAndImport shows the busy line
// first and then swaps it for the summary and the closing button.
QWidget* ImportWizardScreen::_buildResultStep()
{
    QVBoxLayout* column = nullptr;
    Card* card = _card(column);
    _importBusy = new QWidget(card);
    _importBusy->setObjectName(QStringLiteral("importBusy"));
    auto* busyLine = new QHBoxLayout(_importBusy);
    busyLine->setContentsMargins(0, 0, 0, 0);
    busyLine->addWidget(new BusyIndicator(28, _importBusy));
    busyLine->addWidget(_plain(tr("İçe aktarılıyor…"), QStringLiteral("importBusyText"), TextRole::Body, _importBusy),
                        1);
    column->addWidget(_importBusy);
    _summary = _plain(QString(), QStringLiteral("importSummary"), TextRole::Success, card);
    _summary->hide();
    column->addWidget(_summary);
    _done = _button(tr("Tamam"), QStringLiteral("importDone"), ButtonKind::Filled);
    _done->hide();
    column->addLayout(_buttonRow({_done}));
    connect(_done, &QPushButton::clicked, this, [this] { _close(); });
    return card;
}

void ImportWizardScreen::_showStep(Step step)
{
    _step = step;
    _steps->setCurrentIndex(int(step));
    // The stack takes the height of the step on screen, not of its tallest step.
    for (int i = 0; i < _steps->count(); ++i)
        _steps->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                         i == int(step) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // A page with an Ignored height adds nothing to the stack's size hint, so the stack can shrink
    // again when the farmer goes from a long preview back to a short step.
    _steps->adjustSize();
    switch (step) {
    case Step::file:
        _stepTitle->setText(tr("Adım 1 / 3 · Dosya Seç"));
        break;
    case Step::columns:
        _stepTitle->setText(tr("Adım 2 / 3 · Sütunlar"));
        break;
    case Step::preview:
        _stepTitle->setText(tr("Adım 3 / 3 · Önizleme"));
        break;
    // The result is not counted as a step: the headings end at 3 / 3 and this one has no number.
    case Step::result:
        _stepTitle->setText(tr("İçe Aktarma"));
        break;
    }
}

// Checks the file from cheap to costly: its name, its size on disk, whether it opens, then the
// bytes read. Only a file that passes them all replaces _file and starts a preview; a refused one
// leaves the earlier file and choice as they were.
void ImportWizardScreen::takeFile(const QString& path)
{
    _fileError->setError(std::nullopt);
    const QFileInfo info(path);
    _fileName->setText(info.fileName() + QStringLiteral(" · ") + _fileSize(info.size()));
    _fileName->show();
    if (importContentType(info.fileName()).isEmpty())
        return _fileError->setError(tr("Yalnızca CSV ya da Excel (.xlsx) dosyası içe aktarılabilir."));
    // Refused before it is read or sent.
    if (info.size() > importFileLimit) return _fileError->setError(importFileTooLargeMessage());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return _fileError->setError(tr("Dosya açılamadı: ") + file.errorString());
    // At most 10 MiB from a local disk: read at once.
    ImportFile read{info.fileName(), file.read(importFileLimit + 1)};
    // The read asks for one byte more than the limit, so a file that grew after the size check is
    // caught here: exactly importFileLimit bytes pass, one more is refused.
    if (read.bytes.size() > importFileLimit) return _fileError->setError(importFileTooLargeMessage());
    _file = std::move(read);
    // The sheet and columns chosen belong to the old file. Forgetting what was shown also makes
    // _renderColumns build the grid anew, even when the new file has the same headers.
    _choice = {};
    _shownHeaders.clear();
    _shownSheets.clear();
    _importKey.saved();  // another file is another import
    start(this, _preview());
}

// Ignored while a preview is on its way. An empty path means the dialog was closed without a
// choice, and the wizard then stays as it is.
QCoro::Task<> ImportWizardScreen::_chooseFile()
{
    const LoadTicket t(this);
    if (_previewing) co_return;
    const QString path = co_await _chooseFileFn(this);
    if (!t || path.isEmpty()) co_return;
    takeFile(path);
}

// The busy note goes to the step on screen, so _step has to be right when this is called with
// true; with false both notes hide.
void ImportWizardScreen::_setPreviewing(bool previewing)
{
    _previewing = previewing;
    _choose->setEnabled(!previewing);
    _fileBusy->setVisible(previewing && _step == Step::file);
    _columnsBusy->setVisible(previewing && _step == Step::columns);
    // Going on needs a finished answer. _preview stores it before it calls this with false, and
    // after a failure _answer is empty, so the button stays off.
    _toPreview->setEnabled(!previewing && _answer.has_value());
}

// Asks the service how it reads the file under the current choice, then redraws both later steps
// from the answer. Without a file there is nothing to ask.
QCoro::Task<> ImportWizardScreen::_preview()
{
    if (!_file) co_return;
    // A newer choice supersedes the answer still on its way.
    const LoadTicket t(this, _loads);
    // The old answer is dropped before the wait, so showPreviewStep and _confirmAndImport cannot
    // go on with counts that belong to an earlier choice.
    _answer.reset();
    _fileError->setError(std::nullopt);
    _columnsError->setError(std::nullopt);
    _setPreviewing(true);
    // The request works on copies, because _file and _choice may change while it is on its way.
    const ImportFile file = *_file;
    const ImportChoice choice = _choice;
    const Outcome<ImportAnswer> answer = co_await attempt(_imports.preview(_kind, file, choice));
    // A superseded run leaves without touching the busy state, which now belongs to the newer run.
    if (!t) co_return;
    if (!answer) {
        _setPreviewing(false);
        // Before any columns are known there is nothing to map: the file step says it.
        if (_step == Step::file) co_return _fileError->setError(tr("Dosya okunamadı: ") + answer.error());
        co_return _columnsError->setError(tr("Önizleme alınamadı: ") + answer.error());
    }
    _answer = *answer;
    // The service's sheet is the one in use, so a later change of columns stays on it.
    if (!_answer->sheet.isEmpty()) _choice.sheet = _answer->sheet;
    _renderColumns();
    _renderPreview();
    _setPreviewing(false);
    // A preview started by picking a file moves on to the columns; one started by a change of
    // sheet or column leaves the farmer where they are.
    if (_step == Step::file) _showStep(Step::columns);
}

// Needs _answer to be set. It runs after every successful preview, so the sheet list and the grid
// are rebuilt only when their contents differ; rebuilding each time would take the keyboard focus
// from the combo just used.
void ImportWizardScreen::_renderColumns()
{
    const ImportAnswer& a = *_answer;
    if (a.sheets != _shownSheets) {
        _shownSheets = a.sheets;
        _sheet->clear();
        _sheet->addItems(a.sheets);
    }
    // A sheet that is not in the list gives -1, which leaves the combo with nothing selected.
    _sheet->setCurrentIndex(int(a.sheets.indexOf(a.sheet)));
    _sheetRow->setVisible(!a.sheets.isEmpty());

    // Headers and field keys are compared as one list, so a change in either rebuilds the grid:
    // two headers and three fields make a list of five.
    QStringList shape = a.headers;
    for (const ImportField& field : a.fields) shape << field.key;
    if (shape != _shownHeaders || _columnGrid->isEmpty()) {
        _shownHeaders = shape;
        clearLayout(_columnGrid);
        int line = 0;
        for (const ImportField& field : a.fields) {
            auto* label = _plain(field.label, QStringLiteral("importFieldLabel_") + field.key, TextRole::Body);
            _columnGrid->addWidget(label, line, 0);
            if (field.required) {
                auto* mark = _plain(tr("zorunlu"), QStringLiteral("importRequired_") + field.key, TextRole::Caption);
                _columnGrid->addWidget(mark, line, 1);
            }
            auto* combo = new QComboBox;
            combo->setObjectName(QStringLiteral("importColumn_") + field.key);
            combo->setAccessibleName(field.label);
            label->setBuddy(combo);
            combo->addItem(tr("(kullanma)"));
            for (qsizetype i = 0; i < a.headers.size(); ++i) {
                const QString header = a.headers[i].trimmed();
                // A column with a blank header still needs a name to be chosen by: the third one
                // shows as "Sütun 3".
                combo->addItem(header.isEmpty() ? tr("Sütun %1").arg(i + 1) : header);
            }
            const QString key = field.key;
            connect(combo, &QComboBox::activated, this, [this, key](int index) {
                // Item 0 is "(kullanma)", so the items run one ahead of the file's columns: item 2
                // stores column 1, and "(kullanma)" stores -1.
                _choice.columns[key] = index - 1;
                start(this, _preview());
            });
            _columnGrid->addWidget(combo, line, 2);
            ++line;
        }
    }
    // The combos are set from the answer and not from _choice, so columns the service proposed
    // show up too. The + 1 undoes the shift made when a choice is stored: column 0 selects item 1,
    // and -1 selects "(kullanma)". The combos are found by the object name given above, so both
    // names have to change together.
    for (const ImportField& field : a.fields)
        if (auto* combo = findChild<QComboBox*>(QStringLiteral("importColumn_") + field.key))
            combo->setCurrentIndex(a.columnOf(field.key) + 1);
}

void ImportWizardScreen::_renderPreview()
{
    const ImportAnswer& a = *_answer;
    _counts->setText(_countsLine(a.counts));
    clearLayout(_rowsColumn);
    QList<const ImportRow*> faulty;
    QList<const ImportRow*> others;
    // Splits the rows so that the faulty ones come first, each group in the answer's own order.
    // The pointers lead into _answer, which must not change until the widgets are built.
    for (const ImportRow& row : a.rows) (row.outcome == ImportOutcome::error ? faulty : others).append(&row);
    if (!faulty.isEmpty()) {
        // The heading takes the service's count and not the number of rows listed, since the
        // answer may carry only part of the rows.
        _rowsColumn->addWidget(new SectionHeader(tr("Hatalı satırlar (atlanacak)"), int(a.counts.error)));
        for (const ImportRow* row : faulty) _rowsColumn->addWidget(_rowWidget(*row));
    }
    if (!others.isEmpty()) {
        _rowsColumn->addSpacing(8);
        _rowsColumn->addWidget(new SectionHeader(tr("Diğer satırlardan örnekler")));
        for (const ImportRow* row : others) _rowsColumn->addWidget(_rowWidget(*row));
    }
    if (a.rowsTruncated)
        _rowsColumn->addWidget(_plain(tr("Satırların yalnızca bir kısmı gösteriliyor."),
                                      QStringLiteral("importRowsTruncated"), TextRole::Caption));
    // Unchanged and faulty rows give nothing to write: with 0 to add, 0 to update and 12 unchanged
    // the import button stays off.
    const bool anything = a.counts.add + a.counts.update > 0;
    if (!anything)
        _rowsColumn->addWidget(
            _plain(tr("İçe aktarılacak satır yok."), QStringLiteral("importNothing"), TextRole::Muted));
    _import->setEnabled(anything && !_importing);
}

// Does nothing without a finished answer. An error left by an earlier import try is cleared, as it
// would otherwise still stand under the new preview.
void ImportWizardScreen::showPreviewStep()
{
    if (!_answer || _previewing) return;
    _importError->setError(std::nullopt);
    _showStep(Step::preview);
}

// Asks for confirmation, sends the import and shows its result. The counts in the question are
// copied before the wait, so they are the ones the farmer saw.
QCoro::Task<> ImportWizardScreen::_confirmAndImport()
{
    const LoadTicket t(this);
    if (!_answer || !_file || _importing || _previewing) co_return;
    const ImportCounts counts = _answer->counts;
    const Confirmation question{tr("İçe aktarılsın mı?"), _confirmLine(counts), tr("İçe Aktar"), false};
    const bool confirmed = co_await confirmAction(this, question);
    // Checked again, because while the question was open the screen may have gone or a new preview
    // may have cleared _answer.
    if (!t || !confirmed || !_answer) co_return;
    // Set before the request goes out: the guard above then turns away a second start, and
    // _renderPreview keeps the button off while the import runs.
    _importing = true;
    _import->setEnabled(false);
    _importError->setError(std::nullopt);
    _showStep(Step::result);
    _importBusy->show();
    // An earlier result must not show beside the busy line, so both of its widgets are hidden
    // again.
    _summary->hide();
    _done->hide();
    const ImportFile file = *_file;
    const ImportChoice choice = _choice;
    const QString key = _importKey.value();
    const Outcome<ImportAnswer> done = co_await attempt(_imports.apply(_kind, file, choice, key));
    if (!t) co_return;
    _importing = false;
    _importBusy->hide();
    if (!done) {
        // Back to the preview, the same key kept: trying again never doubles what got through.
        _showStep(Step::preview);
        // _renderPreview does not run after a failed import, so the button switched off above has
        // to be switched on here. _answer still holds the confirmed preview.
        _import->setEnabled(true);
        co_return _importError->setError(tr("İçe aktarılamadı: ") + done.error());
    }
    _importKey.saved();
    // The summary takes its counts from the answer to the import itself, not from the preview that
    // was confirmed.
    _summary->setText(_summaryLine(_kind, done->counts));
    _summary->show();
    _done->show();
    _done->setFocus();
}

// Closing goes through the PageStack that holds this page; outside of one the button does nothing.
void ImportWizardScreen::_close()
{
    if (PageStack* stack = PageStack::of(this)) stack->close(this, true);
}

}  // namespace koravel
