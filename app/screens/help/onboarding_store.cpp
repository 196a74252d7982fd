/*
 * Turns questions about seen help into boolean preference lookups. Each read or write goes through
 * open(), so the object holds nothing but a path, and hint flags take their name from hintKey()
 * for both reading and writing.
 */
#include "screens/help/onboarding_store.h"

#include "core/prefs.h"

namespace koravel {

OnboardingStore::OnboardingStore() = default;

OnboardingStore::OnboardingStore(QString iniPath) : _iniPath(std::move(iniPath)) { }

PreferencesStore OnboardingStore::open() const
{
    return _iniPath.isEmpty() ? PreferencesStore() : PreferencesStore(_iniPath);
}

bool OnboardingStore::hasSeen() const { return open().boolean(onboardingSeenKey).value_or(false); }

bool OnboardingStore::hasSeenTour() const { return open().boolean(tourSeenKey).value_or(false); }

void OnboardingStore::markTourSeen() const { open().setBoolean(tourSeenKey, true); }

bool OnboardingStore::hasSeenHint(const QString& screenKey) const
{
    return open().boolean(hintKey(screenKey)).value_or(false);
}

void OnboardingStore::markHintSeen(const QString& screenKey) const { open().setBoolean(hintKey(screenKey), true); }

QString OnboardingStore::hintKey(const QString& screenKey)
{
    // "animal_form" gives "hint_animal_form_v1"; changing either affix makes hints already seen
    // count as unseen.
    return QStringLiteral("hint_") + screenKey + QStringLiteral("_v1");
}

}  // namespace koravel
