// Care adds the vaccine and vitamin type lists to the More menu, and its record forms to the animal
// detail.
#include <QObject>

#include "screens/app_features.h"
#include "screens/care/care_anchors.h"
#include "screens/care/care_record_form_screen.h"
#include "screens/care/care_type_screen.h"
#include "screens/herd/herd_links.h"

namespace koravel {

namespace {

// A given `record` opens the form for correcting or deleting that record; without one the form
// creates a record for `animalId`. The form has no parent yet, so the caller has to place it.
QWidget* vaccineForm(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)
{
    return new VaccineRecordFormScreen(api, animalId, record);
}

QWidget* vitaminForm(ApiClient& api, QString animalId, std::optional<CareRecordSummary> record)
{
    return new VitaminRecordFormScreen(api, animalId, record);
}

}  // namespace

// Nothing is built here: the page callbacks create their screen when they are called, so
// registering starts no load.
void registerCare(FeatureRegistry& features)
{
    features.addMenuEntry({.key = QStringLiteral("moreVaccineTypes"),
                           .order = 20,
                           .title = QObject::tr("Aşı Türleri"),
                           .subtitle = QObject::tr("Aşı adları ve tekrar aralıkları"),
                           .icon = QStringLiteral("vaccines"),
                           .page = [](ShellContext& shell) -> QWidget* { return new VaccineTypeScreen(shell.api); },
                           .anchor = CareAnchors::moreVaccineTypes});
    // This entry names no anchor, so of the two only the vaccine entry is tied to CareAnchors.
    features.addMenuEntry({.key = QStringLiteral("moreVitaminTypes"),
                           .order = 30,
                           .title = QObject::tr("Vitamin Türleri"),
                           .subtitle = QObject::tr("Vitamin adları ve tekrar aralıkları"),
                           .icon = QStringLiteral("medication"),
                           .page = [](ShellContext& shell) -> QWidget* { return new VitaminTypeScreen(shell.api); }});

    // Herd declares these links and care fills them in, so the dependency runs from care to herd.
    // The two functions are local to this source file and are reached from elsewhere through these
    // pointers.
    HerdLinks& herd = features.links<HerdLinks>();
    herd.vaccineForm = &vaccineForm;
    herd.vitaminForm = &vitaminForm;
}

}  // namespace koravel
