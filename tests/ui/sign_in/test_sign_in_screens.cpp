// The sign-in, registration and reset screens as the user drives them: what is sent, what is shown.
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"
#include "http_stub.h"
#include "memory_secure_store.h"
#include "screens/sign_in/forgot_password_screen.h"
#include "screens/sign_in/local_reset_screen.h"
#include "screens/sign_in/login_screen.h"
#include "screens/sign_in/register_screen.h"
#include "screens/sign_in/reset_code_screen.h"
#include "screens/sign_in/sign_in_parts.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/text_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// What a screen passed to its session callback. The call count tells "never called" (0, with the
// other fields at their defaults) from a handover with empty values.
struct Handed {
    QString access;
    std::optional<QString> refresh;
    bool rememberMe = false;
    QString email;
    int calls = 0;
};

// A window with a page stack whose first page is the sign-in screen.
struct SignIn {
    // The order of the members matters. Each is built from those above it: the preferences from
    // the folder, the store from both stores, the client from the stub's origin. Destruction runs
    // backwards, so the window takes its pages down while the client and the stores still exist.
    QTemporaryDir dir;
    HttpStub stub;
    MemorySecureStore secure;
    PreferencesStore prefs{dir.filePath(QStringLiteral("p.ini"))};
    SessionStore store{secure, prefs};
    ApiClient api{stub.origin()};
    QWidget window;
    // The window is its parent and deletes it together with its pages; this pointer does not own
    // it.
    PageStack* stack = new PageStack(&window);
    LoginScreen* screen = nullptr;
    Handed loggedIn, registered;

    // `localDataDir`: local mode, with the local service's data folder.
    explicit SignIn(const QString& lastEmail = {}, std::optional<QString> localDataDir = std::nullopt)
    {
        // Put in place before the screen is built, because the screen asks the store for the last
        // address. Without an address no entry is made at all.
        if (!lastEmail.isEmpty()) secure.values.insert(SessionStore::kLastEmail(), lastEmail);
        window.resize(1100, 800);
        stack->resize(1100, 800);
        // Sign-in and registration get separate records, so a test can see which of the two handed
        // over the session, and that the other did not.
        screen = new LoginScreen(api, store, record(loggedIn), record(registered), localDataDir);
        stack->setFirstPage(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();  // lets the layouts give the buttons their size
    }

    // Makes a session callback that writes its arguments into the given record. The record is
    // captured by reference and so has to outlive the calls.
    static SessionStarted record(Handed& into)
    {
        return
            [&into](QString access, std::optional<QString> refresh, bool rememberMe, QString email) -> QCoro::Task<> {
                // The right side is built in full before it is assigned, so calls + 1 still reads
                // the old count: the first call turns 0 into 1.
                into = {access, refresh, rememberMe, email, into.calls + 1};
                // The outer lambda is no coroutine: it records at once, whether or not the task is
                // awaited. The inner one is, and it captures nothing, so its task does not depend
                // on a closure that may be gone by the time it runs.
                return []() -> QCoro::Task<> { co_return; }();
            };
    }

    QWidget* top() const { return stack->top(); }
};

// Clicks as a user would, once pending layouts have given the button its place.
void press(QWidget* root, const QString& name)
{
    QCoreApplication::processEvents();
    clickNamed(root, name);
}

void fillLogin(QWidget* root, const QString& email, const QString& password)
{
    typeInto(root, QStringLiteral("emailField"), email);
    typeInto(root, QStringLiteral("passwordField"), password);
}

// The text of a label as the user would see it. A missing, a hidden and a blank label all give an
// empty string, so comparing with QString() means "nothing is shown". Notes such as loginNotice
// are read with it as well as errors.
QString errorShown(QWidget* root, const QString& name)
{
    auto* label = findNamed<QLabel>(root, name);
    return label && label->isVisible() ? label->text() : QString();
}

// The line under an input belongs to the TextField around it, so this goes from the inner
// QLineEdit to its direct parent. It gives null for an unknown name or another kind of parent;
// callers use the result unchecked, so the name must exist on the page.
TextField* fieldOf(QWidget* root, const QString& inputName)
{
    auto* input = findNamed<QLineEdit>(root, inputName);
    return input ? qobject_cast<TextField*>(input->parentWidget()) : nullptr;
}

// Shared by the key file and expectedSignature(). A matching signature therefore shows that the
// app signed with the key it read from the folder.
const QByteArray kLocalKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// The local service's data folder with its proof key, mode 0600 (or as given).
void writeLocalKey(const QString& dir, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile key(dir + QStringLiteral("/local-proof.key"));
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.write(kLocalKey);
    // Closing writes the bytes out before the mode is set. The mode is set explicitly because the
    // one a new file gets depends on the process's umask.
    key.close();
    QVERIFY(key.setPermissions(permissions));
}

// Computed here independently of the app's code.
QByteArray expectedSignature(const QByteArray& email, qint64 issuedAt, const QByteArray& password)
{
    // Four parts joined by line feeds, with none at the end: the fixed tag, the e-mail, the time
    // as decimal seconds, and the SHA-256 of the password in hex. The password itself is not in
    // the message. The result is an HMAC-SHA256 in lower-case hex, 64 characters long.
    const QByteArray message = "koravel-local-reset\n" + email + "\n" + QByteArray::number(issuedAt) + "\n" +
        QCryptographicHash::hash(password, QCryptographicHash::Sha256).toHex();
    return QMessageAuthenticationCode::hash(message, kLocalKey, QCryptographicHash::Sha256).toHex();
}

// Works for both the local reset page and the code page, since they give their two password inputs
// the same names.
void fillNewPassword(QWidget* page, const QString& password, const QString& again)
{
    typeInto(page, QStringLiteral("newPasswordField"), password);
    typeInto(page, QStringLiteral("newPasswordAgainField"), again);
}

}  // namespace

