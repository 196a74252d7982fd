#pragma once
// Centres one piece of content and keeps it no wider than a reading width on wide windows.
#include <QLayout>
#include <QWidget>

namespace koravel {

// The layout behind ContentWidth, usable on its own inside another widget.
class ContentWidthLayout : public QLayout {
public:
    explicit ContentWidthLayout(int maxWidth = 1240, QWidget* parent = nullptr);
    ~ContentWidthLayout() override;

    int maxWidth() const { return _maxWidth; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return _item ? 1 : 0; }
    QLayoutItem* itemAt(int index) const override { return index == 0 ? _item : nullptr; }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    int _contentWidth(int available) const;

    QLayoutItem* _item = nullptr;
    int _maxWidth;
};

class ContentWidth : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultMaxWidth = 1240;

    explicit ContentWidth(QWidget* content, int maxWidth = defaultMaxWidth, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }

private:
    QWidget* _content;
};

}  // namespace koravel
