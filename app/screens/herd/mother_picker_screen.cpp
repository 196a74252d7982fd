/*
 * Lets the user pick one female from the first page of a search and hands the choice back through
 * the page stack. Each search starts a load that empties the list, waits for the service, filters
 * the answer and reports the outcome in the status line. A click or activation of a row leads to
 * _choose, which closes the page with the id and label stored in that row.
 */
#include "screens/herd/mother_picker_screen.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/search_field.h"
#include "ui_kit/theme.h"

namespace koravel {

MotherPickerScreen::MotherPickerScreen(ApiClient& api, QStringList excludedIds, QWidget* parent) :
    Page(tr("Anne Seç"), QStringLiteral("motherPickerScreen"), parent), _api(api), _excluded(std::move(excludedIds))
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    _search = new SearchField(QStringLiteral("motherSearch"), tr("Hayvan no veya küpe no ile ara"), content);
    _search->setAccessibleName(tr("Anne ara"));
    column->addWidget(_search);
    _status = new QLabel(content);
    _status->setObjectName(QStringLiteral("motherStatus"));
    _status->setTextFormat(Qt::PlainText);
    _status->setWordWrap(true);
    setTextRole(_status, TextRole::Muted);
    column->addWidget(_status);
    _list = new QListWidget(content);
    _list->setObjectName(QStringLiteral("motherList"));
    _list->setAccessibleName(tr("Dişi hayvanlar"));
    column->addWidget(_list, 1);
    setContent(content, Width::Form, false);
    showContent();

    connect(_search, &SearchField::searchRequested, this, &MotherPickerScreen::search);
    // A click or Enter on a row chooses it.
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { _choose(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { _choose(_list->row(item)); });
    // Runs last, once the widgets exist and the signals are connected, so the list fills before
    // the user has typed anything.
    search();
}

QString MotherPickerScreen::labelFor(const Animal& animal)
{
    // The ear tag is appended after arg has run, so a percent sign in it is not taken for a
    // placeholder.
    return tr("Hayvan No: %1").arg(animal.animalNo) + QStringLiteral(" · ") + animal.earTagNo;
}

void MotherPickerScreen::search() { start(this, _load(_search->text())); }

// The text is taken by value because the coroutine goes on after search() has returned.
QCoro::Task<> MotherPickerScreen::_load(QString text)
{
    const LoadTicket t(this, _loads);
    // Cleared before the wait, so a row of the previous search cannot be chosen while the new one
    // is loading.
    _list->clear();
    _status->setText(tr("Yükleniyor…"));
    const std::optional<QString> noCategory;
    const Outcome<AnimalPage> page = co_await attempt(_api.animals().listAnimals(noCategory, false, 1, text));
    // Tested before any member is used again, as the wait may have outlasted this load.
    if (!t) co_return;
    if (!page) {
        _status->setText(tr("Hayvanlar alınamadı: ") + page.error());
        co_return;
    }
    for (const Animal& animal : page->data) {
        // Only a female can be a mother; the animal itself and its calves would close a loop.
        if (animal.gender != QStringLiteral("FEMALE") || _excluded.contains(animal.id)) continue;
        // Passing the list to the constructor both appends the item and gives the list its
        // ownership.
        auto* item = new QListWidgetItem(labelFor(animal), _list);
        item->setData(Qt::UserRole, animal.id);
    }
    // Emptiness is judged by the rows left after filtering, the cut-off by what the service sent:
    // with 50 animals on the page and a total of 120, the text asks for a number to narrow the
    // search.
    if (_list->count() == 0)
        _status->setText(tr("Eşleşen dişi hayvan yok."));
    else if (page->total > page->data.size())
        _status->setText(tr("İlk %1 hayvan gösteriliyor; aradığınızı bulamazsanız numarasını yazıp Enter'a basın.")
                             .arg(page->data.size()));
    else
        _status->setText(tr("Seçmek için bir hayvana tıklayın veya Enter'a basın."));
}

void MotherPickerScreen::_choose(int row)
{
    QListWidgetItem* item = _list->item(row);
    // The item is null for a row outside the list, such as -1.
    if (!item || _chosen) return;
    _chosen = true;
    // Id and label are copied out of the item before the page closes, so the result does not
    // depend on the list living on.
    const QVariantMap chosen{{QStringLiteral("id"), item->data(Qt::UserRole)}, {QStringLiteral("label"), item->text()}};
    if (auto* stack = PageStack::of(this)) stack->close(this, chosen);
}

}  // namespace koravel
