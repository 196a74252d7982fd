// The guided tour's part of the shell: the first-run decision after the shell's first frame, and
// the tour itself over the shell (also the "Rehberli Tur" entry of the More menu).
#include <QPointer>

#include "screens/app_features.h"
#include "screens/help/automatic_help.h"
#include "screens/help/onboarding_store.h"
#include "screens/help/tour/tour_runner.h"
#include "screens/help/tour/tour_script.h"
#include "screens/help/tour/tour_view.h"
#include "screens/shell/home_shell.h"

namespace koravel {

namespace {

QCoro::Task<> showTab(QPointer<HomeShell> shell, int tab)
{
    if (shell) co_await shell->goToTabForTour(tab);
}

QCoro::Task<bool> runGuidedTour(HomeShell& shell)
{
    if (TourView::activeCount() > 0) co_return false;  // one tour at a time
    const QPointer<HomeShell> self(&shell);
    // Named, not temporaries of the co_await expression (GCC destroys those twice).
    TourHost host = [self](int tab) { return showTab(self, tab); };
    std::vector<TourStep> steps = guidedTourSteps();
    QCoro::Task<bool> tour = startTour(&shell, std::move(steps), std::move(host));
    co_await std::move(tour);
    // Shown or skipped, it is not offered by itself again.
    if (self) OnboardingStore().markTourSeen();
    co_return bool(self);
}

void maybeStartGuidedTour(HomeShell& shell)
{
    if (!AutomaticHelp::enabled()) return;
    const OnboardingStore store;
    if (store.hasSeenTour()) return;
    if (store.hasSeen()) {
        // Users of an earlier version who saw the onboarding pages know the app already.
        store.markTourSeen();
        return;
    }
    if (shell.isVisible()) shell.startGuidedTour();
}

}  // namespace

void registerGuidedTour(FeatureRegistry& features)
{
    features.hooks().maybeStartGuidedTour = &maybeStartGuidedTour;
    features.hooks().runGuidedTour = &runGuidedTour;
}

}  // namespace koravel
