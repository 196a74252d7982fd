#include "export/export_delivery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace koravel {

Q_LOGGING_CATEGORY(lcExport, "koravel.export")

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ExportDelivery", text); }

// Anything at the path, a dangling link included: none of it may be written over.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

struct SplitName {
    QString stem;
    QString extension;  // with its dot, or empty
};

SplitName split(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 1) return {name.left(dot), name.mid(dot)};
    return {name, QString()};
}

// n = 1 is the name itself; then "stem (n).ext".
QString candidate(const QString& folder, const SplitName& name, qint64 n)
{
    if (n == 1) return joinPath(folder, name.stem + name.extension);
    return joinPath(folder, name.stem + QStringLiteral(" (%1)").arg(n) + name.extension);
}

QString lastComponent(const QString& fileName)
{
    const qsizetype cut = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.mid(cut + 1);
}

[[noreturn]] void failWriting(const QString& path, const QString& reason)
{
    throw ExportWriteError(tr("Dosya kaydedilemedi: %1 (%2)").arg(path, reason));
}

}  // namespace

ExportFolders ExportFolders::fromSystem()
{
    return {QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)};
}

QString joinPath(const QString& folder, const QString& name)
{
    QString path = QDir::toNativeSeparators(folder);
    if (!path.endsWith(QDir::separator())) path += QDir::separator();
    return path + name;
}

QString desktopTargetDirectory(const ExportFolders& folders)
{
    // A fresh account may have no Downloads folder yet although the platform names one.
    if (!folders.downloads.isEmpty()) {
        if (QFileInfo(folders.downloads).isDir() || QDir().mkpath(folders.downloads)) return folders.downloads;
        qCWarning(lcExport) << "the Downloads folder could not be created; using Documents";
    }
    if (!folders.documents.isEmpty() && QFileInfo(folders.documents).isDir()) return folders.documents;
    throw ExportWriteError(tr("İndirilenler ya da Belgeler klasörü bulunamadı."));
}

QString uniqueTargetPath(const QString& folder, const QString& fileName)
{
    const SplitName name = split(fileName);
    for (qint64 n = 1;; ++n) {
        const QString path = candidate(folder, name, n);
        if (!taken(path)) return path;
    }
}

ExportSaved saveInto(const QByteArray& bytes, const QString& fileName, const QString& folder,
                      const std::function<void(const QString&)>& beforeTaking)
{
    const QString name = lastComponent(fileName);
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw ExportWriteError(tr("Dosya adı geçersiz."));
    const SplitName parts = split(name);

    // Take the name exclusively: an empty file of our own that only we replace. A name taken in
    // the meantime by anyone else moves us on to the next number.
    QString path;
    for (qint64 n = 1;; ++n) {
        path = candidate(folder, parts, n);
        if (taken(path)) continue;
        if (beforeTaking) beforeTaking(path);
        QFile claim(path);
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        if (!taken(path)) failWriting(path, claim.errorString());
    }

    // The content goes to a temporary file beside it, is synced to disk, and then replaces our
    // empty claim in one rename; on any failure both disappear.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        if (!QFile::remove(path)) qCWarning(lcExport) << "an empty claimed export file could not be removed";
        failWriting(path, reason);
    }
    return {path, QDir::toNativeSeparators(folder)};
}

QCoro::Task<ExportDelivery> deliverExport(QByteArray bytes, QString fileName, ExportFolders folders)
{
    const QString folder = desktopTargetDirectory(folders);
    co_return saveInto(bytes, fileName, folder);
}

}  // namespace koravel
