/*
 * Decodes the fields of one JSON object by key and throws DecodeError as soon as a value does not
 * fit. The strict getters look a key up through _find and _required, then check its type. The
 * optional and fallback forms test for the key first and then call the strict getter, so a present
 * value of the wrong type still throws. Dates try a cheap digit scan before the regular
 * expression.
 */
#include "core/json/record_reader.h"

#include <QDateTime>
#include <QRegularExpression>

#include "core/api/errors.h"

namespace koravel {

using nlohmann::json;

namespace {

// The plain "YYYY-MM-DD" that almost every date of an answer is, read without the expression below.
std::optional<std::optional<QDate>> _plainDay(const QString& text)
{
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return std::nullopt;
    int parts[3] = {0, 0, 0};
    for (qsizetype i = 0, part = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            ++part;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        parts[part] = parts[part] * 10 + (c - u'0');
    }
    const QDate day(parts[0], parts[1], parts[2]);
    // The outer optional says whether the shape fitted, the inner one whether such a day exists.
    // "2024-02-30" gives a filled outer and an empty inner one, so the caller stops there without
    // trying the expression.
    return day.isValid() ? std::optional<QDate>(day) : std::optional<QDate>();
}

}  // namespace

std::optional<QDate> parseIsoCalendarDay(const QString& text)
{
    if (const auto plain = _plainDay(text)) return *plain;
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid()) return std::nullopt;
    if (!match.captured(4).isEmpty()) {
        const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt();
        const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
        // The time is checked although it is then dropped: "2024-03-05T23:60" gives no day at all.
        // Second 60 passes, as a leap second has it.
        if (hour > 24 || minute > 59 || second > 60) return std::nullopt;
    }
    return day;
}

RecordReader::RecordReader(const json& value, QString record) : _value(&value), _record(std::move(record))
{
    if (!_value->is_object()) throw DecodeError(QStringLiteral("%1 kaydı bir nesne değil.").arg(_record));
}

// _owned is declared before _value and so is filled first; _value may then take its address.
// Copies of the reader share the value, which keeps their pointers good.
RecordReader::RecordReader(json&& value, QString record) :
    _owned(std::make_shared<const json>(std::move(value))), _value(_owned.get()), _record(std::move(record))
{
    if (!_value->is_object()) throw DecodeError(QStringLiteral("%1 kaydı bir nesne değil.").arg(_record));
}

void RecordReader::fail(const char* key, const char* expected) const
{
    // The expected words hold Turkish letters and need UTF-8 decoding. One arg call fills all
    // three places, so a "%2" inside a name is not replaced again.
    throw DecodeError(QStringLiteral("%1 kaydında \"%2\" alanı eksik ya da hatalı (beklenen: %3).")
                          .arg(_record, QLatin1String(key), QString::fromUtf8(expected)));
}

const json* RecordReader::_find(const char* key) const
{
    const auto it = _value->find(key);
    if (it == _value->end() || it->is_null()) return nullptr;
    return &*it;
}

const json& RecordReader::_required(const char* key, const char* expected) const
{
    const json* value = _find(key);
    if (!value) fail(key, expected);
    return *value;
}

bool RecordReader::has(const char* key) const { return _find(key) != nullptr; }

QString RecordReader::text(const char* key) const
{
    const json& value = _required(key, "metin");
    if (!value.is_string()) fail(key, "metin");
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> RecordReader::optionalText(const char* key) const
{
    if (!has(key)) return std::nullopt;
    return text(key);
}

QString RecordReader::textOr(const char* key, const QString& fallback) const
{
    return optionalText(key).value_or(fallback);
}

qint64 RecordReader::integer(const char* key) const
{
    const json& value = _required(key, "tam sayı");
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_unsigned()) return qint64(value.get<quint64>());
    fail(key, "tam sayı");
}

std::optional<qint64> RecordReader::optionalInteger(const char* key) const
{
    if (!has(key)) return std::nullopt;
    return integer(key);
}

qint64 RecordReader::integerOr(const char* key, qint64 fallback) const
{
    return optionalInteger(key).value_or(fallback);
}

bool RecordReader::boolean(const char* key) const
{
    const json& value = _required(key, "doğru/yanlış");
    if (!value.is_boolean()) fail(key, "doğru/yanlış");
    return value.get<bool>();
}

bool RecordReader::booleanOr(const char* key, bool fallback) const { return has(key) ? boolean(key) : fallback; }

QDate RecordReader::date(const char* key) const
{
    // A value that is not a string already fails inside text(), with "metin" as the expected type.
    const auto day = parseIsoCalendarDay(text(key));
    if (!day) fail(key, "tarih");
    return *day;
}

std::optional<QDate> RecordReader::optionalDate(const char* key) const
{
    if (!has(key)) return std::nullopt;
    return date(key);
}

QString RecordReader::decimalText(const char* key) const
{
    const json& value = _required(key, "sayı");
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // A string keeps its digits as sent, "12.50" included, while the JSON number 12.50 has been
    // parsed as a double and comes out as "12.5".
    if (value.is_number()) return QString::fromStdString(value.dump());
    fail(key, "sayı");
}

std::optional<QString> RecordReader::optionalDecimalText(const char* key) const
{
    if (!has(key)) return std::nullopt;
    return decimalText(key);
}

RecordReader RecordReader::object(const char* key) const
{
    const json& value = _required(key, "nesne");
    if (!value.is_object()) fail(key, "nesne");
    // The new reader points into this one's value and does not share _owned, so it must not
    // outlive the JSON behind this reader. Errors inside it carry the outer record's name.
    return RecordReader(value, _record);
}

RecordReader RecordReader::objectOrEmpty(const char* key) const
{
    if (!has(key)) return RecordReader(json::object(), _record);
    return object(key);
}

}  // namespace koravel
