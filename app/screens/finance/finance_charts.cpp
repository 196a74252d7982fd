/*
 * Turns yearly and monthly summaries into two chart cards, a line and a ring. Small functions
 * convert the summaries' text amounts into numbers and supply labels and colours; the card
 * constructors feed these to Qt Charts and finish in makeChartView. In the ring card the position
 * in expenseBreakdown ties a slice, its colour and its legend line together, so the loops must
 * keep the same order. The cards draw their summary once, in the constructor, so new figures need
 * new cards.
 */
#include "screens/finance/finance_charts.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGridLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>
#include <QVBoxLayout>

#include "screens/finance/finance_format.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace finance_charts {

// Months are neither sorted nor filled in. If April is missing, the line runs straight from x = 3
// to x = 5.
QList<QPointF> trendPoints(const YearlySummary& year)
{
    QList<QPointF> points;
    for (const MonthlySummary& m : year.months) points.append(QPointF(double(m.month), toNumber(m.netProfitLoss)));
    return points;
}

// The range is tested first, so monthName is asked only for 1 to 12: 1 gives "Oca" from "Ocak",
// while 0 and 13 give an empty text.
QString monthAxisLabel(int x) { return x >= 1 && x <= 12 ? monthName(x).left(3) : QString(); }

QList<QColor> sliceColors()
{
    return {QColor(0x3F, 0xA0, 0x6A), QColor(0x4A, 0x90, 0xD9), QColor(0xB9, 0x82, 0x20), QColor(0x8A, 0x6F, 0xD0),
            QColor(0xD9, 0x64, 0x70), QColor(0x1F, 0xA3, 0x9B), QColor(0xCF, 0x7A, 0x3A)};
}

// The list is built once and reused. With seven colours, index 7 gives 7 % 7 = 0 and index 9 gives
// 2. The index must not be negative, since the remainder would be negative too and fall outside
// the list.
QColor sliceColor(int index)
{
    static const QList<QColor> colors = sliceColors();
    return colors.at(index % colors.size());
}

QList<double> sliceValues(const MonthlySummary& month)
{
    QList<double> values;
    for (const ExpenseBreakdownItem& item : month.expenseBreakdown) values.append(toNumber(item.amount));
    return values;
}

// The view takes ownership of the chart. The view itself has no parent yet, so the caller must
// place it in a layout or give it one.
QChartView* makeChartView(QChart* chart, int height)
{
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    // The ring card lays out its own legend below the chart instead.
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(150);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    auto* view = new QChartView(chart);
    view->setProperty("role", QStringLiteral("chart"));  // transparent, over its card
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(height);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

}  // namespace finance_charts

namespace {

using finance_charts::makeChartView;

const QColor kGrid{0x2A, 0x35, 0x31};
const QColor kTrend{0x89, 0xD7, 0xA1};


QLabel* boldTitle(const QString& text, QWidget* parent)
{
    QLabel* title = finance_ui::plainLabel(text, QStringLiteral("chartTitle"), parent);
    setTextRole(title, TextRole::CardTitle);
    return title;
}

// The legend's colour square: 12 by 12, corners rounded by 3.
class Swatch : public QWidget {
public:
    Swatch(const QColor& color, QWidget* parent) : QWidget(parent), _color(color) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Without this the default pen would draw an outline around the square.
        p.setPen(Qt::NoPen);
        p.setBrush(_color);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    QColor _color;
};

}  // namespace

