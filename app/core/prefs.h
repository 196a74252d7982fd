#pragma once
// The preferences store: small typed values by key (flags, settings, the legacy session key).
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace koravel {

class PreferencesStore {
public:
    // The user's preferences of this app.
    PreferencesStore();
    // A store in a given file (tests, tools).
    explicit PreferencesStore(const QString& iniPath);

    std::optional<QString> string(const QString& key) const;
    void setString(const QString& key, const QString& value);
    std::optional<bool> boolean(const QString& key) const;
    void setBoolean(const QString& key, bool value);
    std::optional<qint64> integer(const QString& key) const;
    void setInteger(const QString& key, qint64 value);
    // A list of texts (a lone text reads as a list of one).
    std::optional<QStringList> stringList(const QString& key) const;
    void setStringList(const QString& key, const QStringList& value);
    bool contains(const QString& key) const;
    void remove(const QString& key);

private:
    std::unique_ptr<QSettings> _settings;
};

}  // namespace koravel
