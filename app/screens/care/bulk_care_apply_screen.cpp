/*
 * Runs one form for applying a vaccine or a vitamin to a whole group of animals; a config supplies
 * the title, the label and the two service calls. The constructor builds the widgets and starts
 * _loadTypes, whose answer fills the type list and schedules the first _preview. Picking a group
 * runs _preview again, a dry run that counts the animals, and the button runs _apply, the same
 * call made for real. The coroutines put their outcome in members and call _render, which derives
 * the visible state from them.
 */
#include "screens/care/bulk_care_apply_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui_kit/card.h"
#include "ui_kit/error_line.h"
#include "ui_kit/labeled_field.h"
#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/feature_log.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {
constexpr int formMaxWidth = 680;
}  // namespace

// With 12 created and 3 skipped this gives "12 hayvana uygulandı, 3 hayvan atlandı (zaten
// kayıtlı)."; with none skipped the middle part is left out and the line ends after "uygulandı".
QString BulkCareApplyScreen::resultLine(const BulkApplyResult& result)
{
    QString line = tr("%1 hayvana uygulandı").arg(result.createdCount);
    if (result.skippedCount >= 1) line += tr(", %1 hayvan atlandı (zaten kayıtlı)").arg(result.skippedCount);
    return line + QStringLiteral(".");
}

// The base class reads config.title before config is moved into _config, since bases are
// initialised ahead of members.
BulkCareApplyScreen::BulkCareApplyScreen(ApiClient& api, BulkCareApplyConfig config, QWidget* parent) :
    Page(config.title, QStringLiteral("bulkCareApplyScreen"), parent), _api(api), _config(std::move(config))
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("bulkForm"));
    card->setMaximumWidth(formMaxWidth);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 22, 24, 22);

    _typeCombo = new QComboBox(card);
    _typeCombo->setObjectName(QStringLiteral("typeCombo"));
    _date = new AppDateField(tr("Uygulama Tarihi"), true, todayDateOnly(), QString(), card);
    _date->setObjectName(QStringLiteral("dateField"));
    // Starting with today's date lets the first preview run before the user has typed anything, as
    // _preview needs a date that parses.
    _date->setText(formatTrDate(todayDateOnly()));
    _targetCombo = new QComboBox(card);
    _targetCombo->setObjectName(QStringLiteral("targetCombo"));
    // The group's code travels as item data and is what the service receives; the label is for
    // display. The list is filled before the signal is connected below, so the first item becoming
    // current starts no preview.
    for (const TargetGroup& group : targetGroups()) _targetCombo->addItem(group.label, group.code);
    _note = new QLabel(card);
    _note->setTextFormat(Qt::PlainText);
    _note->setObjectName(QStringLiteral("targetNote"));
    setTextRole(_note, TextRole::Muted);
    auto* target = new QWidget(card);
    auto* targetColumn = new QVBoxLayout(target);
    targetColumn->setContentsMargins(0, 0, 0, 0);
    targetColumn->setSpacing(8);
    targetColumn->addWidget(new LabeledField(tr("Hedef Grup"), _targetCombo));
    targetColumn->addWidget(_note);

    _errorLine = new ErrorLine(QStringLiteral("applyError"));
    _resultRow = new QWidget(card);
    auto* resultLayout = new QHBoxLayout(_resultRow);
    resultLayout->setContentsMargins(12, 10, 12, 10);
    resultLayout->setSpacing(10);
    _resultRow->setObjectName(QStringLiteral("resultRow"));
    _resultRow->setAttribute(Qt::WA_StyledBackground);  // the theme tints it by its name
    auto* check = new QLabel(_resultRow);
    check->setPixmap(appIcon(QStringLiteral("check_circle"), theme::accent).pixmap(20, 20));
    _resultText = new QLabel(_resultRow);
    _resultText->setTextFormat(Qt::PlainText);
    _resultText->setObjectName(QStringLiteral("resultLine"));
    _resultText->setWordWrap(true);
    resultLayout->addWidget(check, 0, Qt::AlignTop);
    resultLayout->addWidget(_resultText, 1);

    _applyButton = new QPushButton(card);
    _applyButton->setObjectName(QStringLiteral("applyButton"));
    setButtonKind(_applyButton, ButtonKind::Filled);
    _applyButton->setMinimumWidth(180);
    auto* footer = new QWidget(card);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(0, 4, 0, 0);
    footerColumn->setSpacing(12);
    footerColumn->addWidget(_errorLine);
    footerColumn->addWidget(_resultRow);
    footerColumn->addWidget(_applyButton, 0, Qt::AlignRight);

    // The label is put together from the kind, as in "Aşı Türü" or "Vitamin Türü".
    cardColumn->addLayout(FormFieldList::spaced(
        {new LabeledField(_config.kindLabel + tr(" Türü"), _typeCombo), _date, target, footer}, 16));

    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 13, 0);
    formColumn->addWidget(card, 0, Qt::AlignHCenter);
    formColumn->addStretch(1);
    // Together with the equal maximum set above, this fixes the card's width at 680.
    card->setMinimumWidth(formMaxWidth);

    setContent(form, Width::Form);

    // The combo's index is used directly in _types, so both must keep the same order. The range
    // test also covers -1, which a combo reports when nothing is selected.
    connect(_typeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Choosing a type does not refresh the preview.
        if (index >= 0 && index < _types.size()) _typeId = _types[index].id;
    });
    // The group is stored before the preview starts, because _preview and _apply read _target and
    // not the combo.
    connect(_targetCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0) return;
        _target = _targetCombo->itemData(index).toString();
        start(this, _preview());
    });
    connect(_applyButton, &QPushButton::clicked, this, [this] { start(this, _apply()); });

    _render();
    start(this, _loadTypes());
}

