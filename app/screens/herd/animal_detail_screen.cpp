/*
 * Shows one animal's page from two separate reads: the report, which decides whether there is
 * content at all, and the animal, which feeds the withdrawal pills, the family, the treatments and
 * two of the tiles. reload() starts both under a new generation number, each load stores its
 * result in the screen, and _render() builds the content anew from that stored state. Buttons and
 * cards push forms or relatives onto the page stack, and the screen reloads after them. Each
 * coroutine checks its ticket after a wait and stops there if it no longer holds.
 */
#include "screens/herd/animal_detail_screen.h"

#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoro/QCoroSignal>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "core/signal_gate.h"
#include "screens/feature_log.h"
#include "screens/herd/animal_detail_content.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/herd_links.h"
#include "screens/herd/history_card.h"
#include "screens/herd/withdrawal_pills.h"
#include "core/dates.h"
#include "ui_kit/clear_layout.h"
#include "ui_kit/flow_layout.h"
#include "ui_kit/pill.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/content_width.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/error_state.h"
#include "ui_kit/icons.h"
#include "ui_kit/info_tile.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/state_view.h"
#include "ui_kit/section_header.h"
#include "ui_kit/status_pill.h"
#include "ui_kit/theme.h"
#include "ui_kit/tile_grid.h"
#include "ui_kit/transient_messages.h"
#include "screens/help/screen_hints.h"

namespace koravel {

namespace {

// The rounded card behind the identity row.
class IdentityCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::divider, 1));
        p.setBrush(theme::surface);
        // A 1 pixel pen is centred on its path, so the path moves in by half a pixel on each side.
        // A 200 by 80 card gets a 199 by 79 outline, whose stroke then ends exactly at the
        // widget's edge instead of being cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

QToolButton* actionButton(const QString& objectName, const QString& icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(appIcon(icon, theme::accent));
    button->setIconSize(QSize(24, 24));
    button->setText(QStringLiteral("+ ") + name);
    button->setCursor(Qt::PointingHandCursor);
    // Expanding lets the buttons share the row's width, so two of them fill it when the
    // reproduction button is left out.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(72);
    button->setProperty("role", QStringLiteral("eventAction"));
    return button;
}

}  // namespace

// Loading begins here, so a caller need not call reload() itself. Edit and delete can be used
// before the report has arrived: _edit() reads the animal for itself and _delete() waits for the
// report. onChanged runs after an edit or a change in the treatments section; onDeleted, if given,
// takes over what happens once the animal is deleted.
AnimalDetailScreen::AnimalDetailScreen(ApiClient& api, QString animalId, std::function<void()> onChanged,
                                       std::function<void()> onDeleted, HerdLinks links, QWidget* parent) :
    Page(tr("Hayvan Detayı"), QStringLiteral("animalDetailScreen"), parent),
    _api(api), _animalId(std::move(animalId)), _links(std::move(links)), _onChanged(std::move(onChanged)),
    _onDeleted(std::move(onDeleted))
{
    auto* edit =
        titleBar()->addIconButton(QStringLiteral("animalEdit"), QStringLiteral("edit"), tr("Düzenle"), theme::text);
    connect(edit, &QToolButton::clicked, this, [this] { start(this, _edit()); });
    auto* more = titleBar()->addIconButton(QStringLiteral("animalMore"), QStringLiteral("more_vert"),
                                           tr("Diğer işlemler"), theme::text);
    auto* menu = new QMenu(more);
    menu->setObjectName(QStringLiteral("animalMoreMenu"));
    auto* remove = menu->addAction(appIcon(QStringLiteral("delete"), theme::error), tr("Hayvanı Sil"));
    remove->setObjectName(QStringLiteral("animalDelete"));
    connect(remove, &QAction::triggered, this, [this] { start(this, _delete()); });
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    reload();
}

