#pragma once
// Which kinds of help the user has already seen, kept in the preferences. Each operation opens the
// preferences anew; a flag that is absent reads as false, and flags only ever become true.
#include <QString>

namespace koravel {

class PreferencesStore;

class OnboardingStore {
public:
    // The user's own preferences.
    OnboardingStore();
    // The preferences in a given file (tests, tools).
    explicit OnboardingStore(QString iniPath);

    // The onboarding pages were seen by an earlier version of the app (never written here).
    bool hasSeen() const;
    bool hasSeenTour() const;
    void markTourSeen() const;
    bool hasSeenHint(const QString& screenKey) const;
    void markHintSeen(const QString& screenKey) const;

    // "hint_" + screen key + "_v1".
    static QString hintKey(const QString& screenKey);

    static inline const QString onboardingSeenKey = QStringLiteral("onboarding_seen_v1");
    static inline const QString tourSeenKey = QStringLiteral("guided_tour_seen_v1");

private:
    PreferencesStore open() const;

    QString _iniPath;  // empty: the user's preferences
};

}  // namespace koravel
