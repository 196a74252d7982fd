/*
 * Lets the farmer enter one day's milk, previews its earnings while typing, and lists the chosen
 * month beneath the form. Changes to date, litres, price or animal count restart a timer, whose
 * expiry asks the service for a preview; saving checks the fields, writes the record and reads the
 * month again. The form, its banner and the record rows share one EntryBook, which knows whether a
 * record is being edited. Requests run as coroutines on the screen, so each takes a LoadTicket
 * first and tests it after waiting, before touching members. Month loads and previews also carry
 * their own counters, so an older answer cannot overwrite a newer one.
 */
#include "screens/finance/milk_entry_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/milk_economics_card.h"
#include "screens/finance/month_year_selector.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/entry_book.h"
#include "ui_kit/form_field_list.h"
#include "ui_kit/icons.h"
#include "ui_kit/labeled_field.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/number_echo.h"
#include "ui_kit/theme.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"
#include "screens/feature_log.h"

namespace koravel {

using finance_ui::plainLabel;

namespace {

// A percentage field: empty, or a number from 0 to 100 with at most the decimals the service keeps.
std::optional<QString> optionalPct(const QString& text)
{
    // The result is an error text, not a value: nullopt means the field is fine, and a blank field
    // is fine because the percentages are optional.
    if (text.isEmpty()) return std::nullopt;
    const QString range = MilkEntryScreen::tr("0-100 arası girin");
    const std::optional<TypedNumber> number = readTypedNumber(text);
    // Limits are tested before the decimals, so both 0 and 100 pass this step while "101" or "-1"
    // ends here with the range message.
    if (!number || number->value < 0 || number->value > 100) return range;
    return typedNumberProblem(text, NumberKind::Percent, range);  // too many decimals
}

// The value of a field the farmer typed, read the Turkish way.
std::optional<double> typedValue(const QString& text)
{
    // The sign is not checked here: "-5" comes back as a value, and _fetchPreview tests for
    // negatives itself.
    const std::optional<TypedNumber> number = readTypedNumber(text);
    return number ? std::optional<double>(number->value) : std::nullopt;
}

// Reads a whole number in base 10. Blank text, text such as "12a" or "12,5", and a number too
// large for 64 bits give nullopt; surrounding spaces are ignored. The range is left to the caller.
std::optional<qint64> wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Turns an empty text into an absent value, so a blank optional field reaches the service call as
// nullopt rather than as an empty string. Callers trim first, so a field of spaces counts as blank
// too.
std::optional<QString> optionalText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

// Builds the widgets first, then connects the preview inputs, then starts the loads. Today's date
// is therefore filled in without scheduling a preview, and the loads find the widgets they write
// to in place. The api is held by reference and must outlive the screen.
MilkEntryScreen::MilkEntryScreen(ApiClient& api, QWidget* parent, std::chrono::milliseconds previewDelay) :
    FinancePage(tr("Süt Girişi"), QStringLiteral("milkEntryScreen"), parent), _api(api)
{
    const QDate today = QDate::currentDate();
    _year = today.year();
    _month = today.month();
    // Single shot plus a restart on each change makes one request out of a burst of typing: with
    // the default 400 ms, "1", "15", "150" typed 100 ms apart lead to one preview, 400 ms after
    // the last key.
    _previewTimer.setSingleShot(true);
    _previewTimer.setInterval(previewDelay);
    connect(&_previewTimer, &QTimer::timeout, this, [this] { start(this, _fetchPreview()); });

    QVBoxLayout* column = contentColumn();

    // The editing banner.
    auto* banner = new Card;
    banner->setObjectName(QStringLiteral("editBanner"));
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 12, 12, 12);
    bannerRow->setSpacing(12);
    auto* pencil = new QLabel(banner);
    pencil->setPixmap(appIcon(QStringLiteral("edit"), theme::amber).pixmap(22, 22));
    bannerRow->addWidget(pencil);
    auto* bannerTexts = new QVBoxLayout;
    _bannerTitle = plainLabel(QString(), QStringLiteral("editBannerTitle"), banner);
    setTextRole(_bannerTitle, TextRole::CardHeading);
    QLabel* bannerHint = plainLabel(
        tr("Değiştirip \"Güncelle\"ye basın. Tarihi değiştirirseniz kayıt o güne taşınır."), QString(), banner);
    setTextRole(bannerHint, TextRole::Muted);
    bannerTexts->addWidget(_bannerTitle);
    bannerTexts->addWidget(bannerHint);
    bannerRow->addLayout(bannerTexts, 1);
    auto* cancel = new QPushButton(tr("Vazgeç"), banner);
    cancel->setObjectName(QStringLiteral("cancelEdit"));
    setButtonKind(cancel, ButtonKind::Outlined);
    bannerRow->addWidget(cancel);
    // Leaving the edit goes through the book; the form is emptied by the editCancelled handler
    // below. _book is created further down, which works because the lambda reads the member at the
    // click.
    connect(cancel, &QPushButton::clicked, this, [this] { _book->cancelEdit(); });
    _banner = banner;
    _banner->hide();

