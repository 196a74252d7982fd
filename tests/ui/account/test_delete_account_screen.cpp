// "Hesabı Sil": the typed confirmation, the dialog, the deletion with its busy state, the end of
// the session afterwards, and every failure as the farmer reads it.
#include <QPushButton>
#include <QTest>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/account/delete_account_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/text_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Drives the account deletion screen against a stubbed HTTP service and checks what it sends,
// shows and hands over. Fixture wires the stub, the API client and the screen together and gives
// the screen two callbacks: one counts finished deletions, the other goes through recordStop,
// which notes the flag it was called with. A test fills the form, answers the dialog, then polls
// with waitUntil, because requests and busy changes come through the event loop. recordStop is a
// coroutine and takes the shared list by value, so its frame keeps the list alive on its own.
QCoro::Task<> recordStop(std::shared_ptr<QList<bool>> stops, bool unregister)
{
    stops->append(unregister);
    co_return;
}

// The screen in a window over a stub, counting what it hands over.
struct Fixture {
    // Order matters: api is built from the stub's origin, so the stub must be declared first.
    // Destruction runs the other way, so the host goes before the client and the stub.
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("access"), QStringLiteral("refresh")};
    ScreenHost host;
    // Raised through a lambda that holds `this`, so a Fixture has to stay where it was built.
    int deleted = 0;
    std::shared_ptr<QList<bool>> stops = std::make_shared<QList<bool>>();
    // Turns null by itself once the screen is deleted, which dialog() checks before it searches.
    QPointer<DeleteAccountScreen> screen;

    Fixture()
    {
        // A copy of the shared pointer, so the stop callback does not depend on the Fixture as the
        // deletion counter does.
        auto stopsSeen = stops;
        screen = host.open(new DeleteAccountScreen(
            api, [this] { ++deleted; }, [stopsSeen](bool unregister) { return recordStop(stopsSeen, unregister); }));
    }

    // Replaces both fields whole, so it can be called on a form that already has text; an empty
    // string clears the field.
    void fill(const QString& password, const QString& confirmation)
    {
        replaceText(screen, QStringLiteral("deleteAccountPassword"), password);
        replaceText(screen, QStringLiteral("deleteAccountConfirmation"), confirmation);
    }
    // Looks for a visible dialog and not just a child, because an answered dialog can stay among
    // the screen's children until it is released.
    ConfirmDialog* dialog() const
    {
        if (!screen) return nullptr;
        for (ConfirmDialog* d : screen->findChildren<ConfirmDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
    // Presses the main button and answers the dialog with "Evet, sil".
    void deleteConfirmed()
    {
        clickNamed(screen, QStringLiteral("deleteAccountButton"));
        // The dialog may open after the click has returned, so it is awaited before its title and
        // buttons are read.
        QVERIFY(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
        QCOMPARE(dialog()->windowTitle(), QStringLiteral("Hesabınız silinsin mi?"));
        QCOMPARE(dialog()->actionButton()->text(), QStringLiteral("Evet, sil"));
        QTest::mouseClick(dialog()->actionButton(), Qt::LeftButton);
    }
    // Empty both when the label is missing and when it is hidden. Leftover text in a hidden label
    // therefore does not count as an error on screen.
    QString errorShown() const
    {
        auto* box = findNamed<QLabel>(screen, QStringLiteral("deleteAccountError"));
        return box && box->isVisible() ? box->text() : QString();
    }
    QString buttonText() const { return screen->deleteButton()->text(); }
};

}  // namespace

// Each `_data` slot supplies the rows for the slot it is named after, which then runs once per
// row. The test slots build their own Fixture, so no requests or counters carry over between rows.
class DeleteAccountScreenTest : public QObject {
    Q_OBJECT
private slots:
    void confirmationRule_data();
    void confirmationRule();
    void formRulesStopBeforeTheDialog_data();
    void formRulesStopBeforeTheDialog();
    void cancelInTheDialogSendsNothing();
    void deletionSendsThePasswordAsTypedThenEndsTheSession();
    void failuresAreShownAndKeepTheAccount_data();
    void failuresAreShownAndKeepTheAccount();
    void rejectedSessionEndsTheSession();
    void closingThePageWhileDeletingStillEndsTheSession();
};

// Dotted and dotless i are equal in either case, so "SİL", "SIL" and "sıl" all pass. Outer spaces
// are dropped ("  sil  " passes), but an inner space or an extra letter fails.
void DeleteAccountScreenTest::confirmationRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("sil") << QStringLiteral("sil") << true;
    QTest::newRow("Sil") << QStringLiteral("Sil") << true;
    QTest::newRow("SİL") << QStringLiteral("SİL") << true;
    QTest::newRow("SIL") << QStringLiteral("SIL") << true;
    QTest::newRow("spaces around") << QStringLiteral("  sil  ") << true;
    QTest::newRow("dotless sıl") << QStringLiteral("sıl") << true;
    QTest::newRow("sılı") << QStringLiteral("sılı") << false;
    QTest::newRow("SİLL") << QStringLiteral("SİLL") << false;
    QTest::newRow("silmek") << QStringLiteral("silmek") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces only") << QStringLiteral("   ") << false;
    QTest::newRow("inner space") << QStringLiteral("s il") << false;
}

