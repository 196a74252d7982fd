/*
 * Turns the constructors of the care and reproduction forms into plain factory functions and puts
 * their addresses into the herd's links. An absent record or event is handed on to the form
 * unchanged. The hourly calendar upkeep reaches the shell the same way, as a function address in
 * its hooks.
 */
#include "screens/feature_wiring.h"

#include "calendar/auto_sync_service.h"
#include "screens/care_record_form_screen.h"
#include "screens/herd_links.h"
#include "screens/reproductive_event_form_screen.h"

namespace koravel {

namespace {

QWidget* vaccineForm(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)
{
    return new VaccineRecordFormScreen(api, animalId, record);
}

QWidget* vitaminForm(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)
{
    return new VitaminRecordFormScreen(api, animalId, record);
}

QWidget* reproductionForm(ApiClient& api, QString animalId, std::optional<ReproductiveEventSummary> event)
{
    return new ReproductiveEventFormScreen(api, animalId, event);
}

// At most once an hour on open and on return to the foreground; nobody waits for it.
void runHourlyUpkeep(ApiClient& api) { AutoSyncService::runSilently(api, std::chrono::hours(1)); }

}  // namespace

void wireFeatureLinks()
{
    // Bound by reference, so the assignments change the shared links and not a copy.
    AnimalDetailLinks& links = animalDetailLinks();
    links.vaccineForm = &vaccineForm;
    links.vitaminForm = &vitaminForm;
    links.reproductionForm = &reproductionForm;
}

ShellHooks featureShellHooks()
{
    ShellHooks hooks;
    hooks.runAutoSync = &runHourlyUpkeep;
    return hooks;
}

}  // namespace koravel
