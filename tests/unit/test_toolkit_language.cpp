// The toolkit's own texts in Turkish: installed from a folder that holds Qt's Turkish translation,
// left in English (and nothing else changed) when no folder does.
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/toolkit_language.h"

using namespace koravel;

class ToolkitLanguageTest : public QObject {
    Q_OBJECT
private slots:
    void withoutATranslationTheToolkitStaysInEnglish()
    {
        QTemporaryDir empty;
        QVERIFY(!installToolkitTranslations(*QCoreApplication::instance(), {empty.path()}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void theSystemsTranslationSpeaksTurkish()
    {
        // scripts/install-deps installs Debian's qt6-translations-l10n.
        QVERIFY(installToolkitTranslations(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("İptal"));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Tümünü Seç"));
    }
};

QTEST_GUILESS_MAIN(ToolkitLanguageTest)
#include "test_toolkit_language.moc"
