/*
 * Reads and writes two on/off settings directly in the PreferencesStore the caller passes, keeping
 * no copy and treating an absent value as off.
 */
#include "core/desktop_preferences.h"

#include "core/prefs.h"

namespace koravel {

namespace {
// Saved choices are found by these exact keys; after a rename they would read as off.
const QString kKeepRunning = QStringLiteral("keep_running_on_close");
const QString kStartWithSession = QStringLiteral("start_with_session");
}  // namespace

bool keepRunningOnClose(const PreferencesStore& preferences) { return preferences.boolean(kKeepRunning).value_or(false); }

void setKeepRunningOnClose(PreferencesStore& preferences, bool on) { preferences.setBoolean(kKeepRunning, on); }

bool startWithSession(const PreferencesStore& preferences)
{
    return preferences.boolean(kStartWithSession).value_or(false);
}

void setStartWithSession(PreferencesStore& preferences, bool on) { preferences.setBoolean(kStartWithSession, on); }

}  // namespace koravel