    // Milk that must not go into the tank today; shown only while some animal is in withdrawal.
    auto* warning = new Card;
    warning->setObjectName(QStringLiteral("milkWithdrawal"));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(16, 10, 12, 10);
    warningRow->setSpacing(12);
    auto* warningIcon = new QLabel(warning);
    warningIcon->setPixmap(appIcon(QStringLiteral("warning"), theme::amber).pixmap(22, 22));
    warningRow->addWidget(warningIcon);
    _withdrawalText = plainLabel(QString(), QStringLiteral("milkWithdrawalText"), warning);
    _withdrawalText->setWordWrap(true);
    setTextRole(_withdrawalText, TextRole::CardHeading);
    warningRow->addWidget(_withdrawalText, 1);
    _withdrawalOpen = new QPushButton(tr("Listeyi Gör"), warning);
    _withdrawalOpen->setObjectName(QStringLiteral("milkWithdrawalOpen"));
    setButtonKind(_withdrawalOpen, ButtonKind::Outlined);
    // Stays hidden until setWithdrawalList supplies a page to open.
    _withdrawalOpen->hide();
    warningRow->addWidget(_withdrawalOpen);
    connect(_withdrawalOpen, &QPushButton::clicked, this, [this] { start(this, _openWithdrawalList()); });
    _withdrawal = warning;
    _withdrawal->hide();

    QLabel* intro = plainLabel(tr("Seçtiğiniz güne ait süt kaydını girin. Aynı güne yeniden kayıt yaparsanız o günün "
                                  "kaydı güncellenir."),
                               QStringLiteral("milkIntro"));
    setTextRole(intro, TextRole::Muted);

