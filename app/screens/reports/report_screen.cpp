/*
 * Lists animal reports page by page, with a search field, an export control and a detail page
 * behind each card. The paging state decides what may be requested; the load coroutines write
 * answers into it and call _render, which compares it with the header and cards already shown and
 * changes what differs. Scrolling near the end leads through _maybeLoadMore to the next page,
 * while a search, a refresh or an edited animal starts again from page 1. A new first page raises
 * the state's generation, which the tickets of running loads are tied to.
 */
#include "screens/reports/report_screen.h"

#include "export/export_control.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/load_ticket.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/card.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/error_state.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/search_field.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "screens/reports/report_anchors.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

// One animal's card: the tag, "Hayvan No: …", the age, sex and calvings line, a chevron. A click,
// Enter or Space opens the animal.
class ReportCard : public Card {
public:
    ReportCard(const AnimalReport& report, std::function<void()> open, QWidget* parent = nullptr) :
        Card(parent), _open(std::move(open))
    {
        setObjectName(QStringLiteral("reportCard_") + report.id);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const QString number = QObject::tr("Hayvan No: ") + report.animalNo;
        const QString line = ReportScreen::cardLine(report);
        // The badge shows the ear tag visually, so the spoken name carries it as well as the
        // animal number.
        setAccessibleName(number + QStringLiteral(", ") + QObject::tr("Küpe No: ") + report.earTagNo);
        setAccessibleDescription(line);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 12, 10);
        row->setSpacing(14);
        row->addWidget(new EarTagBadge(report.earTagNo, false, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new QLabel(number, this);
        title->setObjectName(QStringLiteral("reportAnimalNo"));
        title->setTextFormat(Qt::PlainText);
        setTextRole(title, TextRole::CardTitle);
        auto* detail = new QLabel(line, this);
        detail->setObjectName(QStringLiteral("reportLine"));
        detail->setTextFormat(Qt::PlainText);
        setTextRole(detail, TextRole::Muted);
        texts->addWidget(title);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to fall inside the card, so dragging off opens nothing. The base handler
        // still runs after _open, so the card must outlive that call; _render keeps to this by
        // dropping cards with deleteLater.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _open();
        Card::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            _open();
            return;
        }
        Card::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        Card::paintEvent(event);
        if (!underMouse() && !hasFocus()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline is drawn over the card's own painting, in the accent colour for keyboard
        // focus and a quieter one for hover. The half pixel inset puts the 1 pixel line on whole
        // pixels.
        p.setPen(QPen(hasFocus() ? theme::accent : theme::outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Card::radius, Card::radius);
    }

private:
    std::function<void()> _open;
};

// The child becomes owned by the holder, which is returned without a parent: the caller has to put
// it in a layout or stack that takes it over.
QWidget* centred(QWidget* child)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->addWidget(child, 0, Qt::AlignCenter);
    return holder;
}

// An empty optional equals neither code, so a missing sex and an unknown code both end as "-".
QString sexLabel(const std::optional<QString>& code)
{
    if (code == QLatin1String("FEMALE")) return QObject::tr("Dişi");
    if (code == QLatin1String("MALE")) return QObject::tr("Erkek");
    return QStringLiteral("-");
}

}  // namespace

// Age 4, "FEMALE" and 2 calvings give "4 yaş • Dişi • 2 buzağı"; with no age, no sex and 0
// calvings it is "Yaş bilinmiyor • - • 0 buzağı". The card uses the line both as its visible text
// and as its accessible description.
QString ReportScreen::cardLine(const AnimalReport& report)
{
    const QString age = report.ageInYears ? QString::number(*report.ageInYears) + tr(" yaş") : tr("Yaş bilinmiyor");
    const QString dot = QStringLiteral(" • ");
    return age + dot + sexLabel(report.gender) + dot + QString::number(report.calvingCount) + tr(" buzağı");
}

SheetMenu ReportScreen::exportMenu()
{
    return ExportControl::menu(tr("Raporu Dışa Aktar"));
}

ReportScreen::ReportScreen(ApiClient& api, QWidget* parent) : ReportScreen(api, Options{}, parent) { }

