// Accounts and tokens against the running service.
#include "checks.h"

#include "core/models/auth_result.h"
#include "smtp_stub.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QTcpServer>

#include <thread>

using namespace koravel;
using namespace koravel::test;

namespace {

// A local reset's signature, computed here independently of the service's code.
std::string localResetSignature(const QByteArray& key, const std::string& email, qint64 issuedAt,
                                const std::string& password)
{
    // Four parts are signed, split by newlines: a fixed label, the e-mail, the time in decimal
    // seconds and the SHA-256 of the password as lowercase hex. Changing any one of them gives
    // another signature, which is what localResetRefusals relies on. The bytes must match what the
    // service builds, so the order and the separators matter.
    const QByteArray message = "koravel-local-reset\n" + QByteArray::fromStdString(email) + "\n" +
        QByteArray::number(issuedAt) + "\n" +
        QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Sha256).toHex();
    // The key goes in as raw bytes. The 32-byte HMAC becomes 64 hex characters, the same length as
    // the made-up signature in farmServerHasNoLocalReset.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex().toStdString();
}

// Reads the key that the service keeps in its data folder. A file that can't be opened gives an
// empty array, which the size check in localResetChangesThePasswordOnce turns into a failure.
QByteArray localProofKey(const ServiceProcess& service)
{
    QFile file(service.dataFolder() + "/local-proof.key");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// issuedAt is compared in whole seconds since the epoch, not in milliseconds.
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// True only for status 200. False doesn't tell a wrong password (401) from a locked account (429),
// and each call is a real sign-in attempt that the service may count as a failure.
bool signsIn(const Api& api, const std::string& email, const std::string& password)
{
    return api.post("/auth/login", {{"email", email}, {"password", password}, {"rememberMe", true}}).status == 200;
}

// A port on loopback where nothing listens.
int closedPort()
{
    // With no port given, listen() lets the system pick a free one. The number has to be read
    // before close(), because a server that no longer listens reports port 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const int port = server.serverPort();
    server.close();
    return port;
}

// One text answers a wrong signature, a repeated request and an unknown e-mail, so the tests
// compare it exactly: the caller must not learn which of them it was.
const std::string kBadLocalReset = "E-posta veya imza geçersiz.";
const std::string kBadCode = "Kod hatalı veya süresi dolmuş.";

}  // namespace

// One service runs for the whole class and its data stays between tests, so tests register
// accounts of their own instead of counting on a clean database. Tests that need other options,
// such as mail or short lifetimes, start a second ServiceProcess that ends with the test.
class TestAuth : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    // Created only after the service has started, since the port isn't known earlier. Tests put
    // access tokens on a separate Api object, so a token from one test isn't carried into the next
    // through this one.
    std::unique_ptr<Api> _api;

