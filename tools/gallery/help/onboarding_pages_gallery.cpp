// Gallery pages of the onboarding pages: the first page with the tour button (from the More menu),
// the long sixth page that scrolls, the last page without the tour button (from a help button).
#include <QVBoxLayout>

#include "gallery.h"
#include "screens/help/onboarding_screen.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

QWidget* onboarding(int index, bool withTour)
{
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    auto* stack = new PageStack(root);
    column->addWidget(stack);
    new TransientMessages(root);
    auto* screen = new OnboardingScreen(withTour ? std::function<void()>([] {}) : std::function<void()>());
    stack->setFirstPage(screen);
    for (int i = 0; i < index; ++i) screen->next();  // not shown yet: the pages turn without sliding
    return root;
}

const GalleryRegistration pages({
    {QStringLiteral("help_onboarding_first_with_tour"), [] { return onboarding(0, true); }},
    {QStringLiteral("help_onboarding_long_page"), [] { return onboarding(5, true); }},
    {QStringLiteral("help_onboarding_last_without_tour"), [] { return onboarding(6, false); }},
});

}  // namespace
}  // namespace koravel::gallery
