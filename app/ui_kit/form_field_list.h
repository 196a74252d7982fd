#pragma once
// Puts a fixed vertical gap between every two neighbouring form elements.
#include <QList>

class QVBoxLayout;
class QWidget;

namespace koravel::FormFieldList {

inline constexpr int defaultGap = 16;

// A new column holding `elements` in order with `gap` pixels between neighbours and nothing before
// the first or after the last; fewer than two elements are laid out as they are.
QVBoxLayout* spaced(const QList<QWidget*>& elements, int gap = defaultGap);

}  // namespace koravel::FormFieldList
