// The one piece of export delivery that needs the desktop (QtGui), kept apart so the rest of the
// delivery stays Core-only.
#include <QDesktopServices>
#include <QDir>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrl>

#include "export/export_delivery.h"

namespace koravel {

Q_DECLARE_LOGGING_CATEGORY(lcExport)

void revealInFileManager(const QString& folderPath)
{
#ifdef Q_OS_WIN
    // The folder is the only argument; no shell ever sees it.
    const bool started = QProcess::startDetached(QStringLiteral("explorer"), {QDir::toNativeSeparators(folderPath)});
#else
    const bool started = QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
#endif
    // The folder path names the user; it is not logged.
    if (!started) qCWarning(lcExport) << "the file manager could not be opened";
}

}  // namespace koravel
