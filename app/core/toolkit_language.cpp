/*
 * Tries each folder in turn for Qt's own Turkish texts and installs the first translator that both
 * loads and is accepted by the application.
 */
#include "core/toolkit_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace koravel {

bool installToolkitTranslations(QCoreApplication& app, QStringList folders)
{
    if (folders.isEmpty())
        folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                   QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders) {
        // The application owns the translator that stays installed; one that fails is deleted at
        // once instead of lingering until exit.
        auto* translator = new QTranslator(&app);
        if (translator->load(QLocale(QLocale::Turkish, QLocale::Turkey), QStringLiteral("qtbase"), QStringLiteral("_"),
                             folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

}  // namespace koravel