// Each test builds its own SignIn, so the stub's answers, the stores and the page stack start
// afresh. A test fills fields by object name, presses, waits for a state that marks the end of the
// attempt, and then compares the request sent with what is shown.
class SignInScreensTest : public QObject {
    Q_OBJECT
private slots:
    void loginHandsTheTrimmedEmailAndTheUntouchedPassword();
    void loginFailuresShowTheirMessage_data();
    void loginFailuresShowTheirMessage();
    void resetSuggestionLastsOneAttempt();
    void loginValidatesBeforeSending();
    void loginIsBusyWhileWaiting();
    void eyeButtonTogglesMaskingAndTooltip();
    void lastEmailFillsOnlyAnEmptyField();
    void registrationRules_data();
    void registrationRules();
    void registrationSendsTrimmedValuesAndHandsTheSession();
    void registrationFailureShowsTheServiceMessage();
    void resetPageStartsWithTheTrimmedEmail();
    void resetPageButtonStates();
    void resetPageFailureLetsTheUserRetry();
    void localResetSignsAndReturnsToSignIn();
    void localResetFailuresSaySo_data();
    void localResetFailuresSaySo();
    void noMailAnswerIsShownAsItIs();
    void mailedCodeMovesToTheCodeStep();
    void codeStepFromTheStart();
    void codeStepFailuresSaySo_data();
    void codeStepFailuresSaySo();
};

void SignInScreensTest::loginHandsTheTrimmedEmailAndTheUntouchedPassword()
{
    SignIn s;
    s.stub.on("POST", "/auth/login", StubResponse::json(200, {{"accessToken", "a1"}, {"refreshToken", "r1"}}));
    fillLogin(s.screen, QStringLiteral("  ciftci@koy.tr "), QStringLiteral(" gizli "));
    findNamed<QCheckBox>(s.screen, QStringLiteral("rememberMeBox"))->setChecked(false);
    QTest::keyClick(findNamed<QLineEdit>(s.screen, QStringLiteral("passwordField")), Qt::Key_Return);  // Enter submits
    QVERIFY(waitUntil([&] { return s.loggedIn.calls == 1; }));
    QCOMPARE(s.stub.requests().first().json(),
             json({{"email", "ciftci@koy.tr"}, {"password", " gizli "}, {"rememberMe", false}}));
    QCOMPARE(s.loggedIn.access, QStringLiteral("a1"));
    QCOMPARE(s.loggedIn.refresh, std::optional<QString>(QStringLiteral("r1")));
    QCOMPARE(s.loggedIn.email, QStringLiteral("ciftci@koy.tr"));
    QVERIFY(!s.loggedIn.rememberMe);
    // The session is handed over while the attempt may still be finishing, so the error line is
    // read only once the screen is idle again.
    QVERIFY(waitUntil([&] { return !s.screen->busy(); }));
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginError")), QString());
}

void SignInScreensTest::loginFailuresShowTheirMessage_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("resetButton");
    // The answer's message may be a list; its two sentences are shown joined by a space.
    QTest::newRow("401 list message") << StubResponse::json(401, {{"message", {"Şifre yanlış.", "Tekrar deneyin."}}})
                                      << "Şifre yanlış. Tekrar deneyin." << false;
    // A body that is not JSON has no message to show, so the screen falls back to its own text for
    // a refused sign-in and does not show the raw "Unauthorized".
    QTest::newRow("401 not JSON") << StubResponse::text(401, "Unauthorized") << "E-posta veya şifre hatalı" << false;
    // The reset button depends on this flag in the answer, not on the status: the first two rows
    // are 401 as well and leave it hidden.
    QTest::newRow("401 reset suggested") << StubResponse::json(
                                                401, {{"message", "Üç kez yanlış."}, {"passwordResetSuggested", true}})
                                         << "Üç kez yanlış." << true;
    QTest::newRow("service error without prefix")
        << StubResponse::json(429, {{"message", "Çok fazla deneme. Biraz sonra tekrar deneyin."}})
        << "Çok fazla deneme. Biraz sonra tekrar deneyin." << false;
    // The connection ends without an answer, so there is no status and no message, and the text
    // comes from the app.
    QTest::newRow("unreachable") << StubResponse::dropped()
                                 << "Sunucuya ulaşılamıyor. İnternetiniz varsa sunucu geçici olarak kapalı olabilir; "
                                    "birazdan tekrar deneyin."
                                 << false;
}

void SignInScreensTest::loginFailuresShowTheirMessage()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, shown);
    QFETCH(bool, resetButton);
    SignIn s;
    s.stub.on("POST", "/auth/login", answer);
    fillLogin(s.screen, QStringLiteral("a@b.c"), QStringLiteral("x"));
    press(s.screen, QStringLiteral("loginButton"));
    // Being idle proves nothing by itself, as the screen is idle before the attempt too. With a
    // recorded request as the second condition, the wait ends after the answer has been handled.
    QVERIFY(waitUntil([&] { return !s.stub.requests().isEmpty() && !s.screen->busy(); }));
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginError")), shown);
    QCOMPARE(findNamed<QPushButton>(s.screen, QStringLiteral("resetByMailButton"))->isVisible(), resetButton);
    QCOMPARE(s.loggedIn.calls, 0);
    QVERIFY(findNamed<QPushButton>(s.screen, QStringLiteral("loginButton"))->isEnabled());
}

