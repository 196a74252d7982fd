#pragma once
// The page of another feature that the report opens: an animal's detail, over the report, from its
// card. The herd fills this link in the FeatureRegistry; an empty link leaves the cards inert.
#include <QString>
#include <functional>

class QWidget;

namespace koravel {

struct ShellContext;

struct ReportLinks {
    // `onChanged` runs when the animal is edited on the detail page.
    std::function<QWidget*(ShellContext& shell, QString animalId, std::function<void()> onChanged)> animalDetail;
};

}  // namespace koravel
