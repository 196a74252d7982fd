/*
 * Builds the finance front page: cards that open the entry screens, a month picker, the figures
 * and charts for the chosen period, and an export menu. The constructor lays out the fixed parts
 * once and starts _load, which fetches both summaries into _data; _render then rebuilds everything
 * below the picker from it. Picking a month or coming back from an opened page runs _load again.
 * Coroutines that go on using the screen after a wait hold a LoadTicket and test it first.
 * Exporting is tracked in _exporting, which decides whether the export button or the busy sign is
 * visible.
 */
#include "screens/finance/finance_dashboard_screen.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/dates.h"
#include "core/load_ticket.h"
#include "screens/finance/debts_screen.h"
#include "screens/finance/expenses_screen.h"
#include "screens/finance/finance_charts.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/milk_entry_screen.h"
#include "screens/finance/month_year_selector.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "ui_kit/tile_grid.h"
#include "screens/finance/finance_anchors.h"

namespace koravel {

using finance_ui::plainLabel;

namespace {

// Without a colour the icon is drawn in the muted shade and the value in the normal text colour;
// with one, both take it. The card is returned without a parent, for the grid to place.
QWidget* statCard(const QString& objectName, const QString& label, const QString& icon, const QString& value,
                  std::optional<QColor> color)
{
    auto* card = new Card;
    card->setObjectName(objectName);
    // Label and value are joined, as in "Toplam Gider: " and the amount, so assistive tools get
    // the figure together with its meaning.
    card->setAccessibleName(label + QStringLiteral(": ") + value);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(5);
    auto* iconLabel = new QLabel(card);
    iconLabel->setPixmap(appIcon(icon, color.value_or(theme::mutedText)).pixmap(15, 15));
    head->addWidget(iconLabel);
    auto* caption = new ElidedLabel(SectionHeader::displayTitle(label), card);
    caption->setObjectName(QStringLiteral("statLabel"));
    caption->setFont(textRoleFont(TextRole::StatLabel));  // the longest label fits a 255-pixel tile
    caption->setColor(theme::mutedText);
    head->addWidget(caption, 1);
    column->addLayout(head);
    column->addWidget(new finance_ui::FittedValue(value, 22, color.value_or(theme::text), card));
    // Takes up the extra height when the tile is taller than its content, keeping label and value
    // at the top.
    column->addStretch(1);
    return card;
}

// The result is typed as a plain QWidget but is always a ClickableCard; _entryCards relies on that
// when it casts the card back to connect its click.
QWidget* entryCard(const QString& objectName, const QString& title, const QString& subtitle, const QString& icon,
                   const QColor& color)
{
    auto* card = new finance_ui::ClickableCard;
    card->setObjectName(objectName);
    card->setAccessibleName(title);
    card->setAccessibleDescription(subtitle);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 12, 10);
    row->setSpacing(14);
    auto* square = new QLabel(card);
    square->setProperty("role", QStringLiteral("entryIcon"));  // on a square of the card's colour
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(appIcon(icon, color).pixmap(22, 22));
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* heading = plainLabel(title, QStringLiteral("entryTitle"), card);
    setTextRole(heading, TextRole::CardTitle);
    QLabel* detail = plainLabel(subtitle, QStringLiteral("entrySubtitle"), card);
    setTextRole(detail, TextRole::Muted);
    texts->addWidget(heading);
    texts->addWidget(detail);
    // The texts take all spare width, which pushes the chevron to the right edge.
    row->addLayout(texts, 1);
    auto* chevron = new QLabel(card);
    chevron->setPixmap(appIcon(QStringLiteral("chevron_right"), theme::mutedText).pixmap(20, 20));
    row->addWidget(chevron);
    return card;
}

}  // namespace

// There are only two looks: whatever isLoss does not call a loss is shown as profit, so breaking
// even has no look of its own. The stat card and the yearly card both use this, which keeps their
// colours in step.
FinanceDashboardScreen::NetLook FinanceDashboardScreen::netLook(const QString& netProfitLoss)
{
    if (isLoss(netProfitLoss))
        return {tr("Net Zarar"), profitLossMoney(netProfitLoss), QStringLiteral("warning"), finance_ui::lossColor};
    return {tr("Net Kâr"), profitLossMoney(netProfitLoss), QStringLiteral("check_circle"), finance_ui::profitColor};
}

FinanceDashboardScreen::FinanceDashboardScreen(ApiClient& api, QWidget* parent) :
    FinanceDashboardScreen(api, Options{}, parent)
{
}

