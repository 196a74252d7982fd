#pragma once
// The one-pixel vertical rule between two panes (the shell's sidebar and content, the animal list
// and its detail).
class QWidget;

namespace koravel {

QWidget* verticalRule(QWidget* parent);

}  // namespace koravel
