#pragma once
// The pages of other features that the shell itself opens: a notification opened from a push
// message or a tapped reminder alarm shows its animal. The herd fills this link in the registry.
#include <QString>
#include <functional>

class QWidget;

namespace koravel {

struct ShellContext;

struct ShellLinks {
    std::function<QWidget*(ShellContext& shell, QString animalId)> animalDetail;
};

}  // namespace koravel