void BulkCareApplyScreen::_render()
{
    // The order matters: _types is also empty while loading and after a failed load, so the hint
    // to define a type first may come only once both are ruled out.
    if (_typesPending) {
        showBusy();
    } else if (_typesError) {
        showFailure(*_typesError);
    } else if (_types.isEmpty()) {
        showNote(tr("Önce en az bir %1 türü tanımlayın.").arg(_config.kindLabel.toLower()));
    } else {
        showContent();
    }

    // Tested before the count, so a running preview shows its progress text. With neither a
    // preview nor a count the note is emptied and then hidden.
    if (_previewing)
        _note->setText(tr("Hedef sayısı hesaplanıyor…"));
    else if (_previewCount)
        _note->setText(tr("%1 canlı hayvana uygulanacak.").arg(*_previewCount));
    else
        _note->clear();
    _note->setVisible(!_note->text().isEmpty());

    _errorLine->setError(_error);
    _resultRow->setVisible(_result.has_value());
    if (_result) _resultText->setText(resultLine(*_result));

    _applyButton->setText(_submitting ? tr("Uygulanıyor…") : tr("Toplu Uygula"));
    // An empty optional compares unequal to 0, so an unknown count leaves the button enabled. A
    // known 0 disables it, and 25 enables it unless an apply is running.
    _applyButton->setEnabled(!_submitting && _previewCount != 0);
}

QCoro::Task<> BulkCareApplyScreen::_loadTypes()
{
    const LoadTicket t(this);
    const Outcome<QList<CareType>> types = co_await attempt(_config.load());
    if (!t) co_return;
    // Cleared on success and failure alike; otherwise _render would go on showing the busy state
    // and hide the error.
    _typesPending = false;
    _typesError = types ? std::nullopt : std::optional<QString>(types.error());
    if (types) _types = *types;
    _onTypesArrived();
}

void BulkCareApplyScreen::_onTypesArrived()
{
    {
        // The first item added to an empty combo becomes current and emits a change. With the
        // signal held back, _typeId is set by hand below.
        const QSignalBlocker quiet(_typeCombo);
        for (const CareType& type : _types) _typeCombo->addItem(type.name, type.id);
    }
    if (!_types.isEmpty()) {
        _typeId = _types.first().id;
        _typeCombo->setCurrentIndex(0);
    }
    _render();
    // The first preview runs once, right after the form is drawn. A failed one is not repeated on
    // its own: the next attempt comes when the user picks a group, so a failing dry run never loops.
    if (!_types.isEmpty() && !_previewCount && !_previewing) {
        // The zero delay lets the event loop turn once before the request starts. With this as
        // context, the call is dropped if the screen is destroyed first.
        QTimer::singleShot(0, this, [this] { start(this, _preview()); });
    }
}

