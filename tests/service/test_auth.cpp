// Accounts and tokens against the running service.
#include "checks.h"

#include "core/models/auth_result.h"

#include <QFile>
#include <QFileInfo>

#include <thread>

using namespace koravel;
using namespace koravel::test;

class TestAuth : public QObject {
    Q_OBJECT
    ServiceProcess _svc;
    std::unique_ptr<Api> _api;

private slots:
    void initTestCase()
    {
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
        auto trimmed =
            _api->post("/auth/login", {{"email", "ayse@example.com"}, {"password", "boşluk"}, {"rememberMe", false}});
        EXPECT_STATUS(trimmed, 401);
    }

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
        EXPECT_ERROR(_api->postRaw("/auth/login", "{not json"), 400, "");
        EXPECT_ERROR(_api->postRaw("/auth/login", "[1,2]"), 400, "");
        EXPECT_ERROR(_api->postRaw("/auth/login", "\"\xff\xfe\""), 400, "");
    }

    void loginFailureSuggestsResetThenThrottles()
    {
        auto acc = registerFarm(*_api, "throttle");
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

    void refreshRotatesAndReuseRevokes()
    {
        auto acc = registerFarm(*_api, "rotate");
        Api api(_svc.port());
        api.token = acc.accessToken;
        EXPECT_STATUS(api.get("/animals/stats"), 200);

        auto first = _api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_STATUS(first, 200);
        READ_RECORD(renewed, AuthResult::fromJson, first.body);
        QVERIFY(renewed.refreshToken);
        const std::string rotated = renewed.refreshToken->toStdString();
        QVERIFY(rotated != acc.refreshToken);
        api.token = renewed.token.toStdString();
        EXPECT_STATUS(api.get("/animals/stats"), 200);

        auto second = _api->post("/auth/refresh", {{"refreshToken", rotated}});
        EXPECT_STATUS(second, 200);
        const std::string newest = second.body["refreshToken"];

        // The first token comes back: the whole session ends, the newest token and the access token too.
        auto reuse = _api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_ERROR(reuse, 401, "");
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", newest}}), 401, "");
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
        EXPECT_ERROR(_api->post("/auth/refresh", json::object()), 401, "");
    }

    void logoutRevokesTheRefreshToken()
    {
        auto acc = registerFarm(*_api, "logout");
        auto out = _api->post("/auth/logout", {{"refreshToken", acc.refreshToken}});
        QVERIFY(out.status >= 200 && out.status < 300);
        EXPECT_ERROR(_api->post("/auth/refresh", {{"refreshToken", acc.refreshToken}}), 401, "");
        Api api(_svc.port());
        api.token = acc.accessToken;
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
        QTest::newRow("tampered") << "TAMPER";
    }
    void tokensAreCheckedOnEveryCall()
    {
        QFETCH(QString, token);
        Api api(_svc.port());
        if (token == "TAMPER") {
            auto acc = registerFarm(*_api, "tamper");
            std::string t = acc.accessToken;
            t[t.size() - 3] = t[t.size() - 3] == 'A' ? 'B' : 'A';
            api.token = t;
        } else {
            api.token = token.toStdString();
        }
        EXPECT_ERROR(api.get("/animals"), 401, "");
        EXPECT_ERROR(api.get("/notifications"), 401, "");
    }

    void forgotPasswordNeverTells()
    {
        auto acc = registerFarm(*_api, "forgot");
        auto known = _api->post("/auth/forgot-password", {{"email", acc.email}});
        auto unknown = _api->post("/auth/forgot-password", {{"email", "kimse@example.com"}});
        EXPECT_STATUS(known, 200);
        EXPECT_STATUS(unknown, 200);
        QCOMPARE(known.raw, unknown.raw);
        QVERIFY(known.body["message"].is_string());
    }

    void resetPasswordCommand()
    {
        auto acc = registerFarm(*_api, "reset");
        QProcess cmd;
        cmd.start(serviceBinary(),
                  {"reset-password", QString::fromStdString(acc.email), "--data", _svc.dataDir() + "/data",
                   "--password-stdin"});
        QVERIFY(cmd.waitForStarted());
        cmd.write("yeni-parola\n");
        cmd.closeWriteChannel();
        QVERIFY(cmd.waitForFinished(60000));
        QCOMPARE(cmd.exitCode(), 0);
        QVERIFY(!cmd.readAllStandardOutput().contains("yeni-parola"));  // never echoes the secret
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
        QCOMPARE(api.get("/animals").body["total"].get<int>(), 0);
    }

    void signingKeyIsOwnerOnly()
    {
        QFileInfo key(_svc.dataDir() + "/data/signing.key");
        QVERIFY(key.exists());
        QCOMPARE(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // No secret reaches the output.
        QFile log(_svc.dataDir() + "/stderr.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QByteArray text = log.readAll() + _svc.output().toUtf8();
        QVERIFY(!text.contains("parola123"));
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
        std::this_thread::sleep_for(std::chrono::milliseconds(3100));
        EXPECT_ERROR(api.get("/animals"), 401, "");
        Api anonymous(shortLived.port());
        auto renewed = anonymous.post("/auth/refresh", {{"refreshToken", acc.refreshToken}});
        EXPECT_STATUS(renewed, 200);
        api.token = renewed.body["accessToken"];
        EXPECT_STATUS(api.get("/animals"), 200);
    }
};

QTEST_GUILESS_MAIN(TestAuth)
#include "test_auth.moc"
