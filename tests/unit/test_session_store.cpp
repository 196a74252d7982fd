// The session kept between runs: what load returns, what save writes, what clear leaves.
#include <QTemporaryDir>
#include <QTest>

#include "core/auth/session_store.h"
#include "memory_secure_store.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;

using SecureValues = QMap<QString, QString>;

namespace {

// In milliseconds, while the exp claim of a token counts seconds, hence the divisions by 1000
// below.
constexpr qint64 kNowMs = 1'700'000'000'000;  // the injected clock

// Builds a three-piece token around any payload bytes, valid JSON or not. The payload is base64url
// without padding, as JWTs require; the outer pieces are the same for every token.
QString tokenWithPayload(const QByteArray& payload)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
        .arg(QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

QString tokenExpiringAt(qint64 expSeconds)
{
    return tokenWithPayload("{\"sub\":\"u1\",\"exp\":" + QByteArray::number(expSeconds) + "}");
}

// One hour ahead of the injected clock, exp 1700003600. Both tokens are measured against that
// clock, so the tests do not age.
const QString kValid = tokenExpiringAt(kNowMs / 1000 + 3600);
// Expired by a single second, exp 1699999999, to test close to the limit.
const QString kExpired = tokenExpiringAt(kNowMs / 1000 - 1);

// The member order matters: the directory must exist before the preferences file is placed in it,
// and the store is built last from the two members before it. Destruction runs the other way
// round.
struct Fixture {
    QTemporaryDir dir;
    MemorySecureStore secure;
    // Lives in the temporary directory, so no test reads or changes the real settings of the user
    // running it.
    PreferencesStore preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    SessionStore store{secure, preferences, [] { return kNowMs; }};
};

}  // namespace

// The tests mostly work from outside: they put values straight into the in-memory secure store,
// run one operation, then look at the remaining values and, where order or absence matters, at the
// log of reads, writes and removals.
class SessionStoreTest : public QObject {
    Q_OBJECT
private slots:
    void isTokenValid_data();
    void isTokenValid();
    void load_data();
    void load();
    void unreadableStoreLoadsTheEmptyRecord();
    void legacyTokenMovesIntoTheSecureStore();
    void legacyTokenIsOnlyRemovedWhenASecureTokenExists();
    void saveSession_data();
    void saveSession();
    void saveSessionDetectsALostRefreshToken();
    void saveSessionReportsARefusingStore();
    void updateTokensLeavesRememberMe();
    void updateTokensReportsARefusedWriteAndLeavesNoStaleToken_data();
    void updateTokensReportsARefusedWriteAndLeavesNoStaleToken();
    void updateTokensOfAnEndedSessionWritesNothing();
    void operationsTakeTurns();
    void clear_data();
    void clear();
    void lastEmail();
};

void SessionStoreTest::isTokenValid_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("valid");
    QTest::newRow("exp ahead") << kValid << true;
    QTest::newRow("exp one second past") << kExpired << false;
    // The limit itself counts as expired: exp has to lie strictly after the clock.
    QTest::newRow("exp exactly now") << tokenExpiringAt(kNowMs / 1000) << false;
    // A token without an expiry does not expire as far as this check goes.
    QTest::newRow("no exp") << tokenWithPayload(R"({"sub":"u1"})") << true;
    QTest::newRow("textual exp") << tokenWithPayload(R"({"exp":"1"})") << true;
    // Only a whole-number exp is considered. Read as a time, 1.5 would be long past, yet the token
    // counts as valid, like the textual one above.
    QTest::newRow("fractional exp") << tokenWithPayload(R"({"exp":1.5})") << true;
    QTest::newRow("two pieces") << QStringLiteral("abc.def") << false;
    QTest::newRow("four pieces") << QStringLiteral("a.b.c.d") << false;
    // The character @ is not in the base64url alphabet, so the payload cannot be decoded.
    QTest::newRow("payload not base64url") << QStringLiteral("a.@@@.c") << false;
    QTest::newRow("payload not json") << tokenWithPayload("not json") << false;
    // Well-formed JSON is not enough; the payload has to be an object.
    QTest::newRow("payload an array") << tokenWithPayload("[1]") << false;
    // The byte 0xff never occurs in UTF-8, so the parser has to refuse the text without letting an
    // exception escape.
    QTest::newRow("payload not utf-8") << tokenWithPayload("{\"a\":\"\xff\"}") << false;
    // Multiplied by 1000 this would exceed a 64-bit integer. A comparison in wrapped milliseconds
    // could call the token expired.
    QTest::newRow("huge exp") << tokenWithPayload(R"({"exp":99999999999999999})") << true;
    QTest::newRow("empty") << QString() << false;
}

