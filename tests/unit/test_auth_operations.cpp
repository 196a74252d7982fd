// The sign-in family of calls: what goes out, and how the login's own 401 and other failures read.
#include <QTest>

#include "core/api/api_client.h"
#include "core/api/errors.h"
#include "http_stub.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

// Each network test scripts one answer per method and path on an `HttpStub`, points an `ApiClient`
// at the stub's origin and runs a call from `api.auth()` to its end through `runTask`. `runTask`
// keeps the value or the error, so the checks can read the outcome as well as the requests the
// stub recorded. The `_data` slots fill tables, and Qt Test runs the slot of the same base name
// once for each row. Only `parseLoginFailure` works on a plain text body without a stub.
class AuthOperationsTest : public QObject {
    Q_OBJECT
private slots:
    void parseLoginFailure_data();
    void parseLoginFailure();
    void loginSendsTheTypedValuesWithoutAToken();
    void loginAnswered401RaisesTheLoginFailure();
    void loginOtherFailuresAreServiceErrors_data();
    void loginOtherFailuresAreServiceErrors();
    void registerSendsItsKeysInOrder();
    void forgotPasswordSentence_data();
    void forgotPasswordSentence();
};

void AuthOperationsTest::parseLoginFailure_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("resetSuggested");
    // Expected wherever the body gives no usable sentence: an empty text or list, another JSON
    // type, or no message at all.
    const QString fallback = QStringLiteral("E-posta veya şifre hatalı");
    QTest::newRow("text message") << R"({"message":"Hesap kilitli."})"
                                  << "Hesap kilitli." << false;
    QTest::newRow("list joined by one space") << R"({"message":["Şifre yanlış.","Tekrar deneyin."]})"
                                              << "Şifre yanlış. Tekrar deneyin." << false;
    QTest::newRow("empty text") << R"({"message":""})" << fallback << false;
    QTest::newRow("empty list") << R"({"message":[]})" << fallback << false;
    QTest::newRow("number") << R"({"message":5})" << fallback << false;
    QTest::newRow("absent") << R"({})" << fallback << false;
    QTest::newRow("reset suggested") << R"({"message":"Çok deneme.","passwordResetSuggested":true})"
                                     << "Çok deneme." << true;
    // The flag counts only as a JSON boolean. The row also has no message, so it expects the
    // fallback sentence.
    QTest::newRow("reset flag as text is not true") << R"({"passwordResetSuggested":"true"})" << fallback << false;
    // The last three rows hold no JSON object. Parsing must still return a failure with the
    // fallback sentence and not throw, as nothing around the call catches.
    QTest::newRow("not JSON") << "<html>401</html>" << fallback << false;
    QTest::newRow("JSON list") << R"(["a"])" << fallback << false;
    QTest::newRow("empty body") << "" << fallback << false;
}

void AuthOperationsTest::parseLoginFailure()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    QFETCH(bool, resetSuggested);
    // The `koravel::` prefix is needed: inside this class the bare name finds the test slot, which
    // takes no arguments.
    const LoginFailedException failure = koravel::parseLoginFailure(body);
    QCOMPARE(failure.textForm(), message);
    QCOMPARE(failure.passwordResetSuggested(), resetSuggested);
}

void AuthOperationsTest::loginSendsTheTypedValuesWithoutAToken()
{
    HttpStub stub;
    stub.on("POST", "/auth/login", StubResponse::json(200, {{"accessToken", "a1"}, {"refreshToken", "r1"}}));
    // The client starts with a token so that the empty `Authorization` check below proves
    // something; a client without one would have nothing to send.
    ApiClient api(stub.origin(), QStringLiteral("stale"));
    const auto result = runTask(api.auth().login(QStringLiteral("ciftci@koy.tr"), QStringLiteral("  gizli  "), false));
    // `QVERIFY2` leaves the test on failure, so a failed call prints its error text here and
    // `result.value` is not read.
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->token, QStringLiteral("a1"));
    QCOMPARE(result.value->refreshToken, std::optional<QString>(QStringLiteral("r1")));
    const StubRequest request = stub.requests().first();
    // The spaces around the password must go out untouched, since trimming would change what the
    // user typed. Both sides are parsed JSON, so this comparison ignores key order.
    QCOMPARE(request.json(), json({{"email", "ciftci@koy.tr"}, {"password", "  gizli  "}, {"rememberMe", false}}));
    QVERIFY(request.header("Authorization").isEmpty());
}

void AuthOperationsTest::loginAnswered401RaisesTheLoginFailure()
{
    HttpStub stub;
    stub.on("POST", "/auth/login",
            StubResponse::json(401, {{"message", "Hatalı giriş."}, {"passwordResetSuggested", true}}));
    ApiClient api(stub.origin());
    bool expiredCalled = false;
    // A renewal attempt would show up as a second request and an expired session as this flag, so
    // the last two checks watch both paths.
    api.onSessionExpired = [&] { expiredCalled = true; };
    const auto result = runTask(api.auth().login(QStringLiteral("a@b.c"), QStringLiteral("x"), true));
    QVERIFY(result.failedWith<LoginFailedException>());
    QCOMPARE(result.errorText(), QStringLiteral("Hatalı giriş."));
    // `failedWith` only tells the type. Reading the flag needs the exception object itself, so the
    // stored error is thrown again and caught by its type.
    try {
        std::rethrow_exception(result.error);
    } catch (const LoginFailedException& e) {
        QVERIFY(e.passwordResetSuggested());
    }
    // A wrong password is never a reason to renew a session.
    QCOMPARE(stub.requests().size(), 1);
    QVERIFY(!expiredCalled);
}

