#pragma once
// A rounded label drawn in one colour: text in the colour, a faint fill and a half-strong border.
#include <QColor>
#include <QWidget>

namespace koravel {

class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, const QColor& color, int fontPixelSize = 12, QWidget* parent = nullptr);

    QString text() const { return _text; }
    QColor color() const { return _color; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont _font() const;

    QString _text;
    QColor _color;
    int _fontPixelSize;
};

}  // namespace koravel