// The order matters here: the series and both axes join the chart first, then the series is
// attached to the axes, and only then is the value range set from its points.
NetTrendCard::NetTrendCard(const YearlySummary& year, QWidget* parent) : Card(parent)
{
    setObjectName(QStringLiteral("netTrendCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->addWidget(boldTitle(QString::number(year.year) + tr(" Aylık Kâr/Zarar Trendi"), this));

    auto* chart = new QChart;
    auto* series = new QLineSeries;
    series->append(finance_charts::trendPoints(year));
    series->setPen(QPen(kTrend, 2));
    // The dots also make a lone month visible, as a single point gives no line to draw.
    series->setPointsVisible(true);
    chart->addSeries(series);
    chart->setMargins(QMargins(0, 4, 8, 0));

    const QFont axisFont = textRoleFont(TextRole::Small);
    // Each month owns the band from half a month before to half a month after its point, and its
    // name sits in the middle of that band: a name on the point itself only gets the room the
    // axis leaves at the ends, so "Ocak" and "Aralık" were cut to "…".
    auto* x = new QCategoryAxis;
    x->setObjectName(QStringLiteral("trendMonthAxis"));
    x->setRange(0.5, 12.5);  // the whole year, whatever months have figures
    x->setStartValue(0.5);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    // The second argument is the upper end of the band: January runs from 0.5 to 1.5 and December
    // from 11.5 to 12.5, so points 1 and 12 lie in the middle of theirs. Labels on a category axis
    // must differ from one another.
    for (int m = 1; m <= 12; ++m) x->append(finance_charts::monthAxisLabel(m), m + 0.5);
    auto* y = new QValueAxis;
    y->setObjectName(QStringLiteral("trendValueAxis"));
    y->setLabelFormat(QStringLiteral("%.0f"));
    // Figures grouped the Turkish way ("300.000"), as everywhere else in the app.
    chart->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Setting the locale is not enough; the chart applies it to axis numbers only with this
    // switched on.
    chart->setLocalizeNumbers(true);
    for (QAbstractAxis* axis : std::initializer_list<QAbstractAxis*>{x, y}) {
        axis->setLabelsFont(axisFont);
        axis->setLabelsColor(theme::mutedText);
        axis->setGridLineColor(kGrid);
        axis->setGridLinePen(QPen(kGrid, 1));
        axis->setLineVisible(false);
    }
    x->setGridLineVisible(true);
    // An axis must belong to the chart before a series can be attached to it.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // Without points there is nothing to fit, and the value axis keeps its default range.
    if (series->count() > 0) {
        // The automatic fit of the values, widened a little so the dots are not cut at the edges.
        double low = 0, high = 0;
        // Both bounds start at 0, so the zero line stays in view even when all months are profits
        // or all are losses.
        for (const QPointF& p : series->points()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        // A tenth of the span on each side: values from 5000 to 9000 give low 0, high 9000 and pad
        // 900, so the range is -900 to 9900. The minimum of 1 keeps a year of zeros from having a
        // range of no height.
        const double pad = std::max(1.0, (high - low) * 0.1);
        y->setRange(low - pad, high + pad);
        // Rounds the range just set to even tick steps, so it has to follow setRange.
        y->applyNiceNumbers();
    }
    _view = makeChartView(chart, 220);
    _view->setObjectName(QStringLiteral("netTrendChart"));
    _view->setAccessibleName(QString::number(year.year) + tr(" Aylık Kâr/Zarar Trendi"));
    column->addWidget(_view);
}

ExpenseRingCard::ExpenseRingCard(const MonthlySummary& month, QWidget* parent) : Card(parent)
{
    setObjectName(QStringLiteral("expenseRingCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    // Returning from this branch leaves _view null, so users of chartView() must check it.
    if (month.expenseBreakdown.isEmpty()) {
        QLabel* none = finance_ui::plainLabel(tr("Bu ay için gider yok."), QStringLiteral("ringEmpty"), this);
        setTextRole(none, TextRole::Muted);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return;
    }
    column->addWidget(boldTitle(tr("Gider Dağılımı"), this));
    auto* chart = new QChart;
    auto* series = new QPieSeries;
    const QList<double> values = finance_charts::sliceValues(month);
    // Sizes relative to the 200-pixel plot: radius 80, a hole of radius 30.
    series->setPieSize(160.0 / 200.0);
    // Qt takes both sizes as fractions of the plot: 160 / 200 = 0.8 for the ring and 60 / 200 =
    // 0.3 for the hole, which has to stay the smaller one.
    series->setHoleSize(60.0 / 200.0);
    for (int i = 0; i < values.size(); ++i) {
        QPieSlice* slice = series->append(month.expenseBreakdown.at(i).categoryName, values.at(i));
        // The legend below asks for its colour with the same index, which is what makes square and
        // slice match.
        slice->setColor(finance_charts::sliceColor(i));
        slice->setLabelVisible(false);
        slice->setBorderColor(theme::surface);  // the 2-pixel gap between slices
        slice->setBorderWidth(2);
    }
    chart->addSeries(series);
    chart->setMargins(QMargins(0, 0, 0, 0));
    _view = makeChartView(chart, 200);
    _view->setObjectName(QStringLiteral("expenseRingChart"));
    _view->setAccessibleName(tr("Gider Dağılımı"));
    column->addWidget(_view);

    auto* legend = new QGridLayout;
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(6);
    // The name column takes the spare width, so the amounts line up at the right edge.
    legend->setColumnStretch(1, 1);
    for (int i = 0; i < month.expenseBreakdown.size(); ++i) {
        const ExpenseBreakdownItem& item = month.expenseBreakdown.at(i);
        legend->addWidget(new Swatch(finance_charts::sliceColor(i), this), i, 0, Qt::AlignVCenter);
        QLabel* name = finance_ui::plainLabel(item.categoryName, QStringLiteral("legendName"), this);
        setTextRole(name, TextRole::Small);
        legend->addWidget(name, i, 1);
        QLabel* amount = finance_ui::plainLabel(formatMoney(item.amount), QStringLiteral("legendAmount"), this);
        // An amount stays on one line; a long category name has to give way instead.
        amount->setWordWrap(false);
        setTextRole(amount, TextRole::Amount);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        legend->addWidget(amount, i, 2);
    }
    column->addLayout(legend);
}

}  // namespace koravel