void SessionStoreTest::isTokenValid()
{
    QFETCH(QString, token);
    QFETCH(bool, valid);
    QCOMPARE(SessionStore::isTokenValid(token, kNowMs), valid);
}

void SessionStoreTest::load_data()
{
    QTest::addColumn<SecureValues>("stored");
    QTest::addColumn<std::optional<QString>>("access");
    QTest::addColumn<std::optional<QString>>("refresh");
    QTest::addColumn<bool>("rememberMe");
    using Map = SecureValues;
    // Typed to match the columns exactly, since test data must have the column's own type and a
    // bare nullopt would not.
    const std::optional<QString> none;
    QTest::newRow("remembered") << Map{{"zeyo_remember_me", "true"},
                                       {"zeyo_access_token", kValid},
                                       {"zeyo_refresh_token", "r1"}}
                                << std::optional(kValid) << std::optional<QString>("r1") << true;
    // Tokens present in the store are not returned unless the remember flag is set.
    QTest::newRow("not remembered, tokens ignored")
        << Map{{"zeyo_remember_me", "false"}, {"zeyo_access_token", kValid}, {"zeyo_refresh_token", "r1"}} << none
        << none << false;
    // The flag is compared with the exact text "true", so another spelling counts as not
    // remembered.
    QTest::newRow("remember flag not exactly true")
        << Map{{"zeyo_remember_me", "TRUE"}, {"zeyo_access_token", kValid}} << none << none << false;
    // The expired access token is withheld, but the refresh token is still returned by itself.
    QTest::newRow("expired access kept refresh")
        << Map{{"zeyo_remember_me", "true"}, {"zeyo_access_token", kExpired}, {"zeyo_refresh_token", "r1"}} << none
        << std::optional<QString>("r1") << true;
    // An undecodable token is treated like an expired one: it is left out, and the remember flag
    // is unaffected.
    QTest::newRow("broken access token") << Map{{"zeyo_remember_me", "true"}, {"zeyo_access_token", "garbage"}} << none
                                         << none << true;
    QTest::newRow("empty store") << Map{} << none << none << false;
}

void SessionStoreTest::load()
{
    QFETCH(SecureValues, stored);
    QFETCH(std::optional<QString>, access);
    QFETCH(std::optional<QString>, refresh);
    QFETCH(bool, rememberMe);
    Fixture f;
    f.secure.values = stored;
    const auto result = runTask(f.store.load());
    QVERIFY(result.finished && !result.failed());
    QCOMPARE(result.value->accessToken, access);
    QCOMPARE(result.value->refreshToken, refresh);
    QCOMPARE(result.value->rememberMe, rememberMe);
}

// A failing read is not reported to the caller. Load answers as if nothing had been stored,
// although a valid remembered session is there.
void SessionStoreTest::unreadableStoreLoadsTheEmptyRecord()
{
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "true"}, {"zeyo_access_token", kValid}};
    f.secure.failReads = true;
    const auto result = runTask(f.store.load());
    QVERIFY(!result.failed());
    QVERIFY(!result.value->accessToken && !result.value->refreshToken && !result.value->rememberMe);
}

// The secure store starts empty and the token lies only in the preferences. Load returns it,
// writes it to the secure store with the remember flag set, and removes the old entry.
void SessionStoreTest::legacyTokenMovesIntoTheSecureStore()
{
    Fixture f;
    f.preferences.setString(QStringLiteral("zeyo_session_token"), kValid);
    const auto result = runTask(f.store.load());
    QCOMPARE(result.value->accessToken, std::optional(kValid));
    QVERIFY(result.value->rememberMe);
    QCOMPARE(f.secure.values.value("zeyo_access_token"), kValid);
    QCOMPARE(f.secure.values.value("zeyo_remember_me"), QStringLiteral("true"));
    QVERIFY(!f.preferences.contains(QStringLiteral("zeyo_session_token")));
}