void SignInScreensTest::resetSuggestionLastsOneAttempt()
{
    SignIn s;
    // The answers depend on the attempt: the first and third suggest a reset, the second does not.
    // The second also comes 150 ms late, which leaves time to look at the screen while that
    // attempt is still running.
    int attempt = 0;
    s.stub.setHandler([&attempt](const StubRequest&) -> std::optional<StubResponse> {
        ++attempt;
        if (attempt == 2) return StubResponse::json(401, {{"message", "Y"}}).delayed(150);
        return StubResponse::json(401, {{"message", "X"}, {"passwordResetSuggested", true}});
    });
    fillLogin(s.screen, QStringLiteral(" a@b.c "), QStringLiteral("x"));
    press(s.screen, QStringLiteral("loginButton"));
    // Fetched once and used for all three attempts, so the screen has to hide and show this same
    // button rather than build a new one.
    auto* reset = findNamed<QPushButton>(s.screen, QStringLiteral("resetByMailButton"));
    QVERIFY(waitUntil([&] { return reset->isVisible(); }));
    QCOMPARE(reset->text(), QStringLiteral("Şifremi e-posta ile sıfırla"));

    press(s.screen, QStringLiteral("loginButton"));
    QVERIFY(!reset->isVisible());  // hidden as soon as the next attempt starts
    // The first attempt's message goes at the same moment as the button, before the second answer
    // is there.
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginError")), QString());
    QVERIFY(waitUntil([&] { return !s.screen->busy(); }));
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginError")), QStringLiteral("Y"));
    QVERIFY(!reset->isVisible());

    // The reset button opens the reset page with the trimmed address.
    press(s.screen, QStringLiteral("loginButton"));
    QVERIFY(waitUntil([&] { return reset->isVisible(); }));
    press(s.screen, QStringLiteral("resetByMailButton"));
    QCOMPARE(s.top()->objectName(), QStringLiteral("forgotPasswordScreen"));
    QCOMPARE(textOf(s.top(), QStringLiteral("resetEmailField")), QStringLiteral("a@b.c"));
}

void SignInScreensTest::loginValidatesBeforeSending()
{
    SignIn s;
    // Three spaces count as no e-mail once trimmed. Both fields report their error after one
    // press, so the check does not stop at the first bad field.
    fillLogin(s.screen, QStringLiteral("   "), QString());
    press(s.screen, QStringLiteral("loginButton"));
    QCOMPARE(fieldOf(s.screen, QStringLiteral("emailField"))->helperText(), QStringLiteral("E-posta gerekli"));
    QCOMPARE(fieldOf(s.screen, QStringLiteral("passwordField"))->helperText(), QStringLiteral("Şifre gerekli"));
    // A password of spaces is a password: only the e-mail is trimmed.
    fillLogin(s.screen, QStringLiteral("a@b.c"), QStringLiteral("   "));
    // The route gets its answer only now; the press above must not have needed one.
    s.stub.on("POST", "/auth/login", StubResponse::json(200, {{"accessToken", "a"}}));
    press(s.screen, QStringLiteral("loginButton"));
    QVERIFY(waitUntil([&] { return s.loggedIn.calls == 1; }));
    // The error from the refused press has to be gone once the same field passes.
    QCOMPARE(fieldOf(s.screen, QStringLiteral("passwordField"))->helperText(), QString());
}

void SignInScreensTest::loginIsBusyWhileWaiting()
{
    SignIn s;
    // A refusal keeps the sign-in screen in place, so its return to the idle state can be checked
    // too; the 200 ms leave room for the checks made while it waits.
    s.stub.on("POST", "/auth/login", StubResponse::json(401, {{"message", "Hayır."}}).delayed(200));
    fillLogin(s.screen, QStringLiteral("a@b.c"), QStringLiteral("x"));
    press(s.screen, QStringLiteral("loginButton"));
    auto* button = findNamed<QPushButton>(s.screen, QStringLiteral("loginButton"));
    // Read right after the click, so the screen must turn busy before control returns to the event
    // loop.
    QCOMPARE(button->text(), QStringLiteral("Giriş yapılıyor…"));
    QVERIFY(!button->isEnabled());
    // The other ways on are closed as well, so the user can't leave for another page or change
    // "remember me" during the attempt.
    for (const char* name : {"rememberMeBox", "forgotPasswordButton", "openRegisterButton"})
        QVERIFY2(!findNamed<QWidget>(s.screen, QString::fromLatin1(name))->isEnabled(), name);
    QVERIFY(waitUntil([&] { return !s.screen->busy(); }));
    QCOMPARE(button->text(), QStringLiteral("Giriş Yap"));
    QVERIFY(button->isEnabled());
    QCOMPARE(s.stub.requests().size(), 1);
}

