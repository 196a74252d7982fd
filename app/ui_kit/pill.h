#pragma once
// A rounded label drawn in one colour: text in the colour, a faint fill and a half-strong border.
#include <QColor>
#include <QWidget>

class QPainter;

namespace koravel {

class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, const QColor& color, int fontPixelSize = 12, QWidget* parent = nullptr);

    QString text() const { return _text; }
    QColor color() const { return _color; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    // The pill as drawn by the widget, for painters that draw without widgets (list cards).
    static QSize sizeFor(const QString& text, int fontPixelSize = 12);
    static void paint(QPainter& painter, const QRect& rect, const QString& text, const QColor& color,
                      int fontPixelSize = 12);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QColor _color;
    int _fontPixelSize;
};

}  // namespace koravel