// With a token already in the secure store, that one wins: "old" is neither returned nor copied
// over it, and the preferences entry is cleaned up.
void SessionStoreTest::legacyTokenIsOnlyRemovedWhenASecureTokenExists()
{
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "true"}, {"zeyo_access_token", kValid}};
    f.preferences.setString(QStringLiteral("zeyo_session_token"), QStringLiteral("old"));
    const auto result = runTask(f.store.load());
    QCOMPARE(result.value->accessToken, std::optional(kValid));
    QCOMPARE(f.secure.values.value("zeyo_access_token"), kValid);
    QVERIFY(!f.preferences.contains(QStringLiteral("zeyo_session_token")));
}

void SessionStoreTest::saveSession_data()
{
    QTest::addColumn<bool>("rememberMe");
    QTest::addColumn<std::optional<QString>>("refresh");
    QTest::addColumn<SecureValues>("expected");
    // Tells whether the refresh token must be read again after writing. That happens only when one
    // was actually stored.
    QTest::addColumn<bool>("readBack");
    using Map = SecureValues;
    QTest::newRow("stay signed in") << true << std::optional<QString>("r1")
                                    << Map{{"zeyo_access_token", "a1"},
                                           {"zeyo_remember_me", "true"},
                                           {"zeyo_last_email", "f@ciftlik.tr"},
                                           {"zeyo_refresh_token", "r1"}}
                                    << true;
    QTest::newRow("stay signed in, no refresh token")
        << true << std::optional<QString>()
        << Map{{"zeyo_access_token", "a1"}, {"zeyo_remember_me", "true"}, {"zeyo_last_email", "f@ciftlik.tr"}} << false;
    // The access token is written even here, but the refresh token passed in is not, and the
    // values of an earlier session are removed.
    QTest::newRow("not staying signed in removes refresh token and e-mail")
        << false << std::optional<QString>("r1") << Map{{"zeyo_access_token", "a1"}, {"zeyo_remember_me", "false"}}
        << false;
}

void SessionStoreTest::saveSession()
{
    QFETCH(bool, rememberMe);
    QFETCH(std::optional<QString>, refresh);
    QFETCH(SecureValues, expected);
    QFETCH(bool, readBack);
    Fixture f;
    // Leftovers of an earlier session, so each row also shows what is overwritten, kept or
    // removed.
    f.secure.values = {{"zeyo_refresh_token", "old"}, {"zeyo_last_email", "eski@ciftlik.tr"}};
    const auto result =
        runTask(f.store.saveSession(QStringLiteral("a1"), QStringLiteral("f@ciftlik.tr"), refresh, rememberMe));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    // Without a new refresh token a remembered session leaves the stored one alone, so "old" is
    // still there. The table leaves it out because it comes from this method's own setup.
    if (!refresh && rememberMe) expected.insert("zeyo_refresh_token", "old");
    QCOMPARE(f.secure.values, expected);
    QCOMPARE(f.secure.log.contains(QStringLiteral("read zeyo_refresh_token")), readBack);
}

// The write succeeds but the value cannot be read back. Saving has to notice this at once, not at
// the next start.
void SessionStoreTest::saveSessionDetectsALostRefreshToken()
{
    Fixture f;
    // Changes only what a read returns: the refresh token appears to be missing, and every other
    // key passes through as stored.
    f.secure.readFilter = [](const QString& key, std::optional<QString> stored) {
        return key == QLatin1String("zeyo_refresh_token") ? std::optional<QString>() : stored;
    };
    const auto result =
        runTask(f.store.saveSession(QStringLiteral("a1"), QStringLiteral("f@x.tr"), QStringLiteral("r1"), true));
    QVERIFY(result.failedWith<SessionStoreException>());
    QCOMPARE(result.errorText(), QStringLiteral("SessionStoreException: Refresh token yazıldı ama geri okunamadı."));
}

