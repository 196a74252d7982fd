#pragma once
// An animal's ear tag number drawn like the yellow livestock tag itself.
#include <QWidget>

class QPainter;

namespace koravel {

class EarTagBadge : public QWidget {
    Q_OBJECT
public:
    explicit EarTagBadge(const QString& tagNumber, bool large = false, QWidget* parent = nullptr);

    QString text() const { return _text; }
    bool isLarge() const { return _large; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tag as drawn by the widget, for painters that draw many tags without widgets (list cards).
    static QSize sizeFor(const QString& tagNumber, bool large);
    static void paint(QPainter& painter, const QRect& rect, const QString& tagNumber, bool large);

    static const QColor bodyColor;    // #F2C94C
    static const QColor borderColor;  // #C9971F
    static const QColor textColor;    // #5C4300

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    bool _large;
};

}  // namespace koravel
