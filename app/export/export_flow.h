#pragma once
// The export flow every exporting screen follows: fetch the document, save it with deliverExport,
// then tell the user where it went ("Kaydedildi: …" with "Klasörü Aç") or why it failed
// ("Rapor indirilemedi: …"). The screen's exporting flag is set for the whole run.
#include <QCoro/QCoroTask>
#include <functional>

#include "core/api/api_client.h"
#include "export/export_delivery.h"

class QWidget;

namespace koravel {

struct ExportRun {
    std::function<QCoro::Task<ReportExportFile>()> fetch;  // the screen's export endpoint
    std::function<void(bool exporting)> setExporting;      // the screen's flag and redraw
    ExportFolders folders = ExportFolders::fromSystem();
    // Opens the folder of a saved file; the desktop's file manager unless a test replaces it.
    std::function<void(const QString& folder)> reveal = &revealInFileManager;
    QString failurePrefix;  // before the reason of a failure; empty: "Rapor indirilemedi: "
};

// Runs the flow for `screen`; nothing is shown once the screen is gone. A failure is told after
// the run's failurePrefix.
QCoro::Task<> runExport(QWidget* screen, ExportRun run);

// "Kaydedildi: <path>" for 8 seconds with the action "Klasörü Aç", while the screen lives.
void reportDelivery(QWidget* screen, const ExportDelivery& delivery,
                     std::function<void(const QString&)> reveal = &revealInFileManager);

}  // namespace koravel
