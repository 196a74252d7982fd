/*
 * Lays out tiles of one fixed height in equal columns and reports the height that a given width
 * leads to. The column count comes from columnsFor alone; heightForWidth and setGeometry both go
 * through it, so the height asked for and the rows placed agree for the same width. TileGrid is
 * the widget around the layout and hands its tiles on to it.
 */
#include "ui_kit/tile_grid.h"

#include <cmath>

namespace koravel {

TileGridLayout::TileGridLayout(int tileHeight, int maxTileWidth, int spacing, QWidget* parent) :
    QLayout(parent), _tileHeight(tileHeight), _maxTileWidth(std::max(1, maxTileWidth)), _spacing(std::max(0, spacing))
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes them here; one removed with takeAt belongs to the caller
// instead.
TileGridLayout::~TileGridLayout() { qDeleteAll(_items); }

int TileGridLayout::columnsFor(int width, int maxTileWidth, int spacing)
{
    // n columns give tiles (width - (n-1)·spacing) / n wide; that is at most maxTileWidth once
    // n >= (width + spacing) / (maxTileWidth + spacing).
    if (width <= 0) return 1;
    // Width 1000, maximum 300 and spacing 12 give ceil(1012 / 312) = 4 columns of 241; three
    // columns would be 325 wide.
    const double n = std::ceil(double(width + spacing) / double(std::max(1, maxTileWidth) + spacing));
    return std::max(1, int(n));
}

int TileGridLayout::columnCount() const
{
    const QRect r = contentsRect();
    return columnsFor(r.width(), _maxTileWidth, _spacing);
}

void TileGridLayout::addItem(QLayoutItem* item)
{
    _items.append(item);
    invalidate();
}

QLayoutItem* TileGridLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size()) return nullptr;
    QLayoutItem* item = _items.takeAt(index);
    invalidate();
    return item;
}

int TileGridLayout::heightForWidth(int width) const
{
    if (_items.isEmpty()) return 0;
    const int columns = columnsFor(width, _maxTileWidth, _spacing);
    // Rounds up so that a part-filled last row counts: 7 tiles in 3 columns need 3 rows.
    const int rows = int((_items.size() + columns - 1) / columns);
    return rows * _tileHeight + (rows - 1) * _spacing;
}

QSize TileGridLayout::sizeHint() const
{
    // Wide enough for one row of full-width tiles, at most three across.
    const int across = std::min<int>(int(_items.size()), 3);
    const int width = across * _maxTileWidth + std::max(0, across - 1) * _spacing;
    return {width, heightForWidth(width)};
}

// The zero minimum width lets a page narrow the grid down to a single column.
QSize TileGridLayout::minimumSize() const { return {0, _items.isEmpty() ? 0 : _tileHeight}; }

void TileGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (_items.isEmpty()) return;
    const int columns = columnsFor(rect.width(), _maxTileWidth, _spacing);
    const double tileWidth = double(rect.width() - (columns - 1) * _spacing) / columns;
    for (int i = 0; i < _items.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Edges are rounded from exact positions so the gaps stay equal and the last column ends flush.
        const int left = rect.x() + int(std::lround(column * (tileWidth + _spacing)));
        // For width 100, 3 columns and spacing 10 the tiles run 0-27, 37-63 and 73-100, so both
        // gaps are 10 while the tile widths differ by one pixel.
        const int right = rect.x() + int(std::lround(column * (tileWidth + _spacing) + tileWidth));
        const int top = rect.y() + row * (_tileHeight + _spacing);
        _items[i]->setGeometry(QRect(left, top, right - left, _tileHeight));
    }
}

TileGrid::TileGrid(const QList<QWidget*>& tiles, int tileHeight, int maxTileWidth, int spacing, QWidget* parent) :
    QWidget(parent), _layout(new TileGridLayout(tileHeight, maxTileWidth, spacing, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (QWidget* tile : tiles) addTile(tile);
}

void TileGrid::addTile(QWidget* tile) { _layout->addWidget(tile); }

}  // namespace koravel
