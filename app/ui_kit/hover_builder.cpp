/*
 * Holds one child at a time and replaces it when the hover state flips. Enter and leave events
 * meet in _setHovered(), which rebuilds and then emits hoveredChanged(), so slots already see the
 * new child.
 */
#include "ui_kit/hover_builder.h"

#include <QEnterEvent>
#include <QVBoxLayout>

namespace koravel {

HoverBuilder::HoverBuilder(Builder build, QWidget* parent) : QWidget(parent), _build(std::move(build))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Has to follow the layout's creation, since _rebuild() adds the child to layout().
    _rebuild();
}

void HoverBuilder::enterEvent(QEnterEvent* event)
{
    _setHovered(true);
    QWidget::enterEvent(event);
}

void HoverBuilder::leaveEvent(QEvent* event)
{
    _setHovered(false);
    QWidget::leaveEvent(event);
}

void HoverBuilder::_setHovered(bool hovered)
{
    if (_hovered == hovered) return;
    _hovered = hovered;
    _rebuild();
    emit hoveredChanged(hovered);
}

void HoverBuilder::_rebuild()
{
    // An empty builder, or one that returns null, leaves the widget without a child.
    QWidget* next = _build ? _build(this, _hovered) : nullptr;
    if (_child) {
        layout()->removeWidget(_child);
        // Deferred: the old child may be the one whose event is being handled right now.
        _child->hide();
        _child->deleteLater();
    }
    _child = next;
    if (_child) layout()->addWidget(_child);
}

}  // namespace koravel
