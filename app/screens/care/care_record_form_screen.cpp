/*
 * Runs one form in two modes, chosen by whether the config holds an `update` operation.
 * recordConfig fills that config for a vaccine or a vitamin and for a new or an existing record,
 * so the screen itself never asks for the kind. When creating, the constructor starts _loadTypes
 * and _render shows the busy, failure, no types or form state; when editing there is nothing to
 * load. _submit and _remove check their LoadTicket after each wait before they touch the form
 * again, and both finish through finishCareSave.
 */
#include "screens/care/care_record_form_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/confirm_dialog.h"
#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/form_page.h"
#include "ui_kit/labeled_field.h"
#include "screens/care/care_save.h"
#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

constexpr int formMaxWidth = 600;

// The presence of `record` picks the mode: with it `update` and `remove` are set, without it
// `load` and `create`. `animalId` matters only for a new record. The operations hold `api` by
// reference, so it must outlive the screen.
CareRecordFormConfig recordConfig(bool vaccine, ApiClient& api, const QString& animalId,
                                  const std::optional<CareRecordSummary>& record)
{
    CareRecordFormConfig c;
    c.typeLabel = vaccine ? CareRecordFormScreen::tr("Aşı Türü") : CareRecordFormScreen::tr("Vitamin Türü");
    if (record) {
        c.title = vaccine ? CareRecordFormScreen::tr("Aşı Kaydını Düzenle")
                          : CareRecordFormScreen::tr("Vitamin Kaydını Düzenle");
        c.typeName = record->typeName;
        c.initialDate = record->givenDate;
        // The operations run long after this function has returned, so they need their own copy of
        // the id and not the reference to `record`.
        const QString id = record->id;
        if (vaccine) {
            c.update = [&api, id](QString givenDate) { return api.care().updateVaccineRecord(id, std::move(givenDate)); };
            c.remove = [&api, id] { return api.care().deleteVaccineRecord(id); };
        } else {
            c.update = [&api, id](QString givenDate) { return api.care().updateVitaminRecord(id, std::move(givenDate)); };
            c.remove = [&api, id] { return api.care().deleteVitaminRecord(id); };
        }
        // Both values go into one arg() call, which fills the markers in a single pass. With two
        // chained calls a type named "A%2" would have the date put into its name.
        c.removeQuestion = (vaccine ? CareRecordFormScreen::tr("%1 aşı kaydı (%2) silinsin mi? Hatırlatmaları da silinir.")
                                    : CareRecordFormScreen::tr("%1 vitamin kaydı (%2) silinsin mi? Hatırlatmaları da silinir."))
                               .arg(record->typeName, formatTrDate(record->givenDate));
        return c;
    }
    c.title = vaccine ? CareRecordFormScreen::tr("Aşı Kaydı Ekle") : CareRecordFormScreen::tr("Vitamin Kaydı Ekle");
    c.noTypesText = vaccine ? CareRecordFormScreen::tr("Önce bir aşı türü tanımlamalısınız")
                            : CareRecordFormScreen::tr("Önce bir vitamin türü tanımlamalısınız");
    if (vaccine) {
        c.load = [&api] { return api.care().listVaccineTypes(); };
        // The service takes the date before the type, while `create` gets the type first. Both are
        // strings, so the compiler would not notice a swap.
        c.create = [&api, animalId](QString typeId, QString givenDate, QString key) {
            return api.care().createVaccineRecord(animalId, std::move(givenDate), std::move(typeId), std::move(key));
        };
    } else {
        c.load = [&api] { return api.care().listVitaminTypes(); };
        c.create = [&api, animalId](QString typeId, QString givenDate, QString key) {
            return api.care().createVitaminRecord(animalId, std::move(givenDate), std::move(typeId), std::move(key));
        };
    }
    return c;
}

}  // namespace

// The base class is built before `_config`, so it can still read the title and the mode from
// `config` before that is moved from.
CareRecordFormScreen::CareRecordFormScreen(ApiClient& api, CareRecordFormConfig config, QWidget* parent) :
    FormPage(config.title, QStringLiteral("careRecordFormScreen"), bool(config.update), parent),
    _api(api),
    _config(std::move(config))
{
    if (_config.remove) {
        QToolButton* remove = addTitleAction(QStringLiteral("recordDelete"), QStringLiteral("delete"), tr("Kaydı Sil"));
        connect(remove, &QToolButton::clicked, this, [this] { start(this, _remove()); });
    }
    auto* card = new Card;
    card->setObjectName(QStringLiteral("recordForm"));
    // Equal minimum and maximum keep the card at one width, whatever its fields ask for.
    card->setMinimumWidth(formMaxWidth);
    card->setMaximumWidth(formMaxWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 22, 24, 22);

    QWidget* typeField = nullptr;
    // Just one of `_typeName` and `_typeCombo` is created and the other stays null, so check
    // isEditMode() before using either.
    if (isEditMode()) {
        // The type of a record cannot be changed: shown, not editable.
        _typeName = new QLineEdit(_config.typeName, card);
        _typeName->setObjectName(QStringLiteral("typeNameField"));
        _typeName->setEnabled(false);
        typeField = new LabeledField(_config.typeLabel, _typeName);
    } else {
        _typeCombo = new QComboBox(card);
        _typeCombo->setObjectName(QStringLiteral("typeCombo"));
        typeField = new LabeledField(_config.typeLabel, _typeCombo);
    }
    // No upper limit: a planned application may be entered ahead of time.
    _date = new AppDateField(tr("Uygulama Tarihi"), true, std::nullopt, QString(), card);
    _date->setObjectName(QStringLiteral("dateField"));
    // Set as text in the Turkish format, the same kind of text that _submit parses back.
    if (_config.initialDate) _date->setText(formatTrDate(_config.initialDate));

    ErrorLine* errors = makeErrorLine();
    QPushButton* save = makeSaveButton(card);
    auto* footer = new QWidget(card);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 4, 0, 0);
    footerColumn->setSpacing(12);
    footerColumn->addWidget(errors);
    footerColumn->addWidget(save, 0, Qt::AlignRight);
    cardColumn->addLayout(FormFieldList::spaced({typeField, _date, footer}));

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 13, 0);
    formColumn->addWidget(card, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);

    setContent(form, Width::Form);

    connect(save, &QPushButton::clicked, this, [this] { start(this, _submit()); });
    // This signal does not come through the save button, so it has to check for a running save
    // itself; otherwise a second submit could start beside the first.
    connect(_date, &AppDateField::submitted, this, [this] {
        if (!isSaving()) start(this, _submit());
    });

    if (!isEditMode()) {
        // Must be set before the load starts, because _loadTypes clears it. In the other order a
        // load that ends at once would leave the form busy for good.
        _typesPending = true;
        start(this, _loadTypes());
    }
    _render();
}