ReportScreen::ReportScreen(ApiClient& api, Options options, QWidget* parent) :
    Page(tr("Anaç Hayvan Raporu"), QStringLiteral("reportScreen"), parent), _api(api), _options(std::move(options))
{
    // Title bar: the export control (the shell puts its bell before it).
    _exportControl = new ExportControl(this, titleBar(), exportMenu().heading,
                                       [this](QString format) { return _export(std::move(format)); });
    TourAnchors::attach(_exportControl->button(), ReportAnchors::reportExport);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(_buildSearch());
    _headerHolder = new QVBoxLayout;
    _headerHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_headerHolder);

    _listStates = new QStackedWidget(content);
    _listStates->setObjectName(QStringLiteral("reportListArea"));
    _busy = centred(new BusyIndicator(36));
    _busy->setObjectName(QStringLiteral("reportLoading"));
    _listStates->addWidget(_busy);

    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("reportCards"));
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(0, 0, 0, 0);
    _cards->setSpacing(8);
    auto* spinner = new BusyIndicator(28);
    spinner->setAccessibleName(tr("Daha fazla kayıt yükleniyor"));
    _moreRow = centred(spinner);
    _moreRow->setObjectName(QStringLiteral("reportMoreRow"));
    // The progress row and the stretch stay the last two items of this layout. _appendCards
    // inserts before them and _render clears down to them, so adding another fixed item means
    // changing the 2 in both places.
    _cards->addWidget(_moreRow);
    _cards->addStretch(1);
    _list = Page::scrolling(cards);
    _list->setObjectName(QStringLiteral("reportList"));
    _list->verticalScrollBar()->setSingleStep(24);
    // Queued: a range change comes while a page's answer is still being handled, and the next
    // request is better sent from the event loop than from inside that answer's handling.
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ReportScreen::_maybeLoadMore,
            Qt::QueuedConnection);
    connect(_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ReportScreen::_maybeLoadMore,
            Qt::QueuedConnection);
    _listStates->addWidget(_list);
    column->addWidget(_listStates, 1);
    setContent(content, Width::Wide, false);
    showContent();

    // The desktop's pull to refresh.
    addRefreshAction([this] { reload(); });
    // The first load comes last because it runs at once up to its first wait, and until then
    // already reads the search field and redraws the header, cards and stack.
    start(this, _loadFirstPage());
}

QWidget* ReportScreen::_buildSearch()
{
    _search = new SearchField(QStringLiteral("reportSearch"), tr("Hayvan No / Küpe No ara"));
    // A search is a reload: the loaded pages are dropped and page 1 is asked for with the new
    // text.
    connect(_search, &SearchField::searchRequested, this, &ReportScreen::reload);
    return _search;
}

QCoro::Task<> ReportScreen::_loadFirstPage()
{
    const int generation = _state.beginFirstPage();
    // The ticket compares the state's current generation with the one this load began. If load 3
    // is waiting and a search begins load 4, the answer to 3 is dropped without touching the
    // state.
    const LoadTicket t(this, _state.generation(), generation);
    // This redraw also clears the old cards, which _render notices because the items are now fewer
    // than the cards. Without it, 20 new items replacing 20 old ones would look unchanged and the
    // old cards would stay.
    _render();
    const QString search = _search->text();  // as typed: blanks are part of the search
    const Outcome<AnimalReportPage> answer = co_await attempt(_api.reports().listAnimalReports(1, search));
    if (!t) co_return;
    if (answer)
        _state.finishFirstPage(*answer);
    else
        _state.failFirstPage(answer.error());
    _render();
}

QCoro::Task<> ReportScreen::_loadMore()
{
    // Checked again here although _maybeLoadMore has checked it: beginNextPage sets the flag
    // before the first wait, so a second call meanwhile ends at this line.
    if (!_state.canLoadMore()) co_return;
    // A next page belongs to the generation it was asked in. If a new first page begins during the
    // wait, this answer is dropped; the loading flag needs no reset then, as beginFirstPage has
    // cleared it.
    const LoadTicket t(this, _state.generation(), _state.generation());
    _state.beginNextPage();
    // The page number moves on just when an answer is stored, so after a failed request for page 2
    // the state is still at 1 and page 2 is asked for again.
    const int next = int(_state.page + 1);
    const QString search = _search->text();  // the text now, even when edited without a search
    const Outcome<AnimalReportPage> answer = co_await attempt(_api.reports().listAnimalReports(next, search));
    if (!t) co_return;
    if (!answer) {
        // The cards loaded so far stay, and a short message replaces the full error page. The
        // state still has more, so a later scroll tries again.
        _state.failNextPage();
        _render();
        TransientMessages::showFor(this, tr("Daha fazla kayıt yüklenemedi, tekrar deneyin."), std::chrono::seconds(4));
        co_return;
    }
    _state.finishNextPage(*answer);
    _render();
}

void ReportScreen::_maybeLoadMore()
{
    // Also on a range change, so a list shorter than a tall window still reaches its end.
    if (_state.items.isEmpty() || !_state.canLoadMore() || !_list->isVisible()) return;
    const QScrollBar* bar = _list->verticalScrollBar();
    // The bar counts as near the end within the threshold: were that 300 and the maximum 2000,
    // from 1700 on. A list that fits its window has maximum 0 and value 0, so it qualifies without
    // any scrolling.
    if (bar->value() >= bar->maximum() - loadMoreThreshold) start(this, _loadMore());
}

void ReportScreen::_appendCards(qsizetype from)
{
    // Cards go before the progress row and the stretch.
    for (qsizetype i = from; i < _state.items.size(); ++i) {
        // The id is copied into the card's action, because the items are cleared by a new first
        // page while the card may still exist.
        const QString id = _state.items.at(i).id;
        auto* card = new ReportCard(_state.items.at(i), [this, id] { start(this, _openDetail(id)); });
        // With 20 cards the layout holds 22 items, so the next card goes in at index 20, right
        // after the last one.
        _cards->insertWidget(_cards->count() - 2, card);
    }
    // Keeping this equal to the number of items lets a redraw without new items add no cards; with
    // 20 shown and 40 loaded, the next call builds cards 20 to 39.
    _shownCards = _state.items.size();
}

