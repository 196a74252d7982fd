/*
 * Adds or edits one treatment of an animal, with a medicine picker that can also create a medicine
 * on the spot. The constructor builds the form and starts the load, then _fillPicker lists the
 * medicines in the order of _medicines, so a picker row is also an index into that list. One extra
 * row at the end opens MedicineDialog, and _chosen remembers the last medicine picked so that the
 * picker can return to it. _submit checks the fields and then creates or updates, depending on
 * whether a treatment was passed in.
 */
#include "screens/health/treatment_form_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/health_operations.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/health/health_format.h"
#include "screens/health/medicine_fields.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/card.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_line.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

constexpr int kFormWidth = 600;

}  // namespace

// FormPage is initialized before the members, so it still sees the treatment before it is moved
// into _treatment. The body has to use _treatment and _animalId, because the parameters have been
// moved from.
TreatmentFormScreen::TreatmentFormScreen(ApiClient& api, QString animalId, std::optional<Treatment> treatment,
                                         QWidget* parent) :
    FormPage(treatment ? tr("Tedaviyi Düzenle") : tr("Tedavi Ekle"), QStringLiteral("treatmentFormScreen"),
             treatment.has_value(), parent),
    _api(api),
    _animalId(std::move(animalId)),
    _treatment(std::move(treatment))
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("treatmentForm"));
    card->setMinimumWidth(kFormWidth);
    card->setMaximumWidth(kFormWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 22, 24, 22);

    _medicine = new QComboBox(card);
    _medicine->setObjectName(QStringLiteral("medicineCombo"));
    _medicine->setPlaceholderText(tr("İlaç seçin"));
    _medicineField = new LabeledField(tr("İlaç"), _medicine);
    _meaning = new QLabel(card);
    _meaning->setObjectName(QStringLiteral("medicineMeaning"));
    _meaning->setTextFormat(Qt::PlainText);  // carries the farmer's unit
    _meaning->setWordWrap(true);
    setTextRole(_meaning, TextRole::SmallEmphasis);
    auto* medicineBox = new QWidget(card);
    auto* medicineColumn = new QVBoxLayout(medicineBox);
    medicineColumn->setContentsMargins(0, 0, 0, 0);
    medicineColumn->setSpacing(2);
    medicineColumn->addWidget(_medicineField);
    medicineColumn->addWidget(_meaning);

    // A day ahead is accepted: a treatment may be planned.
    _date = new AppDateField(tr("Tedavi tarihi"), true, std::nullopt, QString(), card);
    _date->setObjectName(QStringLiteral("treatmentDateField"));
    _date->input()->setObjectName(QStringLiteral("treatmentDate"));
    // The field holds text, not a date: formatTrDate writes it here and parseTrDate reads it back
    // in _submit.
    _date->setText(formatTrDate(_treatment ? _treatment->date : todayDateOnly()));

    _dose = new QLineEdit(card);
    _dose->setObjectName(QStringLiteral("treatmentDose"));
    _doseField = new LabeledField(tr("Doz (isteğe bağlı)"), _dose, tr("örn. 10 ml, 2 tablet"));
    _note = new QPlainTextEdit(card);
    _note->setObjectName(QStringLiteral("treatmentNote"));
    // Tab moves on to the next control instead of being typed into the note, so the form can be
    // filled from the keyboard.
    _note->setTabChangesFocus(true);
    _note->setFixedHeight(84);
    _noteField = new LabeledField(tr("Not (isteğe bağlı)"), _note);
    if (_treatment) {
        _dose->setText(_treatment->dose.value_or(QString()));
        _note->setPlainText(_treatment->note.value_or(QString()));
    }

    ErrorLine* errors = makeErrorLine(card);
    QPushButton* save = makeSaveButton(card);
    auto* footer = new QWidget(card);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 4, 0, 0);
    footerColumn->setSpacing(12);
    footerColumn->addWidget(errors);
    footerColumn->addWidget(save, 0, Qt::AlignRight);
    cardColumn->addLayout(FormFieldList::spaced({medicineBox, _date, _doseField, _noteField, footer}));

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 13, 0);
    formColumn->addWidget(card, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);
    setContent(form, Width::Form);

    connect(save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(_date, &AppDateField::submitted, this, [this] { start(this, _submit()); });
    connect(_dose, &QLineEdit::returnPressed, this, [this] { start(this, _submit()); });
    // activated comes only from a user's pick, so changes made in code leave _chosen alone. With
    // three medicines, rows 0 to 2 are medicines and row 3 is the one that adds a new one.
    connect(_medicine, &QComboBox::activated, this, [this](int index) {
        if (index == _medicines.size()) {
            start(this, _addMedicine());
            return;
        }
        _chosen = index;
    });
    // Unlike activated, this signal also comes when code changes the row, so the meaning also
    // follows the picker's return from the extra row.
    connect(_medicine, &QComboBox::currentIndexChanged, this, [this] { _showMeaning(); });

    showBusy();
    start(this, _loadMedicines());
}

