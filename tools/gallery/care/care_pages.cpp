// Gallery pages of care: the care type list, bulk application and the care record form in their
// main states. The screens get canned answers in
// place of the service, so every page renders the same way each time.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QCoro/QCoroTimer>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "core/dates.h"
#include "gallery.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "screens/care/care_record_form_screen.h"
#include "screens/care/care_type_screen.h"

namespace koravel::gallery {
namespace {

// Never contacted: the pages below answer from canned data. It lives as long as the gallery.
ApiClient& offlineApi()
{
    // Built by the first page that asks for it, then shared by all three kinds of screen.
    static ApiClient api(QStringLiteral("http://127.0.0.1:9"));
    return api;
}

// The order counts: recordForm chooses its entry by index. The name Şap is also the one careTypes
// types into the add form, so that page enters a name that is already listed.
QList<CareType> vaccineTypes()
{
    return {
        CareType{QStringLiteral("t1"), QStringLiteral("Şap"), 180, 7, 42},
        CareType{QStringLiteral("t2"), QStringLiteral("Brusella"), 365, 14, 12},
        CareType{QStringLiteral("t3"), QStringLiteral("Çiçek"), 365, 0, 0},
        CareType{QStringLiteral("t4"), QStringLiteral("IBR-BVD Karma"), 180, 10, 8},
    };
}

// The list is taken by value, so the coroutine owns its copy. With no co_await inside, the task is
// already finished when the caller receives it.
QCoro::Task<QList<CareType>> answerTypes(QList<CareType> types) { co_return types; }

QCoro::Task<QList<CareType>> failTypes()
{
    // Inside a coroutine the exception is kept in the task and comes out where the screen awaits
    // it, not at the call.
    throw NetworkException(QStringLiteral("Sunucuya ulaşılamıyor. Bağlantınızı kontrol edip tekrar deneyin."));
    // Never reached, but it makes this function a coroutine; without it the throw would leave
    // through the call itself.
    co_return {};
}

QCoro::Task<QList<CareType>> neverAnswer()
{
    // The task stays pending for an hour, which holds the screen in its loading state; after that
    // it would answer with an empty list.
    co_await QCoro::sleepFor(std::chrono::hours(1));
    co_return {};
}

QCoro::Task<CareType> answerType() { co_return CareType{}; }
QCoro::Task<> answerNothing() { co_return; }
QCoro::Task<BulkApplyResult> answerBulk(BulkApplyResult result) { co_return result; }

// Only the loading differs between pages. The three editing callbacks succeed at once and leave
// what `load` returns unchanged. The members are filled by position, so their order must follow
// the struct.
CareTypeScreenConfig typeConfig(std::function<QCoro::Task<QList<CareType>>()> load)
{
    return CareTypeScreenConfig{
        QStringLiteral("Aşı Türleri"),
        QStringLiteral("Aşı Adı"),
        QStringLiteral("vaccines"),
        std::move(load),
        [](QString, qint64, std::optional<qint64>, QString) { return answerType(); },
        [](QString, QString, qint64, std::optional<qint64>) { return answerType(); },
        [](QString) { return answerNothing(); },
        {},
    };
}

QWidget* careTypes(std::function<QCoro::Task<QList<CareType>>()> load, bool inputError = false)
{
    auto* screen = new CareTypeScreen(offlineApi(), typeConfig(std::move(load)));
    // The interval is words instead of a number, and the button is really clicked, so the error
    // shown is the screen's own. The object names must match those set in the screen, since
    // findChild gives null for an unknown one.
    if (inputError) {
        screen->findChild<QLineEdit*>(QStringLiteral("typeNameField"))->setText(QStringLiteral("Şap"));
        screen->findChild<QLineEdit*>(QStringLiteral("intervalField"))->setText(QStringLiteral("altı ay"));
        screen->findChild<QPushButton*>(QStringLiteral("addButton"))->click();
    }
    return screen;
}

// Dry runs count `groupSize`; an application answers `applied`.
QWidget* bulk(QList<CareType> types, qint64 groupSize, std::optional<BulkApplyResult> applied = std::nullopt,
              const QString& target = QString())
{
    // The callbacks capture by value because the screen keeps using them after this function has
    // returned.
    BulkCareApplyConfig config{
        QStringLiteral("Toplu Aşı Uygulama"),
        QStringLiteral("Aşı"),
        [types] { return answerTypes(types); },
        [groupSize, applied](QString, QString, QString, bool dryRun) {
            // Without `applied`, a real application gets the same answer as a dry run: the group
            // size and two zeros.
            if (dryRun || !applied) return answerBulk(BulkApplyResult{groupSize, 0, 0});
            return answerBulk(*applied);
        },
    };
    auto* screen = new BulkCareApplyScreen(offlineApi(), config);
    QCoreApplication::processEvents();  // the first preview
    // The target is found by its visible text, so the page's string must equal the combo's entry;
    // findText gives -1 otherwise.
    if (!target.isEmpty()) {
        auto* combo = screen->findChild<QComboBox*>(QStringLiteral("targetCombo"));
        combo->setCurrentIndex(combo->findText(target));
    }
    // Clicked last, so that the application follows the preview and the choice of target.
    if (applied) screen->findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
    return screen;
}

// A record selects editing, where only `update` is set and `types` is ignored; without one the
// form gets `load` and `create`.
QWidget* recordForm(std::optional<CareRecordSummary> record, QList<CareType> types, bool dateError = false)
{
    CareRecordFormConfig config;
    config.typeLabel = QStringLiteral("Aşı Türü");
    if (record) {
        config.title = QStringLiteral("Aşı Kaydını Düzenle");
        config.typeName = record->typeName;
        config.initialDate = record->givenDate;
        config.update = [](QString) { return answerNothing(); };
    } else {
        config.title = QStringLiteral("Aşı Kaydı Ekle");
        config.noTypesText = QStringLiteral("Önce bir aşı türü tanımlamalısınız");
        config.load = [types] { return answerTypes(types); };
        config.create = [](QString, QString, QString) { return answerNothing(); };
    }
    auto* screen = new CareRecordFormScreen(offlineApi(), config);
    // With no types there is nothing to choose, so the form is left as it opens.
    if (!record && !types.isEmpty()) {
        auto* combo = screen->findChild<QComboBox*>(QStringLiteral("typeCombo"));
        combo->setCurrentIndex(dateError ? 0 : 1);
        // 31.04.2024 is well formed but impossible, as April has 30 days. The ordinary page shows
        // the current day instead.
        screen->findChild<QLineEdit*>(QStringLiteral("dateFieldInput"))
            ->setText(dateError ? QStringLiteral("31.04.2024") : formatTrDate(todayDateOnly()));
    }
    // Saving is pressed only for the error page; the others show the form before any save.
    if (dateError) screen->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    return screen;
}

// Each entry pairs a page name with a function, so a screen is built when its function is called.
const GalleryRegistration pages({
    {QStringLiteral("care_types_list"), [] { return careTypes([] { return answerTypes(vaccineTypes()); }); }},
    {QStringLiteral("care_types_input_error"),
     [] { return careTypes([] { return answerTypes(vaccineTypes()); }, true); }},
    {QStringLiteral("care_types_empty"), [] { return careTypes([] { return answerTypes({}); }); }},
    {QStringLiteral("care_types_failed"), [] { return careTypes([] { return failTypes(); }); }},
    {QStringLiteral("care_types_loading"), [] { return careTypes([] { return neverAnswer(); }); }},
    {QStringLiteral("care_bulk_apply_preview"), [] { return bulk(vaccineTypes(), 25); }},
    {QStringLiteral("care_bulk_apply_result"),
     [] {
         // The numbers agree with each other: 18 and 7 make up the group of 25 that the preview
         // counted.
         return bulk(vaccineTypes(), 25, BulkApplyResult{25, 18, 7});
     }},
    {QStringLiteral("care_bulk_apply_empty_group"),
     [] { return bulk(vaccineTypes(), 0, std::nullopt, QStringLiteral("Sadece düveler")); }},
    {QStringLiteral("care_bulk_apply_no_types"), [] { return bulk({}, 0); }},
    {QStringLiteral("care_record_new"), [] { return recordForm(std::nullopt, vaccineTypes()); }},
    {QStringLiteral("care_record_date_error"), [] { return recordForm(std::nullopt, vaccineTypes(), true); }},
    {QStringLiteral("care_record_edit"),
     [] {
         // recordForm reads only the type name and the first date, 5 March 2024; the id and the
         // second date do not reach the form.
         return recordForm(
             CareRecordSummary{QStringLiteral("r1"), QStringLiteral("Şap"), QDate(2024, 3, 5), QDate(2024, 9, 1)}, {});
     }},
    {QStringLiteral("care_record_no_types"), [] { return recordForm(std::nullopt, {}); }},
});

}  // namespace
}  // namespace koravel::gallery
