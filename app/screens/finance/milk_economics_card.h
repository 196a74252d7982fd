#pragma once
// The milk economics the service works out, as the milk screen shows them: one day's figures as a
// card (the live preview and a saved day), and the month's lines below its totals.
#include <QColor>

#include "core/models/finance_milk.h"
#include "screens/finance/finance_ui.h"

class QLabel;

namespace koravel {

// One day's economics: per milking animal when the service gave those figures, else for the
// whole herd with a hint to enter the animal count; the break-even lines when present.
class MilkEconomicsCard : public Card {
    Q_OBJECT
public:
    MilkEconomicsCard(const MilkEconomics& economics, const QString& title, bool busy, QWidget* parent = nullptr);

    // Green for zero and above, light red below zero; a text that does not read counts as zero.
    static QColor netColor(const QString& amount) { return finance_ui::netColor(amount); }

    bool isBusy() const { return _busy; }

private:
    bool _busy;
};

// The month's economics below its totals: the entered days' share and net, the best and worst day,
// the share of the days without a record, and the month's net.
class MilkMonthEconomicsSection : public QWidget {
    Q_OBJECT
public:
    explicit MilkMonthEconomicsSection(const MilkMonthEconomics& economics, QWidget* parent = nullptr);
};

}  // namespace koravel
