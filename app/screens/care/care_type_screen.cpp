/*
 * Shows the list of care types above a form for adding one, and edits, deletes or applies types in
 * bulk through the operations in the config. _reload fetches the list, and _renderList draws
 * whatever `_pending`, `_loadError` and `_types` then hold. A successful add, edit or delete
 * starts _reload and does not change `_types` in place, so the list shows what the service
 * returned. Errors of those three actions share the line in the add form, while a failed load is
 * shown in the list area. The two classes at the end only supply the config for their kind.
 */
#include "screens/care/care_type_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/state_view.h"
#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icon_disc.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "screens/help/screen_hints.h"

namespace koravel {

namespace {

// The hint only asks an on-screen keyboard for digits. Other characters can still be typed or
// pasted, which is why the text goes through parseNumber later.
QLineEdit* numberField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    return field;
}

QLineEdit* textField(const QString& objectName)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    return field;
}

// The edit dialog: three fields prefilled from the type, "Vazgeç" and "Kaydet".
class CareTypeEditDialog : public QDialog {
public:
    // Saving closes the dialog whatever the fields contain. _edit reads them afterwards and does
    // the checking, so a refused value is reported on the screen and not in here.
    CareTypeEditDialog(const CareType& type, const QString& nameLabel, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("careTypeEditDialog"));
        // The dialog has no Q_OBJECT, so its own tr() would look in the context of QDialog. The
        // texts are therefore looked up in the context of CareTypeScreen.
        const QString title = type.name + QStringLiteral(" — ") + CareTypeScreen::tr("Düzenle");
        setWindowTitle(title);
        setModal(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 20);
        column->setSpacing(0);
        auto* heading = new QLabel(title, this);
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QStringLiteral("editTitle"));
        setTextRole(heading, TextRole::PageTitle);
        heading->setWordWrap(true);
        column->addWidget(heading);
        column->addSpacing(18);

        name = textField(QStringLiteral("editName"));
        name->setText(type.name);
        interval = numberField(QStringLiteral("editInterval"));
        interval->setText(QString::number(type.intervalDays));
        reminder = numberField(QStringLiteral("editReminder"));
        reminder->setText(QString::number(type.reminderIntervalDays));
        column->addLayout(FormFieldList::spaced(
            {new LabeledField(nameLabel, name), new LabeledField(CareTypeScreen::tr("Tekrar Aralığı (gün)"), interval),
             new LabeledField(CareTypeScreen::tr("Bildirim Aralığı (gün)"), reminder)},
            12));
        column->addSpacing(24);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(CareTypeScreen::tr("Vazgeç"), this);
        cancel->setObjectName(QStringLiteral("editCancel"));
        setButtonKind(cancel, ButtonKind::Text);
        auto* save = new QPushButton(CareTypeScreen::tr("Kaydet"), this);
        save->setObjectName(QStringLiteral("editSave"));
        setButtonKind(save, ButtonKind::Filled);
        // Makes Enter in one of the fields save.
        save->setDefault(true);
        for (QPushButton* b : {cancel, save}) {
            b->setMinimumWidth(96);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        setFixedWidth(440);
    }

    // Public so that _edit can read them once the dialog has closed. They belong to the dialog and
    // must be read before it is deleted.
    QLineEdit* name;
    QLineEdit* interval;
    QLineEdit* reminder;
};

}  // namespace

// The whole text must be one decimal number: "30" gives 30, while "", "12a", "1.5" and a number
// too large for 64 bits give nullopt. Callers can thus tell a missing number from zero.
std::optional<qint64> CareTypeScreen::parseNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// The second sentence appears only when records would go too. A type named Karma with 3 records
// gives "Karma" silinsin mi? Bu türe ait 3 uygulama kaydı da silinecek. With 0 records the text
// ends after the first question mark.
QString CareTypeScreen::deleteQuestion(const CareType& type)
{
    QString question = QStringLiteral("\"") + type.name + QStringLiteral("\"") + tr(" silinsin mi?");
    if (type.recordCount >= 1) question += tr(" Bu türe ait %1 uygulama kaydı da silinecek.").arg(type.recordCount);
    return question;
}

// An interval of 365 and a reminder of 7 give "Tekrar: 365 gün — Bildirim: 7 gün".
QString CareTypeScreen::detailLine(const CareType& type)
{
    return tr("Tekrar: %1 gün — Bildirim: %2 gün").arg(type.intervalDays).arg(type.reminderIntervalDays);
}

