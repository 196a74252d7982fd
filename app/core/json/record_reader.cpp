#include "core/json/record_reader.h"

#include <QDateTime>
#include <QRegularExpression>

#include "core/api/errors.h"

namespace koravel {

using nlohmann::json;

std::optional<QDate> parseIsoCalendarDay(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,]\d+)?)?(?:Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto match = shape.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid()) return std::nullopt;
    if (!match.captured(4).isEmpty()) {
        const int hour = match.captured(4).toInt(), minute = match.captured(5).toInt();
        const int second = match.captured(6).isEmpty() ? 0 : match.captured(6).toInt();
        if (hour > 24 || minute > 59 || second > 60) return std::nullopt;
    }
    return day;
}

RecordReader::RecordReader(const json& value, QString record) : _value(value), _record(std::move(record))
{
    if (!_value.is_object()) throw DecodeError(QStringLiteral("%1 kaydı bir nesne değil.").arg(_record));
}

void RecordReader::fail(const char* key, const char* expected) const
{
    throw DecodeError(QStringLiteral("%1 kaydında \"%2\" alanı eksik ya da hatalı (beklenen: %3).")
                          .arg(_record, QLatin1String(key), QString::fromUtf8(expected)));
}

const json* RecordReader::_find(const char* key) const
{
    const auto it = _value.find(key);
    if (it == _value.end() || it->is_null()) return nullptr;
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
    return RecordReader(value, _record);
}

RecordReader RecordReader::objectOrEmpty(const char* key) const
{
    if (!has(key)) return RecordReader(json::object(), _record);
    return object(key);
}

}  // namespace koravel