void SessionStoreTest::saveSessionReportsARefusingStore()
{
    Fixture f;
    f.secure.failWrites = true;
    const auto result =
        runTask(f.store.saveSession(QStringLiteral("a1"), QStringLiteral("f@x.tr"), QStringLiteral("r1"), true));
    QVERIFY(result.failedWith<SessionStoreException>());
    // The store's own reason is appended to the message, so the cause is not lost when the
    // exception is turned into a SessionStoreException.
    QCOMPARE(result.errorText(),
             QStringLiteral("SessionStoreException: Oturum güvenli depoya yazılamadı: "
                            "The secure store refused the write"));
}

void SessionStoreTest::updateTokensLeavesRememberMe()
{
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "false"}, {"zeyo_access_token", "a1"}, {"zeyo_refresh_token", "r1"}};
    // No refresh token means "keep the stored one", not "remove it", so r1 survives this call.
    QVERIFY(!runTask(f.store.updateTokens(QStringLiteral("a2"), std::nullopt)).failed());
    QCOMPARE(f.secure.values.value("zeyo_access_token"), QStringLiteral("a2"));
    QCOMPARE(f.secure.values.value("zeyo_refresh_token"), QStringLiteral("r1"));
    QVERIFY(!runTask(f.store.updateTokens(QStringLiteral("a3"), QStringLiteral("r3"))).failed());
    QCOMPARE(f.secure.values.value("zeyo_refresh_token"), QStringLiteral("r3"));
    QCOMPARE(f.secure.values.value("zeyo_remember_me"), QStringLiteral("false"));
}

void SessionStoreTest::updateTokensReportsARefusedWriteAndLeavesNoStaleToken_data()
{
    // The keys whose writes fail, while the others succeed. This leaves a half-written pair to be
    // dealt with.
    QTest::addColumn<QStringList>("refused");
    // Set for a store that refuses everything. The old tokens cannot be removed then, so the check
    // that they are gone is skipped.
    QTest::addColumn<bool>("removalsRefused");
    // The access token is written first, so a2 is already stored when the refresh token fails. It
    // has to be taken out again together with r1.
    QTest::newRow("refresh token refused") << QStringList{"zeyo_refresh_token"} << false;
    QTest::newRow("access token refused") << QStringList{"zeyo_access_token"} << false;
    QTest::newRow("store refuses everything") << QStringList() << true;
}

void SessionStoreTest::updateTokensReportsARefusedWriteAndLeavesNoStaleToken()
{
    QFETCH(QStringList, refused);
    QFETCH(bool, removalsRefused);
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "true"}, {"zeyo_access_token", "a1"}, {"zeyo_refresh_token", "r1"}};
    f.secure.refusedWrites = refused;
    f.secure.failWrites = removalsRefused;
    const auto result = runTask(f.store.updateTokens(QStringLiteral("a2"), QStringLiteral("r2")));
    QVERIFY(result.failedWith<SessionStoreException>());
    // The caller gets the same error in every row, whichever write failed and whether or not the
    // clean-up worked.
    QCOMPARE(result.errorText(),
             QStringLiteral("SessionStoreException: Oturum güvenli depoya yazılamadı: "
                            "The secure store refused the write"));
    if (!removalsRefused) {
        // Neither the half-written pair nor the replaced refresh token is left for the next start.
        QVERIFY(!f.secure.values.contains("zeyo_access_token"));
        QVERIFY(!f.secure.values.contains("zeyo_refresh_token"));
    }
    // Dropping the tokens does not touch the remember flag.
    QCOMPARE(f.secure.values.value("zeyo_remember_me"), QStringLiteral("true"));
}