void SignInScreensTest::eyeButtonTogglesMaskingAndTooltip()
{
    SignIn s;
    auto* password = findNamed<QLineEdit>(s.screen, QStringLiteral("passwordField"));
    auto* eye = findNamed<QAbstractButton>(s.screen, QStringLiteral("passwordVisibilityButton"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Şifreyi göster"));
    // The tooltip names what the next click does, not the present state: with the password
    // readable it offers to hide it.
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QStringLiteral("Şifreyi gizle"));

    // On the registration page one eye serves both password fields.
    press(s.screen, QStringLiteral("openRegisterButton"));
    QWidget* page = s.top();
    auto* again = findNamed<QLineEdit>(page, QStringLiteral("registerPasswordAgainField"));
    QCOMPARE(again->echoMode(), QLineEdit::Password);
    QTest::mouseClick(findNamed<QAbstractButton>(page, QStringLiteral("registerPasswordVisibilityButton")),
                      Qt::LeftButton);
    QCOMPARE(again->echoMode(), QLineEdit::Normal);
    QCOMPARE(findNamed<QLineEdit>(page, QStringLiteral("registerPasswordField"))->echoMode(), QLineEdit::Normal);
}

void SignInScreensTest::lastEmailFillsOnlyAnEmptyField()
{
    SignIn remembered(QStringLiteral("eski@koy.tr"));
    // The stored address is read asynchronously and may arrive after the constructor has returned,
    // hence the wait.
    QVERIFY(waitUntil([&] { return textOf(remembered.screen, QStringLiteral("emailField")) == "eski@koy.tr"; }));

    // Typed before the store answered: the typing wins.
    SignIn typing(QStringLiteral("eski@koy.tr"));
    findNamed<QLineEdit>(typing.screen, QStringLiteral("emailField"))->setText(QStringLiteral("yeni@koy.tr"));
    // Leaves time for a late answer from the store to overwrite the typed address, which is the
    // mistake this part would catch.
    QTest::qWait(50);
    QCOMPARE(textOf(typing.screen, QStringLiteral("emailField")), QStringLiteral("yeni@koy.tr"));
}

void SignInScreensTest::registrationRules_data()
{
    // Both lists follow the order of the fields on the page; "ok" marks a field without an error.
    QTest::addColumn<QStringList>("values");  // user, farm, e-mail, password, again
    QTest::addColumn<QStringList>("errors");
    const QString ok;
    // The repeated password has no error here: two empty passwords are equal, so only the length
    // rule of the first one speaks. The user name is a single space and counts as missing.
    QTest::newRow("all empty") << QStringList{" ", "", "", "", ""}
                               << QStringList{"Kullanıcı adı gerekli", "Çiftlik adı gerekli", "E-posta gerekli",
                                              "Şifre en az 6 karakter olmalı", ok};
    // The e-mail rule asks for an at sign and a dot somewhere in the text. "ali@koy" lacks the dot
    // and fails, while ".x@" in the next row has both and passes, whatever their order.
    QTest::newRow("at sign without dot") << QStringList{"a", "b", "ali@koy", "123456", "123456"}
                                         << QStringList{ok, ok, "Geçerli bir e-posta adresi girin", ok, ok};
    QTest::newRow("dot and at anywhere pass")
        << QStringList{"a", "b", ".x@", "123456", "123456"} << QStringList{ok, ok, ok, ok, ok};
    // Five characters are one short of six. The two entries match, so the second field stays
    // without an error.
    QTest::newRow("five characters") << QStringList{"a", "b", "a@b.c", "12345", "12345"}
                                     << QStringList{ok, ok, ok, "Şifre en az 6 karakter olmalı", ok};
    QTest::newRow("six spaces pass the length rule")
        << QStringList{"a", "b", "a@b.c", "      ", "      "} << QStringList{ok, ok, ok, ok, ok};
    // Both are seven characters long, so length is not at issue; they differ in the last digit,
    // and the error goes to the second field.
    QTest::newRow("mismatch") << QStringList{"a", "b", "a@b.c", "1234567", "1234568"}
                              << QStringList{ok, ok, ok, ok, "Şifreler eşleşmiyor"};
}

void SignInScreensTest::registrationRules()
{
    QFETCH(QStringList, values);
    QFETCH(QStringList, errors);
    SignIn s;
    s.stub.on("POST", "/auth/register", StubResponse::json(201, {{"accessToken", "a"}}));
    press(s.screen, QStringLiteral("openRegisterButton"));
    QWidget* page = s.top();
    QCOMPARE(page->objectName(), QStringLiteral("registerScreen"));
    const QStringList names{"usernameField", "farmNameField", "registerEmailField", "registerPasswordField",
                            "registerPasswordAgainField"};
    // Sets the text directly instead of typing it, then goes through the fields by index, which
    // ties each name to its value and its expected error.
    for (int i = 0; i < names.size(); ++i) findNamed<QLineEdit>(page, names.at(i))->setText(values.at(i));
    press(page, QStringLiteral("registerButton"));
    for (int i = 0; i < names.size(); ++i) {
        const QString shown = fieldOf(page, names.at(i))->helperText();
        // The password field (index 3) shows a hint on the same line when it has no error, so an
        // "ok" there means the hint text and not an empty line.
        const QString expected = errors.at(i).isEmpty() && i == 3 ? QStringLiteral("En az 6 karakter") : errors.at(i);
        QCOMPARE(shown, expected);
    }
    const bool valid = std::all_of(errors.begin(), errors.end(), [](const QString& e) { return e.isEmpty(); });
    // A valid row needs time for its request to arrive. A refused one gets a short pause too, so
    // that a request sent by mistake would be counted.
    QTest::qWait(valid ? 100 : 20);
    QCOMPARE(s.stub.requests().size(), valid ? 1 : 0);
}

void SignInScreensTest::registrationSendsTrimmedValuesAndHandsTheSession()
{
    SignIn s;
    s.stub.on("POST", "/auth/register", StubResponse::json(201, {{"accessToken", "a9"}, {"refreshToken", "r9"}}));
    press(s.screen, QStringLiteral("openRegisterButton"));
    QWidget* page = s.top();
    // Typed keys are ASCII only in QTest; the Turkish letters arrive as a paste would.
    findNamed<QLineEdit>(page, QStringLiteral("usernameField"))->setText(QStringLiteral(" Ayşe "));
    findNamed<QLineEdit>(page, QStringLiteral("farmNameField"))->setText(QStringLiteral(" Yayla Çiftliği "));
    typeInto(page, QStringLiteral("registerEmailField"), QStringLiteral(" ayse@yayla.tr "));
    typeInto(page, QStringLiteral("registerPasswordField"), QStringLiteral(" 123456 "));
    typeInto(page, QStringLiteral("registerPasswordAgainField"), QStringLiteral(" 123456 "));
    // Enter in the last field submits the form, with no click on the button.
    QTest::keyClick(findNamed<QLineEdit>(page, QStringLiteral("registerPasswordAgainField")), Qt::Key_Return);
    QVERIFY(waitUntil([&] { return s.registered.calls == 1; }));
    // The names and the e-mail are trimmed, but the password keeps its spaces: " 123456 " goes out
    // with eight characters. rememberMe is true although nothing on the page was ticked.
    QCOMPARE(s.stub.requests().first().json(),
             json({{"username", "Ayşe"},
                   {"farmName", "Yayla Çiftliği"},
                   {"email", "ayse@yayla.tr"},
                   {"password", " 123456 "},
                   {"rememberMe", true}}));
    QCOMPARE(s.registered.access, QStringLiteral("a9"));
    QCOMPARE(s.registered.email, QStringLiteral("ayse@yayla.tr"));
    QVERIFY(s.registered.rememberMe);
    // The new session goes through the registration callback alone; the sign-in callback must stay
    // unused.
    QCOMPARE(s.loggedIn.calls, 0);
}

void SignInScreensTest::registrationFailureShowsTheServiceMessage()
{
    SignIn s;
    s.stub.on("POST", "/auth/register",
              StubResponse::json(409, {{"message", "Bu e-posta ile kayıtlı bir hesap var."}}).delayed(150));
    press(s.screen, QStringLiteral("openRegisterButton"));
    // The concrete type is needed for busy(), and the cast also proves which page was opened.
    auto* page = qobject_cast<RegisterScreen*>(s.top());
    QVERIFY(page);
    const QStringList values{"a", "b", "a@b.c", "123456", "123456"};
    const QStringList names{"usernameField", "farmNameField", "registerEmailField", "registerPasswordField",
                            "registerPasswordAgainField"};
    for (int i = 0; i < names.size(); ++i) findNamed<QLineEdit>(page, names.at(i))->setText(values.at(i));
    press(page, QStringLiteral("registerButton"));
    auto* button = findNamed<QPushButton>(page, QStringLiteral("registerButton"));
    // The answer is 150 ms away, so these two checks see the page in its waiting state: another
    // label, and no way back until the attempt is over.
    QCOMPARE(button->text(), QStringLiteral("Hesap oluşturuluyor…"));
    QVERIFY(!findNamed<QPushButton>(page, QStringLiteral("haveAccountButton"))->isEnabled());
    QVERIFY(waitUntil([&] { return !page->busy(); }));
    QCOMPARE(errorShown(page, QStringLiteral("registerError")),
             QStringLiteral("Bu e-posta ile kayıtlı bir hesap var."));
    QCOMPARE(button->text(), QStringLiteral("Hesap Oluştur"));
    // "Zaten hesabım var" returns to the sign-in screen.
    press(page, QStringLiteral("haveAccountButton"));
    // Depth 1 means the registration page was closed, not that a second sign-in screen was put on
    // top of it.
    QCOMPARE(s.stack->depth(), 1);
}

void SignInScreensTest::resetPageStartsWithTheTrimmedEmail()
{
    SignIn s;
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral("  ali@koy.tr  "));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    QCOMPARE(textOf(s.top(), QStringLiteral("resetEmailField")), QStringLiteral("ali@koy.tr"));
}

