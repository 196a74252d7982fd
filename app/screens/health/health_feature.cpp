// Herd health adds the medicine list to the More menu and the treatments section to the animal
// detail.
#include <QObject>

#include "screens/app_features.h"
#include "screens/health/medicines_screen.h"
#include "screens/health/treatments_section.h"
#include "screens/herd/herd_links.h"

namespace koravel {

namespace {

QWidget* treatmentsSection(ApiClient& api, const Animal& animal, std::function<void()> changed)
{
    return new TreatmentsSection(api, animal.id, std::move(changed));
}

}  // namespace

void registerHealth(FeatureRegistry& features)
{
    features.addMenuEntry({.key = QStringLiteral("moreMedicines"),
                           .order = 35,  // after "Vitamin Türleri", before "Bildirimler"
                           .title = QObject::tr("İlaçlar"),
                           .subtitle = QObject::tr("İlaçlar ve arınma süreleri"),
                           .icon = QStringLiteral("medication"),
                           .page = [](ShellContext& shell) -> QWidget* { return new MedicinesScreen(shell.api); }});
    features.links<HerdLinks>().treatments = &treatmentsSection;
}

}  // namespace koravel
