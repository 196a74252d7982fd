#pragma once
// The herd summary above the animal list: the total and four figures (calves with their sexes,
// heifers, cows with those in their dry period, fattening stock). Hidden while there is nothing to show.
#include <QWidget>
#include <optional>

#include "core/models/animal.h"

class QLabel;

namespace koravel {

class SectionHeader;

class HerdSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit HerdSummaryCard(QWidget* parent = nullptr);

    // No stats (pending or failed) hides the card.
    void setStats(const std::optional<AnimalStats>& stats);

    struct Figure {
        QString label;
        QString value;
    };
    static QList<Figure> figures(const AnimalStats& stats);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* _content = nullptr;
};

}  // namespace koravel
