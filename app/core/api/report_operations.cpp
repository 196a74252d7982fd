/*
 * Builds the queries of the animal report and sends them through the session, one page decoded
 * into an AnimalReportPage, the export handed back as a file.
 */
#include "core/api/report_operations.h"


namespace koravel {

namespace {
const QByteArray kGet = "GET";
}  // namespace

QueryParams animalReportListQuery(int page, const QString& search)
{
    // Page 2 without a search gives page=2, limit=50; with one, search comes first.
    QueryParams query;
    // Not trimmed: the search goes as the farmer typed it.
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    query.append({QStringLiteral("page"), QString::number(page)});
    query.append({QStringLiteral("limit"), QString::number(ReportOperations::kReportPageSize)});
    return query;
}

// Carries no page or limit, and applies the same search rule as the list, so both ask with the
// same filter.
QueryParams animalReportExportQuery(const QString& format, const QString& search)
{
    QueryParams query{{QStringLiteral("format"), format}};
    if (!search.isEmpty()) query.append({QStringLiteral("search"), search});
    return query;
}

// The format doubles as the file ending, so it must come without a dot of its own.
QString animalReportDefaultName(const QString& format) { return QStringLiteral("anac-hayvan-raporu.") + format; }

QCoro::Task<AnimalReportPage> ReportOperations::listAnimalReports(int page, QString search)
{
    const QString path = QStringLiteral("/reports/animals");
    const std::optional<QueryParams> query = animalReportListQuery(page, search);
    const nlohmann::json answer = co_await _session.call(kGet, path, query);
    co_return AnimalReportPage::fromJson(answer);
}

QCoro::Task<ReportExportFile> ReportOperations::exportAnimalReports(QString format, QString search)
{
    const QString path = QStringLiteral("/reports/animals/export");
    const QueryParams query = animalReportExportQuery(format, search);
    const QString fallback = animalReportDefaultName(format);
    co_return co_await _session.exportFile(path, query, fallback);
}

}  // namespace koravel
