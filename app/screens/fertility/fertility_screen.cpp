/*
 * Loads today's action lists and the year's summary and builds the page from them. A full load
 * asks for both and replaces the page, while a year chosen on a shown page replaces only the
 * figures. Both loads take their ticket from the same _loads and stop after an await once it no
 * longer holds. _actions, _selector and _figures are set together when the page is built and
 * dropped together when the lists fail, so a set _actions tells selectYear that there is a figures
 * part to refill.
 */
#include "screens/fertility/fertility_screen.h"

#include "export/export_control.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/fertility_operations.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/fertility/fertility_text.h"
#include "screens/finance/finance_charts.h"
#include "screens/finance/finance_ui.h"
#include "screens/finance/month_year_selector.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/card.h"
#include "ui_kit/ear_tag_badge.h"
#include "ui_kit/error_state.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/section_header.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"
#include "ui_kit/tile_grid.h"

namespace koravel {

using finance_ui::plainLabel;
using fertility_text::Figure;

namespace {

// A headline with something on its right (the date of the lists, the year selector).
QWidget* headingRow(const QString& title, const QString& objectName, QWidget* right)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QLabel* heading = plainLabel(title, objectName);
    heading->setWordWrap(false);
    setTextRole(heading, TextRole::Headline);
    // Both sides sit on the bottom edge, so a small date or the selector lines up with the foot of
    // the larger heading.
    layout->addWidget(heading, 0, Qt::AlignBottom);
    layout->addStretch(1);
    if (right) layout->addWidget(right, 0, Qt::AlignBottom);
    return row;
}

// One animal on a list: the tag, "Hayvan No: …", the reason line, a chevron. A click, Enter or
// Space opens the animal.
finance_ui::ClickableCard* entryRow(FertilityList list, const FertilityEntry& entry)
{
    auto* row = new finance_ui::ClickableCard;
    // The list's key is part of the name, so the rows of one animal on two lists still have
    // different names.
    row->setObjectName(QStringLiteral("fertilityRow_") + fertility_text::listKey(list) + QLatin1Char('_') +
                       entry.animalId);
    const QString number = QObject::tr("Hayvan No: ") + entry.animalNo;
    const QString reason = fertility_text::reason(list, entry);
    row->setAccessibleName(number + QStringLiteral(", ") + QObject::tr("Küpe No: ") + entry.earTagNo);
    row->setAccessibleDescription(reason);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 12, 10);
    layout->setSpacing(14);
    layout->addWidget(new EarTagBadge(entry.earTagNo, false, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(number, QStringLiteral("fertilityAnimalNo"), row);
    setTextRole(title, TextRole::CardTitle);
    QLabel* detail = plainLabel(reason, QStringLiteral("fertilityReason"), row);
    setTextRole(detail, TextRole::Muted);
    texts->addWidget(title);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto* chevron = new QLabel(row);
    chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
    layout->addWidget(chevron);
    return row;
}

// A figure of the year: its name, the value, the animals it is computed over and the target. The
// value's colour follows the `target` property ("met", "missed", "none") through the theme.
QWidget* figureTile(Figure figure, const FertilityFigure& value)
{
    const std::optional<bool> met = fertility_text::meetsTarget(figure, value);
    // There are three cases: no verdict gives "none", true gives "met" and false gives "missed".
    // `!met` asks whether there is a verdict and `*met` what it is; a plain `if (met)`, as used
    // below, also holds for a missed target.
    const QString state = !met ? QStringLiteral("none") : *met ? QStringLiteral("met") : QStringLiteral("missed");
    const QString title = fertility_text::figureTitle(figure);
    const QString shown = fertility_text::figureValue(figure, value);
    const QString target = fertility_text::figureTarget(figure);
    auto* card = new Card;
    card->setObjectName(QStringLiteral("figure_") + fertility_text::figureKey(figure));
    card->setProperty("target", state);
    QString spoken = title + QStringLiteral(": ") + shown + QStringLiteral(", ") + target;
    // Colour and mark say nothing to a screen reader, so the verdict is added in words. Without a
    // verdict the name ends with the target.
    if (met) spoken += *met ? QObject::tr(", hedefte") : QObject::tr(", hedefin dışında");
    card->setAccessibleName(spoken);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    QLabel* caption = plainLabel(SectionHeader::displayTitle(title), QStringLiteral("figureTitle"), card);
    caption->setWordWrap(false);
    setTextRole(caption, TextRole::Caption);
    head->addWidget(caption, 1);
    if (met) {
        auto* mark = new QLabel(card);
        mark->setObjectName(QStringLiteral("figureMark"));
        mark->setPixmap(appIcon(*met ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                                *met ? theme::accent : theme::amber)
                            .pixmap(16, 16));
        head->addWidget(mark);
    }
    column->addLayout(head);
    QLabel* shownValue = plainLabel(shown, QStringLiteral("figureValue"), card);
    shownValue->setWordWrap(false);
    shownValue->setProperty("target", state);
    setTextRole(shownValue, value.value ? TextRole::StatFigure : TextRole::Emphasis);
    column->addWidget(shownValue);
    QLabel* animals = plainLabel(fertility_text::animalsLine(value), QStringLiteral("figureAnimals"), card);
    setTextRole(animals, TextRole::Muted);
    column->addWidget(animals);
    // Takes up spare height, so the target stays at the bottom edge when the tile is taller than
    // its content.
    column->addStretch(1);
    QLabel* targetLine = plainLabel(target, QStringLiteral("figureTarget"), card);
    setTextRole(targetLine, TextRole::Small);
    column->addWidget(targetLine);
    return card;
}

// The year's inseminations and births month by month, side by side.
QWidget* monthsChart(const FertilitySummary& summary)
{
    auto* card = new Card;
    card->setObjectName(QStringLiteral("fertilityMonthsCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 10);
    const QString title = QString::number(summary.year) + QObject::tr(" Aylık Tohumlama ve Doğum");
    QLabel* heading = plainLabel(title, QStringLiteral("chartTitle"), card);
    setTextRole(heading, TextRole::CardTitle);
    column->addWidget(heading);

    auto* inseminations = new QBarSet(QObject::tr("Tohumlama"));
    auto* births = new QBarSet(QObject::tr("Doğum"));
    qint64 highest = 0;
    // Counts are placed by position, not by a month number: the first entry stands over the first
    // label. The axis has twelve fixed labels, so the months must come in calendar order without
    // gaps; were March left out, April's counts would stand over March.
    for (const FertilityMonth& m : summary.months) {
        inseminations->append(qreal(m.inseminations));
        births->append(qreal(m.births));
        highest = std::max({highest, m.inseminations, m.births});
    }
    inseminations->setColor(finance_charts::sliceColor(0));
    inseminations->setBorderColor(finance_charts::sliceColor(0));
    births->setColor(finance_charts::sliceColor(1));
    births->setBorderColor(finance_charts::sliceColor(1));
    auto* series = new QBarSeries;
    series->append(inseminations);
    series->append(births);
    auto* chart = new QChart;
    // The chart takes ownership of the series, and the series of its bar sets, which is why none
    // of them is given a parent.
    chart->addSeries(series);
    chart->setMargins(QMargins(0, 4, 8, 0));

    auto* x = new QBarCategoryAxis;
    x->setObjectName(QStringLiteral("fertilityMonthAxis"));
    for (int m = 1; m <= 12; ++m) x->append(finance_charts::monthAxisLabel(m));
    auto* y = new QValueAxis;
    y->setObjectName(QStringLiteral("fertilityCountAxis"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Whole animals: at least 0 to 4, so a quiet year does not draw fractions of a count.
    y->setRange(0, double(std::max<qint64>(highest, 4)));
    // Widens the range to whole steps, so it has to follow setRange. With the default five ticks,
    // a highest count of 13 gives 0 to 15 in steps of 5, and a year without events gives 0 to 4 in
    // steps of 1.
    y->applyNiceNumbers();
    const QFont axisFont = textRoleFont(TextRole::Small);
    // The list's type is spelled out because x and y are pointers to different classes, from which
    // no common type would be deduced.
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{x, y}) {
        axis->setLabelsFont(axisFont);
        axis->setLabelsColor(theme::mutedText);
        axis->setGridLineColor(theme::divider);
        axis->setGridLinePen(QPen(theme::divider, 1));
        axis->setLineVisible(false);
    }
    x->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // A series can be attached only to an axis of its own chart, so addSeries and addAxis come
    // first. Unattached, the bars would not follow the range set above.
    series->attachAxis(x);
    series->attachAxis(y);

    QChartView* view = finance_charts::makeChartView(chart, 240);
    // Set after makeChartView, so these settings have the last word on the legend.
    chart->legend()->setVisible(true);  // two series: the legend names them
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setLabelColor(theme::text);
    chart->legend()->setFont(textRoleFont(TextRole::Small));
    view->setObjectName(QStringLiteral("fertilityMonthsChart"));
    view->setAccessibleName(title);
    column->addWidget(view);
    return card;
}

}  // namespace

SheetMenu FertilityScreen::exportMenu()
{
    return ExportControl::menu(tr("Verimliliği Dışa Aktar"));
}

FertilityScreen::FertilityScreen(ApiClient& api, QWidget* parent) : FertilityScreen(api, Options{}, parent) { }

// currentYear is read from the member, since the parameter has been moved from. Members are
// initialised in the order of their declaration, so _options has to be declared before _year. A
// currentYear of 0 or less means the year of the device's clock.
FertilityScreen::FertilityScreen(ApiClient& api, Options options, QWidget* parent) :
    Page(tr("Verimlilik"), QStringLiteral("fertilityScreen"), parent), _api(api), _options(std::move(options)),
    _year(_options.currentYear > 0 ? _options.currentYear : QDate::currentDate().year())
{
    // Title bar: the export control (the shell puts its bell before it), then "Yenile".
    _exportControl = new ExportControl(this, titleBar(), exportMenu().heading,
                                       [this](QString format) { return _export(std::move(format)); });
    addRefreshAction([this] { reload(); });
    // Comes last because a QCoro task runs at once up to its first suspension: _load already works
    // on the screen before the constructor returns.
    reload();
}

void FertilityScreen::reload() { start(this, _load()); }

// Serves the year selector and also the retry of failed figures, which passes the year already
// chosen. _loadYear needs the figures part of a shown page, so without _actions only a full load
// will do.
void FertilityScreen::selectYear(int year)
{
    _year = year;
    // The selector is null until the page has first been built, and again after the lists have
    // failed.
    if (_selector) _selector->select(year);
    // While the whole page loads (or never showed) the year goes with it; else only its part.
    if (_pageLoading || !_actions)
        start(this, _load());
    else
        start(this, _loadYear());
}

// Fetches everything anew. A failure of the lists replaces the whole page with an error, while a
// failure of the summary alone still shows the lists and puts the error in the figures part.
QCoro::Task<> FertilityScreen::_load()
{
    const LoadTicket t(this, _loads);
    const int year = _year;
    _pageLoading = true;
    // A year load that this one overtakes returns at its ticket check without clearing its flag,
    // so the flag is cleared here.
    _yearLoading = false;
    showBusy();
    // Both are asked at once; the page shows when the lists came, the year's part says its own failure.
    QCoro::Task<FertilityActions> actionsCall = _api.fertility().getActions();
    QCoro::Task<FertilitySummary> summaryCall = _api.fertility().getSummary(year);
    const Outcome<FertilityActions> actions = co_await attempt(std::move(actionsCall));
    // Checked after each await, before any member is touched; what was fetched is dropped if the
    // ticket no longer holds.
    if (!t) co_return;
    // Both outcomes are in hand before anything is drawn, so the page is built once for the two of
    // them.
    const Outcome<FertilitySummary> summary = co_await attempt(std::move(summaryCall));
    if (!t) co_return;
    // Reached only with a valid ticket: an overtaken load leaves the flag set for the load that
    // took its place.
    _pageLoading = false;
    if (!actions) {
        _actions.reset();
        // Dropped even if the summary itself arrived, since there is no page left to show it on.
        _summary.reset();
        // Both pointers belong to the page that the error replaces. Cleared, they keep selectYear
        // from calling a selector that is no longer shown.
        _selector = nullptr;
        _figures = nullptr;
        auto* error = new ErrorState(actions.error(), [this] { reload(); });
        error->setObjectName(QStringLiteral("fertilityError"));
        states()->setContent(error);
        showContent();
        co_return;
    }
    _actions = *actions;
    if (summary)
        _summary = *summary;
    else
        _summary.reset();
    _showPage();
    // Has to follow _showPage, which creates the figures part that the error goes into.
    if (!summary) _showFiguresFailure(summary.error());
}

// Refills only the figures and leaves the lists as they are. Precondition: the page is shown,
// because _figures is used without a null check; selectYear sees to that.
QCoro::Task<> FertilityScreen::_loadYear()
{
    const LoadTicket t(this, _loads);
    const std::optional<int> year = _year;
    _yearLoading = true;
    _figures->showBusy();
    const Outcome<FertilitySummary> summary = co_await attempt(_api.fertility().getSummary(year));
    if (!t) co_return;
    _yearLoading = false;
    if (!summary) co_return _showFiguresFailure(summary.error());
    _summary = *summary;
    _showFigures();
}

void FertilityScreen::_showPage()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("fertilityContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(_buildLists());

    // Starts from _year and not from the present year, so a reload keeps the user's choice.
    _selector = new YearSelector(_year, [this](int year) { selectYear(year); }, _options.currentYear);
    column->addSpacing(8);
    column->addWidget(headingRow(tr("Yılın Göstergeleri"), QStringLiteral("figuresHeading"), _selector));
    _figures = new StateView;
    _figures->setObjectName(QStringLiteral("fertilityFigures"));
    column->addWidget(_figures);
    // Without a summary the part stays empty here, and _load puts the error into it right
    // afterwards.
    if (_summary) _showFigures();
    column->addStretch(1);
    setContent(content, Width::Wide);
    showContent();
}

QWidget* FertilityScreen::_buildLists()
{
    auto* lists = new QWidget;
    lists->setObjectName(QStringLiteral("fertilityLists"));
    auto* column = new QVBoxLayout(lists);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    QLabel* day = plainLabel(formatTrDate(_actions->date), QStringLiteral("fertilityDate"));
    day->setWordWrap(false);
    setTextRole(day, TextRole::Muted);
    column->addWidget(headingRow(tr("Bugün Yapılacaklar"), QStringLiteral("listsHeading"), day));
    for (FertilityList list : fertility_text::lists) column->addWidget(_buildList(list));
    return lists;
}

// An empty list keeps its header, with a count of 0, and gets a line of text in place of rows.
QWidget* FertilityScreen::_buildList(FertilityList list)
{
    const QList<FertilityEntry>& entries = _actions->entries(list);
    const QString key = fertility_text::listKey(list);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("fertilityList_") + key);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new SectionHeader(fertility_text::listTitle(list), int(entries.size()), holder);
    header->setObjectName(QStringLiteral("fertilitySection_") + key);
    column->addWidget(header);
    if (entries.isEmpty()) {
        QLabel* none = plainLabel(tr("Bugün kimse yok."), QStringLiteral("fertilityEmpty_") + key, holder);
        setTextRole(none, TextRole::Muted);
        column->addWidget(none);
        return holder;
    }
    for (const FertilityEntry& entry : entries) {
        finance_ui::ClickableCard* row = entryRow(list, entry);
        // Copied because entry refers into _actions, which a later load replaces, while the click
        // may come at any time.
        const QString id = entry.animalId;
        connect(row, &finance_ui::ClickableCard::clicked, this, [this, id] { start(this, _openAnimal(id)); });
        column->addWidget(row);
    }
    return holder;
}

// Precondition: _summary is set, as it is read unchecked; both ways to _showFigures make sure of
// it.
QWidget* FertilityScreen::_buildFigures()
{
    auto* figures = new QWidget;
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    QList<QWidget*> tiles;
    for (Figure figure : fertility_text::figures)
        tiles << figureTile(figure, fertility_text::figureOf(*_summary, figure));
    auto* grid = new TileGrid(tiles, 128, 320, 10);
    grid->setObjectName(QStringLiteral("figureTiles"));
    column->addWidget(grid);
    column->addWidget(monthsChart(*_summary));
    return figures;
}

void FertilityScreen::_showFigures()
{
    _figures->setContent(_buildFigures());
    _figures->showContent();
}

void FertilityScreen::_showFiguresFailure(const QString& failure)
{
    // Forgets the earlier year's summary, so its figures are not kept under the newly chosen year.
    _summary.reset();
    // _year is read when the button is pressed, and as the page is shown, the retry normally loads
    // the summary alone.
    auto* error = new ErrorState(failure, [this] { selectYear(_year); });
    error->setObjectName(QStringLiteral("figuresError"));
    _figures->setContent(error);
    _figures->showContent();
}

// Fixes what is exported at the moment of the request. Lists loaded on 3 May and left open
// overnight are still exported for 3 May, and a year chosen while the export runs does not change
// it.
ExportRun FertilityScreen::_exportRun(const QString& format)
{
    // The request captures the client and not the screen, so it touches no member of the screen;
    // the client has to outlive the run.
    ApiClient* api = &_api;
    // The day of the lists shown (the service's today when none came yet) and the chosen year.
    const std::optional<QDate> date = _actions ? std::optional<QDate>(_actions->date) : std::nullopt;
    const std::optional<int> year = _year;
    return ExportRun{
        [api, format, date, year]() { return api->fertility().exportFertility(format, date, year); },
        [this](bool exporting) {
            _exporting = exporting;
            _exportControl->setExporting(exporting);
        },
        _options.folders,
        _options.reveal,
    };
}

QCoro::Task<> FertilityScreen::_export(QString format)
{
    ExportRun run = _exportRun(format);
    co_await runExport(this, std::move(run));
}

// Opens the animal's detail over this screen and waits for it to close. Without a page stack or an
// animalDetail option it returns and the click has no effect.
QCoro::Task<> FertilityScreen::_openAnimal(QString animalId)
{
    // Takes no counter, unlike the loads, so a reload begun while the detail is open does not
    // count against it.
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack || !_options.animalDetail) co_return;
    // Shared because the detail page keeps the callback and may call it after this coroutine has
    // ended; a reference to a local flag would then dangle.
    const auto changed = std::make_shared<bool>(false);
    QWidget* detail = _options.animalDetail(animalId, [changed] { *changed = true; });
    if (!detail) co_return;
    // Resumes with the page's result. An empty QVariant reads as false in toBool, so the flag
    // alone then decides on the reload.
    const QVariant result = co_await stack->push(detail);
    if (!t) co_return;
    // An edited or deleted animal may leave a list or join another: read the page anew.
    if (*changed || result.toBool()) reload();
}

}  // namespace koravel
