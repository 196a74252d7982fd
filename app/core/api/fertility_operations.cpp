/*
 * Asks the service for fertility lists, yearly figures and their export. Free functions turn the
 * optional arguments into query parameters; the operations send these through the session and
 * decode the JSON, while an export hands on the file that the session returns.
 */
#include "core/api/fertility_operations.h"

#include "core/dates.h"

namespace koravel {

namespace {
const QByteArray kGet = "GET";

// No query at all rather than an empty one: the address then ends with the path.
std::optional<QueryParams> presentQuery(const QueryParams& query)
{
    if (query.isEmpty()) return std::nullopt;
    return query;
}
}  // namespace

QueryParams fertilityActionsQuery(std::optional<QDate> date)
{
    QueryParams query;
    if (date) query.append({QStringLiteral("date"), formatApiDate(*date)});
    return query;
}

QueryParams fertilitySummaryQuery(std::optional<int> year)
{
    QueryParams query;
    if (year) query.append({QStringLiteral("year"), QString::number(*year)});
    return query;
}

// The format is always present, so this query is never empty and needs no presentQuery. Date and
// year are added independently: "pdf" with 2024 and no date gives format=pdf, year=2024.
QueryParams fertilityExportQuery(const QString& format, std::optional<QDate> date, std::optional<int> year)
{
    QueryParams query{{QStringLiteral("format"), format}};
    if (date) query.append({QStringLiteral("date"), formatApiDate(*date)});
    if (year) query.append({QStringLiteral("year"), QString::number(*year)});
    return query;
}

QString fertilityExportDefaultName(const QString& format) { return QStringLiteral("verimlilik.") + format; }

QCoro::Task<FertilityActions> FertilityOperations::getActions(std::optional<QDate> date)
{
    const QString path = QStringLiteral("/fertility/actions");
    // Without a date the builder returns an empty list, which presentQuery turns into nullopt.
    const std::optional<QueryParams> query = presentQuery(fertilityActionsQuery(date));
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return FertilityActions::fromJson(answer);
}

QCoro::Task<FertilitySummary> FertilityOperations::getSummary(std::optional<int> year)
{
    const QString path = QStringLiteral("/fertility/summary");
    const std::optional<QueryParams> query = presentQuery(fertilitySummaryQuery(year));
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return FertilitySummary::fromJson(answer);
}

QCoro::Task<ReportExportFile> FertilityOperations::exportFertility(QString format, std::optional<QDate> date,
                                                                    std::optional<int> year)
{
    const QString path = QStringLiteral("/fertility/export");
    const QueryParams query = fertilityExportQuery(format, date, year);
    // Path, query and fallback are locals of the coroutine, so they stay alive until the awaited
    // export has finished.
    const QString fallback = fertilityExportDefaultName(format);
    co_return co_await _session.exportFile(path, query, fallback);
}

}  // namespace koravel