    _date = new AppDateField(tr("Tarih"), true, todayDateOnly());
    _date->setObjectName(QStringLiteral("milkDate"));
    _date->input()->setObjectName(QStringLiteral("milkDateInput"));
    _date->setText(formatTrDate(todayDateOnly()));
    _liters = finance_ui::lineField(QStringLiteral("milkLiters"), true);
    _litersField = new LabeledField(tr("Litre"), _liters);
    _price = finance_ui::lineField(QStringLiteral("milkPrice"), true);
    _priceField =
        new LabeledField(tr("Fiyat / Litre (₺)"), _price, tr("Son kayıttan ön-dolduruldu; değiştirebilirsiniz."));
    _fat = finance_ui::lineField(QStringLiteral("milkFat"), true);
    _fatField = new LabeledField(tr("Yağ % (ops.)"), _fat);
    _protein = finance_ui::lineField(QStringLiteral("milkProtein"), true);
    _proteinField = new LabeledField(tr("Protein % (ops.)"), _protein);
    echoTypedNumber(_litersField, _liters, NumberKind::Liters);
    echoTypedNumber(_priceField, _price, NumberKind::Money);
    echoTypedNumber(_fatField, _fat, NumberKind::Percent);
    echoTypedNumber(_proteinField, _protein, NumberKind::Percent);
    auto* quality = new QWidget;
    auto* qualityRow = new QHBoxLayout(quality);
    qualityRow->setContentsMargins(0, 0, 0, 0);
    qualityRow->setSpacing(12);
    qualityRow->addWidget(_fatField, 1, Qt::AlignTop);
    qualityRow->addWidget(_proteinField, 1, Qt::AlignTop);
    _count = finance_ui::lineField(QStringLiteral("milkCount"));
    _count->setInputMethodHints(Qt::ImhDigitsOnly);
    _countField = new LabeledField(tr("Sağmal hayvan sayısı (opsiyonel)"), _count,
                                   tr("Girilirse hayvan başı süt, gelir ve net kâr hesaplanır."));
    // An empty frame whose layout _renderPreview clears and refills, so the layout must exist
    // before the first preview is drawn.
    _previewHolder = new QWidget;
    _previewHolder->setObjectName(QStringLiteral("previewHolder"));
    auto* previewColumn = new QVBoxLayout(_previewHolder);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    _previewHolder->hide();
    _note = finance_ui::lineField(QStringLiteral("milkNote"));
    auto* noteField = new LabeledField(tr("Not (opsiyonel)"), _note);
    _book = new EntryBook(this, tr("Kaydet"), {QStringLiteral("milkSave"), QString(), QStringLiteral("milkMonth")});
    _book->setReload([this] { return _load(); });
    connect(_book, &EntryBook::submitRequested, this, [this] { start(this, _submit()); });
    // Date and price are kept, the record's other values go. Clearing the litres also restarts the
    // preview timer, but the card is removed at once here instead of staying up until the timer
    // runs out.
    connect(_book, &EntryBook::editCancelled, this, [this] {
        for (QLineEdit* field : {_liters, _count, _fat, _protein, _note}) field->clear();
        _preview.reset();
        _renderPreview();
        _renderBanner();
    });

    // The banner and the preview come and go; a plain column leaves no gap for a hidden one.
    auto* previewAndNote = new QWidget;
    auto* previewAndNoteColumn = new QVBoxLayout(previewAndNote);
    previewAndNoteColumn->setContentsMargins(0, 0, 0, 0);
    previewAndNoteColumn->setSpacing(FormFieldList::defaultGap);
    previewAndNoteColumn->addWidget(_previewHolder);
    previewAndNoteColumn->addWidget(noteField);
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("milkForm"));
    form->setLayout(
        FormFieldList::spaced({intro, _date, _litersField, _priceField, quality, _countField, previewAndNote, _book->buttons()}));
    column->addWidget(_withdrawal);
    column->addWidget(_banner);
    column->addWidget(form);
    column->addWidget(finance_ui::divider());
    _selector = new MonthYearSelector(_year, _month, [this](int year, int month) { _selectMonth(year, month); });
    column->addWidget(_selector, 0, Qt::AlignLeft);
    column->addWidget(_book->list());
    column->addStretch(1);

    // The four preview inputs; typing, clearing and the screen's own changes all count.
    connect(_date, &AppDateField::textChanged, this, [this] { _schedulePreview(); });
    for (QLineEdit* input : {_liters, _price, _count})
        connect(input, &QLineEdit::textChanged, this, [this] { _schedulePreview(); });
    // textEdited fires for the user's typing but not for setText, unlike textChanged above. So the
    // price that _load fills in schedules a preview yet does not count as the farmer's choice.
    connect(_price, &QLineEdit::textEdited, this, [this] { _priceTouched = true; });
    _book->submitOnEnter({_liters, _price, _fat, _protein, _count, _note});

    // The two loads are independent: a failed withdrawal count leaves the month and the form
    // untouched.
    start(this, _load());
    start(this, _loadWithdrawal());
}

