/*
 * Builds a divider from a bare widget, coloured through its palette.
 */
#include "ui_kit/vertical_rule.h"

#include <QPalette>
#include <QWidget>

#include "ui_kit/theme.h"

namespace koravel {

QWidget* verticalRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedWidth(1);
    // Without this, a plain child QWidget leaves its background unpainted.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, theme::divider);
    rule->setPalette(palette);
    return rule;
}

}  // namespace koravel