void AuthOperationsTest::loginOtherFailuresAreServiceErrors_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("errorText");
    // The service's sentence gets the `Exception: ` prefix here, whereas the login's own 401 reads
    // as the bare sentence.
    QTest::newRow("429") << StubResponse::json(429, {{"message", "Çok fazla deneme."}})
                         << "Exception: Çok fazla deneme.";
    // A 200 status is not enough: without `accessToken` the answer fails to decode, and the text
    // names the record, the field and the expected type.
    QTest::newRow("success without token") << StubResponse::json(200, {{"refreshToken", "r"}})
                                           << "FormatException: AuthResult kaydında \"accessToken\" alanı eksik ya da "
                                              "hatalı (beklenen: metin).";
}

void AuthOperationsTest::loginOtherFailuresAreServiceErrors()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, errorText);
    HttpStub stub;
    stub.on("POST", "/auth/login", answer);
    ApiClient api(stub.origin());
    const auto result = runTask(api.auth().login(QStringLiteral("a@b.c"), QStringLiteral("x"), true));
    QVERIFY(result.failed());
    // Without this check a `LoginFailedException` would also satisfy `failed()`.
    QVERIFY(!result.failedWith<LoginFailedException>());
    QCOMPARE(result.errorText(), errorText);
}

void AuthOperationsTest::registerSendsItsKeysInOrder()
{
    HttpStub stub;
    // A 201 counts as success, and the missing `refreshToken` must read as no value instead of a
    // decoding error.
    stub.on("POST", "/auth/register", StubResponse::json(201, {{"accessToken", "a2"}}));
    ApiClient api(stub.origin());
    const auto result = runTask(api.auth().registerAccount(QStringLiteral("e@f.g"), QStringLiteral("Yayla"),
                                                    QStringLiteral(" pw "), QStringLiteral("Ayşe")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->token, QStringLiteral("a2"));
    QCOMPARE(result.value->refreshToken, std::nullopt);
    // Raw bytes are compared because a default `nlohmann::json` object sorts its keys, so parsing
    // would lose the order under test. The bytes also show that the password keeps its spaces and
    // that `rememberMe` goes out as true although the caller passes no such argument.
    QCOMPARE(
        stub.requests().first().body,
        QByteArray(R"({"username":"Ayşe","farmName":"Yayla","email":"e@f.g","password":" pw ","rememberMe":true})"));

    HttpStub refusing;
    refusing.on("POST", "/auth/register", StubResponse::json(409, {{"message", "Bu e-posta kullanılıyor."}}));
    ApiClient refusedApi(refusing.origin());
    const auto refused = runTask(refusedApi.auth().registerAccount(QStringLiteral("e@f.g"), QStringLiteral("Y"),
                                                            QStringLiteral("pw"), QStringLiteral("A")));
    QCOMPARE(refused.errorText(), QStringLiteral("Exception: Bu e-posta kullanılıyor."));
}

void AuthOperationsTest::forgotPasswordSentence_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("mail");
    // Taking both sentences from `AuthOperations` lets the rows follow a change of wording.
    const QString sent = AuthOperations::defaultResetSentMessage();
    const QString noMail = AuthOperations::noMailMessage();
    QTest::newRow("mailed, with the service's sentence")
        << StubResponse::json(200, {{"message", "Gönderildi."}, {"mail", true}}) << "Gönderildi." << true;
    QTest::newRow("mailed, no sentence") << StubResponse::json(200, {{"mail", true}}) << sent << true;
    QTest::newRow("no mail, the service's sentence")
        << StubResponse::json(200, {{"message", "Yöneticiye başvurun."}, {"mail", false}}) << "Yöneticiye başvurun."
        << false;
    // Only an answer that says so promises a mail.
    QTest::newRow("no word about mail") << StubResponse::json(200, {{"message", "Tamam."}}) << "Tamam." << false;
    // The text "true" does not count as a promise of mail, so with no message the no-mail sentence
    // is expected.
    QTest::newRow("mail not a boolean") << StubResponse::json(200, {{"mail", "true"}}) << noMail << false;
    // A successful answer without a body must be read as an answer with no fields, not as a
    // decoding failure.
    QTest::newRow("empty body") << StubResponse::text(204, "") << noMail << false;
}

void AuthOperationsTest::forgotPasswordSentence()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, sentence);
    QFETCH(bool, mail);
    HttpStub stub;
    stub.on("POST", "/auth/forgot-password", answer);
    ApiClient api(stub.origin());
    const auto result = runTask(api.auth().forgotPassword(QStringLiteral("a@b.c")));
    QVERIFY2(!result.failed(), qPrintable(result.errorText()));
    QCOMPARE(result.value->message, sentence);
    QCOMPARE(result.value->mail, mail);
    QCOMPARE(stub.requests().first().json(), json({{"email", "a@b.c"}}));
    // The rows compare the default sentence with itself, so this check pins the part that tells
    // the user to expect a six-digit code.
    QVERIFY(AuthOperations::defaultResetSentMessage().contains(QStringLiteral("6 haneli bir sıfırlama kodu")));
}

// The `Q_OBJECT` class is defined in a .cpp file, so its moc output has to be included after the
// definition.
QTEST_GUILESS_MAIN(AuthOperationsTest)
#include "test_auth_operations.moc"