void AnimalDetailScreen::reload()
{
    // Both loads carry this number and their tickets compare it with the counter. If load 4 is
    // still waiting when the counter goes to 5, its late answer must not overwrite the newer one.
    const int generation = ++_generation;
    // _report and _animal keep their old values during a reload, so these states, not the
    // optionals, tell whether the data may be shown. _render(), _fillAnimalParts() and _delete()
    // test the state first.
    _reportLoad = Load::Pending;
    _animalLoad = Load::Pending;
    _motherLoad = Load::Pending;
    _mother.reset();
    _render();
    // Report first, then the animal: the report drives the content.
    start(this, _loadReport(generation));
    start(this, _loadAnimal(generation));
}

QCoro::Task<> AnimalDetailScreen::_loadReport(int generation)
{
    const LoadTicket t(this, _generation, generation);
    // The copy lives in the coroutine frame, so the request does not depend on the member while it
    // is awaited.
    const QString id = _animalId;
    const Outcome<AnimalReport> report = co_await attempt(_api.animals().getAnimalReport(id));
    if (!t) co_return;
    _report = report ? std::optional<AnimalReport>(*report) : std::nullopt;
    _reportError = report.error();
    _reportLoad = report ? Load::Loaded : Load::Failed;
    _render();
    // Sent after the state is stored and drawn, and on failure too, because _delete() may be
    // waiting for it and reads _reportLoad as soon as it wakes. An outdated load leaves without
    // sending it; the newer load does that.
    emit reportSettled();
}

// Reads the animal and then its mother, keeping both in locals until the last wait is over. A
// failed read still runs to the end, so the state becomes Failed and does not stay Pending.
QCoro::Task<> AnimalDetailScreen::_loadAnimal(int generation)
{
    const LoadTicket t(this, _generation, generation);
    const QString id = _animalId;
    const Outcome<Animal> animal = co_await attempt(_api.animals().getAnimal(id));
    // The parts it feeds keep showing "…" or stay away; nothing else depends on it.
    if (!animal) qCDebug(lcHerd) << "animal not read for the detail:" << failureKind(animal.exception());
    if (!t) co_return;
    // The mother is read before anything is drawn, so the page is drawn once with the whole family.
    Load motherLoad = Load::Pending;
    std::optional<Animal> mother;
    // Without a mother id motherLoad stays Pending, which does no harm to the page: _buildFamily()
    // looks at the id first and then shows that no mother is recorded.
    if (animal && animal->motherId) {
        const QString motherId = *animal->motherId;
        const Outcome<Animal> read = co_await attempt(_api.animals().getAnimal(motherId));
        if (!read) qCDebug(lcHerd) << "mother not read for the detail:" << failureKind(read.exception());
        // The second wait needs a check of its own, since a reload may have begun while the mother
        // was being read.
        if (!t) co_return;
        if (read) mother = *read;
        motherLoad = read ? Load::Loaded : Load::Failed;
    }
    // These four are set with no wait between them, so _render() cannot meet a new animal with the
    // mother state of an earlier load.
    _animal = animal ? std::optional<Animal>(*animal) : std::nullopt;
    _animalLoad = animal ? Load::Loaded : Load::Failed;
    _mother = std::move(mother);
    _motherLoad = motherLoad;
    // Drawn anew: parts that appear late in a drawn page would not move what lies below them.
    if (_reportLoad == Load::Loaded) _render();
}

// Runs up to three times for one reload: at once for the busy view, when the report settles, and
// when the animal settles if the report is already shown. An animal that arrives first waits in
// the members and is drawn together with the report.
void AnimalDetailScreen::_render()
{
    // The holders belong to the content that is about to be replaced. _fillAnimalParts() takes
    // null as nothing to fill, so it cannot write into old widgets.
    _withdrawalHolder = nullptr;
    _familyHolder = nullptr;
    _treatmentsHolder = nullptr;
    if (_reportLoad == Load::Pending) {
        showBusy();
        return;
    }
    if (_reportLoad == Load::Failed) {
        // The failure keeps its own retry, which asks for both again.
        auto* error = new ErrorState(
            _reportError, [this] { reload(); }, this);
        error->setObjectName(QStringLiteral("animalDetailError"));
        states()->setContent(error);
        showContent();
        return;
    }
    states()->setContent(_buildReportContent(*_report));
    showContent();
    if (!_hintScheduled) {
        // The first time the report is shown, after that frame.
        _hintScheduled = true;
        // With this as its context the timer is dropped if the screen is destroyed first. The
        // buttons are read when it fires, so a rebuild in between hands over the new ones.
        // reload() leaves the flag set, so the hint is asked for once per screen object.
        QTimer::singleShot(0, this, [this] {
            maybeShowScreenHint(this, ScreenHints::animalDetail,
                                ScreenHints::animalDetailSteps(_reproButton, _vaccineButton));
        });
    }
}

