/*
 * Shows the medicine list under a form and keeps both in step with the service. _load fetches the
 * list into _medicines and _render rebuilds the rows from it. MedicineFields holds what is typed
 * and EntryBook holds which medicine is being edited, so one _submit either creates or updates,
 * depending on editingId. After a successful save the form is emptied and the list is fetched
 * again instead of being changed in place.
 */
#include "screens/health/medicines_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/health_operations.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/health/health_format.h"
#include "screens/health/medicine_fields.h"
#include "ui_kit/card.h"
#include "ui_kit/entry_book.h"
#include "ui_kit/icon_disc.h"
#include "ui_kit/icons.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

QLabel* _plain(const QString& text, const QString& objectName, TextRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);  // the farmer's names and units
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

QPushButton* _rowButton(const QString& objectName, const QString& icon, const QString& text, const QColor& color,
                        const QString& accessibleName)
{
    auto* button = new QPushButton(appIcon(icon, color), text);
    button->setObjectName(objectName);
    setButtonKind(button, ButtonKind::Text);
    // The visible texts of these buttons are the same in each row, so the accessible name carries
    // the medicine's name to tell them apart for a screen reader.
    button->setAccessibleName(accessibleName);
    return button;
}

}  // namespace

MedicinesScreen::MedicinesScreen(ApiClient& api, QWidget* parent) :
    Page(tr("İlaçlar"), QStringLiteral("medicinesScreen"), parent), _api(api)
{
    addRefreshAction([this] { start(this, _load()); });
    _fields = new MedicineFields(QStringLiteral("medicine"));
    _book = new EntryBook(this, tr("İlaç Ekle"),
                          {QStringLiteral("medicineSave"), QStringLiteral("medicineCancel"),
                           QStringLiteral("medicineList")});
    // The book gets its own way to fetch the list. Removals run through the book, and _delete
    // itself starts no load.
    _book->setReload([this] { return _load(); });
    const QList<QLineEdit*> inputs = _fields->inputs();
    _book->submitOnEnter({inputs[0], inputs[1], inputs[2], inputs[3]});
    connect(_book, &EntryBook::submitRequested, this, [this] { start(this, _submit()); });
    // Without this the texts and messages of the abandoned edit would stay in the form.
    connect(_book, &EntryBook::editCancelled, this, [this] { _fields->clear(); });

    auto* form = new Card;
    form->setObjectName(QStringLiteral("medicineForm"));
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(20, 18, 20, 18);
    formColumn->setSpacing(14);
    formColumn->addWidget(_fields);
    formColumn->addWidget(_book->buttons());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(form);
    column->addWidget(_book->list());
    column->addStretch(1);
    setContent(content, Width::Wide);
    start(this, _load());
}

QString MedicinesScreen::editingId() const { return _book->editingId(); }

QCoro::Task<> MedicinesScreen::_load()
{
    const LoadTicket t(this, _loads);
    showBusy();
    const Outcome<QList<Medicine>> medicines = co_await attempt(_api.health().listMedicines());
    // The screen may have moved on during the wait. A ticket that no longer holds ends the
    // coroutine before it touches _medicines or the page state.
    if (!t) co_return;
    if (!medicines) {
        // A failed load also drops the previous list, so _medicines never holds rows older than
        // the failure on display.
        _medicines.reset();
        co_return showFailure(medicines.error());
    }
    _medicines = *medicines;
    // The rows are rebuilt before showContent, so the page does not come back with the rows of the
    // previous load.
    _render();
    showContent();
}

