// Reproduction adds its event form to the animal detail.
#include "screens/app_features.h"
#include "screens/herd/herd_links.h"
#include "screens/reproduction/reproductive_event_form_screen.h"

namespace koravel {

namespace {

QWidget* reproductionForm(ApiClient& api, QString animalId, std::optional<ReproductiveEventSummary> event)
{
    return new ReproductiveEventFormScreen(api, animalId, event);
}

}  // namespace

void registerReproduction(FeatureRegistry& features)
{
    features.links<HerdLinks>().reproductionForm = &reproductionForm;
}

}  // namespace koravel