// Lays out the page from top to bottom. The parts that depend on the animal get empty holders at
// their place in the column, which _fillAnimalParts() then fills, so their position is fixed even
// when there is no animal yet.
QWidget* AnimalDetailScreen::_buildReportContent(const AnimalReport& report)
{
    auto* holder = new QWidget;
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(24, 20, 24, 28);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildIdentity(report));
    // Pending and failed both become null here, which gives the tiles their pending mark.
    const Animal* animal = _animalLoad == Load::Loaded && _animal ? &*_animal : nullptr;
    _withdrawalHolder = new QWidget;
    _withdrawalHolder->setObjectName(QStringLiteral("animalWithdrawal"));
    new FlowLayout(8, _withdrawalHolder);
    _withdrawalHolder->hide();
    column->addSpacing(10);
    column->addWidget(_withdrawalHolder);
    // A hidden holder takes no room in the layout. With pills there are 10 pixels above and 10
    // below them; without pills the two gaps join to 10 + 4 = 14 between the identity card and the
    // tiles.
    column->addSpacing(animal && !withdrawalPills(*animal, todayDateOnly()).isEmpty() ? 10 : 4);

    QList<QWidget*> tiles;
    const QList<FactTile> facts = animalFactTiles(report, animal);
    for (int i = 0; i < facts.size(); ++i) {
        auto* tile = new InfoTile(facts[i].caption, facts[i].value, facts[i].icon);
        // The name follows the order in animalFactTiles(): fact_0 is the farm number, and fact_6
        // exists only for an animal that has left the herd with a known date. Reordering the tiles
        // there renames them here.
        tile->setObjectName(QStringLiteral("fact_") + QString::number(i));
        tiles << tile;
    }
    column->addWidget(new TileGrid(tiles, 64, 320, 10));
    column->addSpacing(14);
    column->addWidget(_buildActions(report));
    column->addSpacing(22);
    _familyHolder = new QWidget;
    _familyHolder->setObjectName(QStringLiteral("animalFamily"));
    (new QVBoxLayout(_familyHolder))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_familyHolder);
    _treatmentsHolder = new QWidget;
    _treatmentsHolder->setObjectName(QStringLiteral("animalTreatments"));
    (new QVBoxLayout(_treatmentsHolder))->setContentsMargins(0, 0, 0, 18);
    column->addWidget(_treatmentsHolder);
    // Has to come after the three holders are created, because it skips those that are null.
    _fillAnimalParts();

    // A male animal has no reproduction section, even when the service sends entries.
    if (report.gender != QStringLiteral("MALE")) {
        QList<QWidget*> cards;
        for (const ReproductiveEventSummary& event : report.reproductiveHistory) {
            auto* card = new HistoryCard(reproductiveHistoryEntry(event));
            // The lambda copies the event and does not keep the loop's reference, which points
            // into _report and would go stale when a reload replaces it. The care record cards
            // below do the same.
            connect(card, &HistoryCard::clicked, this, [this, event] { _openReproductionForm(event); });
            cards << card;
        }
        _addHistorySection(column, tr("Üreme Geçmişi"), tr("Üreme kaydı yok"), cards);
    }
    QList<QWidget*> vaccines;
    for (const CareRecordSummary& record : report.vaccineHistory) {
        auto* card = new HistoryCard(careHistoryEntry(record, true));
        connect(card, &HistoryCard::clicked, this, [this, record] { _openCareForm(true, record); });
        vaccines << card;
    }
    _addHistorySection(column, tr("Aşı Geçmişi"), tr("Aşı kaydı yok"), vaccines);
    QList<QWidget*> vitamins;
    for (const CareRecordSummary& record : report.vitaminHistory) {
        auto* card = new HistoryCard(careHistoryEntry(record, false));
        connect(card, &HistoryCard::clicked, this, [this, record] { _openCareForm(false, record); });
        vitamins << card;
    }
    _addHistorySection(column, tr("Vitamin Geçmişi"), tr("Vitamin kaydı yok"), vitamins);
    column->addStretch(1);

    holderColumn->addWidget(new ContentWidth(content));
    QScrollArea* scroll = scrolling(holder);
    scroll->setObjectName(QStringLiteral("animalDetailContent"));
    return scroll;
}

