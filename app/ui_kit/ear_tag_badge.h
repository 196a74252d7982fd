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
    // A long number may be drawn narrower (smaller type, then "…") so a tight pane never clips.
    QSize minimumSizeHint() const override;

    // The tag as drawn by the widget, for painters that draw many tags without widgets (list cards).
    static QSize sizeFor(const QString& tagNumber, bool large);
    static void paint(QPainter& painter, const QRect& rect, const QString& tagNumber, bool large);
    // What a badge `badgeWidth` wide shows of the number: all of it in a smaller type when it is
    // too long, else its beginning followed by "…".
    static QString shownText(const QString& tagNumber, bool large, int badgeWidth);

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
