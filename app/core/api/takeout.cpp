/*
 * Downloads the take-out through the session's export call, with a fallback name from the device's
 * local date: 5 March 2025 gives "koravel-verilerim-2025-03-05.zip".
 */
#include "core/api/takeout.h"

namespace koravel {

QString takeoutFileName(const QDate& day)
{
    return QStringLiteral("koravel-verilerim-") + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".zip");
}

QCoro::Task<ReportExportFile> downloadTakeout(ApiSession& session)
{
    co_return co_await session.exportFile(QStringLiteral("/export/takeout"), {},
                                          takeoutFileName(QDate::currentDate()));
}

}  // namespace koravel