std::optional<Medicine> TreatmentFormScreen::chosenMedicine() const
{
    const int index = _medicine->currentIndex();
    // Both -1 and the extra row, whose index equals the list's size, count as no medicine. _check
    // relies on this to refuse them.
    if (index < 0 || index >= _medicines.size()) return std::nullopt;
    return _medicines.at(index);
}

void TreatmentFormScreen::_fillPicker(const QString& selectId)
{
    // Without the blocker, clearing and refilling would run _showMeaning against a half-filled
    // picker. It is called once at the end instead.
    const QSignalBlocker quiet(_medicine);
    _medicine->clear();
    for (const Medicine& medicine : _medicines) _medicine->addItem(medicine.name, medicine.id);
    // Must stay the last row: the activated handler recognizes it by its index being the size of
    // _medicines.
    _medicine->addItem(tr("+ Yeni ilaç ekle…"));
    // Stays -1 when no medicine has selectId, and the picker then shows its placeholder.
    _chosen = -1;
    for (int i = 0; i < _medicines.size(); ++i)
        if (_medicines.at(i).id == selectId) _chosen = i;
    _medicine->setCurrentIndex(_chosen);
    _showMeaning();
}

void TreatmentFormScreen::_showMeaning()
{
    const std::optional<Medicine> medicine = chosenMedicine();
    if (medicine)
        _meaning->setText(health_format::meaning(*medicine));
    else if (_medicines.isEmpty())
        _meaning->setText(tr("Henüz ilaç yok: listedeki \"Yeni ilaç ekle\" ile ekleyin."));
    else
        _meaning->clear();
    // The label is hidden when it has no text, so it takes no room under the picker.
    _meaning->setVisible(!_meaning->text().isEmpty());
}

QCoro::Task<> TreatmentFormScreen::_loadMedicines()
{
    const LoadTicket t(this);
    const Outcome<QList<Medicine>> medicines = co_await attempt(_api.health().listMedicines());
    if (!t) co_return;
    if (!medicines) co_return showFailure(medicines.error());
    _medicines = *medicines;
    // The picker is filled before showContent. Since _submit refuses to run until the content is
    // showing, nothing can be sent before the medicines have arrived.
    _fillPicker(_treatment ? _treatment->medicineId : QString());
    showContent();
}

QCoro::Task<> TreatmentFormScreen::_addMedicine()
{
    const LoadTicket t(this);
    // The picker goes back to the medicine chosen before, whatever happens below.
    _medicine->setCurrentIndex(_chosen);
    // No dialog opens while a medicine request or the save of the treatment itself is under way.
    if (_addingMedicine || isSaving()) co_return;
    // The dialog can be destroyed during the wait, for instance together with this screen, its
    // parent. QPointer then becomes null, which is why it is tested before the input is read.
    QPointer<MedicineDialog> dialog = new MedicineDialog(this);
    // After a failed addition the dialog opens with the input that was sent, so it can be tried
    // again without retyping.
    if (_medicineTried) dialog->fields()->fill(*_medicineTried);
    const bool accepted = co_await awaitDialog(dialog);
    if (!t) co_return;
    std::optional<MedicineInput> input;
    if (dialog) {
        input = dialog->input();
        dialog->deleteLater();
    }
    if (!accepted || !input) co_return;
    // Another medicine than the one whose answer was lost is another record.
    if (_medicineTried != input) _medicineKey.saved();
    _medicineTried = input;
    // Pressing "Ekle" again with the same input skips saved() above and asks for the key without a
    // reset, while changing, say, 3 milk days to 4 resets it first.
    const QString key = _medicineKey.value();
    _addingMedicine = true;
    _medicine->setEnabled(false);
    setFormError(std::nullopt);
    const Outcome<Medicine> added = co_await attempt(_api.health().createMedicine(*input, key));
    if (!t) co_return;
    _addingMedicine = false;
    _medicine->setEnabled(true);
    if (!added) {
        // _medicineTried and the key are left as they are, which is what lets the next try repeat
        // this one.
        setFormError(tr("İlaç eklenemedi: ") + added.error());
        co_return;
    }
    _medicineKey.saved();
    _medicineTried.reset();
    // The medicine must be in the list before _fillPicker looks for its id. With three medicines,
    // the new one gets row 3 and is selected, and the extra row moves to 4.
    _medicines.append(*added);
    _fillPicker(added->id);
    _medicine->setFocus();
    TransientMessages::showFor(this, tr("İlaç eklendi: ") + added->name);
}

