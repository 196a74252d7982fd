#pragma once
// Tiles of one height in as many equal columns as fit without a tile growing past its maximum
// width. The grid is as tall as its rows and never scrolls by itself: it lives in scrolling pages.
#include <QLayout>
#include <QList>
#include <QWidget>

namespace koravel {

class TileGridLayout : public QLayout {
public:
    TileGridLayout(int tileHeight, int maxTileWidth, int spacing, QWidget* parent = nullptr);
    ~TileGridLayout() override;

    // The fewest columns for which no tile is wider than maxTileWidth (at least 1).
    static int columnsFor(int width, int maxTileWidth, int spacing);

    int tileHeight() const { return _tileHeight; }
    int columnCount() const;  // at the current width

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> _items;
    int _tileHeight;
    int _maxTileWidth;
    int _spacing;
};

class TileGrid : public QWidget {
    Q_OBJECT
public:
    TileGrid(const QList<QWidget*>& tiles, int tileHeight, int maxTileWidth, int spacing, QWidget* parent = nullptr);

    void addTile(QWidget* tile);
    int columnCount() const { return _layout->columnCount(); }

private:
    TileGridLayout* _layout;
};

}  // namespace koravel