void SignInScreensTest::resetPageButtonStates()
{
    SignIn s;
    // The answer has neither a message nor a word about mail, so what the page says afterwards
    // must be its own text. The delay keeps the sending state visible for a moment.
    s.stub.on("POST", "/auth/forgot-password", StubResponse::json(200, json::object()).delayed(150));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* page = qobject_cast<ForgotPasswordScreen*>(s.top());
    QVERIFY(page);
    // One button takes three roles in turn: it sends the request, is disabled while that runs, and
    // afterwards closes the page. The last press below must therefore not send a second request.
    auto* button = findNamed<QPushButton>(page, QStringLiteral("resetButton"));
    QCOMPARE(button->text(), QStringLiteral("Sıfırlama Kodu Gönder"));

    press(page, QStringLiteral("resetButton"));  // empty field
    QCOMPARE(fieldOf(page, QStringLiteral("resetEmailField"))->helperText(), QStringLiteral("E-posta gerekli"));
    QVERIFY(s.stub.requests().isEmpty());

    typeInto(page, QStringLiteral("resetEmailField"), QStringLiteral(" ali@koy.tr "));
    QTest::keyClick(findNamed<QLineEdit>(page, QStringLiteral("resetEmailField")), Qt::Key_Return);
    QCOMPARE(button->text(), QStringLiteral("Gönderiliyor…"));
    QVERIFY(!button->isEnabled());

    QVERIFY(waitUntil([&] { return !page->busy(); }));
    QCOMPARE(s.stub.requests().first().json(), json({{"email", "ali@koy.tr"}}));
    QCOMPARE(button->text(), QStringLiteral("Girişe Dön"));
    QVERIFY(button->isEnabled());
    // An answer that does not say a code was mailed promises none.
    QCOMPARE(errorShown(page, QStringLiteral("resetSentMessage")), AuthOperations::noMailMessage());
    QCOMPARE(errorShown(page, QStringLiteral("resetSentHelp")), QString());
    // The help line is hidden after this answer, so its wording is checked through the static text
    // instead of the label.
    QVERIFY(ForgotPasswordScreen::sentHelpText().contains(QStringLiteral("\"Spam değil\"")));
    // Once the request is done the address is locked, so the page can't show a different one from
    // that which was asked for.
    QVERIFY(!findNamed<QLineEdit>(page, QStringLiteral("resetEmailField"))->isEnabled());

    press(page, QStringLiteral("resetButton"));  // "Girişe Dön" closes the page
    QCOMPARE(s.stack->depth(), 1);
    QCOMPARE(s.stub.requests().size(), 1);
}

