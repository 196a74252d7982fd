#pragma once
// An animal's ear tag number drawn like the yellow livestock tag itself.
#include <QWidget>

namespace koravel {

class EarTagBadge : public QWidget {
    Q_OBJECT
public:
    explicit EarTagBadge(const QString& tagNumber, bool large = false, QWidget* parent = nullptr);

    QString text() const { return _text; }
    bool isLarge() const { return _large; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static const QColor bodyColor;    // #F2C94C
    static const QColor borderColor;  // #C9971F
    static const QColor textColor;    // #5C4300

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Metrics {
        int textPx, hole, left, top, right, bottom;
    };
    Metrics _metrics() const;
    QFont _font() const;

    QString _text;
    bool _large;
};

}  // namespace koravel
