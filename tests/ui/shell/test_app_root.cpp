// Start-up and the session's life cycle: which branch the root shows, what is stored, what the
// user reads.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "api_client_probe.h"
#include "app_root.h"
#include "app_start.h"
#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"
#include "http_stub.h"
#include "memory_secure_store.h"
#include "screens/shell/root_branches.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Launches the application against a scripted service and an in-memory secure store, then takes it
// through renewal, sign-in, registration and sign-out. The checks compare the first page of the
// stack, the tokens held by the API client and the values left in the store. Order matters inside
// App: the stub is scripted and the store filled before startApp runs, since a launch with an
// expired token calls the service straight away. Answers and coroutines are resumed by the event
// loop, so the cases wait through runTask, waitUntil or a short qWait before they look.
QString token(qint64 expSeconds)
{
    // Only the payload is real JSON, base64url without padding as in a JWT; for 1000 it reads
    // {"sub":"u1","exp":1000}. The header and signature are the single letters h and s, so these
    // tokens suit code that reads the expiry without verifying a signature.
    const QByteArray payload = "{\"sub\":\"u1\",\"exp\":" + QByteArray::number(expSeconds) + "}";
    return QStringLiteral("h.%1.s").arg(
        QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

// The three tokens are computed once, when the program starts: one hour ahead, one minute past and
// two hours ahead. The differing exp values also make the strings differ, which lets a case tell
// the renewed token from the others.
const QString kValid = token(QDateTime::currentSecsSinceEpoch() + 3600);
const QString kExpired = token(QDateTime::currentSecsSinceEpoch() - 60);
const QString kRenewed = token(QDateTime::currentSecsSinceEpoch() + 7200);
const QString kEmail = QStringLiteral("ciftci@koy.tr");

using SecureValues = QMap<QString, QString>;

// The complete set of entries a remembered session leaves in the store.
// registrationClosesThePagesAboveTheFirst compares the whole map with it, so a key added to the
// stored session has to be added here as well.
SecureValues rememberedSession(const QString& access)
{
    return {{"zeyo_remember_me", "true"},
            {"zeyo_access_token", access},
            {"zeyo_refresh_token", "r1"},
            {"zeyo_last_email", kEmail}};
}

// A running app over a loopback stub and an in-memory secure store.
struct App {
    // Members are destroyed in reverse order, so the window and the root inside it go first, then
    // the stub, and the folder with the preferences file last.
    QTemporaryDir dir;
    HttpStub stub;
    MemorySecureStore* secure = nullptr;  // owned by the root
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Stays null when start-up fails or does not finish. The cases check it before they use
    // branch(), message() or emailField(), which dereference it.
    KoravelApp* root = nullptr;

    // `script` sets up the stub before start-up, which may already call the service.
    explicit App(const SecureValues& stored, const std::function<void(HttpStub&)>& script = {}, bool failWrites = false)
    {
        if (script) script(stub);
        window->resize(1100, 800);
        StartOptions options;
        options.settings.apiOrigin = stub.origin();
        auto store = std::make_unique<MemorySecureStore>();
        store->values = stored;
        store->failWrites = failWrites;
        // Taken before the move: afterwards the options own the store, and the cases still need to
        // look into it and change its behaviour.
        secure = store.get();
        options.secureStore = std::move(store);
        options.preferences = std::make_unique<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini")));
        options.branches = appBranches();
        // One limit for every path. 1500 ms is well above the longest scripted delay, 400 ms, so
        // delayed answers still arrive, while a request that hangs does not hold up the run for
        // long.
        options.timings.timeoutForPath = [](const QString&) { return std::chrono::milliseconds(1500); };
        options.timings.minimumBodyBudget = std::chrono::milliseconds(300);
        // A constructor cannot return a failure, so a start-up that did not end with a value just
        // leaves root null and the case reports it.
        auto started = runTask(startApp(std::move(options), window.get()));
        if (started.finished && started.value) root = *started.value;
    }

    // Looks at the bottom of the stack, so pages pushed above it do not change the answer.
    QString branch() const { return root->pageStack()->firstPage()->objectName(); }
    QString message() const { return root->messages()->currentText(); }
    QString emailField() const { return textOf(root, QStringLiteral("emailField")); }
};

}  // namespace

class AppRootTest : public QObject {
    Q_OBJECT
private slots:
    void startsSignedInWithAValidTokenWithoutRequests();
    void startsSignedOutWithoutSession();
    void renewsAnExpiredTokenAtLaunch();
    void refusedRenewalAtLaunchSignsOut_data();
    void refusedRenewalAtLaunchSignsOut();
    void transientRenewalAtLaunchKeepsTheShell();
    void signOutClosesPagesAndForgetsTheEmail_data();
    void signOutClosesPagesAndForgetsTheEmail();
    void rejectedSessionDuringUseSignsOutWithTheMessage();
    void signInWarnsWhenTheSessionCannotBeStored();
    void registrationClosesThePagesAboveTheFirst();
    void signInWithoutStayingSignedInIsForgottenAtRestart();
    void signOutDuringAHeldRefreshKeepsNoToken_data();
    void signOutDuringAHeldRefreshKeepsNoToken();
    void refreshedTokensTheStoreRefusesAreReported();
};

void AppRootTest::startsSignedInWithAValidTokenWithoutRequests()
{
    App app(rememberedSession(kValid));
    QVERIFY(app.root);
    QVERIFY(app.root->initiallyLoggedIn);
    QCOMPARE(app.branch(), QStringLiteral("homeShell"));
    // Leaves time for requests that should not be there: without the wait the loop could run
    // before an unwanted renewal had reached the stub.
    QTest::qWait(100);
    // No renewal: the only calls are the shell's own first loads, made with the stored token.
    for (const StubRequest& request : app.stub.requests()) {
        QVERIFY2(!request.path.startsWith(QLatin1String("/auth/")), qPrintable(request.path));
        QCOMPARE(request.header("Authorization"), "Bearer " + kValid.toUtf8());
    }
    QCOMPARE(app.root->api.accessToken(), std::optional(kValid));
}

void AppRootTest::startsSignedOutWithoutSession()
{
    // An address without tokens is no session, yet the login form is still filled from it.
    App app({{"zeyo_last_email", kEmail}});
    QVERIFY(app.root);
    QVERIFY(!app.root->loggedIn());
    QCOMPARE(app.branch(), QStringLiteral("loginScreen"));
    QVERIFY(waitUntil([&] { return app.emailField() == kEmail; }));
    QCOMPARE(app.message(), QString());
}

void AppRootTest::renewsAnExpiredTokenAtLaunch()
{
    App app(rememberedSession(kExpired), [](HttpStub& stub) {
        // The delay of 100 ms keeps the renewal open while the shell is already shown and the call
        // below is made.
        stub.on(
            "POST", "/auth/refresh",
            StubResponse::json(200, {{"accessToken", kRenewed.toStdString()}, {"refreshToken", "r2"}}).delayed(100));
        // The answer depends on the token: the renewed one gets the total 3, another one a 401.
        // Returning nullopt for other paths leaves them to the stub's remaining answers.
        stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path != QLatin1String("/animals/stats")) return std::nullopt;
            if (r.header("Authorization") == "Bearer " + kRenewed.toUtf8())
                return StubResponse::json(200, {{"total", 3}});
            return StubResponse::json(401, {{"message", "Oturum geçersiz."}});
        });
    });
    QVERIFY(app.root);
    QCOMPARE(app.branch(), QStringLiteral("homeShell"));  // at once, before the renewal

    // The first screen's call joins the renewal instead of starting another.
    const auto stats = runTask(ApiClientProbe::call(app.root->api, "GET", QStringLiteral("/animals/stats")));
    QVERIFY2(!stats.failed(), qPrintable(stats.errorText()));
    QCOMPARE(stats.value->at("total").get<int>(), 3);
    // One renewal serves both the launch and the call. A second one would present a refresh token
    // that the first had already replaced.
    QCOMPARE(app.stub.requests("POST", "/auth/refresh").size(), 1);
    // Waits for the access token and then reads the refresh token without waiting again, so the
    // pair is expected to be complete by then.
    QVERIFY(waitUntil([&] { return app.secure->values.value("zeyo_access_token") == kRenewed; }));
    QCOMPARE(app.secure->values.value("zeyo_refresh_token"), QStringLiteral("r2"));
    QVERIFY(app.root->loggedIn());
    QCOMPARE(app.message(), QString());
}

