#pragma once
// The content of the onboarding pages: one short illustrated page per part of the app.
#include <QColor>
#include <QString>
#include <QStringList>
#include <vector>

namespace koravel {

struct OnboardingPageData {
    QString icon;  // an app icon name (appIcon)
    QColor accent;
    QString title;
    QString text;
    QStringList points;
};

// The seven pages, in the order they are shown.
const std::vector<OnboardingPageData>& onboardingPages();

}  // namespace koravel
