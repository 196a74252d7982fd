/*
 * Builds the form for one animal's insemination or birth and sends its contents to the API as a
 * create, an update or a delete. The constructor lays out the inputs, fills them from the stored
 * event if there is one, and only then connects the inputs' signals. The data of the type
 * drop-down decides which part is shown and which values are sent; the presence of `_event`
 * decides between creating and updating. Saving and deleting are coroutines started by button
 * clicks, and both test their ticket after each wait before using the form again.
 */
#include "screens/reproduction/reproductive_event_form_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/card.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_line.h"
#include "ui_kit/labeled_field.h"
#include "screens/care/care_save.h"
#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/theme.h"
#include "screens/help/screen_hints.h"

namespace koravel {

namespace {

constexpr int formMaxWidth = 600;
const QString kInsemination = QStringLiteral("INSEMINATION");
const QString kBirth = QStringLiteral("BIRTH");

QWidget* column(const QList<QWidget*>& parts)
{
    auto* box = new QWidget;
    QVBoxLayout* layout = FormFieldList::spaced(parts);
    box->setLayout(layout);
    return box;
}

// A value the drop-down does not know falls back to entry 0. In the combos filled through here
// that is the "not chosen" entry, so it has to stay first; a missing value, passed as an invalid
// QVariant, ends there too.
void selectData(QComboBox* combo, const QVariant& value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

// Goes through the text once, raising a letter only at the start or straight after white space:
// "siyah irk" becomes "Siyah İrk", but "a-b" becomes "A-b". The Turkish locale is what turns "i"
// into "İ" rather than "I". Text that is already capitalised comes back equal, which the breed
// field uses to stop early.
QString ReproductiveEventFormScreen::capitaliseWords(const QString& text)
{
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        if (wordStart && c.isLetter())
            result += turkish.toUpper(QString(c));
        else
            result += c;
        wordStart = c.isSpace();
    }
    return result;
}

// The base class is initialised before the members, so the title and the edit flag are read from
// `event` before it is moved into `_event`.
ReproductiveEventFormScreen::ReproductiveEventFormScreen(ApiClient& api, QString animalId,
                                                         std::optional<ReproductiveEventSummary> event,
                                                         QWidget* parent) :
    FormPage(event ? tr("Üreme Olayını Düzenle") : tr("Üreme Olayı Ekle"),
             QStringLiteral("reproductiveEventFormScreen"), event.has_value(), parent),
    _api(api), _animalId(std::move(animalId)), _event(std::move(event))
{
    if (_event) {
        QToolButton* remove = addTitleAction(QStringLiteral("eventDelete"), QStringLiteral("delete"), tr("Kaydı Sil"));
        connect(remove, &QToolButton::clicked, this, [this] { start(this, _remove()); });
    }
    auto* card = new Card;
    card->setObjectName(QStringLiteral("eventForm"));
    // Minimum and maximum are the same, so the card is exactly 600 wide and neither shrinks nor
    // grows with the window.
    card->setMinimumWidth(formMaxWidth);
    card->setMaximumWidth(formMaxWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 22, 24, 22);

    _eventType = new QComboBox;
    _eventType->setObjectName(QStringLiteral("eventTypeCombo"));
    // The entry's data, not its translated label, is what eventType() returns and the API
    // receives, so a label can change without touching the logic.
    _eventType->addItem(tr("Tohumlama"), kInsemination);
    _eventType->addItem(tr("Doğum"), kBirth);
    // An event cannot change its type: in edit mode the drop-down only shows it.
    _eventType->setEnabled(!isEditMode());

    _date = new AppDateField(tr("Olay Tarihi"), true);
    _date->setObjectName(QStringLiteral("dateField"));

    _confirmed = new QComboBox;
    _confirmed->setObjectName(QStringLiteral("confirmedCombo"));
    // Three answers are kept apart: no data means not known yet and nothing is sent, while
    // "Tutmadı" carries a valid false, which is sent.
    _confirmed->addItem(tr("Henüz belli değil"), QVariant());
    _confirmed->addItem(tr("Tuttu"), true);
    _confirmed->addItem(tr("Tutmadı"), false);
    _breed = new QLineEdit;
    _breed->setObjectName(QStringLiteral("breedField"));
    _breed->setPlaceholderText(tr("Örn. Holstein, Simental"));
    _inseminationPart =
        column({new LabeledField(tr("Tohum Tuttu mu?"), _confirmed), new LabeledField(tr("Tohum Irkı"), _breed)});

    _calfGender = new QComboBox;
    _calfGender->setObjectName(QStringLiteral("calfGenderCombo"));
    _calfGender->addItem(tr("Seçilmedi"), QVariant());
    _calfGender->addItem(tr("Dişi"), QStringLiteral("FEMALE"));
    _calfGender->addItem(tr("Erkek"), QStringLiteral("MALE"));

    _registerCalf = new QCheckBox(tr("Buzağıyı sisteme kaydet"));
    _registerCalf->setObjectName(QStringLiteral("registerCalfSwitch"));
    auto* registerNote = new QLabel(tr("Buzağı, anası bu hayvan olacak şekilde otomatik eklenir."));
    registerNote->setObjectName(QStringLiteral("registerCalfNote"));
    registerNote->setWordWrap(true);
    registerNote->setContentsMargins(30, 0, 0, 0);  // under the switch's text, past its box
    setTextRole(registerNote, TextRole::Muted);
    _calfAnimalNo = new QLineEdit;
    _calfAnimalNo->setObjectName(QStringLiteral("calfAnimalNoField"));
    _calfEarTagNo = new QLineEdit;
    _calfEarTagNo->setObjectName(QStringLiteral("calfEarTagNoField"));
    // The calf's number fields sit in a widget of their own, inside `_registerPart`, so that
    // clearing the tick hides them and leaves the check box in view.
    _calfFields = new QWidget;
    auto* calfRow = new QHBoxLayout(_calfFields);
    calfRow->setContentsMargins(0, 4, 0, 0);
    calfRow->setSpacing(12);
    calfRow->addWidget(new LabeledField(tr("Buzağı Hayvan No"), _calfAnimalNo));
    calfRow->addWidget(new LabeledField(tr("Buzağı Küpe No"), _calfEarTagNo));
    _registerPart = new QWidget;
    auto* registerColumn = new QVBoxLayout(_registerPart);
    registerColumn->setContentsMargins(0, 0, 0, 0);
    registerColumn->setSpacing(6);
    registerColumn->addWidget(_registerCalf);
    registerColumn->addWidget(registerNote);
    registerColumn->addWidget(_calfFields);
    _birthPart = column({new LabeledField(tr("Buzağının Cinsiyeti"), _calfGender), _registerPart});

    ErrorLine* errors = makeErrorLine();
    QPushButton* save = makeSaveButton();
    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 4, 0, 0);
    footerColumn->setSpacing(12);
    footerColumn->addWidget(errors);
    footerColumn->addWidget(save, 0, Qt::AlignRight);