QCoro::Task<> BulkCareApplyScreen::_preview()
{
    const std::optional<QDate> date = parseTrDate(_date->text());
    // Leaves before anything changes, so without a type or a readable date the note and the count
    // stay as they were.
    if (!_typeId || !date) co_return;
    // Picking two groups quickly can leave two dry runs under way; this ticket decides after the
    // wait whether the present one may still write its count.
    const LoadTicket t(this, _previewGeneration);
    _previewing = true;
    // The old count belongs to the previous group. Dropping it also lifts the block that a count
    // of 0 puts on the button.
    _previewCount.reset();
    _render();
    // Copies fix what is asked for, whatever the user changes in the form during the wait.
    const QString typeId = *_typeId;
    const QString givenDate = formatApiDate(*date);
    const QString target = _target;
    const Outcome<BulkApplyResult> result = co_await attempt(_config.apply(typeId, givenDate, target, true));
    // Not shown: the screen stays without a count and the button stays enabled.
    if (!result) qCDebug(lcCare) << "bulk preview failed:" << failureKind(result.exception());
    // The logging above touches no member, so it can run before this test; what follows writes to
    // the screen.
    if (!t) co_return;
    _previewCount = result ? std::optional<qint64>(result->targetCount) : std::nullopt;
    _previewing = false;
    _render();
}

QCoro::Task<> BulkCareApplyScreen::_apply()
{
    const LoadTicket t(this);
    if (!_typeId) {
        _error = tr("Lütfen bir %1 türü seçin").arg(_config.kindLabel.toLower());
        _render();
        co_return;
    }
    // Stricter than the preview, which merely needs a date that parses: today is passed as the
    // limit. The unchecked dereference of the parsed date below relies on this test having turned
    // unreadable text away.
    if (const std::optional<QString> message = validateTrDateInput(_date->text(), true, todayDateOnly())) {
        _error = tr("Uygulama tarihi: ") + *message;
        _render();
        co_return;
    }
    // Set and rendered before the request leaves: the disabled button is what keeps a second click
    // from applying the care twice.
    _submitting = true;
    _error.reset();
    _result.reset();
    _render();
    const QString typeId = *_typeId;
    const QString givenDate = formatApiDate(*parseTrDate(_date->text()));
    const QString target = _target;
    // The last argument is the dry run flag; false makes this the call that writes records.
    const Outcome<BulkApplyResult> result = co_await attempt(_config.apply(typeId, givenDate, target, false));
    if (!t) co_return;
    if (!result) _error = tr("Toplu uygulama başarısız: ") + result.error();
    // _error was cleared before the request, so afterwards either the error or the result is set,
    // not both.
    _result = result ? std::optional<BulkApplyResult>(*result) : std::nullopt;
    _submitting = false;
    _render();
}

// --- the two kinds ------------------------------------------------------------------------------------

BulkVaccineApplyScreen::BulkVaccineApplyScreen(ApiClient& api, QWidget* parent) :
    BulkCareApplyScreen(api,
                        BulkCareApplyConfig{
                            tr("Toplu Aşı Uygulama"),
                            tr("Aşı"),
                            [&api] { return api.care().listVaccineTypes(); },
                            [&api](QString typeId, QString givenDate, QString target, bool dryRun) {
                                // The strings arrive by value, so moving them on leaves the
                                // screen's copies intact. The lambda refers to the client itself,
                                // which must therefore outlive the screen's requests.
                                return api.care().bulkApplyVaccine(std::move(typeId), std::move(givenDate), std::move(target),
                                                            dryRun);
                            },
                        },
                        parent)
{
}

// Differs from the vaccine screen in its texts and its two service calls; the flow is inherited.
BulkVitaminApplyScreen::BulkVitaminApplyScreen(ApiClient& api, QWidget* parent) :
    BulkCareApplyScreen(api,
                        BulkCareApplyConfig{
                            tr("Toplu Vitamin Uygulama"),
                            tr("Vitamin"),
                            [&api] { return api.care().listVitaminTypes(); },
                            [&api](QString typeId, QString givenDate, QString target, bool dryRun) {
                                // dryRun is passed through unchanged, so this one call serves both
                                // _preview, with true, and _apply, with false.
                                return api.care().bulkApplyVitamin(std::move(typeId), std::move(givenDate), std::move(target),
                                                            dryRun);
                            },
                        },
                        parent)
{
}

}  // namespace koravel
