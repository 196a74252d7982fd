/*
 * Shows a file dialog for CSV and Excel files, starting in the documents folder, and awaits it
 * before returning the chosen path.
 */
#include "screens/import/import_file_chooser.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "ui_kit/confirm_dialog.h"

namespace koravel {

QCoro::Task<QString> chooseImportFileFromDisk(QWidget* parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QObject::tr("İçe aktarılacak dosyayı seçin"),
                                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                   QObject::tr("Tablolar (*.csv *.xlsx)"));
    dialog->setObjectName(QStringLiteral("importFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const bool accepted = co_await awaitDialog(dialog);
    QString chosen;
    // The dialog can be destroyed during the wait, for example with its parent, so the QPointer is
    // checked again; the path then stays empty.
    if (dialog && accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

}  // namespace koravel