bool TreatmentFormScreen::_check()
{
    // The checks go on after a failure, so that each field shows or loses its own message in one
    // pass. firstWrong is set once, in the order of the form, and decides where rejectField
    // points.
    QWidget* firstWrong = nullptr;
    std::optional<QString> lineError;
    const bool noMedicine = !chosenMedicine();
    _medicineField->setErrorText(noMedicine ? std::optional<QString>(tr("Bir ilaç seçin")) : std::nullopt);
    if (noMedicine) firstWrong = _medicine;
    // validate has to stand on the left of the condition. On the right it would be skipped
    // whenever the medicine is already wrong, and the date would keep an outdated message.
    if (_date->validate() && !firstWrong) firstWrong = _date->input();
    const bool longDose = serviceTextBytes(_dose->text()) > health_limits::maxDoseBytes;
    _doseField->setErrorText(longDose ? std::optional<QString>(tr("Doz çok uzun; kısaltın")) : std::nullopt);
    if (longDose && !firstWrong) firstWrong = _dose;
    const bool longNote = serviceTextBytes(_note->toPlainText()) > health_limits::maxNoteBytes;
    _noteField->setErrorText(longNote ? std::optional<QString>(tr("Not çok uzun; kısaltın")) : std::nullopt);
    if (longNote && !firstWrong) firstWrong = _note;
    if (!firstWrong) return true;
    rejectField(firstWrong, tr("Eksik ya da hatalı alanları düzeltin."));
    return false;
}

QCoro::Task<> TreatmentFormScreen::_submit()
{
    const LoadTicket t(this);
    // Enter in the date or dose field also leads here, so a disabled button alone would not
    // prevent a second save or one made while a medicine is being added.
    if (isSaving() || _addingMedicine || !states()->isShowingContent()) co_return;
    if (!_check()) co_return;
    // Both dereferences rest on _check, which has just found a chosen medicine and a date that
    // validate accepted. Nothing may wait between the two lines, or the fields could change.
    TreatmentInput input{chosenMedicine()->id, *parseTrDate(_date->text()), _dose->text(), _note->toPlainText()};
    // The body passed to saveKey includes the animal's id, which the input lacks. Only a create
    // sends the key; an update is addressed by the treatment's id.
    const QString key = saveKey(QByteArray::fromStdString(treatmentBody(input, _animalId).dump()));
    setSaving(true);
    Outcome<void> saved;
    if (_treatment)
        saved = co_await attempt(_api.health().updateTreatment(_treatment->id, input));
    else
        saved = co_await attempt(_api.health().createTreatment(_animalId, input, key));
    if (!t) co_return;
    if (saved) {
        savedNew();
        // The page closes with the form still marked as saving, so no further submit gets through.
        // Only without a stack does a successful save go on to unlock the form.
        if (PageStack* stack = PageStack::of(this)) co_return stack->close(this, true);
    }
    setSaving(false);
    if (!saved)
        showSaveFailure(isEditMode() ? tr("Tedavi güncellenemedi: ") : tr("Tedavi kaydedilemedi: "), saved.exception(),
                        saved.error(),
                        {{"medicineId", _medicine, tr("İlaç")},
                         {"date", _date, tr("Tarih")},
                         {"dose", _dose, tr("Doz")},
                         {"note", _note, tr("Not")}});
}

}  // namespace koravel