void MilkEntryScreen::setWithdrawalList(std::function<QWidget*()> open)
{
    _withdrawalList = std::move(open);
    // Tests the member, since the argument has been moved from. Passing an empty function takes
    // the button away again.
    _withdrawalOpen->setVisible(bool(_withdrawalList));
}

void MilkEntryScreen::setImportPage(std::function<QWidget*()> open)
{
    finance_ui::addImportAction(this, QStringLiteral("milkImport"), std::move(open), [this] { start(this, _load()); });
}

// Reads how many animals are in withdrawal and shows or hides the warning accordingly. It runs
// when the screen is built and again after the animal list has been visited, as the count may have
// changed there.
QCoro::Task<> MilkEntryScreen::_loadWithdrawal()
{
    const LoadTicket t(this);
    const Outcome<AnimalStats> stats = co_await attempt(_api.animals().getAnimalStats());
    // A warning that could not be read stays away; the form works without it.
    if (!stats) qCDebug(lcShell) << "milk withdrawal count not read:" << failureKind(stats.exception());
    // The log line above uses locals alone, so it may run before this test; everything below
    // touches members and must come after it.
    if (!t) co_return;
    // A failed read counts as 0, which also hides a warning shown earlier: after 3 animals and
    // then a failed read, the banner disappears.
    _withdrawalCount = stats ? stats->milkWithdrawal : 0;
    const QString text = tr("Bugün %1 hayvanın sütü arınma süresinde").arg(_withdrawalCount);
    _withdrawalText->setText(text);
    _withdrawal->setAccessibleName(text);
    _withdrawal->setVisible(_withdrawalCount > 0);
}

QCoro::Task<> MilkEntryScreen::_openWithdrawalList()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    // Without a page stack around the screen or without a page function the button does nothing.
    if (!stack || !_withdrawalList) co_return;
    QWidget* page = _withdrawalList();
    if (!page) co_return;
    co_await stack->push(page);
    if (!t) co_return;
    start(this, _loadWithdrawal());
}

// Stores the month before starting the load, because _load reads it from the members. The selector
// is updated too, since a call through the public selectMonth does not come from it.
void MilkEntryScreen::_selectMonth(int year, int month)
{
    _year = year;
    _month = month;
    _selector->select(year, month);
    start(this, _load());
}

// Fetches the totals and then the day records of the chosen month. The counter in the ticket lets
// a newer load supersede this one, so quick changes of month end with the last one chosen.
QCoro::Task<> MilkEntryScreen::_load()
{
    const LoadTicket t(this, _loads);
    // Copied before the first wait, so both requests name the same month even if _selectMonth
    // changes the members in between.
    const int year = _year;
    const int month = _month;
    showBusy();
    const Outcome<MonthlyMilkTotal> total = co_await attempt(_api.finance().milkMonthlyTotal(year, month));
    if (!t) co_return;
    if (!total) co_return _showLoadFailure(total.error());
    const Outcome<QList<MilkYield>> records = co_await attempt(_api.finance().listMilkYield(year, month));
    if (!t) co_return;
    if (!records) co_return _showLoadFailure(records.error());
    // The last price fills an empty price field until the farmer has chosen one.
    if (!_priceTouched && total->lastPricePerLiter && _price->text().isEmpty())
        _price->setText(editableNumber(*total->lastPricePerLiter, NumberKind::Money));
    // Stored once both answers are in, so totals are not paired with another month's records.
    // _renderMonth may take the title from _year and _month, because a change of month starts a
    // load that supersedes this one.
    _data = _MilkYieldData{*total, *records};
    _renderMonth();
    showContent();
}

// Forgets the month held so far when either request fails: _data is a complete month or nothing.
void MilkEntryScreen::_showLoadFailure(const QString& failure)
{
    _data.reset();
    showFailure(failure);
}

void MilkEntryScreen::_schedulePreview()
{
    _previewTimer.start();  // a running timer starts over
}

