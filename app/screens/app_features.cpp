#include "screens/app_features.h"

namespace koravel {

FeatureRegistry appFeatures()
{
    FeatureRegistry features;
    registerShell(features);
    registerHerd(features);
    registerCare(features);
    registerReproduction(features);
    registerFinance(features);  // after the shell: it replaces the shell's pending placeholders
    registerAccount(features);
    registerReports(features);        // after the shell: it replaces the shell's pending placeholders
    registerNotifications(features);  // likewise; also the bell of the title bars
    return features;
}

}  // namespace koravel
