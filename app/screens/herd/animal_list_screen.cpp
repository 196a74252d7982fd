/*
 * Shows the herd in two panes: search, summary, filter chips and cards on the left, the chosen
 * animal or a hint on the right. Searching, choosing a filter or changing an animal leads to
 * reload, which reads the summary and the first page side by side; scrolling near the end fetches
 * further pages. Answers go into _state first, then into the model, and _render picks what the
 * list area shows from them. Requests can overlap, so each loading coroutine holds a ticket and
 * drops its answer when the ticket no longer holds. select replaces the right-hand pane and marks
 * the card, without a request for the list.
 */
#include "screens/herd/animal_list_screen.h"

#include <QAction>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/feature_log.h"
#include "screens/herd/animal_card_delegate.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_filter_chips.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/animal_list_model.h"
#include "screens/herd/herd_links.h"
#include "screens/herd/herd_summary_card.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/error_state.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/search_field.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"
#include "screens/herd/herd_anchors.h"
#include "ui_kit/transient_messages.h"
#include "ui_kit/vertical_rule.h"

namespace koravel {

namespace {

QWidget* centred(QWidget* child, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->addWidget(child, 0, Qt::AlignCenter);
    return holder;
}

}  // namespace

AnimalListScreen::AnimalListScreen(ApiClient& api, HerdLinks links, QWidget* parent) :
    Page(tr("Hayvanlar"), QStringLiteral("animalListScreen"), parent), _api(api), _links(std::move(links))
{
    // The list stands on the window's own background, as before it was a page.
    setAutoFillBackground(false);
    if (_links.importAnimals) {
        auto* importButton = titleBar()->addIconButton(QStringLiteral("animalImport"), QStringLiteral("table_chart"),
                                                       tr("İçe Aktar"), theme::text);
        connect(importButton, &QToolButton::clicked, this, [this] { start(this, _openImport()); });
        // Counts the import button, so that addTitleAction inserts behind it.
        ++_titleActions;  // the features' actions come after it, the help button stays last
    }
    auto* help =
        titleBar()->addIconButton(QStringLiteral("animalHelp"), QStringLiteral("help"), tr("Yardım"), theme::text);
    connect(help, &QToolButton::clicked, this, [this] { start(this, _openHelp()); });

    auto* panes = new QHBoxLayout;
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    panes->addWidget(_buildListPane());
    panes->addWidget(verticalRule(this));
    auto* detailPane = new QWidget(this);
    detailPane->setObjectName(QStringLiteral("animalDetailPane"));
    _detailColumn = new QVBoxLayout(detailPane);
    _detailColumn->setContentsMargins(0, 0, 0, 0);
    panes->addWidget(detailPane, 1);
    auto* body = new QWidget(this);
    body->setLayout(panes);
    // The two panes keep their own states: the page's body is always its content.
    states()->setContent(body);

    addRefreshAction([this] { refreshList(); });
    // About 30 repaints a second. _render starts and stops the timer, so it runs only while the
    // model has a progress row.
    _progressTick.setInterval(33);
    connect(&_progressTick, &QTimer::timeout, this, &AnimalListScreen::_tickProgressRow);

    // Fills the right pane with its hint. It needs the model and the detail column, so both panes
    // must be built before it.
    select(std::nullopt);
    // Two independent loads: neither waits for the other, and a failed summary does not hold up
    // the list.
    start(this, _loadStats());
    start(this, _loadFirstPage());
}

QWidget* AnimalListScreen::_buildListPane()
{
    _listPane = new QWidget(this);
    _listPane->setObjectName(QStringLiteral("animalListPane"));
    _listPane->setFixedWidth(listPaneWidth);
    auto* column = new QVBoxLayout(_listPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QWidget(_listPane);
    auto* headColumn = new QVBoxLayout(head);
    headColumn->setContentsMargins(16, 16, 16, 14);
    headColumn->setSpacing(12);

    _search = new SearchField(QStringLiteral("animalSearch"), tr("Hayvan No / Küpe No ara"), head);
    TourAnchors::attach(_search, HerdAnchors::animalSearch);
    connect(_search, &SearchField::searchRequested, this, &AnimalListScreen::reload);
    headColumn->addWidget(_search);

    _summary = new HerdSummaryCard(head);
    headColumn->addWidget(_summary);

    _chips = new AnimalFilterChips(head);
    connect(_chips, &AnimalFilterChips::chosen, this, &AnimalListScreen::_chooseFilter);
    headColumn->addWidget(_chips);
    column->addWidget(head);
    column->addWidget(new PaneHeaderDivider(_listPane));

    _listArea = new QStackedWidget(_listPane);
    _busy = centred(new BusyIndicator(36), _listArea);
    _busy->setObjectName(QStringLiteral("animalListLoading"));
    _listArea->addWidget(_busy);

    _list = new QListView(_listArea);
    _list->setObjectName(QStringLiteral("animalList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->verticalScrollBar()->setSingleStep(24);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cards, the progress row and the footer may differ in height, so the view must ask for the
    // size of each row.
    _list->setUniformItemSizes(false);
    // The view's own selection is off; the chosen card is marked through the model's SelectedRole,
    // which select sets.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setFocusPolicy(Qt::StrongFocus);
    _list->setMouseTracking(true);
    _list->viewport()->setAttribute(Qt::WA_Hover);
    _list->viewport()->setAutoFillBackground(false);
    _list->setSpacing(0);
    _model = new AnimalListModel(this);
    _delegate = new AnimalCardDelegate(this);
    _list->setModel(_model);
    _list->setItemDelegate(_delegate);
    _list->viewport()->setCursor(Qt::PointingHandCursor);
    // The progress row and the footer have no animal, so a click on them does nothing.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const Animal* animal = _model->animalAt(index.row())) select(animal->id);
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &AnimalListScreen::_maybeLoadMore);
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &AnimalListScreen::_maybeLoadMore);
    _listArea->addWidget(_list);
    column->addWidget(_listArea, 1);

    // Not part of the column layout: the button floats over the list, and _placeAddButton sets its
    // position.
    _add = new QPushButton(appIcon(QStringLiteral("add"), Qt::white), tr("Hayvan Ekle"), _listPane);
    _add->setObjectName(QStringLiteral("animalAdd"));
    TourAnchors::attach(_add, HerdAnchors::animalAdd);
    TransientMessages::keepClear(_add);
    setButtonKind(_add, ButtonKind::Filled);
    _add->setIconSize(QSize(22, 22));
    _add->setCursor(Qt::PointingHandCursor);
    auto* shadow = new QGraphicsDropShadowEffect(_add);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 150));
    _add->setGraphicsEffect(shadow);
    connect(_add, &QPushButton::clicked, this, [this] { start(this, _openAddForm()); });
    // The pane is a plain QWidget, so its resize and show events are picked up here to place the
    // button again.
    _listPane->installEventFilter(this);
    return _listPane;
}

