#pragma once
// The farmer's copy of all his records: the service packs every kind of record as a CSV file
// (Excel opens them) into one ZIP; the app saves it like any other export.
#include <QDate>
#include <QString>
#include <QCoro/QCoroTask>

#include "core/api/api_session.h"

namespace koravel {

// "koravel-verilerim-YYYY-MM-DD.zip", the name used when the service proposes none.
QString takeoutFileName(const QDate& day);

// GET "/export/takeout".
QCoro::Task<ReportExportFile> downloadTakeout(ApiSession& session);

}  // namespace koravel