void SignInScreensTest::resetPageFailureLetsTheUserRetry()
{
    SignIn s;
    // Two answers for the same route are used up in order: the first request gets the 500, the
    // retry gets the 200.
    s.stub.on("POST", "/auth/forgot-password",
              StubResponse::json(500, {{"message", "Posta sunucusu yanıt vermiyor."}}));
    s.stub.on("POST", "/auth/forgot-password", StubResponse::json(200, {{"message", "Bağlantı gönderildi."}}));
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral("ali@koy.tr"));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* page = qobject_cast<ForgotPasswordScreen*>(s.top());
    press(page, QStringLiteral("resetButton"));
    QVERIFY(waitUntil([&] { return !s.stub.requests().isEmpty() && !page->busy(); }));
    QCOMPARE(errorShown(page, QStringLiteral("resetError")), QStringLiteral("Posta sunucusu yanıt vermiyor."));
    // After a failure the button keeps its sending role; it turns into the way back only after
    // success.
    QCOMPARE(textOf(page, QStringLiteral("resetButton")), QStringLiteral("Sıfırlama Kodu Gönder"));
    QVERIFY(findNamed<QLineEdit>(page, QStringLiteral("resetEmailField"))->isEnabled());

    press(page, QStringLiteral("resetButton"));
    // The earlier condition would no longer do, because the first attempt has already left a
    // request in the stub. The sent message exists only after the retry succeeds.
    QVERIFY(waitUntil([&] { return page->sentMessage().has_value(); }));
    QCOMPARE(errorShown(page, QStringLiteral("resetError")), QString());
    QCOMPARE(errorShown(page, QStringLiteral("resetSentMessage")), QStringLiteral("Bağlantı gönderildi."));
}

void SignInScreensTest::localResetSignsAndReturnsToSignIn()
{
    QTemporaryDir data;
    writeLocalKey(data.path());
    // Giving the data folder puts the screen in local mode: the "forgot password" button then
    // opens the local reset page, and no mail is involved. The key was written before, so it is
    // there when the page needs it.
    SignIn s({}, data.path());
    s.stub.on("POST", "/auth/local-reset", StubResponse::text(204, ""));
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral(" ali@koy.tr "));
    // Typed so that its removal can be seen: after the change the old password must not be left in
    // the field.
    typeInto(s.screen, QStringLiteral("passwordField"), QStringLiteral("eski"));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* page = qobject_cast<LocalResetScreen*>(s.top());
    QVERIFY(page);
    QCOMPARE(textOf(page, QStringLiteral("localResetEmailField")), QStringLiteral("ali@koy.tr"));
    QCOMPARE(textOf(page, QStringLiteral("changePasswordButton")), QStringLiteral("Şifremi Değiştir"));
    fillNewPassword(page, QStringLiteral(" yeni şifre "), QStringLiteral(" yeni şifre "));
    // The app picks the time itself, so it can't be known exactly. It is held between this moment
    // and the moment of the check, in whole seconds, with both ends allowed.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QTest::keyClick(findNamed<QLineEdit>(page, QStringLiteral("newPasswordAgainField")), Qt::Key_Return);
    // Depth and notice are waited for together, since the page may close before the sign-in screen
    // has its note.
    QVERIFY(waitUntil([&] { return s.stack->depth() == 1 && s.screen->notice().has_value(); }));

    const json body = s.stub.requests("POST", "/auth/local-reset").first().json();
    QCOMPARE(body["email"], json("ali@koy.tr"));
    QCOMPARE(body["newPassword"], json(" yeni şifre "));  // exactly as typed
    const qint64 issuedAt = body["issuedAt"].get<qint64>();
    QVERIFY(issuedAt >= before && issuedAt <= QDateTime::currentSecsSinceEpoch());
    // Recomputed with the time found in the request, the trimmed e-mail and the password as typed,
    // spaces included. The letter outside ASCII goes into the hash as UTF-8 bytes.
    QCOMPARE(QByteArray::fromStdString(body["signature"].get<std::string>()),
             expectedSignature("ali@koy.tr", issuedAt, " yeni şifre "));
    // Back on the sign-in screen: the e-mail filled in, the old password gone, and the note.
    QCOMPARE(textOf(s.screen, QStringLiteral("emailField")), QStringLiteral("ali@koy.tr"));
    QCOMPARE(textOf(s.screen, QStringLiteral("passwordField")), QString());
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginNotice")),
             QStringLiteral("Şifreniz değiştirildi. Yeni şifrenizle giriş yapabilirsiniz."));
    // In local mode the mail route must stay untouched.
    QVERIFY(s.stub.requests("POST", "/auth/forgot-password").isEmpty());
}