void DeleteAccountScreenTest::confirmationRule()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QCOMPARE(DeleteAccountScreen::isConfirmed(typed), confirmed);

    // The same through the form: an accepted word reaches the dialog, any other shows the rule.
    Fixture f;
    // The password is always filled in, so the typed word alone decides whether the dialog opens.
    f.fill(QStringLiteral("parola123"), typed);
    clickNamed(f.screen, QStringLiteral("deleteAccountButton"));
    if (confirmed) {
        QVERIFY(waitUntil([&] { return f.dialog() && f.dialog()->isVisible(); }));
        QCOMPARE(f.screen->confirmationField()->helperText(), QString());
        QTest::mouseClick(f.dialog()->cancelButton(), Qt::LeftButton);
    } else {
        QCOMPARE(f.screen->confirmationField()->helperText(), QStringLiteral("SİL yazarak onaylayın"));
        // Gives a dialog that opens late the time to appear; checking at once could pass too
        // early.
        QTest::qWait(20);
        QVERIFY(!f.dialog());
    }
    QTest::qWait(20);
    QVERIFY(f.stub.requests().isEmpty());
}

// Both rules are checked on one press: with both fields empty, both messages show. A valid
// confirmation keeps its helper empty while the password is refused.
void DeleteAccountScreenTest::formRulesStopBeforeTheDialog_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("passwordError");
    QTest::addColumn<QString>("confirmationError");
    QTest::newRow("both empty") << QString() << QString() << QStringLiteral("Şifre gerekli")
                                << QStringLiteral("SİL yazarak onaylayın");
    QTest::newRow("no password") << QString() << QStringLiteral("sil") << QStringLiteral("Şifre gerekli") << QString();
}

void DeleteAccountScreenTest::formRulesStopBeforeTheDialog()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    Fixture f;
    f.fill(password, confirmation);
    // Enter in a field does not submit.
    QTest::keyClick(findNamed<QLineEdit>(f.screen, QStringLiteral("deleteAccountConfirmation")), Qt::Key_Return);
    // The password is missing in these rows, so a helper that is still empty proves Enter did not
    // even start the validation.
    QCOMPARE(f.screen->passwordField()->helperText(), QString());
    clickNamed(f.screen, QStringLiteral("deleteAccountButton"));
    // QTEST compares with the named data column directly, which is why the two error columns are
    // not fetched above.
    QTEST(f.screen->passwordField()->helperText(), "passwordError");
    QTEST(f.screen->confirmationField()->helperText(), "confirmationError");
    QTest::qWait(20);
    QVERIFY(!f.dialog());
    QVERIFY(f.stub.requests().isEmpty());
    QVERIFY(!f.screen->busy());
    QVERIFY(findNamed<QLineEdit>(f.screen, QStringLiteral("deleteAccountPassword"))->echoMode() == QLineEdit::Password);
}