// Uses the report alone, so the card is complete even while the animal is pending or has failed.
QWidget* AnimalDetailScreen::_buildIdentity(const AnimalReport& report)
{
    auto* card = new IdentityCard;
    card->setObjectName(QStringLiteral("animalIdentity"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(18);
    row->addWidget(new EarTagBadge(report.earTagNo, true, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* caption = new QLabel(tr("HAYVAN NO"), card);
    caption->setFont(monoFont(11, QFont::Normal, 1.2));
    caption->setObjectName(QStringLiteral("animalNumberCaption"));
    texts->addWidget(caption);
    auto* number = new QLabel(report.animalNo, card);
    // A QLabel guesses the format by default, and a number that looked like markup would be
    // rendered as such; plain text shows it as stored.
    number->setTextFormat(Qt::PlainText);
    number->setObjectName(QStringLiteral("animalNumber"));
    setTextRole(number, TextRole::BigFigure);
    texts->addWidget(number);
    row->addLayout(texts, 1);
    auto* status = new StatusPill(report.status, card);
    status->setObjectName(QStringLiteral("animalStatus"));
    row->addWidget(status, 0, Qt::AlignVCenter);
    return card;
}

// The buttons pass no record to the forms, while the history cards pass their own. The
// reproduction button is left out for a male, in step with the missing reproduction section.
QWidget* AnimalDetailScreen::_buildActions(const AnimalReport& report)
{
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("animalActions"));
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    if (report.gender != QStringLiteral("MALE")) {
        auto* repro = actionButton(QStringLiteral("detailRepro"), QStringLiteral("science"), tr("Üreme"), actions);
        connect(repro, &QToolButton::clicked, this, [this] { _openReproductionForm(std::nullopt); });
        row->addWidget(repro);
        // Kept, like the vaccine button below, so that the screen hint can point at it.
        _reproButton = repro;
    }
    auto* vaccine = actionButton(QStringLiteral("detailVaccine"), QStringLiteral("vaccines"), tr("Aşı"), actions);
    connect(vaccine, &QToolButton::clicked, this, [this] { _openCareForm(true, std::nullopt); });
    row->addWidget(vaccine);
    _vaccineButton = vaccine;
    auto* vitamin = actionButton(QStringLiteral("detailVitamin"), QStringLiteral("medication"), tr("Vitamin"), actions);
    connect(vitamin, &QToolButton::clicked, this, [this] { _openCareForm(false, std::nullopt); });
    row->addWidget(vitamin);
    return actions;
}

// Adds a header with the count, then the cards or, when there are none, the muted text. Each card
// is followed by 8 pixels and the section by 18, so the last card stands 8 + 18 = 26 above the
// next section, the empty text only 18.
void AnimalDetailScreen::_addHistorySection(QVBoxLayout* column, const QString& title, const QString& emptyText,
                                            const QList<QWidget*>& cards, const QString& emptyName)
{
    column->addWidget(new SectionHeader(title, int(cards.size())));
    if (cards.isEmpty()) {
        auto* none = new QLabel(emptyText);
        none->setObjectName(emptyName);
        setTextRole(none, TextRole::Muted);
        column->addWidget(none);
    }
    for (QWidget* card : cards) {
        column->addWidget(card);
        column->addSpacing(8);
    }
    column->addSpacing(18);
}

void AnimalDetailScreen::_fillAnimalParts()
{
    const Animal* animal = _animalLoad == Load::Loaded && _animal ? &*_animal : nullptr;
    if (_withdrawalHolder) {
        // Emptied first, so that a repeated call replaces the pills and does not add them a second
        // time; the family holder is treated the same way.
        clearLayout(_withdrawalHolder->layout());
        const QList<WithdrawalPill> pills = animal ? withdrawalPills(*animal, todayDateOnly()) : QList<WithdrawalPill>{};
        for (const WithdrawalPill& shown : pills) {
            auto* pill = new Pill(shown.text, shown.color, 13, _withdrawalHolder);
            pill->setObjectName(QStringLiteral("withdrawalPill"));
            pill->setAccessibleName(shown.text);
            _withdrawalHolder->layout()->addWidget(pill);
        }
        _withdrawalHolder->setVisible(!pills.isEmpty());
    }
    if (_familyHolder) {
        clearLayout(_familyHolder->layout());
        if (animal) _familyHolder->layout()->addWidget(_buildFamily(*animal));
    }
    // The treatments section is built once per content; a reload builds the content anew.
    if (_treatmentsHolder && animal && _links.treatments && _treatmentsHolder->layout()->isEmpty()) {
        // The callback is handed to a section built elsewhere and may be called late, so it holds
        // a QPointer and does nothing once the screen is gone. The pointer is tested again when
        // the timer fires, as the screen can go in between.
        QPointer<AnimalDetailScreen> self(this);
        // Deferred: the section that reports the change is still running when it does.
        auto changed = [self] {
            if (!self) return;
            QTimer::singleShot(0, self, [self] {
                if (!self) return;
                self->reload();
                if (self->_onChanged) self->_onChanged();
            });
        };
        // The factory may return null, and then nothing is added.
        if (QWidget* section = _links.treatments(_api, *animal, changed)) _treatmentsHolder->layout()->addWidget(section);
    }
}

QWidget* AnimalDetailScreen::_buildFamily(const Animal& animal)
{
    auto* family = new QWidget;
    auto* column = new QVBoxLayout(family);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QList<QWidget*> mother;
    // The note is shown only when there is no mother card. It tells three cases apart: no mother
    // id, a mother that could not be read, and one still pending.
    QString motherNote = tr("Anne kaydı yok");
    if (animal.motherId) {
        if (_motherLoad == Load::Loaded && _mother) {
            auto* card = new HistoryCard(motherEntry(*_mother));
            card->setObjectName(QStringLiteral("familyMother"));
            // Copied for the lambda, because _mother is cleared by reload() while this card may
            // still be on the page.
            const QString id = _mother->id;
            connect(card, &HistoryCard::clicked, this, [this, id] { _openAnimal(id); });
            mother << card;
        } else {
            motherNote = _motherLoad == Load::Failed ? tr("Annenin bilgisi alınamadı.") : QStringLiteral("…");
        }
    }
    _addHistorySection(column, tr("Annesi"), motherNote, mother, QStringLiteral("familyMotherNote"));

    // Calves are registered against their mother only; the sex as the rest of the page shows it.
    const std::optional<QString> gender = _report ? _report->gender : animal.gender;
    if (gender != QStringLiteral("MALE")) {
        QList<QWidget*> calves;
        for (const AnimalOffspring& calf : animal.offspring) {
            auto* card = new HistoryCard(offspringEntry(calf));
            card->setObjectName(QStringLiteral("familyCalf"));
            const QString id = calf.id;
            connect(card, &HistoryCard::clicked, this, [this, id] { _openAnimal(id); });
            calves << card;
        }
        _addHistorySection(column, tr("Yavruları"), tr("Yavru kaydı yok"), calves, QStringLiteral("familyCalvesNote"));
    }
    return family;
}

// The relative gets an empty onDeleted, so deleting it closes its own page and does not run the
// callback meant for this one. It shares onChanged, and its family cards can open further
// relatives in the same way.
void AnimalDetailScreen::_openAnimal(const QString& id)
{
    // The relative's own page over this one, with the same links; this one reloads after it.
    start(this, _openPage(new AnimalDetailScreen(_api, id, _onChanged, {}, _links)));
}

// One path for both kinds of care: the flag picks the factory, and a record, if there is one, is
// handed on to the form.
void AnimalDetailScreen::_openCareForm(bool vaccine, std::optional<CareRecordSummary> record)
{
    const auto& factory = vaccine ? _links.vaccineForm : _links.vitaminForm;
    if (!factory) return;  // the care forms are not plugged in yet
    _openPage(factory(_api, _animalId, std::move(record)));
}

void AnimalDetailScreen::_openReproductionForm(std::optional<ReproductiveEventSummary> event)
{
    const auto& factory = _links.reproductionForm;
    if (!factory) return;
    _openPage(factory(_api, _animalId, std::move(event)));
}

// Takes over the page. A null page is ignored, and without a stack the page is deleted here, since
// no one else would own it.
QCoro::Task<> AnimalDetailScreen::_openPage(QWidget* page)
{
    // Made without a generation, so a reload while the other page is open does not stop the code
    // after the wait.
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!page) co_return;
    if (!stack) {
        delete page;
        co_return;
    }
    co_await stack->push(page);
    if (!t) co_return;
    reload();
}

// Reads the animal again instead of using _animal, which may be old, pending or failed. If the
// read fails, a message is shown and no form opens.
QCoro::Task<> AnimalDetailScreen::_edit()
{
    const LoadTicket t(this);
    const QString id = _animalId;
    // Fresh: the form edits what the service holds now.
    const Outcome<Animal> animal = co_await attempt(_api.animals().getAnimal(id));
    if (!t) co_return;
    if (!animal) {
        TransientMessages::showFor(this, tr("Hayvan bilgisi alınamadı: ") + animal.error());
        co_return;
    }
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    // Created only once the stack is known, so no form is left without an owner.
    auto* form = new AnimalFormScreen(_api, *animal);
    co_await stack->push(form);
    if (!t) co_return;
    reload();
    if (_onChanged) _onChanged();
}

// Marks a deletion as running for as long as this object lives in the frame of _delete().
AnimalDetailScreen::DeletingFlag::DeletingFlag(AnimalDetailScreen* screen) : _screen(screen)
{
    screen->_deleting = true;
}

// Runs on every way out of _delete(), be it a refusal, a failed request or a missing report, so
// the next click can ask again.
AnimalDetailScreen::DeletingFlag::~DeletingFlag()
{
    if (_screen) _screen->_deleting = false;
}

// Waits for the report if needed, asks, deletes, and then leaves the page through onDeleted or the
// stack. Nothing is sent to the service before the user has confirmed.
QCoro::Task<> AnimalDetailScreen::_delete()
{
    if (_deleting) co_return;  // a second click while the first one is still asking
    const LoadTicket t(this);
    // Must stand after the test of _deleting, as it sets that flag itself; a second one would also
    // clear the flag while the first call is still asking.
    const DeletingFlag deleting(this);
    if (_reportLoad == Load::Pending) {
        // The question names how many records go with the animal, so it cannot be asked before the
        // report settles.
        SignalGate settled(this, &AnimalDetailScreen::reportSettled);
        co_await qCoro(&settled, &SignalGate::opened);
        if (!t) co_return;
    }
    if (_reportLoad != Load::Loaded || !_report) co_return;  // no report, no count to ask with
    const Confirmation question{tr("Silme Onayı"), animalDeletionText(*_report), tr("Sil"), true};
    const bool confirmed = co_await confirmAction(this, question);
    // A refusal and a ticket that no longer holds both end here, before any request.
    if (!t || !confirmed) co_return;
    const QString id = _animalId;
    const Outcome<void> deleted = co_await attempt(_api.animals().deleteAnimal(id));
    if (!t) co_return;
    if (!deleted) {
        TransientMessages::showFor(this, tr("Hayvan silinemedi: ") + deleted.error());
        co_return;
    }
    if (_onDeleted) {
        // Called through the member, the function object could be destroyed in the middle of its
        // own call along with the screen. The local copy outlives that, and no member is touched
        // afterwards.
        const auto onDeleted = _onDeleted;  // may release this screen
        onDeleted();
        co_return;
    }
    // Reached when no onDeleted was given, as for a relative opened by _openAnimal().
    if (auto* stack = PageStack::of(this)) stack->close(this, true);
}

}  // namespace koravel
