#pragma once
// An icon centred in a faintly tinted circle: the head of the empty and error states.
#include <QColor>
#include <QWidget>

namespace koravel {

class IconDisc : public QWidget {
    Q_OBJECT
public:
    IconDisc(const QString& iconName, const QColor& color, int diameter = 72, int iconSize = 32,
             QWidget* parent = nullptr);

    QString iconName() const { return _iconName; }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _iconName;
    QColor _color;
    int _iconSize;
};

}  // namespace koravel
