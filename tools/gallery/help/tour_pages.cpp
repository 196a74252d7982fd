// Gallery pages of the guided tour and the screen hints, each over another gallery page: a step
// without a control (centred bubble, all dimmed), a step on a control in the middle of the window,
// one on a control at the right edge, and the hints of the animal form and the care types.
#include <QTimer>

#include "gallery.h"
#include "screens/help/screen_hints.h"
#include "screens/help/tour/tour_runner.h"
#include "screens/help/tour/tour_script.h"

namespace koravel::gallery {
namespace {

constexpr int tourSettleMs = 1400;  // the page's answers, then the tour's fade and pulse

using StepsFor = std::function<std::vector<TourStep>(QWidget* page)>;

// The gallery page `base` with a tour started over it once its answers have arrived.
QWidget* withTour(const QString& base, StepsFor steps)
{
    for (const GalleryPage& page : registeredPages()) {
        if (page.name != base) continue;
        QWidget* widget = page.build();
        QTimer::singleShot(450, widget, [widget, steps = std::move(steps)] { startTour(widget, steps(widget)); });
        return widget;
    }
    qFatal("no gallery page %s", qPrintable(base));
}

// Steps `from`..`to` (numbered from 1) of the guided tour.
std::vector<TourStep> scriptSteps(int from, int to)
{
    const std::vector<TourStep> all = guidedTourSteps();
    return {all.begin() + (from - 1), all.begin() + to};
}

template <typename T = QWidget>
T* named(QWidget* page, const char* name)
{
    return page->findChild<T*>(QString::fromLatin1(name));
}

const GalleryRegistration pages({
    {QStringLiteral("help_tour_welcome"),
     [] { return withTour(QStringLiteral("shell_animals"), [](QWidget*) { return scriptSteps(1, 3); }); },
     tourSettleMs},
    {QStringLiteral("help_tour_finance_entries"),
     [] { return withTour(QStringLiteral("shell_finance"), [](QWidget*) { return scriptSteps(9, 11); }); },
     tourSettleMs},
    {QStringLiteral("help_tour_report_export_right_edge"),
     [] {
         return withTour(QStringLiteral("reports_report_screen_120_animals"),
                         [](QWidget*) { return scriptSteps(13, 13); });
     },
     tourSettleMs},
    {QStringLiteral("help_hint_animal_form"),
     [] {
         return withTour(QStringLiteral("herd_form_create"), [](QWidget* page) {
             return ScreenHints::animalFormSteps(named(page, "animalEarTag"), named(page, "animalBirthDate"));
         });
     },
     tourSettleMs},
    {QStringLiteral("help_hint_care_type"),
     [] {
         return withTour(QStringLiteral("care_types_list"), [](QWidget* page) {
             return ScreenHints::careTypeSteps(named(page, "intervalField"), named(page, "reminderField"));
         });
     },
     tourSettleMs},
});

}  // namespace
}  // namespace koravel::gallery
