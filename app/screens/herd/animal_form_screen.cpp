/*
 * Shows the fields of one animal, checks them and sends them as a create or an update. The
 * constructor builds the widgets first, because _fill, _showMother and _updateDependentFields work
 * on them. On save, _submit runs _check, collects the values with _input, waits for the service
 * and then either closes the page or shows the failure beside the fields. The mother is not held
 * in an input widget: _motherId is the value that gets sent and _motherLabel is the text on her
 * button. Both can change while a request or the picker is open, so the coroutines test their
 * ticket after each wait.
 */
#include "screens/herd/animal_form_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/content_width.h"
#include "ui_kit/error_line.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "screens/herd/mother_picker_screen.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"
#include "screens/help/screen_hints.h"

namespace koravel {

namespace {

// The status that needs no date: the status date is shown and sent for other codes, and a box
// without a usable status counts as this one.
const QString alive = QStringLiteral("ALIVE");

QLineEdit* textInput(const QString& objectName)
{
    auto* input = new QLineEdit;
    input->setObjectName(objectName);
    return input;
}

// Selects the entry whose data is `code`; -1 (no value shown) when there is none.
void selectCode(QComboBox* box, const std::optional<QString>& code)
{
    box->setCurrentIndex(code ? box->findData(*code) : -1);
}

// Gives no value both when nothing is selected and when the entry carries no data. The default
// purpose entry is of the second kind, so choosing it leaves the purpose unset.
std::optional<QString> codeOf(const QComboBox* box)
{
    const QVariant data = box->currentData();
    if (box->currentIndex() < 0 || !data.isValid()) return std::nullopt;
    return data.toString();
}

// Text that does not parse, a blank field included, becomes no date at all.
std::optional<QString> apiDate(const QString& text)
{
    if (const auto date = parseTrDate(text)) return formatApiDate(*date);
    return std::nullopt;
}

}  // namespace

AnimalFormScreen::AnimalFormScreen(ApiClient& api, std::optional<Animal> animal, QWidget* parent) :
    // The button says "Kaydet" for a change too; the key is asked for only when an animal is added.
    FormPage(animal ? tr("Hayvanı Düzenle") : tr("Yeni Hayvan Ekle"), QStringLiteral("animalFormScreen"), false, parent),
    _api(api), _animal(std::move(animal))
{
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(28, 24, 28, 32);
    // A reading width, not the whole pane: the fields stay near their labels on a wide window.
    holderColumn->addWidget(new ContentWidth(_buildFields(), formWidth));
    holderColumn->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("animalFormScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(holder);
    states()->setContent(scroll);

    // Runs after _buildFields has created and connected the widgets; before that the pointers are
    // null.
    if (_animal) _fill(*_animal);
    _showMother();
    // Needed even after _fill: in a new form no box has changed since the signals were connected,
    // so nothing else would have hidden the magnet and status dates yet.
    _updateDependentFields();
    if (!isEditMode())
        scheduleScreenHint(this, ScreenHints::animalForm,
                           [this] { return ScreenHints::animalFormSteps(_earTag, _birthDate); });
}

QString AnimalFormScreen::defaultPurposeLabel(const std::optional<QString>& gender)
{
    // A missing gender compares unequal to "MALE", so it takes the breeding label as a female
    // does.
    const bool male = gender == QStringLiteral("MALE");
    return tr("Varsayılan (%1)").arg(male ? tr("Besi") : tr("Damızlık"));
}

QWidget* AnimalFormScreen::_buildFields()
{
    auto* form = new QWidget;
    const std::optional<QDate> today = todayDateOnly();

    _number = textInput(QStringLiteral("animalNumber"));
    _numberField = new LabeledField(tr("Hayvan No"), _number);
    _earTag = textInput(QStringLiteral("animalEarTag"));
    _earTagField = new LabeledField(tr("Küpe No"), _earTag);
    _farmNo = textInput(QStringLiteral("animalFarmNo"));
    auto* farmField =
        new LabeledField(tr("Çiftlik No"), _farmNo, tr("Opsiyonel — hayvanın kayıtlı olduğu işletme numarası"));
    _birthDate = new AppDateField(tr("Doğum Tarihi"), false, today, tr("Opsiyonel — bilinmiyorsa boş bırakın"));
    _birthDate->setObjectName(QStringLiteral("animalBirthDate"));

    _gender = new QComboBox;
    _gender->setObjectName(QStringLiteral("animalGender"));
    _gender->addItem(tr("Dişi"), QStringLiteral("FEMALE"));
    _gender->addItem(tr("Erkek"), QStringLiteral("MALE"));
    _gender->setPlaceholderText(tr("Seçin"));
    // Adding an entry to an empty box selects it. Going back to -1 brings up the placeholder and
    // keeps a gender from being sent that nobody chose.
    _gender->setCurrentIndex(-1);
    auto* genderField = new LabeledField(tr("Cinsiyet"), _gender);

    _purpose = new QComboBox;
    _purpose->setObjectName(QStringLiteral("animalPurpose"));
    // This entry must stay first and without data: _updateDependentFields renames entry 0, and
    // codeOf reads the missing data as no purpose.
    _purpose->addItem(defaultPurposeLabel(std::nullopt));
    _purpose->addItem(tr("Damızlık"), QStringLiteral("BREEDING"));
    _purpose->addItem(tr("Besi"), QStringLiteral("FATTENING"));
    auto* purposeField = new LabeledField(
        tr("Amaç"), _purpose, tr("Damızlık dişiler yaş ve doğuma göre otomatik buzağı → düve → anaç olur."));

    auto* motherRow = new QWidget;
    auto* motherLayout = new QHBoxLayout(motherRow);
    motherLayout->setContentsMargins(0, 0, 0, 0);
    motherLayout->setSpacing(8);
    _motherButton = new QPushButton(motherRow);
    _motherButton->setObjectName(QStringLiteral("animalMother"));
    setButtonKind(_motherButton, ButtonKind::Outlined);
    motherLayout->addWidget(_motherButton, 1);
    _motherClear = new QToolButton(motherRow);
    _motherClear->setObjectName(QStringLiteral("animalMotherClear"));
    _motherClear->setIcon(appIcon(QStringLiteral("close"), theme::mutedText));
    _motherClear->setToolTip(tr("Anneyi kaldır"));
    _motherClear->setAccessibleName(tr("Anneyi kaldır"));
    motherLayout->addWidget(_motherClear);
    auto* motherField = new LabeledField(tr("Annesi"), motherRow, tr("Opsiyonel — çiftlikteki dişi hayvanlardan seçin"));

    _magnet = new QCheckBox(tr("Mıknatıs atıldı"));
    _magnet->setObjectName(QStringLiteral("animalMagnet"));
    _magnetDate = new AppDateField(tr("Mıknatıs Atılma Tarihi"), false, today, tr("Bilinmiyorsa boş bırakın"));
    _magnetDate->setObjectName(QStringLiteral("animalMagnetDate"));

    _status = new QComboBox;
    _status->setObjectName(QStringLiteral("animalStatus"));
    // Being the first entry, this one is preselected, so a new animal starts as alive.
    _status->addItem(tr("Sağ"), alive);
    _status->addItem(tr("Satıldı"), QStringLiteral("SOLD"));
    _status->addItem(tr("Öldü"), QStringLiteral("DEAD"));
    auto* statusField = new LabeledField(tr("Durum"), _status);
    _statusDate = new AppDateField(tr("Satış Tarihi"), false, today, tr("Bilinmiyorsa boş bırakın"));
    _statusDate->setObjectName(QStringLiteral("animalStatusDate"));

    ErrorLine* errors = makeErrorLine();
    errors->setObjectName(QStringLiteral("animalFormError"));
    QPushButton* save = makeSaveButton();
    save->setObjectName(QStringLiteral("animalSave"));
    save->setMinimumWidth(160);
    auto* saveRow = new QWidget;
    auto* saveLayout = new QHBoxLayout(saveRow);
    saveLayout->setContentsMargins(0, 8, 0, 0);
    saveLayout->addWidget(save);
    saveLayout->addStretch(1);

    form->setLayout(FormFieldList::spaced({_numberField, _earTagField, farmField, _birthDate, genderField, purposeField,
                                           motherField, _magnet, _magnetDate, statusField, _statusDate, errors, saveRow}));

    // Connected after the entries were added, so that filling the boxes does not call
    // _updateDependentFields while later fields are still null.
    connect(_gender, &QComboBox::currentIndexChanged, this, &AnimalFormScreen::_updateDependentFields);
    connect(_magnet, &QCheckBox::toggled, this, &AnimalFormScreen::_updateDependentFields);
    connect(_status, &QComboBox::currentIndexChanged, this, &AnimalFormScreen::_updateDependentFields);
    connect(save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    connect(_motherButton, &QPushButton::clicked, this, [this] { start(this, _chooseMother()); });
    // Clearing the id is enough. The old label may stay, since _showMother ignores it without an
    // id, and a label request still under way sees that the id has changed.
    connect(_motherClear, &QToolButton::clicked, this, [this] {
        _motherId.reset();
        _showMother();
    });
    // Enter in one of these inputs saves like the button; the isSaving test in _submit stops a
    // second send.
    for (QLineEdit* input : {_number, _earTag, _farmNo})
        connect(input, &QLineEdit::returnPressed, this, [this] { start(this, _submit()); });
    return form;
}

void AnimalFormScreen::_fill(const Animal& animal)
{
    _number->setText(animal.animalNo);
    _earTag->setText(animal.earTagNo);
    _farmNo->setText(animal.farmNo.value_or(QString()));
    _birthDate->setText(formatTrDate(animal.birthDate));
    // A gender code missing from the box leaves it without a selection.
    selectCode(_gender, animal.gender);
    // An unknown purpose code keeps the default entry rather than inventing one.
    _purpose->setCurrentIndex(std::max(0, _purpose->findData(animal.purpose)));
    _magnet->setChecked(animal.magnetApplied);
    _magnetDate->setText(formatTrDate(animal.magnetAppliedAt));
    _status->setCurrentIndex(std::max(0, _status->findData(animal.status)));
    _statusDate->setText(formatTrDate(animal.statusChangedAt));
    _motherId = animal.motherId;
    // Stands on the button until _loadMotherLabel has an answer; the record holds the mother's id
    // but not her number.
    _motherLabel = QStringLiteral("…");
    if (_motherId) start(this, _loadMotherLabel(*_motherId));
}

// The id is taken by value because the coroutine outlives the call: a reference to the content of
// _motherId could change or dangle during the wait.
QCoro::Task<> AnimalFormScreen::_loadMotherLabel(QString motherId)
{
    const LoadTicket t(this);
    const Outcome<Animal> mother = co_await attempt(_api.animals().getAnimal(motherId));
    // The ticket is tested first, before a member is read. The second test drops a late answer: if
    // mother A was being read and the user picked B meanwhile, A's number must not appear on B's
    // button.
    if (!t || _motherId != motherId) co_return;  // chosen anew meanwhile
    // Unread, the mother is kept as she is; only her number is missing from the button.
    _motherLabel = mother ? MotherPickerScreen::labelFor(*mother) : tr("Kayıtlı anne (bilgisi alınamadı)");
    _showMother();
}

// Opens the picker over the form and takes its choice. Closing the picker without one leaves the
// present mother as she is.
QCoro::Task<> AnimalFormScreen::_chooseMother()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    // An animal can be neither its own mother nor the calf of its own calf, so its id and those of
    // its listed offspring are withheld from the picker. A new animal has no id and excludes
    // nothing.
    QStringList excluded;
    if (_animal) {
        excluded << _animal->id;
        for (const AnimalOffspring& calf : _animal->offspring) excluded << calf.id;
    }
    auto* picker = new MotherPickerScreen(_api, excluded);
    // Resumes when the picker closes. A result that is not a map converts to an empty one, which
    // is how a missing choice is recognised below.
    const QVariant chosen = co_await stack->push(picker);
    if (!t) co_return;
    const QVariantMap mother = chosen.toMap();
    if (mother.isEmpty()) co_return;  // closed without a choice
    _motherId = mother.value(QStringLiteral("id")).toString();
    _motherLabel = mother.value(QStringLiteral("label")).toString();
    _showMother();
    // Puts the keyboard back where the picker was opened.
    _motherButton->setFocus();
}

// Brings the button's text, its accessible name and the clear button in line with _motherId and
// _motherLabel. Setting those members draws nothing, so call this after changing either.
void AnimalFormScreen::_showMother()
{
    const QString shown = _motherId ? _motherLabel : tr("Anne seçilmedi — seçmek için tıklayın");
    _motherButton->setText(shown);
    _motherButton->setAccessibleName(tr("Annesi: ") + shown);
    _motherClear->setVisible(_motherId.has_value());
}

std::optional<QString> AnimalFormScreen::_selectedGender() const { return codeOf(_gender); }

// Adapts the form to gender, magnet and status. With "SOLD" the status date appears as "Satış
// Tarihi", with "DEAD" as "Ölüm Tarihi", and with "ALIVE" it is hidden.
void AnimalFormScreen::_updateDependentFields()
{
    _purpose->setItemText(0, defaultPurposeLabel(_selectedGender()));
    // Hidden date fields keep their text; they are neither checked nor sent.
    _magnetDate->setVisible(_magnet->isChecked());
    const QString status = codeOf(_status).value_or(alive);
    _statusDate->setVisible(status != alive);
    // The label belongs to the date field and is found by its object name; when there is none, the
    // text stays as it was.
    if (auto* label = _statusDate->findChild<QLabel*>(QStringLiteral("dateFieldLabel")))
        label->setText(status == QLatin1String("SOLD") ? tr("Satış Tarihi") : tr("Ölüm Tarihi"));
}

// Returns true when the form may be sent. It goes on after the first error, so that one press of
// the button marks the wrong fields together.
bool AnimalFormScreen::_check()
{
    // Each field shows its own error; the focus goes to the first one, so the keyboard lands there.
    QWidget* firstWrong = nullptr;
    // Keeps the first field reported, so the order of the checks below decides where the focus
    // goes; it follows the form from top to bottom.
    const auto wrong = [&firstWrong](QWidget* field) {
        if (!firstWrong) firstWrong = field;
    };
    // The cast holds because these two fields were built around a QLineEdit. A field with another
    // control must not be added to this loop.
    for (LabeledField* field : {_numberField, _earTagField}) {
        // Blanks count as a value: the number is sent exactly as typed.
        const bool empty = static_cast<QLineEdit*>(field->control())->text().isEmpty();
        field->setErrorText(empty ? std::optional<QString>(tr("Zorunlu alan")) : std::nullopt);
        if (empty) wrong(field->control());
    }
    // "Today" is read now, not when the form opened: a form left open past midnight accepts the
    // new day.
    const QDate today = _today ? _today() : todayDateOnly();
    // The limit has to be renewed before validate is called, which would otherwise judge by the
    // day the form was opened.
    for (AppDateField* date : {_birthDate, _magnetDate, _statusDate}) date->setNotAfter(today);
    // A result from validate means an error, not success.
    if (_birthDate->validate()) wrong(_birthDate);
    if (_magnet->isChecked() && _magnetDate->validate()) wrong(_magnetDate);
    // isHidden tells whether the field itself was hidden by the status. isVisible would also be
    // false while a parent is not shown, and the check would then be skipped.
    if (!_statusDate->isHidden() && _statusDate->validate()) wrong(_statusDate);
    if (!firstWrong) return true;
    rejectField(firstWrong);
    return false;
}

// Turns the widgets into the record to send. It relies on _check having passed, since a date that
// does not parse would be dropped here without a message.
AnimalInput AnimalFormScreen::_input() const
{
    AnimalInput input;
    input.animalNo = _number->text();
    input.earTagNo = _earTag->text();
    // Trimmed, unlike the two numbers above, so blanks alone count as no farm number.
    const QString farmNo = _farmNo->text().trimmed();
    // An update always sends the farm number, so clearing it clears it on the service.
    if (isEditMode() || !farmNo.isEmpty()) input.farmNo = farmNo;
    input.birthDate = apiDate(_birthDate->text());
    input.gender = codeOf(_gender);
    input.purpose = codeOf(_purpose);
    input.magnetApplied = _magnet->isChecked();
    if (input.magnetApplied) input.magnetAppliedAt = apiDate(_magnetDate->text());
    input.status = codeOf(_status).value_or(alive);
    if (input.status != alive) input.statusChangedAt = apiDate(_statusDate->text());
    // An update sends the mother every time, none as null: that is how a mother is taken away.
    input.motherId = _motherId;
    return input;
}

QCoro::Task<> AnimalFormScreen::_submit()
{
    // Enter and the button both lead here. While a save is running a further call ends at once,
    // before the checks touch the fields.
    if (isSaving() || !_check()) co_return;
    const LoadTicket t(this);
    setSaving(true);
    // The input is taken before the wait, so later changes in the widgets do not affect what is
    // sent.
    const AnimalInput input = _input();
    const bool edit = isEditMode();
    // _animal is empty when adding, so its id may be read in edit mode only.
    const QString id = edit ? _animal->id : QString();
    // A create hands its serialised input to saveKey and sends the key it gets along with the
    // request; an update goes without one.
    const QString key = edit ? QString() : saveKey(QByteArray::fromStdString(animalBody(input, false).dump()));
    Outcome<void> stored;
    if (edit)
        stored = co_await attempt(_api.animals().updateAnimal(id, input));
    else
        stored = co_await attempt(_api.animals().createAnimal(input, key));
    // The screen may have gone during the request, so the ticket comes before setSaving and the
    // other members.
    if (!t) co_return;
    setSaving(false);
    if (stored && !edit) savedNew();
    if (stored) {
        // Listeners hear of the save before the page closes. Closing it lets the coroutine that
        // awaits the push continue.
        emit saved();
        if (auto* stack = PageStack::of(this)) stack->close(this);
        co_return;
    }
    // The page stays open with its inputs. The table links the service's field names to the widget
    // and the label used for them, so a new field that the service can reject needs a row here.
    const QString prefix = edit ? tr("Hayvan güncellenemedi: ") : tr("Hayvan eklenemedi: ");
    showSaveFailure(prefix, stored.exception(), stored.error(),
                    {{"animalNo", _number, tr("Hayvan No")},
                     {"earTagNo", _earTag, tr("Küpe No")},
                     {"farmNo", _farmNo, tr("Çiftlik No")},
                     {"birthDate", _birthDate, tr("Doğum Tarihi")},
                     {"gender", _gender, tr("Cinsiyet")},
                     {"purpose", _purpose, tr("Amaç")},
                     {"motherId", _motherButton, tr("Annesi")},
                     {"magnetAppliedAt", _magnetDate, tr("Mıknatıs Atılma Tarihi")},
                     {"statusChangedAt", _statusDate, codeOf(_status) == QStringLiteral("SOLD") ? tr("Satış Tarihi") : tr("Ölüm Tarihi")}});
}

}  // namespace koravel