    // Only one of the two type parts is visible at a time; a wrapper keeps the gaps even.
    auto* typeParts = new QWidget;
    auto* typePartsColumn = new QVBoxLayout(typeParts);
    typePartsColumn->setContentsMargins(0, 0, 0, 0);
    typePartsColumn->addWidget(_inseminationPart);
    typePartsColumn->addWidget(_birthPart);
    cardColumn->addLayout(
        FormFieldList::spaced({new LabeledField(tr("Olay Türü"), _eventType), _date, typeParts, footer}));

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 13, 0);
    formColumn->addWidget(card, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);
    setContent(form, Width::Form);

    // Filling in happens before the signals below are connected, so these changes do not call
    // _render(); the call at the end of the constructor does it once for the final state.
    if (_event) {
        const int index = _eventType->findData(_event->eventType);
        if (index >= 0) {
            _eventType->setCurrentIndex(index);
        } else {
            // A stored type that is neither insemination nor birth gets an extra entry instead of
            // falling back to the first one. Both type parts are then hidden, and saving sends the
            // date with no type-specific values.
            _eventType->addItem(labels::eventType(_event->eventType), _event->eventType);
            _eventType->setCurrentIndex(_eventType->count() - 1);
        }
        _date->setText(formatTrDate(_event->eventDate));
        // The test is for a stored answer, not for its value: a stored false still selects
        // "Tutmadı", and only a missing answer selects the first entry.
        selectData(_confirmed, _event->confirmed ? QVariant(*_event->confirmed) : QVariant());
        _breed->setText(_event->semenBreed.value_or(QString()));
        selectData(_calfGender, _event->calfGender ? QVariant(*_event->calfGender) : QVariant());
    }

