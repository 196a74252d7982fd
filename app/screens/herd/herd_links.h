#pragma once
// The pages of other features that the herd screens open: the care and reproduction forms from the
// animal detail, the onboarding pages and the import from the animal list. The features that own those pages fill
// these links in the FeatureRegistry; an empty link leaves its button inert.
#include <QString>
#include <functional>
#include <optional>

#include "core/models/animal.h"

class QWidget;

namespace koravel {

class ApiClient;

struct HerdLinks {
    // A new application (no record) or the given one in edit mode; the page closes itself after a save.
    using CareForm = std::function<QWidget*(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)>;
    using ReproductionForm =
        std::function<QWidget*(ApiClient& api, QString animalId, std::optional<ReproductiveEventSummary> event)>;

    // The animal's treatments as a section of its detail (listed, added, changed, removed there);
    // `changed` runs after each save or removal, as a treatment changes the animal's withdrawal.
    using TreatmentsSection = std::function<QWidget*(ApiClient& api, const Animal& animal, std::function<void()> changed)>;

    CareForm vaccineForm;
    CareForm vitaminForm;
    ReproductionForm reproductionForm;
    TreatmentsSection treatments;
    // The onboarding pages without a start-tour action, opened from the list's help button.
    std::function<QWidget*()> onboardingPages;
    // "İçe Aktar" of the list: animals from a spreadsheet; the list reloads when the page closes.
    std::function<QWidget*(ApiClient& api)> importAnimals;
};

}  // namespace koravel