// 401 and 403 are final refusals that end the session, in contrast to the 503 in
// transientRenewalAtLaunchKeepsTheShell, after which it goes on.
void AppRootTest::refusedRenewalAtLaunchSignsOut_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
}

void AppRootTest::refusedRenewalAtLaunchSignsOut()
{
    QFETCH(int, status);
    App app(rememberedSession(kExpired), [status](HttpStub& stub) {
        stub.on("POST", "/auth/refresh", StubResponse::json(status, {{"message", "Oturum sona erdi."}}).delayed(50));
    });
    QVERIFY(app.root);
    QVERIFY(waitUntil([&] { return !app.root->loggedIn(); }));
    QCOMPARE(app.branch(), QStringLiteral("loginScreen"));
    QCOMPARE(app.message(), QStringLiteral("Oturum süresi doldu. Lütfen tekrar giriş yapın."));
    QCOMPARE(app.root->messages()->currentDuration(), std::chrono::milliseconds(4000));
    QVERIFY(waitUntil([&] { return app.emailField() == kEmail; }));
    // Comparing the whole map shows that both tokens and the remember flag are removed and the
    // address alone is kept.
    QCOMPARE(app.secure->values, (SecureValues{{"zeyo_last_email", kEmail}}));
    QVERIFY(!app.root->api.accessToken() && !app.root->api.refreshToken());
    // The service itself refused the session, so no logout request follows.
    QVERIFY(app.stub.requests("POST", "/auth/logout").isEmpty());
}