    connect(_eventType, &QComboBox::currentIndexChanged, this, [this] { _render(); });
    connect(_registerCalf, &QCheckBox::toggled, this, [this] { _render(); });
    // textEdited fires for the user's typing but not for setText(), so the correction does not
    // call this handler again. setText() also moves the cursor to the end; without putting it
    // back, a letter typed in the middle of the text would send the next one to the end.
    connect(_breed, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString capitalised = capitaliseWords(text);
        if (capitalised == text) return;
        const int cursor = _breed->cursorPosition();
        _breed->setText(capitalised);
        _breed->setCursorPosition(cursor);
    });
    connect(save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    _render();
    if (!isEditMode())
        scheduleScreenHint(this, ScreenHints::reproductionForm,
                           [this] { return ScreenHints::reproductionFormSteps(_eventType, _confirmed); });
}

QString ReproductiveEventFormScreen::eventType() const { return _eventType->currentData().toString(); }

bool ReproductiveEventFormScreen::canRegisterCalf() const
{
    // Used both to show the calf part and to decide what is sent, so the two cannot disagree.
    return eventType() == kBirth && (!_event || !_event->calfAnimalId);
}

void ReproductiveEventFormScreen::_render()
{
    const bool insemination = eventType() == kInsemination;
    const bool birth = eventType() == kBirth;
    // Hidden parts keep their contents; only the visible type's values are sent.
    _inseminationPart->setVisible(insemination);
    _birthPart->setVisible(birth);
    _registerPart->setVisible(canRegisterCalf());
    // Shows the fields only if the parts around them are visible as well: with the box ticked and
    // the type switched to insemination, they stay hidden along with `_birthPart`.
    _calfFields->setVisible(_registerCalf->isChecked());
}

// Checks the input first, then collects the values, locks the form and sends them. The early
// returns come before setSaving(true), so they have nothing to unlock.
QCoro::Task<> ReproductiveEventFormScreen::_submit()
{
    const LoadTicket t(this);
    if (const std::optional<QString> message = validateTrDateInput(_date->text(), true)) {
        setFormError(tr("Olay tarihi: ") + *message);
        co_return;
    }
    // The tick alone is not enough: the box keeps it when the type is switched from birth to
    // insemination, where no calf may be sent.
    const bool registering = canRegisterCalf() && _registerCalf->isChecked();
    // Only emptiness is checked: blanks count as text, and the numbers are sent as typed.
    if (registering && (_calfAnimalNo->text().isEmpty() || _calfEarTagNo->text().isEmpty())) {
        setFormError(tr("Buzağı için hayvan no ve küpe no girin"));
        co_return;
    }
    const QString type = eventType();
    // The date check above must stay ahead of this line, since the parsed date is dereferenced
    // here without a test of its own.
    const QString eventDate = formatApiDate(*parseTrDate(_date->text()));
    ReproductiveEventValues values;
    if (type == kInsemination) {
        const QVariant confirmed = _confirmed->currentData();
        if (confirmed.isValid()) values.confirmed = confirmed.toBool();
        // A breed of nothing but blanks is trimmed to empty and left unset; " Simental " is sent
        // as "Simental".
        const QString breed = _breed->text().trimmed();
        if (!breed.isEmpty()) values.semenBreed = breed;
    }
    if (type == kBirth) {
        const QVariant gender = _calfGender->currentData();
        if (gender.isValid()) values.calfGender = gender.toString();
    }
    if (registering) {
        values.calfAnimalNo = _calfAnimalNo->text();
        values.calfEarTagNo = _calfEarTagNo->text();
    }

    setSaving(true);
    const bool editing = isEditMode();
    const QString eventId = editing ? _event->id : QString();
    // The key is derived from the create body built of the same animal, type, date and values as
    // the request below. Only the create call takes it; an update is addressed by its event id.
    const QString key =
        saveKey(QByteArray::fromStdString(reproductiveEventCreateBody(_animalId, type, eventDate, values).dump()));
    Outcome<void> saved;
    if (editing)
        saved = co_await attempt(_api.reproduction().updateReproductiveEvent(eventId, eventDate, values));
    else
        saved = co_await attempt(_api.reproduction().createReproductiveEvent(_animalId, type, eventDate, values, key));
    if (!t) co_return;
    if (saved && !editing) savedNew();
    // If finishCareSave() returns false after a successful save, the form is unlocked again and no
    // failure is shown, because `saved` still holds.
    if (saved && finishCareSave(this, _api)) co_return;
    setSaving(false);
    if (!saved)
        showSaveFailure(editing ? tr("Üreme olayı güncellenemedi: ") : tr("Üreme olayı eklenemedi: "), saved.exception(),
                        saved.error(),
                        {{"eventDate", _date, tr("Olay Tarihi")},
                         {"semenBreed", _breed, tr("Tohum Irkı")},
                         {"confirmed", _confirmed, tr("Tohum Tuttu mu?")},
                         {"calfGender", _calfGender, tr("Buzağının Cinsiyeti")},
                         {"calfAnimalNo", _calfAnimalNo, tr("Buzağı Hayvan No")},
                         {"calfEarTagNo", _calfEarTagNo, tr("Buzağı Küpe No")}});
}