// Asks the service for the economics of what is typed now. The parsed numbers decide whether
// asking makes sense; the trimmed texts themselves are sent.
QCoro::Task<> MilkEntryScreen::_fetchPreview()
{
    // Taken before the inputs are checked, so that clearing a field also discards a request
    // already under way. With "150" litres asked for and the field then emptied, the late answer
    // stops at the ticket test below once this run has begun.
    const LoadTicket t(this, _previewSequence);  // newer inputs supersede this preview
    const std::optional<QDate> date = parseTrDate(_date->text());
    const QString litersText = _liters->text().trimmed();
    const QString priceText = _price->text().trimmed();
    const std::optional<double> liters = typedValue(litersText);
    const std::optional<double> price = typedValue(priceText);
    // Zero litres or a zero price is still asked for; a missing or negative value, or an
    // unreadable date, removes the card without a message.
    if (!date || !liters || !price || *liters < 0 || *price < 0) {
        _preview.reset();
        // Must be reset here: the superseded request returns at its ticket test without touching
        // the flag, which would otherwise stay true.
        _previewBusy = false;
        _renderPreview();
        co_return;
    }
    // A count that cannot be used does not stop the preview: "0" or "abc" is sent as no count.
    std::optional<qint64> count = wholeNumber(_count->text());
    if (count && *count < 1) count.reset();
    // Redraws the previous figures marked as busy while the new ones are fetched. Before the first
    // answer there is no card to mark, and the holder stays hidden.
    _previewBusy = true;
    _renderPreview();
    const QDate day = *date;
    const Outcome<MilkEconomics> answer = co_await attempt(_api.finance().milkEconomicsPreview(day, litersText, priceText, count));
    if (!t) co_return;  // closed, or newer inputs are on their way
    if (answer)
        _preview = *answer;
    else
        _preview.reset();  // the card goes away; no message
    // Reached by the newest request alone, so an older answer cannot clear the busy mark of a
    // newer one.
    _previewBusy = false;
    _renderPreview();
}

// Builds the card anew from _preview and _previewBusy. The card receives both in its constructor,
// so code that changes either must call this afterwards for the change to show.
void MilkEntryScreen::_renderPreview()
{
    finance_ui::clearLayout(_previewHolder->layout());
    if (!_preview) {
        _previewHolder->hide();
        return;
    }
    _previewHolder->layout()->addWidget(
        new MilkEconomicsCard(*_preview, tr("Hayvan başı kazanç (önizleme)"), _previewBusy));
    _previewHolder->show();
}

// The book's editing id is the formatted day that _edit hands it, not the record's id; that one is
// kept in _editingRecord.
QString MilkEntryScreen::editingLabel() const { return _book->editingId(); }

// Reads the book's state at the time of the call and does not follow it, so it has to be called
// after an edit begins, is cancelled or is saved.
void MilkEntryScreen::_renderBanner()
{
    _banner->setVisible(_book->isEditing());
    _bannerTitle->setText(_book->editingId() + tr(" tarihli kayıt düzenleniyor"));
}

// Checks each field without stopping at the first error, so the farmer sees every problem at once.
// A field that passes is given nullopt, which replaces an error from an earlier attempt.
bool MilkEntryScreen::_validate()
{
    bool ok = !_date->validate().has_value();
    const auto check = [&ok](LabeledField* field, std::optional<QString> error) {
        field->setErrorText(error);
        if (error) ok = false;
    };
    check(_litersField, typedNumberProblem(_liters->text(), NumberKind::Liters, tr("Geçerli litre girin")));
    check(_priceField, typedNumberProblem(_price->text(), NumberKind::Money, tr("Geçerli fiyat girin")));
    check(_fatField, optionalPct(_fat->text()));
    check(_proteinField, optionalPct(_protein->text()));
    // The condition groups as (empty or readable) before the question mark: a blank count and "12"
    // pass, "12a" gets the message.
    check(_countField,
          _count->text().isEmpty() || wholeNumber(_count->text()) ? std::nullopt
                                                                  : std::optional<QString>(tr("Geçerli sayı girin")));
    return ok;
}

