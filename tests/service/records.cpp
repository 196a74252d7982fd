/*
 * Compares JSON answers with the shapes expected of them. The public functions wrap their checks
 * in _run, which turns the first thrown Fail into the returned text, so one call reports one
 * problem and later keys stay unchecked. The helpers with a leading underscore throw and therefore
 * belong inside _run. Pages, lists and reports apply the check of a single element to each entry.
 * Keys that are not named here are ignored.
 */
#include "records.h"
#include "record_checks.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

namespace koravel::test::records {

namespace {

using namespace checks;

// Only JSON true and false pass; 0, 1 or a quoted "true" fail.
void _optBool(const json& o, const char* k)
{
    if (!_absent(o, k) && !o[k].is_boolean()) throw Fail{std::string("optional boolean ") + k};
}

// The pattern fixes the layout and QDate then tests the calendar: 2026-02-30 matches the pattern
// but is no valid day. A time and zone may follow the day, as in 2026-01-10T08:30Z.
bool _isoDate(const std::string& s)
{
    static const QRegularExpression re(
        "^(\\d{4})-(\\d{2})-(\\d{2})(T\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:\\d{2})?)?$");
    auto m = re.match(QString::fromStdString(s));
    if (!m.hasMatch()) return false;
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid();
}

void _date(const json& o, const char* k)
{
    // Checked first, so that a missing or non-text value is reported by name before get reads it.
    _text(o, k);
    if (!_isoDate(o[k].get<std::string>())) throw Fail{std::string("date ") + k + " does not parse"};
}

void _optDate(const json& o, const char* k)
{
    if (_absent(o, k)) return;
    _date(o, k);
}

// Unlike _date, the whole value must parse as a date and time in Qt's ISO format. When not
// required, an absent or null key passes.
void _instant(const json& o, const char* k, bool required)
{
    if (!required && _absent(o, k)) return;
    _text(o, k);
    auto t = QDateTime::fromString(QString::fromStdString(o[k].get<std::string>()), Qt::ISODate);
    if (!t.isValid()) throw Fail{std::string("instant ") + k + " does not parse"};
}

// The id and the two numbers are required; everything else may be absent or null. Texts such as
// gender or status are checked for type only, not against a list of values.
void _animal(const json& j)
{
    _object(j, "animal");
    _text(j, "id");
    _text(j, "animalNo");
    _text(j, "earTagNo");
    _optText(j, "farmNo");
    _optDate(j, "birthDate");
    _optText(j, "gender");
    _optText(j, "purpose");
    _optText(j, "category");
    _optBool(j, "magnetApplied");
    _optDate(j, "magnetAppliedAt");
    _optText(j, "status");
    _optDate(j, "statusChangedAt");
    _optText(j, "motherId");
    _optInt(j, "calvingCount");
}

// The element check is a plain function pointer, so one function serves animals and reports. An
// empty list passes, but the three counters must still be present as integers.
void _page(const json& j, void (*element)(const json&))
{
    _object(j, "page");
    if (!j.contains("data") || !j["data"].is_array()) throw Fail{"required list data"};
    for (const auto& e : j["data"]) element(e);
    _int(j, "total");
    _int(j, "page");
    _int(j, "limit");
}

// Vaccine and vitamin records differ only in the key of the type's name, which the caller passes
// in.
void _careSummary(const json& j, const char* nameKey)
{
    _object(j, "care record");
    _text(j, "id");
    _text(j, nameKey);
    _date(j, "givenDate");
    _date(j, "nextDueDate");
}

// One check for every event type: the fields beyond id, type and date are optional, and none is
// tied to a particular eventType.
void _eventSummary(const json& j)
{
    _object(j, "reproductive event");
    _text(j, "id");
    _text(j, "eventType");
    _date(j, "eventDate");
    _optBool(j, "confirmed");
    _optText(j, "semenBreed");
    _optText(j, "calfGender");
    _optText(j, "calfAnimalId");
    _optDate(j, "expectedCalvingDate");
    _optDate(j, "expectedDryOffDate");
    _optDate(j, "expectedRebreedingDate");
}

void _report(const json& j)
{
    _object(j, "report");
    _text(j, "id");
    _text(j, "animalNo");
    _text(j, "earTagNo");
    _optDate(j, "birthDate");
    _optInt(j, "ageInYears");
    _optText(j, "gender");
    // Required in a report, while _animal lets the same key be absent.
    _int(j, "calvingCount");
    _optBool(j, "magnetApplied");
    _optDate(j, "magnetAppliedAt");
    _optText(j, "status");
    _optDate(j, "statusChangedAt");
    // This list and vaccineHistory must be present even when they are empty.
    if (!j.contains("reproductiveHistory") || !j["reproductiveHistory"].is_array())
        throw Fail{"required list reproductiveHistory"};
    for (const auto& e : j["reproductiveHistory"]) _eventSummary(e);
    if (!j.contains("vaccineHistory") || !j["vaccineHistory"].is_array()) throw Fail{"required list vaccineHistory"};
    for (const auto& e : j["vaccineHistory"]) _careSummary(e, "vaccineTypeName");
    // May be absent or null, but if present it must be a list.
    if (!_absent(j, "vitaminHistory")) {
        if (!j["vitaminHistory"].is_array()) throw Fail{"list vitaminHistory"};
        for (const auto& e : j["vitaminHistory"]) _careSummary(e, "vitaminTypeName");
    }
}

// The interval is required as an integer; the reminder interval and the record count may be
// missing.
void _careType(const json& j)
{
    _object(j, "care type");
    _text(j, "id");
    _text(j, "name");
    _int(j, "intervalDays");
    _optInt(j, "reminderIntervalDays");
    _optInt(j, "recordCount");
}

}  // namespace

std::string authResult(const json& j)
{
    return _run([&] {
        _object(j, "auth result");
        _text(j, "accessToken");
        // Optional, so an answer that carries only an access token decodes too.
        _optText(j, "refreshToken");
    });
}

std::string loginFailure(const json& j)
{
    return _run([&] {
        _object(j, "login failure");
        _text(j, "message");
        // _text has already proved the key to be a text, so get cannot throw here.
        if (j["message"].get<std::string>().empty()) throw Fail{"empty message"};
        if (!j.contains("passwordResetSuggested") || !j["passwordResetSuggested"].is_boolean())
            throw Fail{"passwordResetSuggested"};
    });
}

std::string animal(const json& j)
{
    return _run([&] { _animal(j); });
}
std::string animalPage(const json& j)
{
    return _run([&] { _page(j, _animal); });
}

std::string animalStats(const json& j)
{
    return _run([&] {
        _object(j, "stats");
        // All counters are optional, so an empty object passes; a quoted number fails.
        for (const char* k : {"total", "heifer", "breedingCow", "fattening", "dryPeriod"}) _optInt(j, k);
        if (!_absent(j, "calf")) {
            _object(j["calf"], "calf");
            for (const char* k : {"total", "female", "male"}) _optInt(j["calf"], k);
        }
    });
}

std::string animalReport(const json& j)
{
    return _run([&] { _report(j); });
}
std::string animalReportPage(const json& j)
{
    return _run([&] { _page(j, _report); });
}
std::string careType(const json& j)
{
    return _run([&] { _careType(j); });
}

// Expects a bare array, not the object with data and total that _page reads.
std::string careTypeList(const json& j)
{
    return _run([&] {
        if (!j.is_array()) throw Fail{"not an array"};
        for (const auto& e : j) _careType(e);
    });
}

std::string bulkApplyResult(const json& j)
{
    return _run([&] {
        _object(j, "bulk result");
        for (const char* k : {"targetCount", "createdCount", "skippedCount"}) _optInt(j, k);
        _optBool(j, "dryRun");
    });
}

std::string notifications(const json& j)
{
    return _run([&] {
        _object(j, "notifications");
        if (!j.contains("notifications") || !j["notifications"].is_array()) throw Fail{"list notifications"};
        for (const auto& n : j["notifications"]) {
            _object(n, "notification");
            _text(n, "id");
            _text(n, "type");
            _text(n, "title");
            _optText(n, "body");
            _optText(n, "referenceId");
            _optText(n, "animalId");
            // May be absent or null, whereas createdAt must be there and parse.
            _instant(n, "readAt", false);
            _instant(n, "createdAt", true);
        }
        // Any JSON number passes here, including 3.0, which the integer checks would refuse.
        if (!_absent(j, "unreadCount") && !j["unreadCount"].is_number()) throw Fail{"unreadCount"};
    });
}

// Further keys beside message do not make the check fail.
std::string errorBody(const json& j)
{
    return _run([&] {
        _object(j, "error");
        _text(j, "message");
        if (j["message"].get<std::string>().empty()) throw Fail{"empty message"};
    });
}

}  // namespace koravel::test::records