// Inserts at _titleActions and moves that index on, which keeps the actions in the order they were
// added. After an import button the first one goes to position 1 and the next to 2.
void AnimalListScreen::addTitleAction(QWidget* action)
{
    // Before the help button, which stays last.
    titleBar()->insertAction(_titleActions++, action);
}

bool AnimalListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _listPane && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) _placeAddButton();
    // The event is passed on, so the pane still handles its own resizing.
    return QWidget::eventFilter(watched, event);
}

// Keeps the button 20 pixels from the right and bottom edges. In a pane 400 wide, a button of 140
// starts at x = 400 - 140 - 20 = 240.
void AnimalListScreen::_placeAddButton()
{
    _add->adjustSize();
    const QSize size = _add->sizeHint();
    _add->setGeometry(_listPane->width() - size.width() - 20, _listPane->height() - size.height() - 20, size.width(),
                      size.height());
    // The list area shares the same parent and would otherwise be able to cover the button.
    _add->raise();
}

// Shows the animal with this id on the right, or the hint when there is none. The detail screen is
// built anew for each change and loads its own data.
void AnimalListScreen::select(std::optional<QString> id)
{
    // The test of _detail lets the first call through: at that point nothing is selected and
    // nothing is asked for, yet the pane is still empty.
    if (_detail && id == _selectedId) return;
    _selectedId = id;
    _model->setSelectedId(id);
    if (_detail) {
        // Later: the old detail may be the caller (its deletion callback) still on the stack.
        _detail->hide();
        _detail->deleteLater();
    }
    if (id) {
        // After an edit the lists are read anew and the detail stays; after a deletion it has to
        // go as well, hence the second callback.
        auto onChanged = [this] { reload(); };
        auto onDeleted = [this] { _onDetailDeleted(); };
        _detail = new AnimalDetailScreen(_api, *id, onChanged, onDeleted, _links, this);
    } else {
        _detail = new EmptyState(QStringLiteral("touch_app"), tr("Bir hayvan seçin"),
                                 tr("Soldaki listeden bir kayda tıklayın; detayı burada açılır."), this);
        _detail->setObjectName(QStringLiteral("animalDetailEmpty"));
    }
    _detailColumn->addWidget(_detail);
}

