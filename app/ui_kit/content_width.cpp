/*
 * A layout for a single item that gives it the offered width up to a cap, centred horizontally and
 * at the full height. The height query and the final placement use the same clamp, so the height
 * is measured at the width the item really gets. The widget at the end only installs this layout
 * on itself and adds its content.
 */
#include "ui_kit/content_width.h"

namespace koravel {

ContentWidthLayout::ContentWidthLayout(int maxWidth, QWidget* parent) : QLayout(parent), _maxWidth(maxWidth)
{
    setContentsMargins(0, 0, 0, 0);
}

ContentWidthLayout::~ContentWidthLayout() { delete _item; }

void ContentWidthLayout::addItem(QLayoutItem* item)
{
    delete _item;  // one piece of content only
    _item = item;
}

QLayoutItem* ContentWidthLayout::takeAt(int index)
{
    if (index != 0 || !_item) return nullptr;
    // Ownership passes to the caller; the emptied field keeps the destructor from deleting the
    // item too.
    return std::exchange(_item, nullptr);
}

QSize ContentWidthLayout::sizeHint() const
{
    if (!_item) return {};
    QSize s = _item->sizeHint();
    s.setWidth(std::min(s.width(), _maxWidth));
    return s;
}

QSize ContentWidthLayout::minimumSize() const { return _item ? _item->minimumSize() : QSize(); }

bool ContentWidthLayout::hasHeightForWidth() const { return _item && _item->hasHeightForWidth(); }

int ContentWidthLayout::heightForWidth(int width) const
{
    return _item ? _item->heightForWidth(_contentWidth(width)) : -1;
}

int ContentWidthLayout::_contentWidth(int available) const { return std::max(0, std::min(available, _maxWidth)); }

void ContentWidthLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    if (!_item) return;
    const int width = _contentWidth(rect.width());
    // With a cap of 1240, a rect 1600 wide moves the item right by 180.
    _item->setGeometry(QRect(rect.x() + (rect.width() - width) / 2, rect.y(), width, rect.height()));
}

ContentWidth::ContentWidth(QWidget* content, int maxWidth, QWidget* parent) : QWidget(parent), _content(content)
{
    auto* layout = new ContentWidthLayout(maxWidth, this);
    layout->addWidget(content);
}

}  // namespace koravel