// Checks, sends and then tidies the form. An edit goes out by record id, a new entry by its day.
// The values are copied out of the fields before the request, so typing during the wait does not
// alter what is sent.
QCoro::Task<> MilkEntryScreen::_submit()
{
    const LoadTicket t(this);
    // The saving test comes first, so a second Enter or click during a save neither sends again
    // nor redraws the errors.
    if (_book->isSaving() || !_validate()) co_return;
    _book->beginSave();  // a day's record is replaced, never doubled: no key
    // Dereferenced without a test, relying on _validate having accepted the date just above.
    const QDate date = *parseTrDate(_date->text());
    // Amounts travel as the typed text, not as doubles, so no binary rounding gets into the stored
    // figures.
    const QString liters = _liters->text().trimmed();
    const QString price = _price->text().trimmed();
    const std::optional<QString> fat = optionalText(_fat->text().trimmed());
    const std::optional<QString> protein = optionalText(_protein->text().trimmed());
    const std::optional<qint64> count = _count->text().isEmpty() ? std::nullopt : wholeNumber(_count->text());
    const QString note = _note->text();
    // An edited record is rewritten by its id, so a changed date moves it instead of leaving the
    // old day's record behind.
    const QString recordId = _book->isEditing() ? _editingRecord : QString();
    Outcome<void> done;
    // Empty means a new entry. _editingRecord keeps its last id after an edit ends, which is why
    // isEditing() decides above and not the id itself.
    if (recordId.isEmpty())
        done = co_await attempt(_api.finance().upsertMilkYield(date, liters, price, fat, protein, count, note));
    else
        done = co_await attempt(_api.finance().updateMilkYield(recordId, date, liters, price, fat, protein, count, note));
    if (!t) co_return;
    const QList<ServiceField> fields{{"date", _date, tr("Tarih")},
                                     {"liters", _liters, tr("Litre")},
                                     {"pricePerLiter", _price, tr("Fiyat / Litre (₺)")},
                                     {"fatPct", _fat, tr("Yağ %")},
                                     {"proteinPct", _protein, tr("Protein %")},
                                     {"milkingAnimalCount", _count, tr("Sağmal hayvan sayısı")},
                                     {"note", _note, tr("Not")}};
    // On a false result the function ends before anything is cleared, so the typed values are
    // still there for another try.
    if (!_book->endSave(done, fields)) co_return;
    // Ready for the next day: the date, price, quality and animal count stay.
    _liters->clear();
    _note->clear();
    // Clearing the litres has restarted the preview timer, but its run would remove the card only
    // after the delay; this removes it now.
    _preview.reset();
    _renderPreview();
    _renderBanner();
    TransientMessages::showFor(this, tr("Süt kaydı kaydedildi"));
    // The month is read again because the saved day changes its totals as well as its rows.
    start(this, _load());
}

// Copies a record into the form and puts the book into editing. Absent optional values are written
// as empty texts, so nothing from a previously edited record remains. The setText calls restart
// one timer, so the whole fill leads to a single preview.
void MilkEntryScreen::_edit(const MilkYield& record)
{
    _date->setText(formatTrDate(record.date));
    _liters->setText(editableNumber(record.liters, NumberKind::Liters));
    _price->setText(editableNumber(record.pricePerLiter, NumberKind::Money));
    _fat->setText(editableNumber(record.fatPct.value_or(QString()), NumberKind::Percent));
    _protein->setText(editableNumber(record.proteinPct.value_or(QString()), NumberKind::Percent));
    _note->setText(record.note.value_or(QString()));
    _count->setText(record.milkingAnimalCount ? QString::number(*record.milkingAnimalCount) : QString());
    // Set by hand because setText does not raise textEdited; from here on _load leaves the price
    // field alone, even when it is empty.
    _priceTouched = true;
    // The day names the record being edited (the service keeps one record a day).
    _editingRecord = record.id;
    _book->edit(formatTrDate(record.date));
    _renderBanner();
    QScrollBar* bar = scrollArea()->verticalScrollBar();
    // No start value is given, so the scroll runs from the bar's present position up to the form
    // at 0. The animation deletes itself when it stops.
    auto* scroll = new QPropertyAnimation(bar, "value", this);
    scroll->setDuration(300);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    scroll->setEndValue(0);
    scroll->start(QAbstractAnimation::DeleteWhenStopped);
    _liters->setFocus();
}

