#pragma once
// The breeding-animal report: its pages and its export as a PDF or a spreadsheet.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include "core/api/api_session.h"
#include "core/models/animal_report_page.h"

namespace koravel {

class ReportOperations {
public:
    explicit ReportOperations(ApiSession& session) : _session(session) { }

    static constexpr int kReportPageSize = 50;

    // GET "/reports/animals": "search" as typed (only when not empty), "page", "limit" 50.
    QCoro::Task<AnimalReportPage> listAnimalReports(int page, QString search);
    // GET "/reports/animals/export": "format" ("pdf" or "xlsx"), then "search" when not empty.
    QCoro::Task<ReportExportFile> exportAnimalReports(QString format, QString search);

private:
    ApiSession& _session;
};

QueryParams animalReportListQuery(int page, const QString& search);
QueryParams animalReportExportQuery(const QString& format, const QString& search);
// "anac-hayvan-raporu.pdf" / ".xlsx": the name when the service proposes none.
QString animalReportDefaultName(const QString& format);

}  // namespace koravel