void AppRootTest::transientRenewalAtLaunchKeepsTheShell()
{
    App app(rememberedSession(kExpired), [](HttpStub& stub) {
        stub.on("POST", "/auth/refresh", StubResponse::json(503, {{"message", "Bakımda."}}));
    });
    QVERIFY(app.root);
    // Waits until the renewal has been asked for, then another 100 ms for its 503 to be handled.
    // Checked sooner, the user would be signed in whatever the failure did afterwards.
    QVERIFY(waitUntil([&] { return !app.stub.requests("POST", "/auth/refresh").isEmpty(); }));
    QTest::qWait(100);
    QVERIFY(app.root->loggedIn());
    QCOMPARE(app.root->api.lastRefreshOutcome, RefreshOutcome::transient);
    QCOMPARE(app.secure->values.value("zeyo_refresh_token"), QStringLiteral("r1"));
    QCOMPARE(app.message(), QString());
}

// The service accepts the logout, answers with an error or drops the connection. The local
// sign-out has to end the same way in each row, so it must not depend on the call's success.
void AppRootTest::signOutClosesPagesAndForgetsTheEmail_data()
{
    QTest::addColumn<StubResponse>("logoutAnswer");
    QTest::newRow("logout accepted") << StubResponse::text(204, "");
    QTest::newRow("logout failing") << StubResponse::json(500, {{"message", "x"}});
    QTest::newRow("logout dropped") << StubResponse::dropped();
}

void AppRootTest::signOutClosesPagesAndForgetsTheEmail()
{
    QFETCH(StubResponse, logoutAnswer);
    App app(rememberedSession(kValid));
    app.stub.on("POST", "/auth/logout", logoutAnswer);
    QVERIFY(app.root);
    auto* detail = new QWidget;
    detail->setObjectName(QStringLiteral("detailPage"));
    // Started rather than run to its end, because the task of push() ends when its page is closed;
    // waiting for it here would block before the sign-out that closes it.
    auto pushed = startTask(app.root->pageStack()->push(detail));
    QCOMPARE(app.root->pageStack()->depth(), 2);

    // "Çıkış Yap" on the More tab, reached through the sidebar.
    clickNamed(app.root->pageStack()->firstPage(), QStringLiteral("tabMore"));
    clickNamed(app.root->pageStack()->firstPage(), QStringLiteral("moreSignOut"));
    QVERIFY(waitUntil([&] { return !app.root->loggedIn(); }));
    // The page's awaiter resumes from the event loop.
    QVERIFY(waitUntil([&] { return pushed->finished; }));
    QCOMPARE(app.root->pageStack()->depth(), 1);
    QCOMPARE(app.branch(), QStringLiteral("loginScreen"));
    QCOMPARE(app.message(), QString());
    // Allows for a late fill of the field, which would show that the address had outlived the
    // sign-out.
    QTest::qWait(50);
    QCOMPARE(app.emailField(), QString());
    QVERIFY(app.secure->values.isEmpty());
    QVERIFY(!app.root->api.accessToken() && !app.root->api.refreshToken());
    const auto logouts = app.stub.requests("POST", "/auth/logout");
    QVERIFY(!logouts.isEmpty());
    // The request carries the refresh token of the ended session, so it has to be read before the
    // client's tokens are cleared.
    QCOMPARE(logouts.first().json(), json({{"refreshToken", "r1"}}));
}