void SignInScreensTest::localResetFailuresSaySo_data()
{
    QTest::addColumn<QString>("key");  // "private", "open to others", "missing"
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("shown");  // the error box, or the field's line when nothing was sent
    // Used in the rows where nothing may be sent. It would be a success if the request did go out,
    // so an error shown there can only come from the app's own check.
    const StubResponse ok = StubResponse::text(204, "");
    // The server's text is not shown bare: it follows a lead-in saying that the password could not
    // be changed.
    QTest::newRow("refused") << "private"
                             << StubResponse::json(400, {{"message", "E-posta veya imza geçersiz."}})
                             << "yeni-sifre" << "Şifre değiştirilemedi: E-posta veya imza geçersiz.";
    QTest::newRow("not found (a farm server)")
        << "private" << StubResponse::json(404, {{"message", "İstenen adres bulunamadı."}}) << "yeni-sifre"
        << "Şifre değiştirilemedi: İstenen adres bulunamadı.";
    QTest::newRow("no key") << "missing" << ok << "yeni-sifre" << LocalResetScreen::keyUnreadableMessage();
    // A key that others can read is refused even though its bytes are right, with the same message
    // as a missing one.
    QTest::newRow("key open to others") << "open to others" << ok << "yeni-sifre"
                                        << LocalResetScreen::keyUnreadableMessage();
    QTest::newRow("passwords differ") << "private" << ok << "başka-sifre" << "Şifreler eşleşmiyor";
}

void SignInScreensTest::localResetFailuresSaySo()
{
    QFETCH(QString, key);
    QFETCH(StubResponse, answer);
    QFETCH(QString, again);
    QFETCH(QString, shown);
    QTemporaryDir data;
    if (key == "private") writeLocalKey(data.path());
    // Owner read and write plus read for others, mode 0604: a single extra bit must be enough for
    // the refusal. The "missing" row matches neither condition, so its folder stays empty.
    if (key == "open to others") writeLocalKey(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    SignIn s({}, data.path());
    s.stub.on("POST", "/auth/local-reset", answer);
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral("ali@koy.tr"));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* page = qobject_cast<LocalResetScreen*>(s.top());
    QVERIFY(page);
    fillNewPassword(page, QStringLiteral("yeni-sifre"), again);
    press(page, QStringLiteral("changePasswordButton"));
    QVERIFY(waitUntil([&] { return !page->busy(); }));
    // Differing passwords are reported under the field, not in the error box, so there is no
    // error() to wait for and the test ends here.
    if (again != QStringLiteral("yeni-sifre")) {
        QCOMPARE(fieldOf(page, QStringLiteral("newPasswordAgainField"))->helperText(), shown);
        QVERIFY(s.stub.requests().isEmpty());
        return;
    }
    QVERIFY(waitUntil([&] { return page->error().has_value(); }));
    QCOMPARE(errorShown(page, QStringLiteral("localResetError")), shown);
    QCOMPARE(s.stack->top(), page);  // the farmer can try again
    // Without a usable key there is no signature, so the request must not go out; with one, the
    // refusal came from the server after one request.
    QCOMPARE(s.stub.requests().size(), key == "private" ? 1 : 0);
    QVERIFY(findNamed<QPushButton>(page, QStringLiteral("changePasswordButton"))->isEnabled());
}

void SignInScreensTest::noMailAnswerIsShownAsItIs()
{
    SignIn s;
    const QString noMail =
        QStringLiteral("Bu sunucu e-posta gönderemiyor. Şifrenizi sıfırlamak için sunucunun yöneticisine başvurun.");
    // mail is false although the status is 200: the request worked, but no code is on its way, and
    // the page has to go by that flag.
    s.stub.on("POST", "/auth/forgot-password",
              StubResponse::json(200, {{"message", noMail.toStdString()}, {"mail", false}}));
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral("ali@koy.tr"));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* page = qobject_cast<ForgotPasswordScreen*>(s.top());
    QVERIFY(page);
    // The way to the code step is open before a request is made and closes with this answer, as
    // checked further down.
    QVERIFY(findNamed<QPushButton>(page, QStringLiteral("codeStepButton"))->isVisible());
    press(page, QStringLiteral("resetButton"));
    QVERIFY(waitUntil([&] { return page->sentMessage().has_value(); }));
    QCOMPARE(errorShown(page, QStringLiteral("resetSentMessage")), noMail);
    // No mail promised: no spam hint, no code step, and the page stays.
    QCOMPARE(errorShown(page, QStringLiteral("resetSentHelp")), QString());
    QVERIFY(!findNamed<QPushButton>(page, QStringLiteral("codeStepButton"))->isVisible());
    // Runs what is still queued, so a page change that was wrongly scheduled would show in the
    // next check.
    QCoreApplication::processEvents();
    QCOMPARE(s.top(), page);
}

void SignInScreensTest::mailedCodeMovesToTheCodeStep()
{
    SignIn s;
    // With mail set to true the page moves on to the code step by itself, and the message goes
    // with it to be shown there.
    s.stub.on("POST", "/auth/forgot-password",
              StubResponse::json(200, {{"message", "Kod gönderildi. Kod 15 dakika geçerlidir."}, {"mail", true}}));
    s.stub.on("POST", "/auth/reset-password", StubResponse::text(204, ""));
    typeInto(s.screen, QStringLiteral("emailField"), QStringLiteral("ali@koy.tr"));
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    auto* request = qobject_cast<ForgotPasswordScreen*>(s.top());
    press(request, QStringLiteral("resetButton"));
    // The page is recognised by its type. It comes after the answer, so it must be waited for
    // before it is cast and used.
    QVERIFY(waitUntil([&] { return qobject_cast<ResetCodeScreen*>(s.top()) != nullptr; }));
    auto* step = qobject_cast<ResetCodeScreen*>(s.top());
    QCOMPARE(errorShown(step, QStringLiteral("resetCodeSentMessage")),
             QStringLiteral("Kod gönderildi. Kod 15 dakika geçerlidir."));
    QCOMPARE(errorShown(step, QStringLiteral("resetCodeIntro")),
             QStringLiteral("ali@koy.tr adresine gelen 6 haneli kodu ve yeni şifrenizi girin."));
    // The leading zero is deliberate: read as a number the code would become 12345. It has to stay
    // text up to the request, where it is compared as "012345".
    typeInto(step, QStringLiteral("resetCodeField"), QStringLiteral("012345"));
    fillNewPassword(step, QStringLiteral("yeni-sifre"), QStringLiteral("yeni-sifre"));
    press(step, QStringLiteral("changePasswordButton"));
    // Both reset pages close; the sign-in screen has the e-mail and the note.
    QVERIFY(waitUntil([&] { return s.stack->depth() == 1 && s.screen->notice().has_value(); }));
    QCOMPARE(s.stub.requests("POST", "/auth/reset-password").first().json(),
             json({{"email", "ali@koy.tr"}, {"code", "012345"}, {"newPassword", "yeni-sifre"}}));
    QCOMPARE(textOf(s.screen, QStringLiteral("emailField")), QStringLiteral("ali@koy.tr"));
    QCOMPARE(errorShown(s.screen, QStringLiteral("loginNotice")), passwordChangedMessage());
}