FinanceDashboardScreen::FinanceDashboardScreen(ApiClient& api, Options options, QWidget* parent) :
    FinancePage(tr("Finans Paneli"), QStringLiteral("financeDashboardScreen"), parent), _api(api),
    _options(std::move(options)), _year(QDate::currentDate().year()), _month(QDate::currentDate().month())
{
    // Title bar: help, then the export control (the shell puts its bell before them).
    if (_options.help) {
        // The button exists only when the options bring a help page.
        QToolButton* help =
            titleBar()->addIconButton(QStringLiteral("helpButton"), QStringLiteral("help"), tr("Yardım"), theme::text);
        // The stack is looked up at the click, since the screen need not be inside one while it is
        // being constructed. With no stack the help page is not even created.
        connect(help, &QToolButton::clicked, this, [this] {
            if (PageStack* stack = PageStack::of(this)) stack->push(_options.help());
        });
    }
    _export = titleBar()->addIconButton(QStringLiteral("exportButton"), QStringLiteral("share"), tr("Dışa Aktar"),
                                        theme::accent);
    // If the share icon yields nothing, the PDF icon stands in, so the button is not left blank.
    if (_export->icon().isNull()) _export->setIcon(appIcon(QStringLiteral("picture_as_pdf"), theme::accent));
    connect(_export, &QToolButton::clicked, this, [this] { start(this, _openExportMenu()); });
    auto* busy = new BusyIndicator(20);
    busy->setObjectName(QStringLiteral("exportBusy"));
    busy->setAccessibleName(tr("Dışa aktarılıyor"));
    _exportBusy = busy;
    titleBar()->addAction(_exportBusy);
    // Must come after both the button and the busy sign exist, because it sets the visibility of
    // each.
    _renderExportControl();

    QVBoxLayout* column = contentColumn();
    QLabel* heading = plainLabel(tr("Veri Girişi"), QStringLiteral("entryHeading"));
    setTextRole(heading, TextRole::Headline);
    QLabel* intro = plainLabel(tr("Süt gelirini, giderleri ve borçları buradan girip takip edin."));
    setTextRole(intro, TextRole::Muted);
    column->addWidget(heading);
    column->addWidget(intro);
    column->addWidget(_entryCards());
    _selector = new MonthYearSelector(_year, _month, [this](int year, int month) { _selectMonth(year, month); });
    TourAnchors::attach(_selector, FinanceAnchors::financeMonth);
    column->addWidget(_selector, 0, Qt::AlignLeft);
    // The changing figures get a container of their own, so _render can empty its layout without
    // touching the entry cards or the picker above.
    _figures = new QWidget;
    _figures->setObjectName(QStringLiteral("dashboardFigures"));
    auto* figures = new QVBoxLayout(_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(16);
    column->addWidget(_figures);
    column->addStretch(1);
    // Started last because the coroutine runs at once up to its first wait, and what it later
    // draws needs _figures and its layout.
    start(this, _load());
}

QWidget* FinanceDashboardScreen::_entryCards()
{
    // One row per entry card; open builds the screen behind it, and is called only on a click.
    struct Entry {
        const char* key;
        QString title;
        QString subtitle;
        const char* icon;
        QColor color;
        std::function<QWidget*(ApiClient&)> open;
    };
    // The click handlers outlive this function, so the lambdas below capture their own copies of
    // the links.
    const FinanceLinks links = _options.links;
    const QList<Entry> entries{
        {"entryMilk", tr("Süt Girişi"), tr("Günlük süt, fiyat ve hayvan başı kazanç"), "water_drop",
         QColor(0x75, 0xD4, 0xE7),
         [links](ApiClient& api) -> QWidget* {
             auto* screen = new MilkEntryScreen(api);
             // An import link that is not set leaves the screen without its import action. When
             // set, the link is copied into the callback, while api is held by reference and has
             // to outlive the opened screen.
             if (const auto openImport = links.milkImport)
                 screen->setImportPage([openImport, &api] { return openImport(api); });
             return screen;
         }},
        {"entryExpenses", tr("Giderler"), tr("Aylık gider kalemleri (yem, ilaç, vb.)"), "receipt_long",
         QColor(0xE0, 0xA8, 0x66),
         [links](ApiClient& api) -> QWidget* {
             auto* screen = new ExpensesScreen(api);
             // Same rule as for the milk screen: no link, no import action.
             if (const auto openImport = links.expenseImport)
                 screen->setImportPage([openImport, &api] { return openImport(api); });
             return screen;
         }},
        {"entryYearlyExpenses", tr("Yıllık Giderler"), tr("Yılda bir ödenen sabit giderler"), "event_repeat",
         QColor(0xC3, 0xA9, 0xF5), [](ApiClient& api) -> QWidget* { return new YearlyExpensesScreen(api); }},
        {"entryDebts", tr("Borçlar"), tr("Yem/veteriner borçları ve ödemeler"), "account_balance_wallet",
         QColor(0x89, 0xD7, 0xA1), [](ApiClient& api) -> QWidget* { return new DebtsScreen(api); }},
    };
    QList<QWidget*> tiles;
    for (const Entry& e : entries) {
        QWidget* card = entryCard(QLatin1String(e.key), e.title, e.subtitle, QLatin1String(e.icon), e.color);
        // e refers into the local list, which is gone when this function returns, so the handler
        // needs its own copy of the function.
        const auto open = e.open;
        // The cast holds because entryCard creates a ClickableCard. Each click builds a new screen
        // and hands it to _openAndReload.
        connect(static_cast<finance_ui::ClickableCard*>(card), &finance_ui::ClickableCard::clicked, this,
                [this, open] { start(this, _openAndReload(open(_api))); });
        tiles << card;
    }
    auto* grid = new TileGrid(tiles, 76, 600, 12);
    grid->setObjectName(QStringLiteral("entryCards"));
    TourAnchors::attach(grid, FinanceAnchors::financeEntryCards);
    return grid;
}

// The period is stored before the load starts, because _load, the menus and the export read it
// from _year and _month.
void FinanceDashboardScreen::_selectMonth(int year, int month)
{
    _year = year;
    _month = month;
    _selector->select(year, month);
    start(this, _load());
}

// Fetches the month's and the year's summary for the shown period and draws them only when both
// have arrived; one failure is enough to show the failure instead.
QCoro::Task<> FinanceDashboardScreen::_load()
{
    const LoadTicket t(this, _loads);
    const int year = _year;
    const int month = _month;
    showBusy();
    // Both are asked at once; the first failure in this order is the one shown.
    QCoro::Task<MonthlySummary> monthly = _api.finance().monthlySummary(year, month);
    // A QCoro task starts running when it is created, so this request is under way before the
    // first is awaited. Answers taking 300 and 500 ms cost about 500 ms, not 800.
    QCoro::Task<YearlySummary> yearly = _api.finance().yearlySummary(year);
    const Outcome<MonthlySummary> monthSummary = co_await attempt(std::move(monthly));
    // Tested after the wait and before any member is touched: when the ticket no longer holds,
    // this load ends without changing the screen, not even to show its failure.
    if (!t) co_return;
    if (!monthSummary) co_return _showLoadFailure(monthSummary.error());
    const Outcome<YearlySummary> yearSummary = co_await attempt(std::move(yearly));
    if (!t) co_return;
    if (!yearSummary) co_return _showLoadFailure(yearSummary.error());
    // Month and year are replaced together, so the cards never mix the summaries of two loads.
    _data = _DashboardData{*monthSummary, *yearSummary};
    // The widgets are rebuilt before the content is shown, so the previous period's figures do not
    // appear first.
    _render();
    showContent();
}

// Dropping the data makes _render draw nothing until a load succeeds. The widgets already in
// _figures are not removed here.
void FinanceDashboardScreen::_showLoadFailure(const QString& failure)
{
    _data.reset();
    showFailure(failure);
}

// Needs _data to be set; _render tests that before calling it. The same holds for _charts and
// _yearlyCard.
QWidget* FinanceDashboardScreen::_summaryCards()
{
    const MonthlySummary& m = _data->month;
    const QString dash = QStringLiteral("—");
    const NetLook net = netLook(m.netProfitLoss);
    // Fat and protein can be missing independently: with only protein known the text is "— / "
    // followed by its percentage, and with neither it is "— / —".
    const QString fatProtein = (m.avgFatPct ? formatPercent(*m.avgFatPct) : dash) + QStringLiteral(" / ") +
        (m.avgProteinPct ? formatPercent(*m.avgProteinPct) : dash);
    // Without a latest day the label falls back to "Son Gün" and the value of that card becomes a
    // dash.
    const QString latestLabel = m.latestDailyMilk
        ? tr("Hayvan Başına (") + formatTrDate(m.latestDailyMilk->date) + QStringLiteral(")")
        : tr("Hayvan Başına (Son Gün)");
    QList<QWidget*> cards{
        statCard(QStringLiteral("statMilk"), tr("Toplam Süt"), QStringLiteral("water_drop"),
                 formatLiters(m.totalMilkLiters), std::nullopt),
        statCard(QStringLiteral("statIncome"), tr("Süt Geliri"), QStringLiteral("trending_up"),
                 formatMoney(m.totalMilkIncome), std::nullopt),
        statCard(QStringLiteral("statExpense"), tr("Toplam Gider"), QStringLiteral("trending_down"),
                 formatMoney(m.totalExpense), std::nullopt),
        statCard(QStringLiteral("statNet"), net.label, net.icon, net.value, net.color),
        statCard(QStringLiteral("statQuality"), tr("Ort. Yağ / Protein"), QStringLiteral("science"), fatProtein,
                 std::nullopt),
        statCard(QStringLiteral("statPerAnimal"), tr("Hayvan Başına Süt (Ay Ort.)"), QStringLiteral("pets"),
                 m.avgMilkPerAnimal ? formatLiters(*m.avgMilkPerAnimal) + tr("/gün") : dash, std::nullopt),
        statCard(QStringLiteral("statLatestDay"), latestLabel, QStringLiteral("calendar_today"),
                 m.latestDailyMilk ? formatLiters(m.latestDailyMilk->avgPerAnimal) : dash, std::nullopt),
    };
    auto* grid = new TileGrid(cards, 92, 320, 10);
    grid->setObjectName(QStringLiteral("statCards"));
    return grid;
}

QWidget* FinanceDashboardScreen::_charts()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("chartsRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The cards share the width 3 to 2: a row of 1016 pixels less the 16-pixel gap leaves 600 for
    // the trend and 400 for the ring, if their minimum sizes allow. Aligned to the top, each keeps
    // its own height.
    layout->addWidget(new NetTrendCard(_data->year), 3, Qt::AlignTop);
    layout->addWidget(new ExpenseRingCard(_data->month), 2, Qt::AlignTop);
    return row;
}

QWidget* FinanceDashboardScreen::_yearlyCard()
{
    const YearlySummary& y = _data->year;
    auto* card = new Card;
    card->setObjectName(QStringLiteral("yearlyCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(4);
    QLabel* title = plainLabel(QString::number(y.year) + tr(" Yıllık Özet"), QStringLiteral("yearlyTitle"), card);
    setTextRole(title, TextRole::Title);
    column->addWidget(title);
    // Adds one line to the card and returns its label, which the net line needs for its colour and
    // text role.
    const auto line = [card, column](const QString& text, const QString& name) {
        QLabel* label = plainLabel(text, name, card);
        column->addWidget(label);
        return label;
    };
    line(tr("Gelir: ") + formatMoney(y.totalIncome), QStringLiteral("yearlyIncome"));
    line(tr("Aylık giderler: ") + formatMoney(y.totalExpense), QStringLiteral("yearlyMonthlyExpense"));
    line(tr("Yıllık giderler: ") + formatMoney(y.totalYearlyExpense), QStringLiteral("yearlyYearlyExpense"));
    // Only the value and colour are used here; the wording in front stays "Net: " for profit and
    // loss alike.
    const NetLook net = netLook(y.netProfitLoss);
    QLabel* netLine = line(tr("Net: ") + net.value, QStringLiteral("yearlyNet"));
    QPalette pal = netLine->palette();
    pal.setColor(QPalette::WindowText, net.color);
    netLine->setPalette(pal);
    setTextRole(netLine, TextRole::CardTitle);  // after the colour, which the style sheet then keeps
    line(tr("En kârlı ay: ") + monthName(int(y.bestMonth)) + tr("  •  En zararlı ay: ") + monthName(int(y.worstMonth)),
         QStringLiteral("yearlyMonths"));
    return card;
}

void FinanceDashboardScreen::_render()
{
    // This is the layout made in the constructor; it is emptied and refilled, never replaced.
    QLayout* column = _figures->layout();
    finance_ui::clearLayout(column);
    // The check follows the clearing, so without data the area ends up empty rather than showing
    // old cards.
    if (!_data) return;
    column->addWidget(_summaryCards());
    column->addWidget(_charts());
    column->addWidget(_yearlyCard());
}

// Exactly one of the two is made visible, so the button cannot be clicked while an export runs.
// Call it after each change of _exporting.
void FinanceDashboardScreen::_renderExportControl()
{
    _export->setVisible(!_exporting);
    _exportBusy->setVisible(_exporting);
}

// Takes a page that has no parent yet, shows it on the stack and loads the figures again once it
// is closed.
QCoro::Task<> FinanceDashboardScreen::_openAndReload(QWidget* page)
{
    const LoadTicket t(this);
    PageStack* stack = PageStack::of(this);
    if (!stack) {
        // With no stack to take the page over, it has to be disposed of here or it would leak.
        page->deleteLater();
        co_return;
    }
    (void)co_await stack->push(page);
    // The page may have been open for long, so the screen's ticket is tested before a new load is
    // started.
    if (!t) co_return;
    start(this, _load());  // whatever the page did, even nothing
}

// Any scope other than "yearly" counts as monthly. For January 2025 the results are "2025 Yıllık
// Kâr/Zarar" and "Ocak 2025 Finans Özeti".
QString FinanceDashboardScreen::_scopeLabel(const QString& scope) const
{
    if (scope == QLatin1String("yearly")) return QString::number(_year) + tr(" Yıllık Kâr/Zarar");
    return monthName(_month) + QStringLiteral(" ") + QString::number(_year) + tr(" Finans Özeti");
}

// The order of the items is part of the logic: _openExportMenu reads position 0 as monthly and any
// other as yearly.
SheetMenu FinanceDashboardScreen::_scopeMenu() const
{
    return SheetMenu{tr("Finans Raporunu Dışa Aktar"),
                     {{QStringLiteral("exportMonthly"), QStringLiteral("calendar_month"),
                       monthName(_month) + QStringLiteral(" ") + QString::number(_year) + tr(" Aylık Özet")},
                      {QStringLiteral("exportYearly"), QStringLiteral("calendar_today"),
                       QString::number(_year) + tr(" Yıllık Kâr/Zarar")}}};
}

// Position 0 must stay PDF, as _openExportMenu turns the position into the format.
SheetMenu FinanceDashboardScreen::_formatMenu(const QString& scope) const
{
    return SheetMenu{_scopeLabel(scope),
                     {{QStringLiteral("exportPdf"), QStringLiteral("picture_as_pdf"), tr("PDF İndir / Paylaş")},
                      {QStringLiteral("exportXlsx"), QStringLiteral("table_chart"), tr("Excel İndir / Paylaş")}}};
}

// Asks for the scope, then the format, then runs the export. Closing either sheet without a choice
// ends it with nothing changed.
QCoro::Task<> FinanceDashboardScreen::_openExportMenu()
{
    const LoadTicket t(this);
    if (_exporting) co_return;
    const SheetMenu scopes = _scopeMenu();
    const std::optional<int> scopeChoice = co_await chooseFromSheet(this, scopes);
    if (!t || !scopeChoice) co_return;
    const QString scope = *scopeChoice == 0 ? QStringLiteral("monthly") : QStringLiteral("yearly");
    const SheetMenu formats = _formatMenu(scope);
    const std::optional<int> formatChoice = co_await chooseFromSheet(this, formats);
    // _exporting is tested a second time because another export may have begun while the sheets
    // were open.
    if (!t || !formatChoice || _exporting) co_return;
    const QString format = *formatChoice == 0 ? QStringLiteral("pdf") : QStringLiteral("xlsx");
    co_await _downloadAndShare(format, scope);
}

ExportRun FinanceDashboardScreen::_exportRun(const QString& format, const QString& scope)
{
    ApiClient* api = &_api;
    // Year and month are copied into the request, so the report covers the period shown when the
    // run was prepared, even if the picker moves before the request is made.
    const int year = _year;
    const int month = _month;
    return ExportRun{
        [api, format, month, scope, year]() { return api->finance().exportFinanceSummary(format, month, scope, year); },
        [this](bool exporting) {
            // The flag is set first, since _renderExportControl reads it to choose what to show.
            _exporting = exporting;
            _renderExportControl();
        },
        _options.folders,
        _options.reveal,
    };
}

// Format and scope are taken by value, so they live in the coroutine's frame for as long as the
// export is awaited.
QCoro::Task<> FinanceDashboardScreen::_downloadAndShare(QString format, QString scope)
{
    ExportRun run = _exportRun(format, scope);
    co_await runExport(this, std::move(run));
}

}  // namespace koravel