QCoro::Task<> ReproductiveEventFormScreen::_remove()
{
    if (isSaving() || !_event) co_return;
    const LoadTicket t(this);
    const bool birth = _event->eventType == QLatin1String("BIRTH");
    const QString what = birth ? tr("Doğum kaydı") : tr("Tohumlama kaydı");
    const Confirmation question{tr("Silme Onayı"),
                                tr("%1 (%2) silinsin mi? Hatırlatmaları da silinir.").arg(what, formatTrDate(_event->eventDate)),
                                tr("Sil"), true};
    const bool yes = co_await confirmAction(this, question);
    // The ticket is tested first, as the page may have gone while the question was open. Up to
    // here nothing is locked or deleted, so a no leaves the form as it was.
    if (!t || !yes) co_return;
    bool calfToo = false;
    if (birth && _event->calfAnimalId) {
        const Confirmation calf{tr("Buzağı"),
                                tr("Bu doğumla kaydedilen buzağı da silinsin mi? \"Vazgeç\" derseniz yalnızca doğum kaydı "
                                   "silinir; buzağı, annesi bilinerek hayvan listesinde kalır."),
                                tr("Buzağıyı da sil"), true};
        // A no to this second question does not cancel the deletion: it only leaves `calfToo`
        // false, and the birth record is still deleted below.
        calfToo = co_await confirmAction(this, calf);
        if (!t) co_return;
    }
    setSaving(true);
    const QString eventId = _event->id;
    // The event goes before the calf. If this call fails, the calf has not been touched, and the
    // form is unlocked with the error shown.
    const Outcome<void> removed = co_await attempt(_api.reproduction().deleteReproductiveEvent(eventId));
    if (!t) co_return;
    if (!removed) {
        setSaving(false);
        setFormError(tr("Üreme olayı silinemedi: ") + removed.error());
        co_return;
    }
    if (calfToo) {
        // Dereferencing is covered by `calfToo`, which can become true only in the branch that
        // found a calf id.
        const QString calfId = *_event->calfAnimalId;
        const Outcome<void> calfRemoved = co_await attempt(_api.animals().deleteAnimal(calfId));
        if (!t) co_return;
        if (!calfRemoved) {
            // The birth is gone; the calf stays, with its mother: said, and the page is left.
            setSaving(false);
            setFormError(tr("Doğum kaydı silindi, ancak buzağı silinemedi: ") + calfRemoved.error());
            co_return;
        }
    }
    finishCareSave(this, _api);
}

}  // namespace koravel