void DeleteAccountScreenTest::cancelInTheDialogSendsNothing()
{
    Fixture f;
    f.fill(QStringLiteral("parola123"), QStringLiteral("SİL"));
    clickNamed(f.screen, QStringLiteral("deleteAccountButton"));
    QVERIFY(waitUntil([&] { return f.dialog() && f.dialog()->isVisible(); }));
    QCOMPARE(f.dialog()->cancelButton()->text(), QStringLiteral("Vazgeç"));
    QTest::mouseClick(f.dialog()->cancelButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return !f.screen->findChild<ConfirmDialog*>(); }));  // answered and released
    // Leaves time for a request sent by mistake to reach the stub before the list is checked.
    QTest::qWait(30);
    QVERIFY(f.stub.requests().isEmpty());
    QVERIFY(!f.screen->busy());
    QCOMPARE(f.buttonText(), QStringLiteral("Hesabımı Kalıcı Olarak Sil"));
    QCOMPARE(f.deleted, 0);
    QVERIFY(f.stops->isEmpty());
}

void DeleteAccountScreenTest::deletionSendsThePasswordAsTypedThenEndsTheSession()
{
    Fixture f;
    // The 300 ms delay holds the answer back long enough to see the busy text and the disabled
    // button.
    f.stub.on("DELETE", "/auth/me", StubResponse::text(204, QByteArray()).delayed(300));
    // Both values carry outer spaces on purpose: the confirmation is accepted despite them, while
    // the password must reach the service with its two leading spaces and one trailing space.
    f.fill(QStringLiteral("  gizli şifre "), QStringLiteral("  sil  "));
    f.deleteConfirmed();
    QVERIFY(waitUntil([&] { return f.screen->busy(); }));
    QCOMPARE(f.buttonText(), QStringLiteral("Hesap siliniyor…"));
    QVERIFY(!f.screen->deleteButton()->isEnabled());
    QVERIFY(waitUntil([&] { return f.deleted == 1; }));
    const auto sent = f.stub.requests("DELETE", "/auth/me");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().json(), json({{"password", "  gizli şifre "}}));  // never trimmed
    QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer access"));
    // The push service is told this is not a user sign-out, before the session ends.
    QCOMPARE(*f.stops, QList<bool>{false});
    // The deletion callback can run before the busy state is dropped, so this is a wait of its
    // own.
    QVERIFY(waitUntil([&] { return !f.screen->busy(); }));
    QCOMPARE(f.errorShown(), QString());
}

void DeleteAccountScreenTest::failuresAreShownAndKeepTheAccount_data()
{
    QTest::addColumn<StubResponse>("answer");
    QTest::addColumn<QString>("shown");  // empty: the transport's own sentence
    // The service's message is expected as it stands, without the "Exception: " prefix that other
    // error texts carry.
    QTest::newRow("wrong password") << StubResponse::json(403, {{"message", "Şifre hatalı. Hesap silinmedi."}})
                                    << QStringLiteral("Şifre hatalı. Hesap silinmedi.");
    QTest::newRow("too many attempts")
        << StubResponse::json(429, {{"message", "Çok fazla deneme. 5 dakika sonra tekrar deneyin."}})
        << QStringLiteral("Çok fazla deneme. 5 dakika sonra tekrar deneyin.");
    QTest::newRow("service fault") << StubResponse::json(500, {{"message", "Sunucu hatası"}})
                                   << QStringLiteral("Sunucu hatası");
    QTest::newRow("unreachable") << StubResponse::dropped() << QString();
}