void SessionStoreTest::updateTokensOfAnEndedSessionWritesNothing()
{
    // A refresh answered just before the sign-out waits for the sign-out's clear, then finds its
    // session over and writes nothing.
    Fixture f;
    bool current = true;
    // Captures by reference, which is sound because the test waits for both tasks before current
    // goes out of scope.
    const std::function<bool()> stillCurrent = [&] { return current; };
    f.secure.values = {{"zeyo_remember_me", "true"}, {"zeyo_access_token", "a1"}, {"zeyo_refresh_token", "r1"}};
    auto clear = startTask(f.store.clear(false));
    auto update = startTask(f.store.updateTokens(QStringLiteral("a2"), QStringLiteral("r2"), stillCurrent));
    // Changed after the update was called but before its turn comes. The update must therefore ask
    // the predicate when it runs; an answer taken at the call would still be true.
    current = false;
    QVERIFY(waitUntil([&] { return clear->finished && update->finished; }));
    // Finding the session over is a normal outcome, not an error.
    QVERIFY(!update->failed());
    QVERIFY(f.secure.values.isEmpty());
    // Empty values alone could also result from a write that was removed later. The log shows that
    // the token was never written.
    QVERIFY(!f.secure.log.contains(QStringLiteral("write zeyo_access_token")));
}

void SessionStoreTest::operationsTakeTurns()
{
    // A clear that starts while a token update is under way runs after it, whole: nothing written
    // by the update survives the clear.
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "true"}, {"zeyo_access_token", "a1"}, {"zeyo_refresh_token", "r1"}};
    // Started first and possibly still suspended between its two writes when the clear is called
    // in the next line.
    auto update = startTask(f.store.updateTokens(QStringLiteral("a2"), QStringLiteral("r2")));
    auto clear = startTask(f.store.clear(false));
    QVERIFY(waitUntil([&] { return update->finished && clear->finished; }));
    QVERIFY(f.secure.values.isEmpty());
    // The exact log proves the order: both writes come before the first removal, with nothing
    // interleaved.
    QCOMPARE(f.secure.log,
             (QStringList{"write zeyo_access_token", "write zeyo_refresh_token", "remove zeyo_access_token",
                          "remove zeyo_refresh_token", "remove zeyo_remember_me", "remove zeyo_last_email"}));
}

void SessionStoreTest::clear_data()
{
    QTest::addColumn<bool>("keepEmail");
    QTest::newRow("keep e-mail") << true;
    QTest::newRow("forget e-mail") << false;
}

void SessionStoreTest::clear()
{
    QFETCH(bool, keepEmail);
    Fixture f;
    f.secure.values = {{"zeyo_remember_me", "true"},
                       {"zeyo_access_token", "a1"},
                       {"zeyo_refresh_token", "r1"},
                       {"zeyo_last_email", "f@x.tr"}};
    QVERIFY(!runTask(f.store.clear(keepEmail)).failed());
    QCOMPARE(f.secure.values.contains("zeyo_last_email"), keepEmail);
    // With the e-mail kept it is the only value left; the remember flag goes in both cases.
    QCOMPARE(f.secure.values.size(), keepEmail ? 1 : 0);
    // The first three removals come in this order in both rows; the e-mail is dealt with after
    // them.
    QCOMPARE(f.secure.log.mid(0, 3),
             (QStringList{"remove zeyo_access_token", "remove zeyo_refresh_token", "remove zeyo_remember_me"}));
    // Signing out must not fail because of the store, so clear completes without an error even
    // when the store refuses.
    f.secure.failWrites = true;
    QVERIFY(!runTask(f.store.clear(false)).failed());
}

void SessionStoreTest::lastEmail()
{
    Fixture f;
    // The star unwraps the task's result, which is itself an optional: none means that no e-mail
    // is stored.
    QCOMPARE(*runTask(f.store.lastEmail()).value, std::optional<QString>());
    f.secure.values.insert("zeyo_last_email", "f@x.tr");
    QCOMPARE(*runTask(f.store.lastEmail()).value, std::optional<QString>("f@x.tr"));
    // The e-mail is still stored, but a failed read is answered with none instead of an exception.
    f.secure.failReads = true;
    QCOMPARE(*runTask(f.store.lastEmail()).value, std::optional<QString>());
}

// The operations are coroutines that are waited for, so an application object with an event loop
// is needed, but no GUI.
QTEST_GUILESS_MAIN(SessionStoreTest)
#include "test_session_store.moc"
