#pragma once
// A one-line label that cuts its text with "…" when it does not fit, instead of growing.
#include <QFont>
#include <QWidget>

namespace koravel {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = QString(), QWidget* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);

    // What is drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString _text;
    QColor _color;
    Qt::Alignment _alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace koravel
