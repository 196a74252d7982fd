// The service's address: build default, environment, command line; plain http only on loopback.
#include <QTest>

#include "core/settings.h"

using namespace koravel;

// Runs loadAppSettings on pairs of argument list and environment value, and checks either the
// resulting apiOrigin or the text of the SettingsError it throws. Each data row becomes one call
// of the test function, which builds a fresh QProcessEnvironment for it. One column carries both
// outcomes: its first character tells whether an origin or an error is expected.
class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void apiOrigin_data();
    void apiOrigin();
};

void SettingsTest::apiOrigin_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("environment");  // KORAVEL_API_ORIGIN, empty for unset
    QTest::addColumn<QString>("expected");     // the origin, or "!" + a fragment of the error
    QTest::newRow("build default") << QStringList{} << QString() << "http://127.0.0.1:8787";
    QTest::newRow("environment") << QStringList{} << "https://api.ciftlik.test"
                                 << "https://api.ciftlik.test";
    QTest::newRow("argument wins over environment") << QStringList{"--api-origin", "https://b.test"} << "https://a.test"
                                                    << "https://b.test";
    // Two rules in one row: the value may follow an equals sign within the same argument, and its
    // trailing slash is gone from the result.
    QTest::newRow("argument with equals")
        << QStringList{"--api-origin=https://b.test/"} << QString() << "https://b.test";
    QTest::newRow("trailing slash dropped")
        << QStringList{"--api-origin", "https://b.test:8443/"} << QString() << "https://b.test:8443";
    QTest::newRow("http on localhost") << QStringList{"--api-origin", "http://localhost:9000"} << QString()
                                       << "http://localhost:9000";
    QTest::newRow("http on ipv6 loopback")
        << QStringList{"--api-origin", "http://[::1]:9000"} << QString() << "http://[::1]:9000";
    QTest::newRow("http on a remote host") << QStringList{"--api-origin", "http://ciftlik.example.com"} << QString()
                                           << "!--api-origin ayarı kullanılamıyor";
    // The loopback rule also holds for the environment, and the message then names the variable
    // instead of the option.
    QTest::newRow("http remote from environment") << QStringList{} << "http://10.0.0.5:8787"
                                                  << "!KORAVEL_API_ORIGIN ortam değişkeni ayarı kullanılamıyor";
    QTest::newRow("other scheme") << QStringList{"--api-origin", "ftp://a.test"} << QString()
                                  << "!http:// ya da https://";
    QTest::newRow("path not allowed") << QStringList{"--api-origin", "https://a.test/api"} << QString()
                                      << "!yalnızca şema, sunucu";
    QTest::newRow("missing value") << QStringList{"--api-origin"} << QString() << "!--api-origin URL";
    QTest::newRow("not an address") << QStringList{"--api-origin", "nonsense"} << QString()
                                    << "!geçerli bir adres değil";
}

void SettingsTest::apiOrigin()
{
    QFETCH(QStringList, args);
    QFETCH(QString, environment);
    QFETCH(QString, expected);
    QProcessEnvironment env;
    // An empty column leaves the variable out altogether instead of setting it to an empty string.
    if (!environment.isEmpty()) env.insert(QStringLiteral("KORAVEL_API_ORIGIN"), environment);
    if (expected.startsWith(QLatin1Char('!'))) {
        try {
            loadAppSettings(args, env);
            // Reached only when loadAppSettings returns without throwing.
            QFAIL("the setting was accepted");
        } catch (const SettingsError& e) {
            // The mark is cut off and the rest may stand anywhere in the message: "!--api-origin
            // URL" looks for "--api-origin URL".
            QVERIFY2(QString::fromUtf8(e.what()).contains(expected.mid(1)), e.what());
        }
    } else {
        QCOMPARE(loadAppSettings(args, env).apiOrigin, expected);
    }
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
