// The About page: the app's version, the service in use (local with its data folder, or a farm
// server by its address) and its version read without a token, a failed read said plainly, and the
// web site only when one is configured.
#include <QtTest>

#include "build_settings.h"
#include "core/api/api_client.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/shell/about_screen.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

// Two cases build an AboutScreen over an HTTP stub and read its labels back by object name. The
// stub has to be scripted before the screen is opened, because the health read starts without a
// call from the test. Text known at construction is compared at once, while the service's version
// is polled for, since it depends on an answer that arrives through the event loop.
class AboutScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void localModeShowsTheFolderAndTheServiceVersion()
    {
        HttpStub stub;
        stub.on("GET", "/health",
                StubResponse::json(200, {{"status", "ok"}, {"service", "koravel-service"}, {"version", "9.8.7"},
                                         {"schemaVersion", 5}}));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        // The braces hold the web site, the data folder and the opener for links. An empty site
        // leaves the button out, so the empty opener has nothing to call it here.
        auto* about = host.open(new AboutScreen(api, {QString(), QStringLiteral("/home/ayse/.local/share/koravel-service"), {}}));
        QCOMPARE(textOf(about, QStringLiteral("aboutVersion")), QStringLiteral("Sürüm ") + QStringLiteral(KORAVEL_APP_VERSION));
        QCOMPARE(textOf(about, QStringLiteral("aboutService")),
                 QStringLiteral("Bu bilgisayardaki yerel hizmet (") + stub.origin() + QStringLiteral(")"));
        QCOMPARE(textOf(about, QStringLiteral("aboutDataFolder")),
                 QStringLiteral("Veri klasörü: /home/ayse/.local/share/koravel-service"));
        QTRY_COMPARE(textOf(about, QStringLiteral("aboutServiceVersion")), QStringLiteral("Hizmet sürümü: 9.8.7"));
        // Read after the version has appeared, so first() has a recorded request to return. The
        // client does hold a token, so the empty header comes from the way this read is made.
        QVERIFY(stub.requests("GET", "/health").first().header("Authorization").isEmpty());
        QVERIFY(!findNamed<QWidget>(about, QStringLiteral("aboutWebSite")));  // no site configured
        QVERIFY(textOf(about, QStringLiteral("aboutLicences")).contains(QStringLiteral("Qt 6 — LGPL-3.0")));
    }

    void aFarmServerByItsAddressAndAFailedReadSaid()
    {
        HttpStub stub;
        stub.on("GET", "/health", StubResponse::json(503, {{"message", "Veritabanına ulaşılamıyor."}}));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        QList<QUrl> opened;
        // With std::nullopt as the data folder the service counts as a farm server, even though
        // the stub's address is a local one.
        auto* about = host.open(new AboutScreen(api, {QStringLiteral("https://koravel.example"), std::nullopt,
                                                      [&opened](const QUrl& url) {
                                                          // Records the address instead of starting a browser;
                                                          // true reports success to the screen.
                                                          opened << url;
                                                          return true;
                                                      }}));
        QCOMPARE(textOf(about, QStringLiteral("aboutService")), QStringLiteral("Çiftlik sunucusu: ") + stub.origin());
        QVERIFY(!findNamed<QWidget>(about, QStringLiteral("aboutDataFolder")));
        QTRY_COMPARE(textOf(about, QStringLiteral("aboutServiceVersion")),
                     QStringLiteral("Hizmet sürümü okunamadı: Exception: Veritabanına ulaşılamıyor."));
        clickNamed(about, QStringLiteral("aboutWebSite"));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://koravel.example"))});
    }
};

QTEST_MAIN(AboutScreenTest)
#include "test_about_screen.moc"