// The base class reads the title before `config` is moved into `_config`. The add form exists from
// the start and does not wait for the list, so a type can be added even while loading or after a
// failed load.
CareTypeScreen::CareTypeScreen(ApiClient& api, CareTypeScreenConfig config, QWidget* parent) :
    Page(config.title, QStringLiteral("careTypeScreen"), parent), _api(api), _config(std::move(config))
{
    QToolButton* bulk = addTitleAction(QStringLiteral("bulkApplyButton"), QStringLiteral("group"), tr("Toplu Uygula"));
    connect(bulk, &QToolButton::clicked, this, [this] { start(this, _openBulk()); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Upper part: the list, filling the free height.
    _listStates = new StateView(body);
    // This container stays for the life of the screen; _renderList only exchanges the rows inside
    // it.
    _rows = new QWidget;
    _rowsColumn = new QVBoxLayout(_rows);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(8);
    _listStates->setContent(scrolling(_rows));
    // The stretch gives the list all spare height, so the add form keeps its natural height at the
    // bottom.
    column->addWidget(_listStates, 1);

    // Lower part: the add form.
    auto* card = new Card(body);
    card->setObjectName(QStringLiteral("addTypeCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 18, 20, 18);
    _name = textField(QStringLiteral("typeNameField"));
    _interval = numberField(QStringLiteral("intervalField"));
    _reminder = numberField(QStringLiteral("reminderField"));
    auto* fields = new QWidget(card);
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(12);
    _errorLine = new ErrorLine(QStringLiteral("formError"));
    _addButton = new QPushButton(appIcon(QStringLiteral("add"), Qt::white), tr("Ekle"));
    _addButton->setObjectName(QStringLiteral("addButton"));
    setButtonKind(_addButton, ButtonKind::Filled);
    _addButton->setMinimumWidth(120);
    auto* footer = new QWidget(card);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->addWidget(_errorLine, 1);
    footerRow->addWidget(_addButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    // The footer is passed as if it were a fourth field, which puts the same gap above the error
    // line and button as between the fields.
    QVBoxLayout* form = FormFieldList::spaced(
        {new LabeledField(_config.nameLabel, _name), new LabeledField(tr("Tekrar Aralığı (gün)"), _interval),
         new LabeledField(tr("Bildirim Aralığı (gün) — boşsa varsayılan"), _reminder), footer},
        12);
    cardColumn->addLayout(form);
    column->addWidget(card);
    setContent(body, Width::Wide, false);

    connect(_addButton, &QPushButton::clicked, this, [this] { start(this, _add()); });
    for (QLineEdit* field : {_name, _interval, _reminder})
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // A disabled button blocks clicks but not the Return key in a field. This check closes
            // that way too, so no second add starts while one is running.
            if (_addButton->isEnabled()) start(this, _add());
        });

    _renderList();
    start(this, _reload());
    // Both kinds of care type share one hint.
    scheduleScreenHint(this, ScreenHints::careType,
                       [this] { return ScreenHints::careTypeSteps(_interval, _reminder); });
}

// The stored text and the visible line change together here; nullopt clears both.
void CareTypeScreen::_setError(std::optional<QString> text)
{
    _error = std::move(text);
    _errorLine->setError(_error);
}

// Makes a new card without a parent, which _renderList then places. The type id at the end of the
// object names keeps the widgets of different rows apart.
QWidget* CareTypeScreen::_row(const CareType& type)
{
    auto* row = new Card;
    row->setObjectName(QStringLiteral("typeRow_") + type.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(14);
    layout->addWidget(new IconDisc(_config.iconName, theme::accent, 40, 20, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new QLabel(type.name, row);
    // Type names are typed in by users, so they are shown literally and any markup in them is not
    // interpreted.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("typeName_") + type.id);
    setTextRole(name, TextRole::CardHeading);
    auto* detail = new QLabel(detailLine(type), row);
    detail->setTextFormat(Qt::PlainText);
    detail->setObjectName(QStringLiteral("typeDetail_") + type.id);
    setTextRole(detail, TextRole::Muted);
    texts->addWidget(name);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);

    auto* edit = new QToolButton(row);
    edit->setObjectName(QStringLiteral("editType_") + type.id);
    edit->setIcon(appIcon(QStringLiteral("edit"), theme::text));
    edit->setToolTip(tr("Düzenle"));
    edit->setAccessibleName(tr("Düzenle"));
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("deleteType_") + type.id);
    remove->setIcon(appIcon(QStringLiteral("delete"), theme::error));
    remove->setToolTip(tr("Sil"));
    remove->setAccessibleName(tr("Sil"));
    for (QToolButton* b : {edit, remove}) {
        b->setIconSize(QSize(20, 20));
        b->setCursor(Qt::PointingHandCursor);
        layout->addWidget(b);
    }
    // The handlers keep a copy of the type, because a reload replaces `_types` while the buttons
    // of an old row may still exist.
    connect(edit, &QToolButton::clicked, this, [this, type] { start(this, _edit(type)); });
    connect(remove, &QToolButton::clicked, this, [this, type] { start(this, _delete(type)); });
    return row;
}

// The state is tested in the order busy, failed, empty. A failed load leaves `_types` empty as
// well, so testing for empty first would hide the error. The early returns do not touch the old
// rows, which are replaced at the next draw that has types.
void CareTypeScreen::_renderList()
{
    if (_pending) {
        _listStates->showBusy();
        return;
    }
    if (_loadError) {
        _listStates->showFailure(*_loadError);
        return;
    }
    if (_types.isEmpty()) {
        _listStates->showNote(tr("Henüz tür tanımlanmadı"));
        return;
    }
    // takeAt hands over the layout item but not its widget, so both have to be released. The
    // stretch from the last draw is an item without a widget, hence the check. deleteLater lets
    // events already under way for an old row finish first.
    while (QLayoutItem* item = _rowsColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (const CareType& type : _types) _rowsColumn->addWidget(_row(type));
    // Takes the space left under the last row, so a short list stays at the top instead of being
    // spread out.
    _rowsColumn->addStretch(1);
    _listStates->showContent();
}

QCoro::Task<> CareTypeScreen::_reload()
{
    // Add, edit and delete can each start a reload while another is still waiting, so this ticket
    // is tied to `_loadGeneration`, unlike those of the other coroutines here.
    const LoadTicket t(this, _loadGeneration);
    // The old list gives way to the busy state before the wait, so its rows cannot be edited or
    // deleted while their replacement is being fetched.
    _pending = true;
    _renderList();
    const Outcome<QList<CareType>> types = co_await attempt(_config.load());
    if (!t) co_return;
    _pending = false;
    _loadError = types ? std::nullopt : std::optional<QString>(types.error());
    // A failure also drops the types of the previous load; the list area then shows the error and
    // no outdated rows.
    _types = types ? *types : QList<CareType>();
    _renderList();
}

// Checks the input, locks the button, sends the type and unlocks again. The early return for bad
// input comes before the lock, so it has nothing to undo.
QCoro::Task<> CareTypeScreen::_add()
{
    const LoadTicket t(this);
    const std::optional<qint64> interval = parseNumber(_interval->text());
    // A reminder that is not a number is left out, like an empty one: the service's default applies.
    const std::optional<qint64> reminder = _reminder->text().isEmpty() ? std::nullopt : parseNumber(_reminder->text());
    // Name and interval are required, the reminder is not. With "Karma", "365" and an empty
    // reminder the add goes ahead with nullopt as its reminder; with "Karma" and "abc" it stops
    // here.
    if (_name->text().isEmpty() || !interval) {
        _setError(tr("Lütfen ad ve geçerli bir tekrar aralığı girin"));
        co_return;
    }
    _saving = true;
    // Disabling the button also stops the Return key in the fields, whose handler asks for this
    // state.
    _addButton->setEnabled(false);
    _addButton->setText(tr("Ekleniyor…"));
    _setError(std::nullopt);
    const QString name = _name->text();
    const QString key = _addKey.value();
    const Outcome<void> done = co_await attempt(_config.create(name, *interval, reminder, key));
    // If the ticket no longer holds, the widgets must not be touched, so the unlocking below is
    // skipped as well.
    if (!t) co_return;
    if (!done) {
        _setError(tr("Tür eklenemedi: ") + done.error());
    } else {
        // Only a success gets here. After a failure the fields keep their text and the key is not
        // marked as saved, so pressing the button again repeats the same add.
        _addKey.saved();
        _name->clear();
        _interval->clear();
        _reminder->clear();
        start(this, _reload());
    }
    // Success and failure both pass through here; without it the form would stay locked after the
    // first add.
    _saving = false;
    _addButton->setEnabled(true);
    _addButton->setText(tr("Ekle"));
}

// The type is taken by value because the coroutine goes on after its caller has returned, and a
// reference into the list or a row could be dangling by then.
QCoro::Task<> CareTypeScreen::_edit(CareType type)
{
    const LoadTicket t(this);
    // The dialog is a child of this screen and can be destroyed during the wait; the QPointer then
    // turns null instead of dangling.
    QPointer<CareTypeEditDialog> dialog = new CareTypeEditDialog(type, _config.nameLabel, this);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    // The texts are copied out because the fields are destroyed together with the dialog.
    QString name, intervalText, reminderText;
    if (dialog) {
        name = dialog->name->text();
        intervalText = dialog->interval->text();
        reminderText = dialog->reminder->text();
        dialog->deleteLater();  // its fields go with it, whatever the answer
    }
    // deleteLater only takes effect back in the event loop, so `dialog` is still set here after a
    // normal close. It is null only if the dialog was destroyed during the wait.
    if (!accepted || !dialog) co_return;
    const std::optional<qint64> interval = parseNumber(intervalText);
    // A reminder that was emptied or is not a number is passed on as nullopt and does not stop the
    // update, whereas a bad interval does.
    const std::optional<qint64> reminder = parseNumber(reminderText);
    if (name.isEmpty() || !interval) {
        _setError(tr("Lütfen ad ve geçerli bir tekrar aralığı girin"));
        co_return;
    }
    const Outcome<void> done = co_await attempt(_config.update(type.id, name, *interval, reminder));
    if (!t) co_return;
    if (!done)
        _setError(tr("Tür güncellenemedi: ") + done.error());
    else
        start(this, _reload());
}

// Waits twice, for the answer and for the service, and checks the ticket after both. The type is a
// copy, so the question and the request refer to the same type even if the list is reloaded in
// between.
QCoro::Task<> CareTypeScreen::_delete(CareType type)
{
    const LoadTicket t(this);
    Confirmation confirmation{tr("Silme Onayı"), deleteQuestion(type), tr("Sil"), true};
    const bool accepted = co_await confirmAction(this, confirmation);
    if (!t || !accepted) co_return;
    const Outcome<void> done = co_await attempt(_config.remove(type.id));
    if (!t) co_return;
    if (!done)
        _setError(tr("Tür silinemedi: ") + done.error());
    else
        start(this, _reload());
}

QCoro::Task<> CareTypeScreen::_openBulk()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    // Tested before the bulk screen is built, so no page is created that could not be shown. If
    // the stack or the factory is missing, the button does nothing.
    if (!stack || !_config.bulkScreen) co_return;
    // The list is not reloaded when the bulk page closes.
    (void)co_await stack->push(_config.bulkScreen());
    if (!t) co_return;
}

// --- the two kinds ------------------------------------------------------------------------------------

VaccineTypeScreen::VaccineTypeScreen(ApiClient& api, QWidget* parent) :
    CareTypeScreen(api,
                   CareTypeScreenConfig{
                       tr("Aşı Türleri"),
                       tr("Aşı Adı"),
                       QStringLiteral("vaccines"),
                       [&api] { return api.care().listVaccineTypes(); },
                       [&api](QString name, qint64 interval, std::optional<qint64> reminder, QString key) {
                           // The lambda owns its string arguments, so they can be moved on to the
                           // service; the numbers are simply copied.
                           return api.care().createVaccineType(std::move(name), interval, reminder, std::move(key));
                       },
                       [&api](QString id, QString name, qint64 interval, std::optional<qint64> reminder) {
                           return api.care().updateVaccineType(std::move(id), std::move(name), interval, reminder);
                       },
                       [&api](QString id) { return api.care().deleteVaccineType(std::move(id)); },
                       [&api]() -> QWidget* { return new BulkVaccineApplyScreen(api); },
                   },
                   parent)
{
}

// Differs from the vaccine screen only in texts, icon and operations. The config is filled by
// position, so the entries must follow the order in which CareTypeScreenConfig declares its
// fields. The operations hold `api` by reference, so it must outlive the screen.
VitaminTypeScreen::VitaminTypeScreen(ApiClient& api, QWidget* parent) :
    CareTypeScreen(api,
                   CareTypeScreenConfig{
                       tr("Vitamin Türleri"),
                       tr("Vitamin Adı"),
                       QStringLiteral("medication"),
                       [&api] { return api.care().listVitaminTypes(); },
                       [&api](QString name, qint64 interval, std::optional<qint64> reminder, QString key) {
                           return api.care().createVitaminType(std::move(name), interval, reminder, std::move(key));
                       },
                       [&api](QString id, QString name, qint64 interval, std::optional<qint64> reminder) {
                           // An update names the type by its `id` and carries no key; only
                           // `create` passes one.
                           return api.care().updateVitaminType(std::move(id), std::move(name), interval, reminder);
                       },
                       [&api](QString id) { return api.care().deleteVitaminType(std::move(id)); },
                       [&api]() -> QWidget* { return new BulkVitaminApplyScreen(api); },
                   },
                   parent)
{
}

}  // namespace koravel
