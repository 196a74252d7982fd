#pragma once
// Fertility: the day's action lists and the year's figures.
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

#include "core/api/api_session.h"
#include "core/json/request_body.h"
#include "core/models/fertility.h"

namespace koravel {

class FertilityOperations {
public:
    explicit FertilityOperations(ApiSession& session) : _session(session) { }

    // GET "/fertility/actions": "date" when given (the service's today without it).
    QCoro::Task<FertilityActions> getActions(std::optional<QDate> date = std::nullopt);
    // GET "/fertility/summary": "year" when given (the service's year without it).
    QCoro::Task<FertilitySummary> getSummary(std::optional<int> year = std::nullopt);
    // GET "/fertility/export": "format" ("pdf" or "xlsx"), then "date" and "year" when given.
    QCoro::Task<ReportExportFile> exportFertility(QString format, std::optional<QDate> date, std::optional<int> year);

private:
    ApiSession& _session;
};

QueryParams fertilityActionsQuery(std::optional<QDate> date);
QueryParams fertilitySummaryQuery(std::optional<int> year);
QueryParams fertilityExportQuery(const QString& format, std::optional<QDate> date, std::optional<int> year);
// "verimlilik.pdf" / ".xlsx": the name when the service proposes none.
QString fertilityExportDefaultName(const QString& format);

}  // namespace koravel
