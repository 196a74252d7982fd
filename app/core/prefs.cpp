/*
 * Wraps one QSettings object in typed getters and setters. The getters return nullopt for a
 * missing key, so callers choose their own default and can tell "never set" from a stored false or
 * empty text.
 */
#include "core/prefs.h"

namespace koravel {

// Uses the platform's native storage for the current user, while the other constructor always
// writes INI format.
PreferencesStore::PreferencesStore() :
    _settings(std::make_unique<QSettings>(QSettings::UserScope, QStringLiteral("Koravel"), QStringLiteral("Koravel")))
{
}

PreferencesStore::PreferencesStore(const QString& iniPath) :
    _settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

std::optional<QString> PreferencesStore::string(const QString& key) const
{
    const QVariant value = _settings->value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

void PreferencesStore::setString(const QString& key, const QString& value) { _settings->setValue(key, value); }

std::optional<bool> PreferencesStore::boolean(const QString& key) const
{
    const QVariant value = _settings->value(key);
    if (!value.isValid()) return std::nullopt;
    // INI files hold texts, and Qt reads "false", "0" and the empty text as false and other texts
    // as true.
    return value.toBool();
}

void PreferencesStore::setBoolean(const QString& key, bool value) { _settings->setValue(key, value); }

std::optional<qint64> PreferencesStore::integer(const QString& key) const
{
    const QVariant value = _settings->value(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // A stored text "42" reads as 42; one that is no number, such as "abc", is treated like a
    // missing key.
    if (!value.isValid() || !ok) return std::nullopt;
    return number;
}

void PreferencesStore::setInteger(const QString& key, qint64 value) { _settings->setValue(key, value); }

std::optional<QStringList> PreferencesStore::stringList(const QString& key) const
{
    const QVariant value = _settings->value(key);
    if (!value.isValid()) return std::nullopt;
    return value.toStringList();
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value) { _settings->setValue(key, value); }

bool PreferencesStore::contains(const QString& key) const { return _settings->contains(key); }

void PreferencesStore::remove(const QString& key)
{
    // QSettings also removes the keys below this one, so removing "a" takes "a/b" with it. The
    // sync writes the removal out at once, where the setters leave the time of writing to
    // QSettings.
    _settings->remove(key);
    _settings->sync();
}

}  // namespace koravel
