#pragma once
// The spinning accent arc shown while something loads.
#include <QTimer>
#include <QWidget>

class QPainter;

namespace koravel {

class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int diameter = 36, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {_diameter, _diameter}; }

    // One frame of the arc in `rect`, turned by `phase` (0..1); for painters without a widget.
    static void paint(QPainter& painter, const QRectF& rect, qreal phase);
    // The phase of the shared clock (one turn a second), so every spinner turns alike.
    static qreal currentPhase();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer _tick;
    int _diameter;
};

}  // namespace koravel