// The selection goes first, so the pane no longer shows the deleted animal while the list is
// loading.
void AnimalListScreen::_onDetailDeleted()
{
    select(std::nullopt);
    reload();
}

void AnimalListScreen::_chooseFilter(std::optional<QString> code)
{
    // Stored before reload, as _requestPage reads the filter from here. _render uses it too, to
    // choose the text for an empty list.
    _filter = std::move(code);
    reload();
}

// Reads both the summary and the list, for changes that may affect the counts; refreshList leaves
// the summary alone.
void AnimalListScreen::reload()
{
    start(this, _loadStats());
    start(this, _loadFirstPage());
}

void AnimalListScreen::refreshList() { start(this, _loadFirstPage()); }

// Turns the chosen chip into query values. "CALF" is sent as the category, "DRY_PERIOD" sets the
// flag and leaves the category out, and "WITHDRAWAL" leaves it out too and asks for "any"
// withdrawal.
QCoro::Task<AnimalPage> AnimalListScreen::_requestPage(qint64 page)
{
    const bool dryPeriod = _filter == AnimalFilterChips::dryPeriodCode;
    const bool withdrawal = _filter == AnimalFilterChips::withdrawalCode;
    const std::optional<QString> category = dryPeriod || withdrawal ? std::nullopt : _filter;
    const QString search = _search->text();  // as typed: blanks are part of the search
    const int pageNumber = int(page);
    const std::optional<QString> inWithdrawal = withdrawal ? std::optional<QString>(QStringLiteral("any")) : std::nullopt;
    return _api.animals().listAnimals(category, dryPeriod, pageNumber, search, inWithdrawal);
}

QCoro::Task<> AnimalListScreen::_loadStats()
{
    // The summary has a generation of its own, so a new first page of the list does not make its
    // answer outdated.
    const LoadTicket t(this, _statsGeneration);
    _stats.reset();
    // Cleared before the request, so old counts do not stand beside a list that is being read
    // anew.
    _summary->setStats(std::nullopt);
    const Outcome<AnimalStats> stats = co_await attempt(_api.animals().getAnimalStats());
    // The summary is simply absent when it cannot be read.
    if (!stats) qCDebug(lcHerd) << "herd summary not read:" << failureKind(stats.exception());
    // The failure above is logged even for an outdated load, since logging touches no member; from
    // here on the ticket must hold.
    if (!t) co_return;
    _stats = stats ? std::optional<AnimalStats>(*stats) : std::nullopt;
    _summary->setStats(_stats);
}

// Starts the list over with the present filter and search text.
QCoro::Task<> AnimalListScreen::_loadFirstPage()
{
    const int generation = _state.beginFirstPage();
    // Ties this load to the generation it began with. When the user changes the filter twice
    // quickly, the answer to the first choice must not replace that of the second.
    const LoadTicket t(this, _state.generation(), generation);
    // The old cards go before the request, and without a progress row, so that _render shows the
    // busy indicator and stops the timer.
    _model->replaceAll({}, false);
    _render();
    const Outcome<AnimalPage> answer = co_await attempt(_requestPage(1));
    if (!t) co_return;
    if (answer)
        _state.finishFirstPage(*answer);
    else
        _state.failFirstPage(answer.error());
    // Success and failure meet here: the model takes over what _state now holds, and _render then
    // finds either the cards, the error or an empty list.
    _model->replaceAll(_state.items, _state.hasMore);
    _render();
}

QCoro::Task<> AnimalListScreen::_loadNextPage()
{
    // Asked again here, although _maybeLoadMore has done so, because this coroutine must not begin
    // a page the state does not allow.
    if (!_state.canLoadMore()) co_return;
    const LoadTicket t(this, _state.generation(), _state.generation());
    // Has to come before the wait: scroll signals keep arriving during the request, and
    // canLoadMore is what they are tested against.
    _state.beginNextPage();
    // With page 1 loaded this asks for page 2.
    const qint64 next = _state.page + 1;
    const Outcome<AnimalPage> answer = co_await attempt(_requestPage(next));
    if (!t) co_return;
    if (!answer) {
        // The cards already loaded stay in place; the failure appears as a passing message, not as
        // the error page.
        _state.failNextPage();
        TransientMessages::showFor(this, tr("Daha fazla hayvan yüklenemedi, tekrar deneyin."), std::chrono::seconds(4));
        co_return;
    }
    _state.finishNextPage(*answer);
    // Appending announces just the new rows. A reset would make the view start over and could lose
    // the place the user has scrolled to.
    _model->append(answer->data, _state.hasMore);
    _render();
}

