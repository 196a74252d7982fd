#pragma once
// The page of another feature that the fertility screen opens: an animal's detail, over the
// screen, from a row of its lists. The herd fills this link in the FeatureRegistry; an empty link
// leaves the rows inert.
#include <QString>
#include <functional>

class QWidget;

namespace koravel {

struct ShellContext;

struct FertilityLinks {
    // `onChanged` runs when the animal is edited on the detail page.
    std::function<QWidget*(ShellContext& shell, QString animalId, std::function<void()> onChanged)> animalDetail;
};

}  // namespace koravel
