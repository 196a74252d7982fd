#include "export/export_flow.h"

#include <QPointer>
#include <QWidget>

#include "core/api/errors.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

void _reportDelivery(QWidget* screen, const ExportDelivery& delivery, std::function<void(const QString&)> reveal)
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
    std::optional<QString> failure;
    ExportDelivery delivery;
    try {
        const ReportExportFile file = co_await run.fetch();
        // The file is saved even when the screen has gone meanwhile; only the report needs it.
        delivery = co_await deliverExport(file.bytes, file.fileName, run.folders);
    } catch (const KoravelError& e) {
        failure = e.textForm();
    }
    if (!guard) co_return;
    if (failure)
        TransientMessages::showFor(guard, QObject::tr("Rapor indirilemedi: ") + *failure);
    else
        _reportDelivery(guard, delivery, run.reveal);
    run.setExporting(false);
}

}  // namespace koravel