void SignInScreensTest::codeStepFromTheStart()
{
    SignIn s;
    press(s.screen, QStringLiteral("forgotPasswordButton"));
    // The pointer is kept for the whole test: at the end, Back has to lead to this same page and
    // not to a new one.
    auto* request = qobject_cast<ForgotPasswordScreen*>(s.top());
    QCOMPARE(textOf(request, QStringLiteral("codeStepButton")), QStringLiteral("Kod ile yeni şifre"));
    press(request, QStringLiteral("codeStepButton"));  // the code is for an e-mail: it must be there
    QCOMPARE(fieldOf(request, QStringLiteral("resetEmailField"))->helperText(), QStringLiteral("E-posta gerekli"));
    QCOMPARE(s.top(), request);

    typeInto(request, QStringLiteral("resetEmailField"), QStringLiteral("ali@koy.tr"));
    press(request, QStringLiteral("codeStepButton"));
    QVERIFY(waitUntil([&] { return qobject_cast<ResetCodeScreen*>(s.top()) != nullptr; }));
    auto* step = s.top();
    QVERIFY(!findNamed<QLabel>(step, QStringLiteral("resetCodeSentMessage")));  // nothing was sent now
    // Going to the code step asks the server for nothing; the user may have a code from an earlier
    // request.
    QVERIFY(s.stub.requests().isEmpty());
    // Letters do not go in; a short code is refused before anything is sent.
    typeInto(step, QStringLiteral("resetCodeField"), QStringLiteral("12ab3"));
    // The field drops the two letters while typing, so "12ab3" leaves "123". Three digits are too
    // few for a code of six, which the next press reports.
    QCOMPARE(textOf(step, QStringLiteral("resetCodeField")), QStringLiteral("123"));
    fillNewPassword(step, QStringLiteral("yeni-sifre"), QStringLiteral("yeni-sifre"));
    press(step, QStringLiteral("changePasswordButton"));
    QCOMPARE(fieldOf(step, QStringLiteral("resetCodeField"))->helperText(), QStringLiteral("Kod 6 haneli olmalı"));
    QVERIFY(s.stub.requests().isEmpty());
    // Back returns to the request page, which stays as it was.
    clickNamed(step, QStringLiteral("backButton"));
    // Compared by pointer: the request page was under the code step all the time and was not built
    // again.
    QVERIFY(waitUntil([&] { return s.top() == request; }));
}

void SignInScreensTest::codeStepFailuresSaySo_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("shown");
    // The answer names the field "code", yet the text is expected in the page's error box, behind
    // the same lead-in as on the local reset page.
    QTest::newRow("wrong or expired code")
        << StubResponse::json(400, {{"message", "Kod hatalı veya süresi dolmuş."}, {"field", "code"}})
        << "Şifre değiştirilemedi: Kod hatalı veya süresi dolmuş.";
    QTest::newRow("throttled")
        << StubResponse::json(429, {{"message", "Çok fazla başarısız giriş denemesi yapıldı. Lütfen 5 dakika sonra "
                                                "tekrar deneyin."}})
        << "Şifre değiştirilemedi: Çok fazla başarısız giriş denemesi yapıldı. Lütfen 5 dakika sonra tekrar "
           "deneyin.";
}

void SignInScreensTest::codeStepFailuresSaySo()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, shown);
    SignIn s;
    s.stub.on("POST", "/auth/reset-password", answer);
    // Built directly and pushed, without the request page before it. The missing last argument
    // stands for a step opened with no sent message.
    auto* step = new ResetCodeScreen(s.api, QStringLiteral("ali@koy.tr"), std::nullopt);
    s.stack->push(step);
    typeInto(step, QStringLiteral("resetCodeField"), QStringLiteral("123456"));
    fillNewPassword(step, QStringLiteral("yeni-sifre"), QStringLiteral("yeni-sifre"));
    press(step, QStringLiteral("changePasswordButton"));
    // The error is the sure sign that the refusal has been handled; nothing on the page is read
    // before it is there.
    QVERIFY(waitUntil([&] { return step->error().has_value(); }));
    QCOMPARE(errorShown(step, QStringLiteral("resetCodeError")), shown);
    // A refused code leaves the page open and its button back at the normal label, so the user can
    // correct the code and press again.
    QCOMPARE(s.top(), step);
    QCOMPARE(textOf(step, QStringLiteral("changePasswordButton")), QStringLiteral("Şifremi Değiştir"));
}

QTEST_MAIN(SignInScreensTest)
#include "test_sign_in_screens.moc"