void ReportScreen::_render()
{
    // The header changes only with the total: a redraw that moves nothing does not change the
    // list's range, which would ask for the next page again at once (after a failed one, in a loop).
    const qint64 headerTotal = _state.total > 0 ? _state.total : 0;
    if (headerTotal != _headerTotal) {
        if (_header) {
            _header->hide();
            _header->deleteLater();
            _header = nullptr;
        }
        if (headerTotal > 0) {
            _header = new SectionHeader(tr("Hayvanlar"), int(headerTotal));
            _header->setObjectName(QStringLiteral("reportHeader"));
            _headerHolder->addWidget(_header);
        }
        _headerTotal = headerTotal;
    }

    if (_state.items.size() < _shownCards) {
        // A new first page: the old cards go (a refresh never mixes two loads).
        while (_cards->count() > 2) {
            QLayoutItem* item = _cards->takeAt(0);
            if (QWidget* w = item->widget()) {
                // Hidden at once so the old card does not linger on screen, and deleted later from
                // the event loop, since one of its own handlers may still be running.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        _shownCards = 0;
    }
    if (_state.items.size() > _shownCards) _appendCards(_shownCards);
    // The row depends on whether more pages remain, not on whether a request is running, so
    // starting or failing one leaves the list's range as it was.
    _moreRow->setVisible(_state.hasMore && !_state.items.isEmpty());

    // The full-area states appear while there are no items. Loading is tested first, then the
    // error, so the empty message is left for a finished load that brought nothing.
    if (_state.items.isEmpty() && _state.loading) {
        _showListArea(_busy);
    } else if (_state.items.isEmpty() && _state.error) {
        auto* error = new ErrorState(*_state.error, [this] { reload(); });
        error->setObjectName(QStringLiteral("reportError"));
        _showListArea(error);
    } else if (_state.items.isEmpty()) {
        auto* empty = new EmptyState(QStringLiteral("bar_chart"), tr("Kayıt bulunamadı"),
                                     tr("Arama ölçütünü değiştirip tekrar deneyin."));
        empty->setObjectName(QStringLiteral("reportEmpty"));
        _showListArea(empty);
    } else {
        _showListArea(_list);
    }
}

void ReportScreen::_showListArea(QWidget* page)
{
    // The error and empty pages are made anew for each redraw, so the previous one is removed
    // here. Removing it from the stack does not delete it, and the deletion is deferred because
    // the retry action of that very page may have led here.
    if (_stateHolder && _stateHolder != page) {
        _listStates->removeWidget(_stateHolder);
        _stateHolder->deleteLater();
        _stateHolder = nullptr;
    }
    // The busy page and the list were added by the constructor and are reused, so they must not be
    // held as the page to delete.
    if (page != _busy && page != _list) {
        _stateHolder = page;
        _listStates->addWidget(page);
    }
    _listStates->setCurrentWidget(page);
}

ExportRun ReportScreen::_exportRun(const QString& format)
{
    ApiClient* api = &_api;
    const QString search = _search->text();  // the field's text when the menu closed
    // The values are given by position, so they have to follow the order of ExportRun's members.
    // The request captures the client, format and search text by value, so editing the field
    // during an export does not change what is exported; the progress callback does use the
    // screen.
    return ExportRun{
        [api, format, search]() { return api->reports().exportAnimalReports(format, search); },
        [this](bool exporting) {
            _exporting = exporting;
            _exportControl->setExporting(exporting);
        },
        _options.folders,
        _options.reveal,
    };
}

QCoro::Task<> ReportScreen::_export(QString format)
{
    ExportRun run = _exportRun(format);
    co_await runExport(this, std::move(run));
}

QWidget* ReportScreen::_detailScreen(const QString& id, std::shared_ptr<bool> changed)
{
    // The flag is shared because the callback lives with the detail page and may outlast the
    // coroutine that reads it. Without a link the result is null and _openDetail stops there.
    return _options.animalDetail ? _options.animalDetail(id, [changed] { *changed = true; }) : nullptr;
}

QCoro::Task<> ReportScreen::_openDetail(QString id)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    // Without a stack the detail page is not built, so no page is left without an owner.
    if (!stack) co_return;
    const auto changed = std::make_shared<bool>(false);
    QWidget* detail = _detailScreen(id, changed);
    if (!detail) co_return;
    // The coroutine waits here while the detail page is open and goes on with the page's result.
    // The list may have been reloaded meanwhile, so nothing after this line relies on the card
    // that was clicked.
    const QVariant result = co_await stack->push(detail);
    if (!t) co_return;
    // An edited or deleted animal changes its card or its place: read the list anew.
    if (*changed || result.toBool()) reload();
}

}  // namespace koravel
