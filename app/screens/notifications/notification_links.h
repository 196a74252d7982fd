#pragma once
// The page an opened notification shows: its animal's detail, made by the herd through the shell's
// link. Empty when the herd is not plugged in: then a tap only marks the notification read.
#include <QString>
#include <functional>

class QWidget;

namespace koravel {

using NotificationAnimalPage = std::function<QWidget*(const QString& animalId)>;

}  // namespace koravel
