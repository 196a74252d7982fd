#pragma once
// The desktop behaviours of "Ayarlar", kept with the app's other preferences; both off unless turned on.
#include <QString>

namespace koravel {

class PreferencesStore;

// "Pencere kapatılınca arka planda çalışmaya devam et": a closed window hides to the tray.
bool keepRunningOnClose(const PreferencesStore& preferences);
void setKeepRunningOnClose(PreferencesStore& preferences, bool on);

// "Oturum açılınca başlat": the app starts with the desktop session.
bool startWithSession(const PreferencesStore& preferences);
void setStartWithSession(PreferencesStore& preferences, bool on);

}  // namespace koravel
