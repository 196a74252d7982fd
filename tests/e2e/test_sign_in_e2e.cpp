// Against the real service: register, see the shell, sign out, fail and then succeed in signing in,
// restart into the kept session, and sign in with the remembered e-mail after the session ends.
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app_root.h"
#include "app_start.h"
#include "core/api/api_client.h"
#include "core/prefs.h"
#include "local_service.h"
#include "memory_secure_store.h"
#include "notifications/notifications_hub.h"
#include "screens/shell/root_branches.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// One account for the whole first test: registered, refused with a wrong password, signed in and
// remembered.
const QString kEmail = QStringLiteral("ayse@yayla.tr");
const QString kPassword = QStringLiteral("tarla-2024");

// The app as the host starts it, over the given secure store contents.
struct RunningApp {
    // Each RunningApp has a new folder and so new preferences; between two runs only the values
    // passed as `stored` carry over.
    QTemporaryDir dir;
    QWidget window;
    KoravelApp* root = nullptr;
    // Points into the store that the app has taken over, so it may be read only while the app is
    // alive.
    MemorySecureStore* secure = nullptr;

    // `localDataDir`: local mode, the service's data folder.
    RunningApp(const QString& origin, const QMap<QString, QString>& stored,
               std::optional<QString> localDataDir = std::nullopt)
    {
        window.resize(1100, 800);
        StartOptions options;
        options.settings.apiOrigin = origin;
        auto store = std::make_unique<MemorySecureStore>();
        store->values = stored;
        // The raw pointer has to be taken before the store is moved into the options.
        secure = store.get();
        options.secureStore = std::move(store);
        options.preferences = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini")));
        ShellOptions shell;
        // Without a value the app runs in its normal mode; the second test passes the service's
        // folder.
        shell.localDataDir = localDataDir;
        options.branches = appBranches(shell);
        auto started = runTask(startApp(std::move(options), &window));
        if (started.value) root = *started.value;
        if (root) root->resize(1100, 800);
        window.show();
    }

    QWidget* top() const { return root->pageStack()->top(); }
    QString branch() const { return root->pageStack()->firstPage()->objectName(); }
    // The depth must be 1 as well: with the register page on top, the first page is still the
    // sign-in screen, but it is not what the user sees.
    bool showing(const QString& name) const { return root->pageStack()->depth() == 1 && branch() == name; }
    void press(const QString& name)
    {
        // Lets pending events run first, so that the widget is looked up in the page as it stands
        // after them.
        QCoreApplication::processEvents();
        clickNamed(top(), name);
    }
    // Replaces the whole text. The field must exist on the top page, since the result of the
    // look-up is not checked.
    void fill(const QString& name, const QString& text) { findNamed<QLineEdit>(top(), name)->setText(text); }
};

}  // namespace

// Both tests use the one service started in initTestCase, so each registers an account with its
// own e-mail and neither depends on the other.
class SignInE2ETest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void registerSignOutAndSignInAgain();
    void localModeResetThenSignIn();

private:
    std::unique_ptr<LocalService> _service;
};

void SignInE2ETest::initTestCase()
{
    _service = std::make_unique<LocalService>();
    QVERIFY2(_service->start(), qPrintable(_service->failure()));
}