void AnimalListScreen::_maybeLoadMore()
{
    // Also on a range change, so a list shorter than a tall window still reaches its end.
    if (_state.items.isEmpty() || !_state.canLoadMore()) return;
    const QScrollBar* bar = _list->verticalScrollBar();
    // When the cards do not fill the view, the maximum is 0 and the condition holds without
    // scrolling. The new page changes the range, which calls this again until the list is long
    // enough or no more may be loaded.
    if (bar->value() >= bar->maximum() - loadMoreThreshold) start(this, _loadNextPage());
}

// Chooses what the list area shows. The order matters: an empty list that is still loading is
// neither an error nor an empty herd. Call it after the model has been updated, since the timer
// follows the model's progress row.
void AnimalListScreen::_render()
{
    if (_state.items.isEmpty() && _state.loading) {
        _showListArea(_busy);
    } else if (_state.items.isEmpty() && _state.error) {
        // Trying again reads just the first page, not the summary.
        auto* error = new ErrorState(
            *_state.error, [this] { start(this, _loadFirstPage()); }, _listArea);
        error->setObjectName(QStringLiteral("animalListError"));
        _showListArea(error);
    } else if (!_state.items.isEmpty()) {
        _showListArea(_list);
    } else {
        const bool filtered = _filter.has_value() || !_search->text().isEmpty();
        auto* empty = filtered ? new EmptyState(QStringLiteral("filter_alt_off"), tr("Bu filtreye uyan hayvan yok"),
                                                tr("Farklı bir filtre seçin veya aramayı temizleyin."), _listArea)
                               : new EmptyState(QStringLiteral("pets"), tr("Henüz hayvan kaydı yok"),
                                                tr("Sağ alttaki + düğmesiyle ilk hayvanı ekleyin."), _listArea);
        empty->setObjectName(QStringLiteral("animalListEmpty"));
        _showListArea(empty);
    }
    if (_model->hasProgressRow())
        _progressTick.start();
    else
        _progressTick.stop();
}

// The busy indicator and the list live as long as the screen, while error and empty pages are
// built for one showing. _stateHolder remembers such a page, so it can be removed when another
// takes its place.
void AnimalListScreen::_showListArea(QWidget* page)
{
    if (_stateHolder && _stateHolder != page) {
        _listArea->removeWidget(_stateHolder);
        // Deleted later because the error page's retry leads here through _loadFirstPage, so the
        // page may still be running its own callback.
        _stateHolder->deleteLater();
        _stateHolder = nullptr;
    }
    if (page != _busy && page != _list) {
        _stateHolder = page;
        _listArea->addWidget(page);
    }
    _listArea->setCurrentWidget(page);
}

void AnimalListScreen::_tickProgressRow()
{
    if (!_model->hasProgressRow() || !_list->isVisible()) return;
    // The progress row comes right after the cards, so its row number equals their count: 20 cards
    // occupy 0 to 19 and it is row 20.
    const QRect row = _list->visualRect(_model->index(_model->animalCount()));
    // Repaints that row alone, and only when part of it is in view.
    if (row.intersects(_list->viewport()->rect())) _list->viewport()->update(row);
}

QCoro::Task<> AnimalListScreen::_openAddForm()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    auto* form = new AnimalFormScreen(_api, std::nullopt);
    // Resumes when the form closes. The ticket is tested before reload, as this screen may have
    // gone in the meantime.
    co_await stack->push(form);
    if (!t) co_return;
    reload();  // whatever the form's result: a saved animal or none, the list is read anew
}

QCoro::Task<> AnimalListScreen::_openImport()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    // The link is optional, so it is tested before it is called; an empty std::function would
    // throw.
    if (!stack || !_links.importAnimals) co_return;
    QWidget* page = _links.importAnimals(_api);
    co_await stack->push(page);
    if (!t) co_return;
    reload();  // imported or not, the herd is read anew
}

// Opens the introduction pages. The help button is there even without the link, in which case a
// click does nothing. Nothing is read anew afterwards, since these pages are not opened to change
// the herd.
QCoro::Task<> AnimalListScreen::_openHelp()
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    const auto& factory = _links.onboardingPages;
    if (!stack || !factory) co_return;
    QWidget* page = factory();
    co_await stack->push(page);
    if (!t) co_return;
}

}  // namespace koravel