void AppRootTest::rejectedSessionDuringUseSignsOutWithTheMessage()
{
    App app(rememberedSession(kValid));
    app.stub.on("GET", "/animals", StubResponse::json(401, {{"message", "Oturum geçersiz."}}));
    // The two answers work together: the 401 on the list sends the client to the renewal, and the
    // 401 there ends the session.
    app.stub.on("POST", "/auth/refresh", StubResponse::json(401, {{"message", "Yenileme reddedildi."}}));
    QVERIFY(app.root);
    const auto call = runTask(ApiClientProbe::call(app.root->api, "GET", QStringLiteral("/animals")));
    // The shell's own first load met the same 401 and the same rejected renewal first and ended the
    // session; this call, of the ended session, says so rather than retrying with anything.
    QCOMPARE(call.errorText(), QStringLiteral("Oturum kapandığı için işlem tamamlanmadı."));
    QVERIFY(waitUntil([&] { return !app.root->loggedIn(); }));
    QCOMPARE(app.message(), QStringLiteral("Oturum süresi doldu. Lütfen tekrar giriş yapın."));
    QVERIFY(waitUntil([&] { return app.emailField() == kEmail; }));
    QVERIFY(app.stub.requests("POST", "/auth/logout").isEmpty());
}

void AppRootTest::signInWarnsWhenTheSessionCannotBeStored()
{
    App app({}, {}, /*failWrites=*/true);
    QVERIFY(app.root);
    QVERIFY(!app.root->loggedIn());
    // The arguments are the access token, the refresh token, the wish to stay signed in and the
    // address. The task must succeed although the store refuses its writes: the user stays signed
    // in for this run and is only warned.
    const auto signIn = runTask(app.root->onLoggedIn(kValid, QStringLiteral("r9"), true, kEmail));
    QVERIFY2(!signIn.failed(), qPrintable(signIn.errorText()));
    QVERIFY(app.root->loggedIn());
    QCOMPARE(app.branch(), QStringLiteral("homeShell"));
    QCOMPARE(app.root->api.accessToken(), std::optional(kValid));
    QCOMPARE(app.root->api.refreshToken(), std::optional<QString>(QStringLiteral("r9")));
    QCOMPARE(app.message(),
             QStringLiteral("Oturum cihazda saklanamadı — uygulamayı kapatınca tekrar giriş yapmanız "
                            "gerekebilir."));
    // The storage warning stays for 6 seconds, against 4 for the message about an expired session.
    QCOMPARE(app.root->messages()->currentDuration(), std::chrono::milliseconds(6000));
}

void AppRootTest::registrationClosesThePagesAboveTheFirst()
{
    App app({});
    QVERIFY(app.root);
    auto pushed = startTask(app.root->pageStack()->push(new QWidget));
    QCOMPARE(app.root->pageStack()->depth(), 2);
    const auto registered = runTask(app.root->onRegistered(kValid, QStringLiteral("r1"), true, kEmail));
    QVERIFY(!registered.failed());
    // Closing the page is what lets the task that pushed it finish; the depth goes back from 2 to
    // 1.
    QVERIFY(waitUntil([&] { return pushed->finished; }));
    QCOMPARE(app.root->pageStack()->depth(), 1);
    QCOMPARE(app.branch(), QStringLiteral("homeShell"));
    QCOMPARE(app.secure->values, rememberedSession(kValid));
    QCOMPARE(app.message(), QString());
}

