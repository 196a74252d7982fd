#pragma once
// The one strict reader every record decodes with. A missing or mistyped required key, or a
// value of the wrong type under an optional key, fails the whole decoding with a DecodeError.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

class RecordReader {
public:
    // `record` names the record in error messages ("Animal"). The value is read in place, so it
    // must outlive the reader (a record's fromJson reads the JSON it was given); a temporary is
    // kept by the reader itself.
    RecordReader(const nlohmann::json& value, QString record);
    RecordReader(nlohmann::json&& value, QString record);

    bool has(const char* key) const;  // present and not null

    QString text(const char* key) const;
    std::optional<QString> optionalText(const char* key) const;
    QString textOr(const char* key, const QString& fallback) const;

    // Whole numbers only: 3.0 or "3" fail.
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    qint64 integerOr(const char* key, qint64 fallback) const;

    bool boolean(const char* key) const;
    bool booleanOr(const char* key, bool fallback) const;

    // ISO 8601 date or date-time; the calendar day written in it, never moved to local time.
    QDate date(const char* key) const;
    std::optional<QDate> optionalDate(const char* key) const;

    // Amounts arrive as decimal texts (or numbers) and stay texts.
    QString decimalText(const char* key) const;
    std::optional<QString> optionalDecimalText(const char* key) const;

    RecordReader object(const char* key) const;
    // Absent or null gives an empty object.
    RecordReader objectOrEmpty(const char* key) const;

    template <typename T>
    QList<T> list(const char* key, const std::function<T(const nlohmann::json&)>& element) const
    {
        return _list<T>(key, element, false);
    }
    // Absent or null gives an empty list.
    template <typename T>
    QList<T> listOrEmpty(const char* key, const std::function<T(const nlohmann::json&)>& element) const
    {
        return _list<T>(key, element, true);
    }

    // Checks a key's type without keeping its value (fields the service sends that no screen uses).
    void checkOptionalText(const char* key) const { (void)optionalText(key); }
    void checkOptionalInteger(const char* key) const { (void)optionalInteger(key); }

    const nlohmann::json& raw() const { return *_value; }

    [[noreturn]] void fail(const char* key, const char* expected) const;

private:
    const nlohmann::json* _find(const char* key) const;  // nullptr when absent or null
    const nlohmann::json& _required(const char* key, const char* expected) const;

    template <typename T>
    QList<T> _list(const char* key, const std::function<T(const nlohmann::json&)>& element, bool orEmpty) const
    {
        const nlohmann::json* value = _find(key);
        if (!value) {
            if (orEmpty) return {};
            fail(key, "liste");
        }
        if (!value->is_array()) fail(key, "liste");
        QList<T> items;
        items.reserve(qsizetype(value->size()));
        for (const auto& item : *value) items.append(element(item));
        return items;
    }

    std::shared_ptr<const nlohmann::json> _owned;  // only for a temporary value
    const nlohmann::json* _value;
    QString _record;
};

// Parses "2024-03-05" or "2024-03-05T22:30:00Z" to the calendar day written in it.
std::optional<QDate> parseIsoCalendarDay(const QString& text);

}  // namespace koravel
