#pragma once
// The features of the signed-in app. Each feature folder defines its register function; the order
// of the calls below does not matter (every entry names its own place).
#include "screens/feature_registry.h"

namespace koravel {

void registerShell(FeatureRegistry& features);
void registerHerd(FeatureRegistry& features);
void registerCare(FeatureRegistry& features);
void registerHealth(FeatureRegistry& features);
void registerReproduction(FeatureRegistry& features);
void registerFinance(FeatureRegistry& features);
void registerAccount(FeatureRegistry& features);
void registerReports(FeatureRegistry& features);
void registerFertility(FeatureRegistry& features);
void registerNotifications(FeatureRegistry& features);
void registerHelp(FeatureRegistry& features);
void registerGuidedTour(FeatureRegistry& features);
void registerSettings(FeatureRegistry& features);
void registerImport(FeatureRegistry& features);

// A registry with every feature registered.
FeatureRegistry appFeatures();

}  // namespace koravel