QWidget* MedicinesScreen::_row(const Medicine& medicine)
{
    auto* row = new Card;
    row->setObjectName(QStringLiteral("medicine_") + medicine.id);
    _book->trackRow(medicine.id, row);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(14);
    layout->addWidget(new IconDisc(QStringLiteral("medication"), theme::accent, 40, 20, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_plain(medicine.name, QStringLiteral("medicineTitle"), TextRole::CardHeading, row));
    texts->addWidget(
        _plain(health_format::withdrawalDays(medicine), QStringLiteral("medicineDays"), TextRole::Muted, row));
    // A missing unit and an empty one are treated alike: the row then has no unit line.
    if (medicine.unit && !medicine.unit->isEmpty())
        texts->addWidget(_plain(tr("Birim: ") + *medicine.unit, QStringLiteral("medicineUnit"), TextRole::Caption, row));
    layout->addLayout(texts, 1);
    QPushButton* edit = _rowButton(QStringLiteral("editMedicine_") + medicine.id, QStringLiteral("edit"), tr("Düzenle"),
                                   theme::accent, medicine.name + tr(": düzenle"));
    QPushButton* remove = _rowButton(QStringLiteral("deleteMedicine_") + medicine.id, QStringLiteral("delete"),
                                     tr("Sil"), theme::error, medicine.name + tr(": sil"));
    layout->addWidget(edit, 0, Qt::AlignVCenter);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    // Both handlers capture the medicine by value. The reference points into _medicines, whose
    // elements are replaced by the next load while the button may still be there.
    connect(edit, &QPushButton::clicked, this, [this, medicine] { _edit(medicine); });
    connect(remove, &QPushButton::clicked, this, [this, medicine] { _delete(medicine); });
    return row;
}

// Handles three cases after removing the old rows: no list adds nothing, an empty list adds the
// note, and a filled one adds a heading with the count, then one row per medicine in the service's
// order.
void MedicinesScreen::_render()
{
    _book->clearRows();
    if (!_medicines) return;
    if (_medicines->isEmpty())
        return _book->addEmptyNote(tr("Henüz ilaç eklenmedi. İlacı ve arınma sürelerini yukarıdan ekleyin."),
                                   QStringLiteral("medicineEmpty"));
    _book->addRow(new SectionHeader(tr("Kayıtlı ilaçlar"), int(_medicines->size())));
    for (const Medicine& medicine : *_medicines) _book->addRow(_row(medicine));
}

QCoro::Task<> MedicinesScreen::_submit()
{
    const LoadTicket t(this);
    // Stops a second submit, such as Enter pressed again while the first save still waits for its
    // answer.
    if (_book->isSaving()) co_return;
    const std::optional<MedicineInput> input = _fields->check();
    if (!input) co_return;
    // Read once before the wait, so that the request and the message after it agree on whether
    // this was an addition or a change.
    const QString editing = _book->editingId();
    // The body is serialized only for beginSave, as the calls below take the input itself. The
    // returned key goes with a create, while an update is addressed by the medicine's id and sends
    // no key.
    const QString key = _book->beginSave(QByteArray::fromStdString(medicineBody(*input, false).dump()));
    Outcome<void> saved;
    if (editing.isEmpty())
        saved = co_await attempt(_api.health().createMedicine(*input, key));
    else
        saved = co_await attempt(_api.health().updateMedicine(editing, *input));
    if (!t) co_return;
    // When endSave returns false the typed texts stay in the form for another try, because clear
    // comes only after this line.
    if (!_book->endSave(saved, _fields->serviceFields())) co_return;
    TransientMessages::showFor(this, editing.isEmpty() ? tr("İlaç eklendi") : tr("İlaç güncellendi"));
    _fields->clear();
    start(this, _load());
}

void MedicinesScreen::_edit(const Medicine& medicine)
{
    _book->edit(medicine.id);
    // clear has to come before fill, which replaces the texts but leaves old error messages
    // standing.
    _fields->clear();
    _fields->fill(medicine);
    _fields->nameInput()->setFocus();
    TransientMessages::showFor(this, tr("İlaç düzenleniyor"));
}

void MedicinesScreen::_delete(const Medicine& medicine)
{
    // The removal below keeps its own copy of the id, since it can run after the row is gone, and
    // with it the button handler that owns this medicine.
    const QString id = medicine.id;
    const Confirmation question{tr("İlaç silinsin mi?"),
                                tr("\"%1\" ilaç listesinden silinecek.").arg(medicine.name), tr("Sil"), true};
    // The service call is passed as a function, so no request goes out until the book runs it.
    start(this, _book->remove({id, question, tr("İlaç silindi")}, [this, id] { return _api.health().deleteMedicine(id); }));
}

}  // namespace koravel
