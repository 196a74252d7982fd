#pragma once
// Saving an exported document (a finance summary, an animal report) into the user's Downloads
// folder under a name no existing entry has, and opening that folder for the user.
//
// The file is written completely to a temporary file beside its target and only then moved into
// place, so the final name never holds a half-written file; the final name is taken exclusively,
// so a file another program creates meanwhile is never replaced (the next " (n)" is used).
#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

#include "core/api/errors.h"

namespace koravel {

// A written file: its full path and the folder holding it, both with the platform's separators.
struct ExportSaved {
    QString filePath;
    QString folderPath;
};

// The result of a delivery; callers act only on a saved file.
using ExportDelivery = std::optional<ExportSaved>;

// The folders an export may go to, in this order. Empty when the platform names none.
struct ExportFolders {
    QString downloads;
    QString documents;

    // The user's Downloads and Documents folders as the platform names them.
    static ExportFolders fromSystem();
};

// The folder could not be found or the file could not be written; the text says which, in Turkish.
class ExportWriteError : public KoravelError {
public:
    using KoravelError::KoravelError;
};

// Writes `bytes` under `fileName` (reduced to its last path component) into the export folder.
QCoro::Task<ExportDelivery> deliverExport(QByteArray bytes, QString fileName,
                                          ExportFolders folders = ExportFolders::fromSystem());

// The first of `folder`/name, `folder`/stem (2).ext, (3), ... at which nothing exists. Only the
// last dot splits ("arsiv.tar (2).gz"); a name whose only dot leads it has no extension
// (".rapor (2)"). Any entry counts as taken (file, folder, link), since none can be written over.
QString uniqueTargetPath(const QString& folder, const QString& fileName);

// Opens the folder in the system's file manager; never fails and never goes through a shell.
void revealInFileManager(const QString& folderPath);

// --- the steps, open for tests -------------------------------------------------------------------------

// Downloads (created when the platform names it but it does not exist yet), else Documents.
// ExportWriteError when neither is usable.
QString desktopTargetDirectory(const ExportFolders& folders);

// The folder, one platform separator, the name.
QString joinPath(const QString& folder, const QString& name);

// The synchronous delivery into `folder`. `beforeTaking` runs with each chosen path just before
// it is taken (tests use it to create a competing file at that moment).
ExportSaved saveInto(const QByteArray& bytes, const QString& fileName, const QString& folder,
                      const std::function<void(const QString&)>& beforeTaking = {});

}  // namespace koravel
