#include "export/export_flow.h"

#include <QPointer>
#include <QWidget>

#include "core/attempt.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

void reportDelivery(QWidget* screen, const ExportDelivery& delivery, std::function<void(const QString&)> reveal)
{
    if (!delivery || !screen) return;
    const QString folder = delivery->folderPath;
    TransientMessages::showFor(screen, QObject::tr("Kaydedildi: ") + delivery->filePath, std::chrono::seconds(8),
                               MessageAction{QObject::tr("Klasörü Aç"), [reveal, folder] {
                                                 if (reveal) reveal(folder);
                                             }});
}

QCoro::Task<> runExport(QWidget* screen, ExportRun run)
{
    QPointer<QWidget> guard(screen);
    run.setExporting(true);
    const Outcome<ReportExportFile> file = co_await attempt(run.fetch());
    QString failure = file.error();
    std::optional<ExportDelivery> delivery;
    if (file) {
        // The file is saved even when the screen has gone meanwhile; only the report needs it.
        const Outcome<ExportDelivery> delivered =
            co_await attempt(deliverExport(file->bytes, file->fileName, run.folders));
        if (delivered)
            delivery = *delivered;
        else
            failure = delivered.error();
    }
    if (!guard) co_return;
    if (!delivery)
        TransientMessages::showFor(
            guard, (run.failurePrefix.isEmpty() ? QObject::tr("Rapor indirilemedi: ") : run.failurePrefix) + failure);
    else
        reportDelivery(guard, *delivery, run.reveal);
    run.setExporting(false);
}

}  // namespace koravel
