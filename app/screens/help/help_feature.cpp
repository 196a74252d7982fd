// Help adds the onboarding pages: the More menu's "Yardım / Nasıl Kullanılır" entry opens them with
// the shell's guided tour at hand; the main screens' help buttons open them without it.
#include <QObject>

#include "screens/app_features.h"
#include "screens/help/onboarding_screen.h"
#include "screens/herd/herd_links.h"
#include "screens/shell/shell_links.h"

namespace koravel {

void registerHelp(FeatureRegistry& features)
{
    features.addMenuEntry({.key = QStringLiteral("moreHelp"),
                           .order = 60,
                           .title = QObject::tr("Yardım / Nasıl Kullanılır"),
                           .subtitle = QObject::tr("Bölümlerin yazılı özeti"),
                           .icon = QStringLiteral("help"),
                           .page = [](ShellContext& shell) -> QWidget* {
                               return new OnboardingScreen(shell.startGuidedTour);
                           }});

    const auto withoutTour = []() -> QWidget* { return new OnboardingScreen(); };
    features.links<HerdLinks>().onboardingPages = withoutTour;
    features.links<HelpLinks>().onboardingPages = withoutTour;
}

}  // namespace koravel