void SignInE2ETest::registerSignOutAndSignInAgain()
{
    // Lives outside the block so that the store's contents outlast the first app, which is
    // destroyed at the closing brace before the second one starts.
    QMap<QString, QString> stored;
    {
        RunningApp app(_service->origin(), {});
        QVERIFY(app.root);
        QVERIFY(app.showing(QStringLiteral("loginScreen")));

        // Registration through its page.
        app.press(QStringLiteral("openRegisterButton"));
        // The register page lies on top of the sign-in screen, so it is checked through top();
        // showing() would be false here.
        QCOMPARE(app.top()->objectName(), QStringLiteral("registerScreen"));
        app.fill(QStringLiteral("usernameField"), QStringLiteral(" Ayşe "));
        app.fill(QStringLiteral("farmNameField"), QStringLiteral("Yayla Çiftliği"));
        // The leading space must not become part of the account: the sign-in below uses the e-mail
        // without it.
        app.fill(QStringLiteral("registerEmailField"), QStringLiteral(" ") + kEmail);
        app.fill(QStringLiteral("registerPasswordField"), kPassword);
        app.fill(QStringLiteral("registerPasswordAgainField"), kPassword);
        app.press(QStringLiteral("registerButton"));
        QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("homeShell")); }));

        // Sign out from the More tab: back to an empty sign-in screen.
        app.press(QStringLiteral("tabMore"));
        app.press(QStringLiteral("moreSignOut"));
        QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("loginScreen")); }));
        // Waits a little before checking that the field is empty, because an e-mail filled in late
        // would otherwise go unnoticed.
        QTest::qWait(50);
        QCOMPARE(textOf(app.top(), QStringLiteral("emailField")), QString());

        // A wrong password shows the service's own message.
        app.fill(QStringLiteral("emailField"), kEmail);
        app.fill(QStringLiteral("passwordField"), QStringLiteral("yanlis-sifre"));
        app.press(QStringLiteral("loginButton"));
        QVERIFY(waitUntil([&] {
            // The label is looked up again on each poll and may be missing or still hidden until
            // the answer has come.
            auto* error = findNamed<QLabel>(app.top(), QStringLiteral("loginError"));
            return error && error->isVisible();
        }));
        QCOMPARE(textOf(app.top(), QStringLiteral("loginError")), QStringLiteral("E-posta veya şifre hatalı."));
        QVERIFY(app.showing(QStringLiteral("loginScreen")));

        // The right one, staying signed in.
        QVERIFY(findNamed<QCheckBox>(app.top(), QStringLiteral("rememberMeBox"))->isChecked());
        // Only the password is typed again: the e-mail must still be in the field after the
        // refused attempt.
        app.fill(QStringLiteral("passwordField"), kPassword);
        app.press(QStringLiteral("loginButton"));
        QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("homeShell")); }));
        auto* shell = qobject_cast<HomeShell*>(app.root->pageStack()->firstPage());
        QVERIFY(waitUntil([&] { return !shell->notifications().loading(); }));
        // Copied after the shell's first load has ended and while the app still owns the store.
        stored = app.secure->values;
    }

    // A restart opens the shell at once with the kept session.
    RunningApp again(_service->origin(), stored);
    QVERIFY(again.root);
    // No waiting: the kept session must lead straight to the shell, without the sign-in screen in
    // between.
    QVERIFY(again.showing(QStringLiteral("homeShell")));
    auto* first = qobject_cast<HomeShell*>(again.root->pageStack()->firstPage());
    QVERIFY(waitUntil([&] { return !first->notifications().loading(); }));
    QVERIFY(!first->notifications().failed());

    // The session ends as when the service refuses it: the sign-in screen remembers the e-mail.
    QVERIFY(!runTask(again.root->endSession(true)).failed());
    QVERIFY(again.showing(QStringLiteral("loginScreen")));
    QVERIFY(waitUntil([&] { return textOf(again.top(), QStringLiteral("emailField")) == kEmail; }));
    again.fill(QStringLiteral("passwordField"), kPassword);
    again.press(QStringLiteral("loginButton"));
    QVERIFY(waitUntil([&] { return again.showing(QStringLiteral("homeShell")); }));
    QVERIFY(again.root->api.accessToken().has_value());
    // The shell's first load reached the service with the new session and decoded its answer.
    auto* shell = qobject_cast<HomeShell*>(again.root->pageStack()->firstPage());
    QVERIFY(shell);
    QVERIFY(waitUntil([&] { return !shell->notifications().loading(); }));
    QVERIFY(!shell->notifications().failed());
}

// Covers the reset of a forgotten password in local mode, where the new password is set inside the
// app; then checks that the service refuses the old one and accepts the new one.
void SignInE2ETest::localModeResetThenSignIn()
{
    const QString email = QStringLiteral("mehmet@ova.tr");
    // The account is made directly through the API, because the registration form is covered by
    // the other test. The app under test starts with an empty store and knows nothing of it.
    ApiClient api(_service->origin());
    QVERIFY(!runTask(api.auth().registerAccount(email, QStringLiteral("Ova"), QStringLiteral("eski-sifre"),
                                                QStringLiteral("Mehmet")))
                 .failed());

    // The third argument switches on local mode, and with it the forgotten-password button opens
    // the local reset screen.
    RunningApp app(_service->origin(), {}, _service->dataDir());
    QVERIFY(app.root);
    QVERIFY(app.showing(QStringLiteral("loginScreen")));
    // The e-mail is filled in before the button is pressed: the reset screen is given only the new
    // password, and the address must still be there on return.
    app.fill(QStringLiteral("emailField"), email);
    app.press(QStringLiteral("forgotPasswordButton"));
    QCOMPARE(app.top()->objectName(), QStringLiteral("localResetScreen"));
    app.fill(QStringLiteral("newPasswordField"), QStringLiteral("yeni-sifre-2025"));
    app.fill(QStringLiteral("newPasswordAgainField"), QStringLiteral("yeni-sifre-2025"));
    app.press(QStringLiteral("changePasswordButton"));
    const QString changed = QStringLiteral("Şifreniz değiştirildi. Yeni şifrenizle giriş yapabilirsiniz.");
    QVERIFY(waitUntil([&] {
        // Both conditions count: the reset page has to be closed and the notice has to be on the
        // sign-in screen.
        return app.showing(QStringLiteral("loginScreen")) && textOf(app.top(), QStringLiteral("loginNotice")) == changed;
    }));
    QCOMPARE(textOf(app.top(), QStringLiteral("emailField")), email);

    // The old password no longer opens the account; the new one does.
    app.fill(QStringLiteral("passwordField"), QStringLiteral("eski-sifre"));
    app.press(QStringLiteral("loginButton"));
    QVERIFY(waitUntil([&] {
        auto* error = findNamed<QLabel>(app.top(), QStringLiteral("loginError"));
        return error && error->isVisible();
    }));
    QCOMPARE(textOf(app.top(), QStringLiteral("loginError")), QStringLiteral("E-posta veya şifre hatalı."));
    app.fill(QStringLiteral("passwordField"), QStringLiteral("yeni-sifre-2025"));
    app.press(QStringLiteral("loginButton"));
    QVERIFY(waitUntil([&] { return app.showing(QStringLiteral("homeShell")); }));
    auto* shell = qobject_cast<HomeShell*>(app.root->pageStack()->firstPage());
    // Lets the shell finish its first load, so that the app is not torn down in the middle of a
    // request.
    QVERIFY(waitUntil([&] { return !shell->notifications().loading(); }));
}

QTEST_MAIN(SignInE2ETest)
#include "test_sign_in_e2e.moc"
