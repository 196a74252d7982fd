#pragma once
// Shared shape of the empty and error states: a centred column under an icon disc.
#include <QColor>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace koravel::detail {

// Lays out `owner` as a centred column (disc, title, message) and returns the column so a caller
// can add more (the retry button); the labels are returned through the pointers.
QVBoxLayout* buildStateColumn(QWidget* owner, const QString& iconName, const QColor& color, const QString& title,
                              const QString& message, QLabel** titleLabel, QLabel** messageLabel);

}  // namespace koravel::detail
