#pragma once
// Where the herd screens open pages that other features build: the care and reproduction forms,
// the onboarding pages. The app fills these once at start; an empty entry leaves its button inert.
#include <QString>
#include <functional>
#include <optional>

#include "core/models/animal.h"

class QWidget;

namespace koravel {

class ApiClient;

struct AnimalDetailLinks {
    // A new application (no record) or the given one in edit mode; the page closes itself after a save.
    using CareForm = std::function<QWidget*(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)>;
    using ReproductionForm =
        std::function<QWidget*(ApiClient& api, QString animalId, std::optional<ReproductiveEventSummary> event)>;

    CareForm vaccineForm;
    CareForm vitaminForm;
    ReproductionForm reproductionForm;
};

struct AnimalListLinks {
    // The onboarding pages without a start-tour action, opened from the list's help button.
    std::function<QWidget*()> onboardingPages;
};

AnimalDetailLinks& animalDetailLinks();
AnimalListLinks& animalListLinks();

}  // namespace koravel