void AppRootTest::signInWithoutStayingSignedInIsForgottenAtRestart()
{
    SecureValues stored;
    {
        App first({});
        QVERIFY(first.root);
        QVERIFY(!runTask(first.root->onLoggedIn(kValid, QStringLiteral("r1"), false, kEmail)).failed());
        QVERIFY(first.root->loggedIn());
        // Copied, because the store goes away with the first run at the end of this block. The map
        // is all that passes to the second run, as a device's store would outlive a restart.
        stored = first.secure->values;
    }
    App second(stored);
    QVERIFY(second.root);
    QVERIFY(!second.root->loggedIn());
    QCOMPARE(second.branch(), QStringLiteral("loginScreen"));
}

void AppRootTest::signOutDuringAHeldRefreshKeepsNoToken_data()
{
    // False is the user's own sign-out and true an expiry; the logout request is looked for in the
    // first row only.
    QTest::addColumn<bool>("expired");
    QTest::newRow("sign-out") << false;
    QTest::newRow("session expired") << true;
}

void AppRootTest::signOutDuringAHeldRefreshKeepsNoToken()
{
    QFETCH(bool, expired);
    // The launch renewal is held by the service while the session ends; its answer comes late.
    App app(rememberedSession(kExpired), [](HttpStub& stub) {
        stub.on(
            "POST", "/auth/refresh",
            StubResponse::json(200, {{"accessToken", kRenewed.toStdString()}, {"refreshToken", "r2"}}).delayed(400));
        stub.on("POST", "/auth/logout", StubResponse::text(204, ""));
    });
    QVERIFY(app.root);
    // The session may be ended only once the stub has the renewal in hand; otherwise there would
    // be no late answer to guard against.
    QVERIFY(waitUntil([&] { return !app.stub.requests("POST", "/auth/refresh").isEmpty(); }));
    const auto ended = runTask(app.root->endSession(expired));
    QVERIFY(!ended.failed());
    QVERIFY(!app.root->loggedIn());
    // 600 ms outlasts the 400 ms delay, so the answer with r2 has come in before the checks.
    QTest::qWait(600);  // the refresh answers meanwhile

    QVERIFY(!app.root->api.accessToken() && !app.root->api.refreshToken());
    QVERIFY(!app.secure->values.contains("zeyo_access_token"));
    QVERIFY(!app.secure->values.contains("zeyo_refresh_token"));
    QVERIFY(!app.secure->values.contains("zeyo_remember_me"));
    // The log shows what the final values cannot: a token that the late answer wrote and something
    // removed again.
    QVERIFY(!app.secure->log.contains(QStringLiteral("write zeyo_refresh_token")));
    QCOMPARE(app.branch(), QStringLiteral("loginScreen"));
    // The logout names r1, the token held when the session ended, not the r2 that comes later.
    if (!expired) QCOMPARE(app.stub.requests("POST", "/auth/logout").first().json(), json({{"refreshToken", "r1"}}));
}

void AppRootTest::refreshedTokensTheStoreRefusesAreReported()
{
    App app(rememberedSession(kExpired), [](HttpStub& stub) {
        stub.on(
            "POST", "/auth/refresh",
            StubResponse::json(200, {{"accessToken", kRenewed.toStdString()}, {"refreshToken", "r2"}}).delayed(150));
    });
    QVERIFY(app.root);
    // Set after start-up but before the answer, which is delayed by 150 ms. Only this key is
    // refused.
    app.secure->refusedWrites = QStringList{QStringLiteral("zeyo_refresh_token")};
    QTRY_COMPARE(app.message(), KoravelApp::sessionNotStoredMessage());
    QCOMPARE(app.root->messages()->currentDuration(), std::chrono::milliseconds(6000));
    // Signed in for this run with the new tokens; the next start asks to sign in instead of
    // presenting the replaced refresh token.
    QVERIFY(app.root->loggedIn());
    QCOMPARE(app.root->api.accessToken(), std::optional(kRenewed));
    // The access token is absent as well, although its own write was not refused: half a pair is
    // not left in the store.
    QVERIFY(!app.secure->values.contains("zeyo_refresh_token"));
    QVERIFY(!app.secure->values.contains("zeyo_access_token"));
}

QTEST_MAIN(AppRootTest)
#include "test_app_root.moc"
