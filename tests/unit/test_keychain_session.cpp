// The session through the platform's real protected store (Secret Service on Linux).
// scripts/test provides a private D-Bus session with an unlocked keyring.
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "core/auth/keychain_secure_store.h"
#include "core/auth/session_store.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;

class KeychainSessionTest : public QObject {
    Q_OBJECT
private slots:
    void writesReadsBackAndClearsTheSession();
};

void KeychainSessionTest::writesReadsBackAndClearsTheSession()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        // scripts/test provides one and asks for this test to run; elsewhere it is optional.
        QVERIFY2(!qEnvironmentVariableIsSet("KORAVEL_REQUIRE_SECRET_SERVICE"), "no D-Bus session");
        QSKIP("needs a D-Bus session with a Secret Service; scripts/test starts one");
    }

    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath(QStringLiteral("prefs.ini")));
    // A service name of its own so the test never touches a real user's session.
    KeychainSecureStore secure(QStringLiteral("KoravelTest-") + QUuid::createUuid().toString(QUuid::Id128));
    SessionStore store(secure, preferences);

    const auto saved = runTask(store.saveSession(QStringLiteral("a.b.c"), QStringLiteral("ciftci@koy.tr"),
                                                 QStringLiteral("refresh-ş-1"), true),
                               30000);
    QVERIFY(saved.finished);
    QVERIFY2(!saved.failed(), qPrintable(saved.errorText()));

    const auto loaded = runTask(store.load(), 30000);
    QVERIFY(loaded.finished);
    QVERIFY(loaded.value->rememberMe);
    QCOMPARE(loaded.value->refreshToken, std::optional<QString>(QStringLiteral("refresh-ş-1")));
    QCOMPARE(*runTask(store.lastEmail(), 30000).value, std::optional<QString>(QStringLiteral("ciftci@koy.tr")));

    QVERIFY(runTask(store.clear(false), 30000).finished);
    const auto cleared = runTask(store.load(), 30000);
    QVERIFY(!cleared.value->rememberMe);
    QVERIFY(!cleared.value->refreshToken);
    QCOMPARE(*runTask(secure.read(SessionStore::kRefreshToken()), 30000).value, std::optional<QString>());
    QCOMPARE(*runTask(store.lastEmail(), 30000).value, std::optional<QString>());
}

QTEST_GUILESS_MAIN(KeychainSessionTest)
#include "test_keychain_session.moc"
