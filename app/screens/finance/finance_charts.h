#pragma once
// The dashboard's two charts: the year's net result month by month as a line, and the month's
// expenses by category as a ring with its legend. The inputs are pure functions so they can be
// checked without drawing.
#include <QColor>
#include <QList>
#include <QPointF>

#include "core/models/finance_summary.h"
#include "screens/finance/finance_ui.h"

class QChart;
class QChartView;

namespace koravel {

namespace finance_charts {

// One point per month of the year, in the service's order: x the month, y its net (0 when the
// text does not read).
QList<QPointF> trendPoints(const YearlySummary& year);
// "Oca" .. "Ara" for 1..12, nothing for any other x.
QString monthAxisLabel(int x);
// The ring's colours in order; the eighth category takes the first colour again.
QList<QColor> sliceColors();
QColor sliceColor(int index);
// One value per breakdown item, in order (0 when the amount does not read).
QList<double> sliceValues(const MonthlySummary& month);

// The view every chart of the app is drawn in: transparent over its card, no legend, a short
// animation, `height` pixels high.
QChartView* makeChartView(QChart* chart, int height);

}  // namespace finance_charts

// "<year> Aylık Kâr/Zarar Trendi" over the line chart, the x axis always 1..12.
class NetTrendCard : public Card {
    Q_OBJECT
public:
    explicit NetTrendCard(const YearlySummary& year, QWidget* parent = nullptr);
    QChartView* chartView() const { return _view; }

private:
    QChartView* _view;
};

// "Gider Dağılımı": the ring and a legend line per category, or "Bu ay için gider yok.".
class ExpenseRingCard : public Card {
    Q_OBJECT
public:
    explicit ExpenseRingCard(const MonthlySummary& month, QWidget* parent = nullptr);
    QChartView* chartView() const { return _view; }  // null when the month has no expenses

private:
    QChartView* _view = nullptr;
};

}  // namespace koravel
