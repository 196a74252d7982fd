#pragma once
// The breeding-animal report: its pages and its export as a PDF or a spreadsheet.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include "core/models/animal_report_page.h"

namespace koravel {

class ApiClient;
struct ReportExportFile;
using QueryParams = QList<QPair<QString, QString>>;

class ReportOperations {
public:
    static constexpr int kReportPageSize = 50;

    // GET "/reports/animals": "search" as typed (only when not empty), "page", "limit" 50.
    QCoro::Task<AnimalReportPage> listAnimalReports(int page, QString search);
    // GET "/reports/animals/export": "format" ("pdf" or "xlsx"), then "search" when not empty.
    QCoro::Task<ReportExportFile> exportAnimalReports(QString format, QString search);

protected:
    ReportOperations() = default;
    ~ReportOperations() = default;

private:
    ApiClient& _client();
};

QueryParams animalReportListQuery(int page, const QString& search);
QueryParams animalReportExportQuery(const QString& format, const QString& search);
// "anac-hayvan-raporu.pdf" / ".xlsx": the name when the service proposes none.
QString animalReportDefaultName(const QString& format);

}  // namespace koravel