void MilkEntryScreen::_delete(const MilkYield& record)
{
    // Copied because the task outlives this call, while the record belongs to a row that a reload
    // may rebuild. The lambda captures the copy for the same reason.
    const QString id = record.id;
    const Confirmation question{tr("Süt kaydını sil"), tr("Bu süt kaydı silinsin mi?"), tr("Sil"), true};
    start(this, _book->remove({id, question, tr("Süt kaydı silindi")}, [this, id] { return _api.finance().deleteMilkYield(id); }));
}

// Builds the sheet without opening it, so it needs no screen. A record without economics would
// give a sheet with no card; _openDay filters those out beforehand.
BottomSheet* MilkEntryScreen::daySheet(const MilkYield& record, QWidget* parent)
{
    auto* sheet = new BottomSheet(SheetMenu{QString(), {}}, parent);
    sheet->setObjectName(QStringLiteral("milkDaySheet"));
    sheet->setWindowTitle(formatTrDate(record.date));
    auto* margins = new QWidget(sheet);
    auto* marginColumn = new QVBoxLayout(margins);
    marginColumn->setContentsMargins(16, 0, 16, 0);
    if (record.economics)
        marginColumn->addWidget(new MilkEconomicsCard(
            *record.economics, formatTrDate(record.date) + tr(" — hayvan başı kazanç"), false, margins));
    sheet->layout()->addWidget(margins);
    return sheet;
}

// Takes the record by value: the sheet may stay open long after the caller's copy is gone, and a
// coroutine does not prolong the life of what a reference points to.
QCoro::Task<> MilkEntryScreen::_openDay(MilkYield record)
{
    const LoadTicket t(this);
    if (!record.economics) co_return;  // a row without economics does nothing
    // The sheet is a child of the screen and dies with it, even while it is awaited; the QPointer
    // then turns null, so the deletion below is skipped.
    QPointer<BottomSheet> sheet = daySheet(record, this);
    (void)co_await awaitDialog(sheet);
    // Without this, each opened sheet would remain a child of the screen until the screen itself
    // is destroyed.
    if (sheet) sheet->deleteLater();
    if (!t) co_return;
}

