/*
 * Creates a registry, passes it to one register function after another and returns it by value; a
 * feature whose call is left out here adds nothing to it.
 */
#include "screens/app_features.h"

namespace koravel {

FeatureRegistry appFeatures()
{
    FeatureRegistry features;
    registerShell(features);
    registerHerd(features);
    registerCare(features);
    registerReproduction(features);
    registerFinance(features);
    registerAccount(features);
    registerReports(features);
    registerFertility(features);
    registerNotifications(features);
    registerHelp(features);
    registerGuidedTour(features);
    registerHealth(features);
    registerSettings(features);
    registerImport(features);
    return features;
}

}  // namespace koravel
