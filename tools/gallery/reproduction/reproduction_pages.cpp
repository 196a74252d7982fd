// Gallery pages of reproduction: the reproductive event form in its main states. The form gets no
// answers (nothing is loaded before a save), so every page renders the same way each time.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "gallery.h"
#include "screens/reproduction/reproductive_event_form_screen.h"

namespace koravel::gallery {
namespace {

// Never contacted. It lives as long as the gallery.
ApiClient& offlineApi()
{
    // Built at the first page that needs it, which is after main has created QApplication; a
    // namespace-scope object would be built before that. The pages of this file share it.
    static ApiClient api(QStringLiteral("http://127.0.0.1:9"));
    return api;
}

// Fills the form in one of three ways: a birth with a calf, a new event with a few fields set, or
// an existing event left just as the constructor shows it. birthWithCalf is tested first, so it
// wins even if an event is passed. The screen itself is the page's root, with no window around it.
QWidget* reproduction(std::optional<ReproductiveEventSummary> event, bool birthWithCalf = false)
{
    auto* screen = new ReproductiveEventFormScreen(offlineApi(), QStringLiteral("a1"), event);
    if (birthWithCalf) {
        auto* type = screen->findChild<QComboBox*>(QStringLiteral("eventTypeCombo"));
        // The entry is found by its data, so its place in the list and its translated label may
        // change. If the code were gone, findData would give -1 and the combo would show no
        // choice.
        type->setCurrentIndex(type->findData(QStringLiteral("BIRTH")));
        screen->findChild<QLineEdit*>(QStringLiteral("dateFieldInput"))->setText(formatTrDate(todayDateOnly()));
        auto* gender = screen->findChild<QComboBox*>(QStringLiteral("calfGenderCombo"));
        gender->setCurrentIndex(gender->findData(QStringLiteral("FEMALE")));
        // Switched on before the calf's number and ear tag are filled in, the order a user would
        // follow.
        screen->findChild<QCheckBox*>(QStringLiteral("registerCalfSwitch"))->setChecked(true);
        screen->findChild<QLineEdit*>(QStringLiteral("calfAnimalNoField"))->setText(QStringLiteral("1287"));
        screen->findChild<QLineEdit*>(QStringLiteral("calfEarTagNoField"))->setText(QStringLiteral("TR 34 1287"));
    } else if (!event) {
        // The plain new-event page: the event type is left at the form's own default.
        screen->findChild<QLineEdit*>(QStringLiteral("dateFieldInput"))->setText(formatTrDate(todayDateOnly()));
        auto* confirmed = screen->findChild<QComboBox*>(QStringLiteral("confirmedCombo"));
        confirmed->setCurrentIndex(0);
        screen->findChild<QLineEdit*>(QStringLiteral("breedField"))->setText(QStringLiteral("Holstein"));
    }
    return screen;
}

// A fixed event with a fixed date; passing it is what puts the form into its edit state.
ReproductiveEventSummary editedInsemination()
{
    ReproductiveEventSummary e;
    e.id = QStringLiteral("e1");
    e.eventType = QStringLiteral("INSEMINATION");
    e.eventDate = QDate(2024, 1, 10);
    e.confirmed = false;
    e.semenBreed = QStringLiteral("Simental");
    return e;
}

const GalleryRegistration pages({
    {QStringLiteral("reproduction_insemination"), [] { return reproduction(std::nullopt); }},
    {QStringLiteral("reproduction_birth_with_calf"), [] { return reproduction(std::nullopt, true); }},
    {QStringLiteral("reproduction_edit"), [] { return reproduction(editedInsemination()); }},
});

}  // namespace
}  // namespace koravel::gallery