// The order of the tests matters: a failed load also leaves `_types` empty, so the error has to be
// tested before the empty list or the user would be told to define a type first.
void CareRecordFormScreen::_render()
{
    if (_typesPending) {
        showBusy();
    } else if (_typesError) {
        showFailure(*_typesError);
    } else if (!isEditMode() && _types.isEmpty()) {
        showNote(_config.noTypesText);
    } else {
        showContent();
    }
}

QCoro::Task<> CareRecordFormScreen::_loadTypes()
{
    const LoadTicket t(this);
    const Outcome<QList<CareType>> types = co_await attempt(_config.load());
    if (!t) co_return;
    _typesPending = false;
    _typesError = types ? std::nullopt : std::optional<QString>(types.error());
    _types = types ? *types : QList<CareType>();
    // The id travels as item data, which is where _submit reads it from; the name is only shown.
    for (const CareType& type : _types) _typeCombo->addItem(type.name, type.id);
    // A combo box selects the first item added to it. Without this reset the first type could be
    // saved without anyone having chosen it.
    _typeCombo->setCurrentIndex(-1);  // nothing chosen at first
    _render();
}

QCoro::Task<> CareRecordFormScreen::_submit()
{
    const LoadTicket t(this);
    if (!isEditMode() && _typeCombo->currentIndex() < 0) {
        // For the label "Aşı Türü" the message reads "Lütfen aşı türü seçin".
        setFormError(tr("Lütfen %1 seçin").arg(_config.typeLabel.toLower()));
        co_return;
    }
    // The dereference of parseTrDate below relies on this check having passed, so the two must
    // accept the same texts.
    if (const std::optional<QString> message = validateTrDateInput(_date->text(), true)) {
        setFormError(tr("Uygulama tarihi: ") + *message);
        co_return;
    }
    const QString givenDate = formatApiDate(*parseTrDate(_date->text()));
    const QString typeId = isEditMode() ? QString() : _typeCombo->currentData().toString();
    // The key is made from the type id and the date, so what it stands for is the content of the
    // record being created. Only `create` receives it.
    const QString key = saveKey((typeId + QLatin1Char(' ') + givenDate).toUtf8());
    setSaving(true);
    Outcome<void> saved;
    if (isEditMode())
        saved = co_await attempt(_config.update(givenDate));
    else
        saved = co_await attempt(_config.create(typeId, givenDate, key));
    if (!t) co_return;
    // Runs before the page is closed, and so also when finishCareSave returns false and the form
    // stays open.
    if (saved) savedNew();
    if (saved && finishCareSave(this, _api)) co_return;
    // Reached after a failure, and also after a success with no page stack to close on. In both
    // cases the form is still in view and must be usable again.
    setSaving(false);
    if (!saved)
        showSaveFailure(isEditMode() ? tr("Kayıt güncellenemedi: ") : tr("Kayıt eklenemedi: "), saved.exception(),
                        saved.error(), {{"givenDate", _date, tr("Uygulama Tarihi")}});
}

QCoro::Task<> CareRecordFormScreen::_remove()
{
    if (isSaving()) co_return;
    const LoadTicket t(this);
    const Confirmation question{tr("Silme Onayı"), _config.removeQuestion, tr("Sil"), true};
    const bool yes = co_await confirmAction(this, question);
    // The page can go away while the question is open, so the ticket is checked along with the
    // answer.
    if (!t || !yes) co_return;
    // Set only after the answer, so a refused question leaves the form as it was.
    setSaving(true);
    const Outcome<void> removed = co_await attempt(_config.remove());
    if (!t) co_return;
    if (removed && finishCareSave(this, _api)) co_return;
    setSaving(false);
    if (!removed) setFormError(tr("Kayıt silinemedi: ") + removed.error());
}

// The flag selects vaccine texts and operations; everything else is shared with the vitamin form.
VaccineRecordFormScreen::VaccineRecordFormScreen(ApiClient& api, QString animalId,
                                                 std::optional<CareRecordSummary> record, QWidget* parent) :
    CareRecordFormScreen(api, recordConfig(true, api, animalId, record), parent)
{
}

VitaminRecordFormScreen::VitaminRecordFormScreen(ApiClient& api, QString animalId,
                                                 std::optional<CareRecordSummary> record, QWidget* parent) :
    CareRecordFormScreen(api, recordConfig(false, api, animalId, record), parent)
{
}

}  // namespace koravel
