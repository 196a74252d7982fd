/*
 * Fills a strip one pixel high, as wide as its layout allows, with the divider colour; it keeps no
 * state.
 */
#include "ui_kit/pane_header_divider.h"

#include <QPainter>

#include "ui_kit/theme.h"

namespace koravel {

PaneHeaderDivider::PaneHeaderDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaneHeaderDivider::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), theme::divider); }

}  // namespace koravel