private slots:
    void initTestCase()
    {
        // Qt Test runs this once before the tests, and a failure here keeps them from running. The
        // limit of 5 is the loop count in loginFailureSuggestsResetThenThrottles, so both must
        // change together; the 60-second lock has to outlast that test's next sign-in.
        QVERIFY(_svc.start({"--quiet"}, {{"KORAVEL_LOGIN_MAX_FAILURES", "5"}, {"KORAVEL_LOGIN_LOCK_SECONDS", "60"}}));
        _api = std::make_unique<Api>(_svc.port());
    }

    void healthNeedsNoToken()
    {
        auto r = _api->get("/health");
        EXPECT_STATUS(r, 200);
        QCOMPARE(QString::fromStdString(r.body["status"]), QString("ok"));
    }

    void registerAnswersTokens()
    {
        auto r = _api->post("/auth/register",
                            {{"username", "Ayşe"},
                             {"farmName", "Yayla"},
                             {"email", " Ayse@Example.com "},
                             {"password", " boşluk "},
                             {"rememberMe", true}});
        EXPECT_STATUS(r, 201);
        READ_RECORD(registered, AuthResult::fromJson, r.body);
        QVERIFY(!registered.token.isEmpty());
        QVERIFY(registered.refreshToken && !registered.refreshToken->isEmpty());
        // The raw answer is searched, not the parsed record, so a password in a field that
        // AuthResult doesn't read would be found too.
        QVERIFY(r.raw.find("boşluk") == std::string::npos);  // the password never comes back

        // The e-mail is unique regardless of letter case and surrounding blanks.
        auto again = _api->post("/auth/register",
                                {{"username", "B"},
                                 {"farmName", "C"},
                                 {"email", "AYSE@example.COM"},
                                 {"password", "başkası1"},
                                 {"rememberMe", true}});
        EXPECT_ERROR(again, 409, "");
        // Login with the password exactly as registered, including its blanks.
        auto login =
            _api->post("/auth/login", {{"email", "ayse@example.com"}, {"password", " boşluk "}, {"rememberMe", false}});
        EXPECT_STATUS(login, 200);
        READ_RECORD(signedIn, AuthResult::fromJson, login.body);
        QVERIFY(!signedIn.token.isEmpty());
        // The same password without its blanks must fail, otherwise the sign-in above would also
        // pass on a service that trims both sides.
        auto trimmed =
            _api->post("/auth/login", {{"email", "ayse@example.com"}, {"password", "boşluk"}, {"rememberMe", false}});
        EXPECT_STATUS(trimmed, 401);
    }

    // Each row spoils one field and leaves the other three usable, so the answer can name only
    // that field. The short password "12345" is one character below the "123456" of the other
    // rows.
    void registerValidationNamesTheField_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("field");
        QTest::newRow("no username") << R"({"farmName":"F","email":"a@b.c","password":"123456"})"
                                     << "username";
        QTest::newRow("blank farm") << R"({"username":"u","farmName":"  ","email":"a@b.c","password":"123456"})"
                                    << "farmName";
        QTest::newRow("bad email") << R"({"username":"u","farmName":"F","email":"ab.c","password":"123456"})"
                                   << "email";
        QTest::newRow("short password") << R"({"username":"u","farmName":"F","email":"a@b.c","password":"12345"})"
                                        << "password";
        // The key is there but holds a number. A wrong JSON type must end as a 400 that names the
        // field, just like a missing value.
        QTest::newRow("number as email") << R"({"username":"u","farmName":"F","email":5,"password":"123456"})"
                                         << "email";
    }
    void registerValidationNamesTheField()
    {
        QFETCH(QString, body);
        QFETCH(QString, field);
        auto r = _api->postRaw("/auth/register", body.toStdString());
        EXPECT_ERROR(r, 400, field.toStdString());
    }

    void brokenBodiesAnswer400()
    {
        // Three ways to be unusable: text that isn't JSON, valid JSON that is an array instead of
        // an object, and a string with the bytes FF FE, which never occur in UTF-8.
        EXPECT_ERROR(_api->postRaw("/auth/login", "{not json"), 400, "");
        EXPECT_ERROR(_api->postRaw("/auth/login", "[1,2]"), 400, "");
        EXPECT_ERROR(_api->postRaw("/auth/login", "\"\xff\xfe\""), 400, "");
    }

    void loginFailureSuggestsResetThenThrottles()
    {
        auto acc = registerFarm(*_api, "throttle");
        // Counting starts at 1, so attempts 1 and 2 don't suggest a reset and attempts 3, 4 and 5
        // do. The fifth failure itself is still answered with 401; the lock shows only on the
        // request after it.
        for (int i = 1; i <= 5; ++i) {
            auto r = _api->post("/auth/login", {{"email", acc.email}, {"password", "yanlış"}, {"rememberMe", true}});
            EXPECT_STATUS(r, 401);
            EXPECT_LOGIN_FAILURE(r.body);
            QCOMPARE(r.body["passwordResetSuggested"].get<bool>(), i >= 3);
        }
        // Locked now, even with the right password.
        auto locked =
            _api->post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}});
        EXPECT_ERROR(locked, 429, "");
        // An unknown e-mail gets the same 401 answer as a wrong password.
        auto unknown =
            _api->post("/auth/login", {{"email", "yok@example.com"}, {"password", "x"}, {"rememberMe", true}});
        EXPECT_STATUS(unknown, 401);
        EXPECT_LOGIN_FAILURE(unknown.body);
    }

    // Follows one session through two renewals and then presents its very first refresh token
    // again. A refresh token is good for one use, and a second use ends everything that grew out
    // of it.
    void refreshRotatesAndReuseRevokes()
    {
        auto acc = registerFarm(*_api, "rotate");
        Api api(_svc.port());
        api.token = acc.accessToken;
        // Shows that the access token works before anything is renewed, so that a later 401 has a
        // meaning.
        EXPECT_STATUS(api.get("/animals/stats"), 200);

        auto first = _api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_STATUS(first, 200);
        READ_RECORD(renewed, AuthResult::fromJson, first.body);
        QVERIFY(renewed.refreshToken);
        // Dereferencing is fine only because the QVERIFY above leaves the test when the optional
        // is empty.
        const std::string rotated = renewed.refreshToken->toStdString();
        QVERIFY(rotated != acc.refreshToken);
        api.token = renewed.token.toStdString();
        EXPECT_STATUS(api.get("/animals/stats"), 200);

        // The second renewal yields a refresh token that nobody has used yet. When it is refused
        // below, the cause can only be the reuse of the first one, not a use of its own.
        auto second = _api->post("/auth/refresh", {{"refreshToken", rotated}});
        EXPECT_STATUS(second, 200);
        const std::string newest = second.body["refreshToken"];

        // The first token comes back: the whole session ends, the newest token and the access token too.
        auto reuse = _api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_ERROR(reuse, 401, "");
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", newest}}), 401, "");
        // This access token is fresh and unexpired, so its 401 means that the service checks the
        // session on each call and not just the token's own contents.
        api.token = second.body["accessToken"];
        EXPECT_ERROR(api.get("/animals/stats"), 401, "");

        // Another session of the same account is not touched.
        auto other =
            _api->post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}});
        EXPECT_STATUS(other, 200);
        api.token = other.body["accessToken"];
        EXPECT_STATUS(api.get("/animals/stats"), 200);
    }

    void refreshRefusalsAre401()
    {
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", "bilinmeyen"}}), 401, "");
        // A missing refreshToken is a 401 like an unknown one, unlike the missing password in
        // deleteAccountChecksPasswordAndRemovesTheFarm, which is a 400 naming the field.
        EXPECT_ERROR(_api->post("/auth/refresh", json::object()), 401, "");
    }

    void logoutRevokesTheRefreshToken()
    {
        auto acc = registerFarm(*_api, "logout");
        auto out = _api->post("/auth/logout", {{"refreshToken", acc.refreshToken}});
        // Any 2xx is accepted here, so the test doesn't fix the exact success code.
        QVERIFY(out.status >= 200 && out.status < 300);
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}}), 401, "");
        Api api(_svc.port());
        api.token = acc.accessToken;
        // The access token handed out with the session stops working at logout too, without
        // waiting for its expiry.
        EXPECT_ERROR(api.get("/animals"), 401, "");
        // Logging out an unknown token, or without a body, still succeeds.
        auto again = _api->post("/auth/logout", {{"refreshToken", "x"}});
        QVERIFY(again.status >= 200 && again.status < 300);
        QVERIFY(_api->post("/auth/logout").status < 300);
    }

    void tokensAreCheckedOnEveryCall_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("none") << "";
        QTest::newRow("garbage") << "abc.def.ghi";
        // A marker, not a token: a real one needs a registered account, so the test function makes
        // it and then damages it.
        QTest::newRow("tampered") << "TAMPER";
    }
    void tokensAreCheckedOnEveryCall()
    {
        QFETCH(QString, token);
        Api api(_svc.port());
        if (token == "TAMPER") {
            auto acc = registerFarm(*_api, "tamper");
            std::string t = acc.accessToken;
            // Choosing 'B' when the character is already 'A' guarantees a real change. The last
            // character would be a poor choice: in unpadded base64 it can carry unused bits, so a
            // different letter might decode to the same bytes.
            t[t.size() - 3] = t[t.size() - 3] == 'A' ? 'B' : 'A';
            api.token = t;
        } else {
            api.token = token.toStdString();
        }
        EXPECT_ERROR(api.get("/animals"), 401, "");
        EXPECT_ERROR(api.get("/notifications"), 401, "");
    }

    void forgotPasswordWithoutMailSaysWhoHelps()
    {
        auto acc = registerFarm(*_api, "forgot");
        auto known = _api->post("/auth/forgot-password", {{"email", acc.email}});
        auto unknown = _api->post("/auth/forgot-password", {{"email", "kimse@example.com"}});
        EXPECT_STATUS(known, 200);
        EXPECT_STATUS(unknown, 200);
        // Compared byte for byte: any difference between the two answers would reveal which
        // e-mails have an account.
        QCOMPARE(known.raw, unknown.raw);
        QCOMPARE(known.body["message"].get<std::string>(),
                 std::string("Bu sunucu e-posta gönderemiyor. Şifrenizi sıfırlamak için sunucunun yöneticisine "
                             "başvurun."));
        QCOMPARE(known.body["mail"].get<bool>(), false);
        // Without mail there are no codes to reset with.
        auto reset = _api->post("/auth/reset-password",
                                {{"email", acc.email}, {"code", "123456"}, {"newPassword", "yeni-parola"}});
        EXPECT_ERROR(reset, 400, "");
        QCOMPARE(reset.body["message"].get<std::string>(), kBadCode);
    }

    void localResetChangesThePasswordOnce()
    {
        auto acc = registerFarm(*_api, "local-reset");
        const QByteArray key = localProofKey(_svc);
        // Stops here if the key file couldn't be read, instead of failing later with a puzzling
        // signature error.
        QCOMPARE(key.size(), 32);
        // Taken once and used for both the body and the signature. Two calls could fall on either
        // side of a second and the signature would no longer fit.
        const qint64 issuedAt = nowSeconds();
        const json body = {{"email", acc.email},
                           {"newPassword", "yepyeni-parola"},
                           {"issuedAt", issuedAt},
                           {"signature", localResetSignature(key, acc.email, issuedAt, "yepyeni-parola")}};
        EXPECT_STATUS(_api->post("/auth/local-reset", body), 204);
        QVERIFY(signsIn(*_api, acc.email, "yepyeni-parola"));
        QVERIFY(!signsIn(*_api, acc.email, acc.password));
        // The sessions of the account ended.
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}}), 401, "");
        // The same signed request again is refused, with the answer of a wrong signature.
        auto replay = _api->post("/auth/local-reset", body);
        EXPECT_ERROR(replay, 400, "");
        QCOMPARE(replay.body["message"].get<std::string>(), kBadLocalReset);
    }

    void localResetRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");  // empty: the field "newPassword" is named
        const QString bad = QString::fromStdString(kBadLocalReset);
        const QString clock = "İsteğin zamanı geçersiz. Bilgisayarınızın saatini kontrol edip tekrar deneyin.";
        QTest::newRow("another key") << "otherKey" << 400 << bad;
        QTest::newRow("another password than signed") << "otherPassword" << 400 << bad;
        QTest::newRow("another account than signed") << "otherEmail" << 400 << bad;
        QTest::newRow("unknown e-mail, signed") << "unknownEmail" << 400 << bad;
        QTest::newRow("stale") << "stale" << 400 << clock;
        QTest::newRow("ahead of the clock") << "ahead" << 400 << clock;
        QTest::newRow("short password") << "short" << 400 << "";
    }
    void localResetRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto acc = registerFarm(*_api, "local-refused");
        QByteArray key = localProofKey(_svc);
        // email and password go into the request, signedEmail and signedPassword into the
        // signature. They start out equal, which makes a valid request, and each kind below then
        // breaks one thing.
        std::string email = acc.email, signedEmail = acc.email;
        std::string password = "yepyeni-parola", signedPassword = password;
        qint64 issuedAt = nowSeconds();
        if (kind == "otherKey") key = QByteArray(32, 'k');
        if (kind == "otherPassword") password = "başka-parola";
        if (kind == "otherEmail") signedEmail = registerFarm(*_api, "local-other").email;
        // Both copies change together, so the signature is correct and only the account is
        // missing. The answer must still be that of a wrong signature.
        if (kind == "unknownEmail") email = signedEmail = "kimse-yok@example.com";
        // Six minutes are 360 seconds, so 1000000 becomes 999640. The shift happens before
        // signing, so the signature fits and the time alone is refused, here and for "ahead".
        if (kind == "stale") issuedAt -= 6 * 60;
        if (kind == "ahead") issuedAt += 6 * 60;
        if (kind == "short") password = signedPassword = "kısa";
        auto r = _api->post("/auth/local-reset",
                            {{"email", email},
                             {"newPassword", password},
                             {"issuedAt", issuedAt},
                             {"signature", localResetSignature(key, signedEmail, issuedAt, signedPassword)}});
        // An empty message in the row means that the answer must name newPassword; the other rows
        // are told apart by their text on the next line.
        EXPECT_ERROR(r, status, message.isEmpty() ? "newPassword" : "");
        if (!message.isEmpty()) QCOMPARE(QString::fromStdString(r.body["message"].get<std::string>()), message);
        QVERIFY(signsIn(*_api, acc.email, acc.password));  // nothing changed
    }

    void farmServerHasNoLocalReset()
    {
        ServiceProcess farm;
        QVERIFY(farm.start({"--quiet", "--local-proof", "off"}));
        Api api(farm.port());
        auto acc = registerFarm(api, "farm-server");
        // The signature has the right length and only hex digits. A 404 instead of a 400 shows
        // that the route is absent, not that the request was judged.
        auto r = api.post("/auth/local-reset",
                          {{"email", acc.email},
                           {"newPassword", "yepyeni-parola"},
                           {"issuedAt", nowSeconds()},
                           {"signature", std::string(64, 'a')}});
        EXPECT_ERROR(r, 404, "");
        QVERIFY(!QFileInfo::exists(farm.dataFolder() + "/local-proof.key"));
        // A nonce is sent along, and still the answer must hold no proof: with the option off
        // there is no key file to make one from.
        auto health = api.get("/health", {{"nonce", std::string(64, 'b')}});
        EXPECT_STATUS(health, 200);
        QVERIFY(!health.body.contains("proof"));
    }

    void mailedCodeResetsThePassword()
    {
        // Declared before the service for two reasons: its port goes into the service's options,
        // and locals are destroyed in reverse order, so the stub outlives the service that talks
        // to it.
        SmtpStub smtp;
        ServiceProcess mailing;
        QVERIFY(mailing.start({"--quiet", "--smtp-url", QString("smtp://127.0.0.1:%1").arg(smtp.port()), "--mail-from",
                               "Koravel <noreply@koravel.test>"}));
        Api api(mailing.port());
        auto acc = registerFarm(api, "mail-reset");

        auto sent = api.post("/auth/forgot-password", {{"email", acc.email}});
        EXPECT_STATUS(sent, 200);
        QCOMPARE(sent.body["mail"].get<bool>(), true);
        QCOMPARE(sent.body["message"].get<std::string>(),
                 std::string("Bu e-posta adresine bir hesap bağlıysa 6 haneli bir sıfırlama kodu gönderildi. Kod 15 "
                             "dakika geçerlidir."));
        const CapturedMail mail = smtp.waitForMail(0);
        // The envelope sender is the bare address, although --mail-from also carries a display
        // name.
        QCOMPARE(mail.from, std::string("noreply@koravel.test"));
        QCOMPARE(mail.recipients, std::vector<std::string>{acc.email});
        // A subject with non-ASCII letters travels as an encoded word, which is the Base64 of its
        // UTF-8 bytes between "=?UTF-8?B?" and "?=".
        QVERIFY2(mail.data.find("Subject: =?UTF-8?B?" +
                                QByteArray("Koravel şifre sıfırlama kodu").toBase64().toStdString() + "?=") !=
                     std::string::npos,
                 mail.data.c_str());
        const std::string text = mailBodyText(mail);
        QVERIFY2(text.find("15 dakika") != std::string::npos, text.c_str());
        const std::string code = sixDigitCode(text);
        QCOMPARE(code.size(), std::size_t(6));
        QVERIFY(mail.data.find(code) == std::string::npos);  // only inside the encoded body

        // An unknown e-mail gets the same answer, and no mail goes out.
        auto unknown = api.post("/auth/forgot-password", {{"email", "kimse@example.com"}});
        QCOMPARE(unknown.raw, sent.raw);
        QCOMPARE(smtp.mails().size(), std::size_t(1));

        // Picks a code that surely differs: "000000", or "111111" if the real code happens to be
        // "000000". The right code still works afterwards, so one wrong try doesn't use it up.
        auto wrong = api.post("/auth/reset-password",
                              {{"email", acc.email}, {"code", code == "000000" ? "111111" : "000000"},
                               {"newPassword", "yepyeni-parola"}});
        EXPECT_ERROR(wrong, 400, "");
        QCOMPARE(wrong.body["message"].get<std::string>(), kBadCode);

        const json reset = {{"email", acc.email}, {"code", code}, {"newPassword", "yepyeni-parola"}};
        EXPECT_STATUS(api.post("/auth/reset-password", reset), 204);
        QVERIFY(signsIn(api, acc.email, "yepyeni-parola"));
        QVERIFY(!signsIn(api, acc.email, acc.password));
        EXPECT_ERROR(api.post("/auth/refresh", {{"refreshToken", acc.refreshToken}}), 401, "");
        // Used up.
        auto again = api.post("/auth/reset-password",
                              {{"email", acc.email}, {"code", code}, {"newPassword", "üçüncü-parola"}});
        EXPECT_ERROR(again, 400, "");
        QCOMPARE(again.body["message"].get<std::string>(), kBadCode);
        QVERIFY(signsIn(api, acc.email, "yepyeni-parola"));

        // A new request replaces the code before it.
        EXPECT_STATUS(api.post("/auth/forgot-password", {{"email", acc.email}}), 200);
        // Mails are counted from 0. This is number 1 because the request for the unknown e-mail
        // sent none.
        const std::string first = sixDigitCode(mailBodyText(smtp.waitForMail(1)));
        EXPECT_STATUS(api.post("/auth/forgot-password", {{"email", acc.email}}), 200);
        const std::string second = sixDigitCode(mailBodyText(smtp.waitForMail(2)));
        // Two random codes can be equal. Then the "old" code would be the valid one, the reset
        // would succeed and use it up, and the last reset below would fail.
        if (first != second) {
            EXPECT_ERROR(api.post("/auth/reset-password",
                                  {{"email", acc.email}, {"code", first}, {"newPassword", "dördüncü-parola"}}),
                         400, "");
        }
        EXPECT_STATUS(api.post("/auth/reset-password",
                               {{"email", acc.email}, {"code", second}, {"newPassword", "beşinci-parola"}}),
                      204);
        QVERIFY(signsIn(api, acc.email, "beşinci-parola"));
    }

    // The request for a mail counts as the first failure and the two wrong codes as the second and
    // third. That reaches the limit of 3, so the next try is answered with 429 although its code
    // is right.
    void wrongCodesAreThrottledLikeSignIns()
    {
        SmtpStub smtp;
        ServiceProcess mailing;
        QVERIFY(mailing.start({"--quiet", "--smtp-url", QString("smtp://127.0.0.1:%1").arg(smtp.port()), "--mail-from",
                               "noreply@koravel.test"},
                              {{"KORAVEL_LOGIN_MAX_FAILURES", "3"}}));
        Api api(mailing.port());
        auto acc = registerFarm(api, "mail-throttle");
        EXPECT_STATUS(api.post("/auth/forgot-password", {{"email", acc.email}}), 200);  // the first of three
        const std::string code = sixDigitCode(mailBodyText(smtp.waitForMail(0)));
        const std::string wrong = code == "000000" ? "111111" : "000000";
        for (int i = 0; i < 2; ++i) {
            EXPECT_ERROR(api.post("/auth/reset-password",
                                  {{"email", acc.email}, {"code", wrong}, {"newPassword", "yepyeni-parola"}}),
                         400, "");
        }
        // Three failures: even the right code waits now.
        EXPECT_ERROR(api.post("/auth/reset-password",
                              {{"email", acc.email}, {"code", code}, {"newPassword", "yepyeni-parola"}}),
                     429, "");
        // The password was never changed, so a refused sign-in can only come from the lock: codes
        // and sign-ins share one count.
        QVERIFY(signsIn(Api(mailing.port()), acc.email, acc.password) == false);  // locked for this address too
    }

    void expiredCodeIsRefused()
    {
        SmtpStub smtp;
        ServiceProcess mailing;
        QVERIFY(mailing.start({"--quiet", "--smtp-url", QString("smtp://127.0.0.1:%1").arg(smtp.port()), "--mail-from",
                               "noreply@koravel.test"},
                              {{"KORAVEL_RESET_CODE_SECONDS", "1"}}));
        Api api(mailing.port());
        auto acc = registerFarm(api, "mail-expiry");
        EXPECT_STATUS(api.post("/auth/forgot-password", {{"email", acc.email}}), 200);
        const std::string code = sixDigitCode(mailBodyText(smtp.waitForMail(0)));
        QCOMPARE(code.size(), std::size_t(6));
        // Say the code is made at 10.0 and ends at second 11. After 2.1 seconds the clock reads
        // 12, clearly past it, while after 1.1 seconds it would read 11, the very second of the
        // end.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // whole seconds: past its end for sure
        auto late = api.post("/auth/reset-password",
                             {{"email", acc.email}, {"code", code}, {"newPassword", "yepyeni-parola"}});
        EXPECT_ERROR(late, 400, "");
        QCOMPARE(late.body["message"].get<std::string>(), kBadCode);
        QVERIFY(signsIn(api, acc.email, acc.password));
    }

    void failedMailSaysSoWithoutSecrets()
    {
        ServiceProcess mailing;
        // The closed port makes the connection fail at once, so the mail can't be handed over.
        // This service runs without --quiet, and its log is searched below.
        QVERIFY(mailing.start({"--smtp-url", QString("smtp://127.0.0.1:%1").arg(closedPort()), "--mail-from",
                               "noreply@koravel.test", "--smtp-user", "posta"},
                              {{"KORAVEL_SMTP_PASSWORD", "gizli-posta-parolasi"}}));
        Api api(mailing.port());
        auto acc = registerFarm(api, "mail-down");
        auto r = api.post("/auth/forgot-password", {{"email", acc.email}});
        EXPECT_ERROR(r, 503, "");
        QCOMPARE(r.body["message"].get<std::string>(),
                 std::string("Sıfırlama e-postası gönderilemedi. Lütfen daha sonra tekrar deneyin."));
        QFile log(mailing.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll() + mailing.output().toUtf8();
        // Looks for the failure line first. Without it, the check for the password would also pass
        // on an empty log.
        QVERIFY2(text.contains("password reset mail could not be sent"), text.constData());
        QVERIFY(!text.contains("gizli-posta-parolasi"));
    }

    void resetPasswordCommand()
    {
        auto acc = registerFarm(*_api, "reset");
        QProcess cmd;
        // The database of this test case's service, not of the last one a test started.
        if (_svc.onPostgres()) {
            // setProcessEnvironment replaces the whole environment, so the variable is added to a
            // copy of the current one; the command would otherwise lose settings such as PATH.
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert("KORAVEL_DATABASE_URL", _svc.database());
            cmd.setProcessEnvironment(environment);
        }
        cmd.start(serviceBinary(),
                  {"reset-password", QString::fromStdString(acc.email), "--data", _svc.dataDir() + "/data",
                   "--password-stdin"});
        QVERIFY(cmd.waitForStarted());
        // The newline ends the input and isn't part of the password: the sign-in below works
        // without it. Closing the channel then gives the command its end of input.
        cmd.write("yeni-parola\n");
        cmd.closeWriteChannel();
        QVERIFY(cmd.waitForFinished(60000));
        QCOMPARE(cmd.exitCode(), 0);
        QVERIFY(!cmd.readAllStandardOutput().contains("yeni-parola"));  // never echoes the secret
        // The service kept running while the command changed its data, so it must see the new
        // password without a restart.
        EXPECT_STATUS(
            _api->post("/auth/login", {{"email", acc.email}, {"password", "yeni-parola"}, {"rememberMe", true}}), 200);
        EXPECT_STATUS(
            _api->post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}}), 401);
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}}), 401, "");
    }

    void deleteAccountChecksPasswordAndRemovesTheFarm()
    {
        auto acc = registerFarm(*_api, "delete");
        Api api(_svc.port());
        api.token = acc.accessToken;
        auto animal = createAnimal(api, "7");
        // A wrong password is a 403, since the session itself is valid. The animal read back below
        // shows that neither refusal deleted anything.
        EXPECT_ERROR(api.del("/auth/me", {{"password", "yanlış"}}), 403, "");
        EXPECT_ERROR(api.del("/auth/me", json::object()), 400, "password");
        EXPECT_STATUS(api.get("/animals/" + animal["id"].get<std::string>()), 200);

        auto gone = api.del("/auth/me", {{"password", acc.password}});
        QVERIFY2(gone.status >= 200 && gone.status < 300, gone.raw.c_str());
        EXPECT_ERROR(api.get("/animals"), 401, "");
        EXPECT_STATUS(
            _api->post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}}), 401);
        // The e-mail is free again, and the new farm starts empty.
        auto fresh = _api->post("/auth/register",
                                {{"username", "u"},
                                 {"farmName", "F"},
                                 {"email", acc.email},
                                 {"password", acc.password},
                                 {"rememberMe", true}});
        EXPECT_STATUS(fresh, 201);
        api.token = fresh.body["accessToken"];
        // Animal "7" belonged to the deleted farm. A total of 0 shows that the new account with
        // the same e-mail didn't inherit it.
        QCOMPARE(api.get("/animals").body["total"].get<int>(), 0);
    }

    void signingKeyIsOwnerOnly()
    {
        QFileInfo key(_svc.dataDir() + "/data/signing.key");
        QVERIFY(key.exists());
        // The mask keeps just the read and write bits of group and others; an empty result means
        // that none is set. The owner's bits aren't compared.
        QCOMPARE(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // No secret reaches the output.
        QFile log(_svc.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Qt Test runs the slots in order of declaration, so in a full run this text covers the
        // tests above. Run alone, it holds little more than the start-up.
        QByteArray text = log.readAll() + _svc.output().toUtf8();
        QVERIFY(!text.contains("parola123"));
        // JSON that starts with {" and a letter begins with "eyJ" in Base64, so this finds any
        // JSON Web Token.
        QVERIFY(!text.contains("eyJ"));
    }

    void accessTokensExpire()
    {
        ServiceProcess shortLived;
        // exp is in whole seconds: a 2-second token lives at least 1 second.
        QVERIFY(shortLived.start({"--quiet", "--access-token-ttl", "2"}));
        Api api(shortLived.port());
        auto acc = registerFarm(api, "expiry");
        api.token = acc.accessToken;
        EXPECT_STATUS(api.get("/animals"), 200);
        // Longer than the 2-second lifetime plus a full second of rounding, so the token is over
        // wherever in a second it was issued.
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
        EXPECT_ERROR(api.get("/animals"), 401, "");
        // The renewal goes through an Api without a token, so the expired one isn't sent along.
        // The refresh token must outlive the access token.
        Api anonymous(shortLived.port());
        auto renewed = anonymous.post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_STATUS(renewed, 200);
        api.token = renewed.body["accessToken"];
        EXPECT_STATUS(api.get("/animals"), 200);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