// Makes one refused attempt, checks that nothing was handed over, then lets a second attempt
// through on the same screen.
void DeleteAccountScreenTest::failuresAreShownAndKeepTheAccount()
{
    QFETCH(StubResponse, answer);
    QFETCH(QString, shown);
    if (shown.isEmpty()) {
        // What the transport says for a dropped connection, as the farmer reads it.
        HttpStub probe;
        // The probe makes the same call without the screen, so the expected sentence is taken from
        // the client and not written into the test.
        probe.on("DELETE", "/auth/me", answer);
        ApiClient api(probe.origin(), QStringLiteral("access"));
        const auto direct = runTask(api.auth().deleteAccount(QStringLiteral("x")));
        QVERIFY(direct.failed());
        shown = direct.errorText();
        QVERIFY(!shown.isEmpty() && !shown.startsWith(QStringLiteral("Exception: ")));
    }
    Fixture f;
    // Refused until `accept` is set (a dropped connection may be sent again by the network layer).
    auto accept = std::make_shared<bool>(false);
    // The handler owns copies of the answer and of the shared flag; setting the flag later changes
    // the reply without installing a new handler.
    f.stub.setHandler([answer, accept](const StubRequest& request) -> std::optional<StubResponse> {
        if (request.path != QStringLiteral("/auth/me")) return std::nullopt;
        // Delayed so that the second attempt can be seen while busy, with the old error already
        // gone.
        if (*accept) return StubResponse::text(204, QByteArray()).delayed(200);
        return answer;
    });
    f.fill(QStringLiteral("yanlış"), QStringLiteral("SIL"));
    f.deleteConfirmed();
    QVERIFY(waitUntil([&] { return !f.errorShown().isEmpty(); }));
    QCOMPARE(f.errorShown(), shown);
    QCOMPARE(f.screen->error(), std::optional<QString>(shown));
    QVERIFY(!f.screen->busy());
    QCOMPARE(f.buttonText(), QStringLiteral("Hesabımı Kalıcı Olarak Sil"));
    QCOMPARE(f.deleted, 0);
    QVERIFY(f.stops->isEmpty());
    QCOMPARE(f.api.accessToken(), std::optional<QString>(QStringLiteral("access")));  // the session stays

    // A second attempt clears the error while it runs.
    *accept = true;
    // The form is not filled again. The dialog can open only if the password and the confirmation
    // survived the failure.
    f.deleteConfirmed();
    QVERIFY(waitUntil([&] { return f.screen->busy(); }));
    QCOMPARE(f.errorShown(), QString());
    QVERIFY(waitUntil([&] { return f.deleted == 1; }));
}

// A 401 ends the session through the client's onSessionExpired, not through the deletion callback,
// so `deleted` stays 0 while the error is still shown.
void DeleteAccountScreenTest::rejectedSessionEndsTheSession()
{
    Fixture f;
    int expired = 0;
    f.api.onSessionExpired = [&expired] { ++expired; };
    f.stub.on("DELETE", "/auth/me", StubResponse::json(401, {{"message", "Oturum geçersiz."}}));
    f.fill(QStringLiteral("parola123"), QStringLiteral("sil"));
    f.deleteConfirmed();
    QVERIFY(waitUntil([&] { return expired == 1; }));
    QVERIFY(f.stub.requests("POST", "/auth/refresh").isEmpty());  // "/auth/" is never refreshed
    QVERIFY(waitUntil([&] { return !f.screen->busy(); }));
    QCOMPARE(f.errorShown(), QStringLiteral("Oturum geçersiz."));
    QCOMPARE(f.deleted, 0);
}

void DeleteAccountScreenTest::closingThePageWhileDeletingStillEndsTheSession()
{
    Fixture f;
    f.stub.on("DELETE", "/auth/me", StubResponse::text(204, QByteArray()).delayed(300));
    f.fill(QStringLiteral("parola123"), QStringLiteral("sil"));
    f.deleteConfirmed();
    QVERIFY(waitUntil([&] { return f.screen->busy(); }));
    // The screen goes away while the delayed answer is still pending, so the callbacks must run
    // without it. From here f.screen is null and must not be used.
    delete f.screen.data();
    // The account is gone on the service: the session must not outlive it.
    QVERIFY(waitUntil([&] { return f.deleted == 1; }));
    QCOMPARE(*f.stops, QList<bool>{false});
}

// Supplies main() and the application object. The .moc include below is needed because a class
// with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(DeleteAccountScreenTest)
#include "test_delete_account_screen.moc"