// Builds one day's card: a click on the card opens its economics, the two buttons edit or delete
// it. The detail text is put together piece by piece, since the average, the net and the note may
// each be absent.
QWidget* MilkEntryScreen::_recordRow(const MilkYield& r)
{
    auto* row = new finance_ui::ClickableCard;
    row->setObjectName(QStringLiteral("milkRow_") + r.id);
    _book->trackRow(r.id, row);
    const QString title = formatTrDate(r.date);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 10, 10);
    layout->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = plainLabel(title, QStringLiteral("milkRowTitle"), row);
    setTextRole(heading, TextRole::CardHeading);
    // The service's decimals ("150.000" litres), never read as typed thousands.
    const double total = toNumber(r.liters) * toNumber(r.pricePerLiter);
    // The amount is worked out here for display alone: "150.000" litres at "14.50" gives 150 ×
    // 14.5 = 2175.
    QString subtitle = formatLiters(r.liters) + QStringLiteral(" × ") + formatMoney(r.pricePerLiter) +
        QStringLiteral(" = ") + formatMoney(total);
    if (r.avgPerAnimal)
        subtitle += QStringLiteral("\n") + formatLiters(*r.avgPerAnimal) + tr("/hayvan (") +
            (r.milkingAnimalCount ? QString::number(*r.milkingAnimalCount) : QString()) + tr(" sağmal)");
    // Two levels can be missing: a record may have no economics, or economics for the whole herd
    // without figures per animal. The net is shown when both are there.
    if (r.economics && r.economics->perAnimal)
        subtitle += tr(" · Net ") + formatMoney(r.economics->perAnimal->net) + tr("/hayvan");
    if (r.note && !r.note->isEmpty()) subtitle += QStringLiteral(" — ") + *r.note;
    QLabel* detail = plainLabel(subtitle, QStringLiteral("milkRowDetail"), row);
    setTextRole(detail, TextRole::Muted);
    texts->addWidget(heading);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    QToolButton* edit =
        finance_ui::iconButton(QStringLiteral("editMilk_") + r.id, QStringLiteral("edit"), tr("Düzenle"), theme::text);
    QToolButton* remove =
        finance_ui::iconButton(QStringLiteral("deleteMilk_") + r.id, QStringLiteral("delete"), tr("Sil"), theme::error);
    layout->addWidget(edit, 0, Qt::AlignVCenter);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    row->setAccessibleName(title + QStringLiteral(", ") + subtitle);
    // The handlers capture the record by value, as the reference points into _data, which the next
    // load replaces.
    connect(edit, &QToolButton::clicked, this, [this, r] { _edit(r); });
    connect(remove, &QToolButton::clicked, this, [this, r] { _delete(r); });
    connect(row, &finance_ui::ClickableCard::clicked, this, [this, r] { start(this, _openDay(r)); });
    return row;
}

// Rebuilds the list from _data: the totals card first, then one row per record. Old rows are
// removed before the test for data, so with no month held the list ends up empty.
void MilkEntryScreen::_renderMonth()
{
    _book->clearRows();
    if (!_data) return;
    const MonthlyMilkTotal& total = _data->total;
    auto* card = new Card;
    card->setObjectName(QStringLiteral("milkMonthCard"));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 14, 18, 14);
    cardColumn->setSpacing(4);
    QLabel* title = plainLabel(monthName(_month) + QStringLiteral(" ") + QString::number(_year) + tr(" Toplamı"),
                               QStringLiteral("milkMonthTitle"), card);
    setTextRole(title, TextRole::Title);
    const QString dash = QStringLiteral("—");
    // Averages the service did not give appear as a dash, which keeps them apart from a real zero.
    const QString summary = tr("Süt: ") + formatLiters(total.totalLiters) + tr("   •   Gelir: ") +
        formatMoney(total.totalIncome) + QStringLiteral("\n") + tr("Ort. yağ: ") +
        (total.avgFatPct ? formatPercent(*total.avgFatPct) : dash) + tr("   •   Ort. protein: ") +
        (total.avgProteinPct ? formatPercent(*total.avgProteinPct) : dash) + QStringLiteral("\n") +
        tr("Hayvan başına: ") + (total.avgMilkPerAnimal ? formatLiters(*total.avgMilkPerAnimal) + tr("/gün") : dash);
    QLabel* lines = plainLabel(summary, QStringLiteral("milkMonthSummary"), card);
    setTextRole(lines, TextRole::Muted);
    cardColumn->addWidget(title);
    cardColumn->addWidget(lines);
    // A month without records leaves the economics lines out even if the service sent them.
    if (total.economics && !_data->records.isEmpty())
        cardColumn->addWidget(new MilkMonthEconomicsSection(*total.economics, card));
    _book->addRow(card);
    // The totals card has already been added, so an empty month shows its totals followed by this
    // note.
    if (_data->records.isEmpty()) return _book->addEmptyNote(tr("Bu ay için süt kaydı yok."), QStringLiteral("milkEmpty"));
    for (const MilkYield& record : _data->records) _book->addRow(_recordRow(record));
}

}  // namespace koravel
