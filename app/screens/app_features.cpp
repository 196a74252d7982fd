#include "screens/app_features.h"

namespace koravel {

FeatureRegistry appFeatures()
{
    FeatureRegistry features;
    registerShell(features);
    registerHerd(features);
    registerCare(features);
    registerReproduction(features);
    return features;
}

}  // namespace koravel
