/*
 * Collects every page of animals filtered by milk withdrawal, up to a fixed limit, and lists them
 * with their withdrawal texts. The constructor, the refresh action and the return from an animal's
 * detail all go through reload, which starts _load. Rows are built after the last page has
 * arrived, so the list is filled in one go. The page shows one of four states: busy, failure, a
 * note when nothing matches, or the list.
 */
#include "screens/herd/withdrawal_list_screen.h"

#include <QListWidget>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/withdrawal_pills.h"
#include "ui_kit/page_stack.h"

namespace koravel {

namespace {
// Pages asked at most: a farm with more animals in withdrawal than this has other worries.
constexpr int maxPages = 20;
}  // namespace

WithdrawalListScreen::WithdrawalListScreen(ApiClient& api, HerdLinks links, QWidget* parent) :
    Page(tr("Sütü Arınma Süresinde Olanlar"), QStringLiteral("withdrawalListScreen"), parent), _api(api),
    _links(std::move(links))
{
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("withdrawalList"));
    _list->setAccessibleName(tr("Sütü arınma süresinde olan hayvanlar"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->addWidget(_list, 1);
    setContent(content, Width::Form, false);
    addRefreshAction([this] { reload(); });
    // One handler serves both signals, so a single click may call it twice; _open sorts that out
    // with its flag.
    const auto open = [this](QListWidgetItem* item) { start(this, _open(item->data(Qt::UserRole).toString())); };
    connect(_list, &QListWidget::itemActivated, this, open);
    connect(_list, &QListWidget::itemClicked, this, open);
    reload();
}

void WithdrawalListScreen::reload() { start(this, _load()); }

QCoro::Task<> WithdrawalListScreen::_load()
{
    const LoadTicket t(this, _loads);
    showBusy();
    _list->clear();
    const std::optional<QString> noCategory;
    const std::optional<QString> milk = QStringLiteral("milk");
    const QString noSearch;
    QList<Animal> animals;
    // With 120 animals in pages of 50, the count goes 50, 100, 120 and the loop stops after page
    // 3. An empty page also ends it, so a total that is never reached does not cost all 20
    // requests.
    for (int page = 1; page <= maxPages; ++page) {
        const Outcome<AnimalPage> answer =
            co_await attempt(_api.animals().listAnimals(noCategory, false, page, noSearch, milk));
        // Checked after each page, since every request is a new wait.
        if (!t) co_return;
        // A failure on a later page drops the animals already gathered, so a partial list is not
        // shown as if it were whole.
        if (!answer) co_return showFailure(tr("Liste alınamadı: ") + answer.error());
        animals.append(answer->data);
        if (answer->data.isEmpty() || animals.size() >= answer->total) break;
    }
    if (animals.isEmpty()) co_return showNote(tr("Bugün sütü arınma süresinde olan hayvan yok."));
    // Read once, so all rows are measured against the same day even if midnight passes meanwhile.
    const QDate today = todayDateOnly();
    for (const Animal& animal : animals) {
        QString text = tr("Hayvan No: %1").arg(animal.animalNo) + QStringLiteral(" · ") + animal.earTagNo;
        for (const WithdrawalPill& pill : withdrawalPills(animal, today)) text += QStringLiteral(" — ") + pill.text;
        auto* item = new QListWidgetItem(text, _list);
        item->setData(Qt::UserRole, animal.id);
    }
    showContent();
}

// Takes the id by value, because a reload clears the list and deletes the item it came from.
QCoro::Task<> WithdrawalListScreen::_open(QString animalId)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack || _opening) co_return;
    // Raised before the wait, so the second signal of the same click does not push a second detail
    // page.
    _opening = true;
    co_await stack->push(new AnimalDetailScreen(_api, animalId, {}, {}, _links));
    if (!t) co_return;
    // Lowered before the reload, so that rows can be opened again.
    _opening = false;
    reload();  // a treatment changed there moves the animal in or out
}

}  // namespace koravel
