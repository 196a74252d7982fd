// Every screen closed while its request is still on its way: the answer arrives after the screen is
// gone, and the screen's coroutine must stop at its LoadTicket instead of touching freed members
// (the sanitizers of the dev build report any that does not).
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/api_client.h"
#include "core/auth/session_store.h"
#include "core/prefs.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "memory_secure_store.h"
#include "screen_host.h"
#include "screens/account/delete_account_screen.h"
#include "screens/care/bulk_care_apply_screen.h"
#include "screens/care/care_record_form_screen.h"
#include "screens/care/care_type_screen.h"
#include "screens/finance/debt_payment_screen.h"
#include "screens/finance/debts_screen.h"
#include "screens/finance/expenses_screen.h"
#include "screens/finance/finance_dashboard_screen.h"
#include "screens/finance/milk_entry_screen.h"
#include "screens/fertility/fertility_screen.h"
#include "screens/health/medicines_screen.h"
#include "screens/health/treatment_form_screen.h"
#include "screens/health/treatments_section.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/mother_picker_screen.h"
#include "screens/herd/withdrawal_list_screen.h"
#include "screens/import/import_wizard_screen.h"
#include "notifications/notifications_hub.h"
#include "notifications/reminder_announcer.h"
#include "notifications/system_notifier.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/reports/report_screen.h"
#include "screens/reproduction/reproductive_event_form_screen.h"
#include "screens/shell/about_screen.h"
#include "screens/shell/home_shell.h"
#include "screens/sign_in/forgot_password_screen.h"
#include "screens/sign_in/local_reset_screen.h"
#include "screens/sign_in/login_screen.h"
#include "screens/sign_in/register_screen.h"
#include "screens/sign_in/reset_code_screen.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// What the screens need besides the client.
struct Services {
    // Member order matters: prefs builds its path from dir, and store is built from secure and
    // prefs. Destruction runs in reverse, so store goes first and the directory is removed last.
    QTemporaryDir dir;
    MemorySecureStore secure;
    PreferencesStore prefs{dir.filePath(QStringLiteral("p.ini"))};
    SessionStore store{secure, prefs};
};

// A local service's proof key in `dir`, as the local reset page reads it.
QString withLocalProofKey(const QString& dir)
{
    // Writes a key of 32 equal bytes, narrows the file to owner read and write, and returns dir
    // unchanged so that the call can stand directly in a constructor's argument list.
    QFile key(dir + QStringLiteral("/local-proof.key"));
    if (key.open(QIODevice::WriteOnly)) key.write(QByteArray(32, 'k'));
    key.close();
    key.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return dir;
}

// The path is taken by value, so the coroutine frame holds its own copy and does not depend on the
// caller's string or on the closure that made the call.
QCoro::Task<QString> chosenFile(QString path) { co_return path; }

// A small spreadsheet in `dir`, handed over by the import wizard's file chooser.
ChooseImportFile sheetIn(const QString& dir)
{
    // The sheet has one header row and one animal, separated by semicolons. It is written right
    // away, while the returned chooser only hands over the path, captured by value so that it
    // outlives the dir reference.
    const QString path = dir + QStringLiteral("/sürü.csv");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("Küpe No;Doğum Tarihi\nTR100;01.02.2020\n");
    return [path](QWidget*) { return chosenFile(path); };
}

SessionStarted ignoreSession()
{
    // The callback finishes at once and starts no session. It captures nothing, so its coroutine
    // cannot depend on a closure that is already gone.
    return [](QString, std::optional<QString>, bool, QString) -> QCoro::Task<> { co_return; };
}

void type(QWidget* screen, const QString& name, const QString& text)
{
    // setText replaces the whole content and emits textChanged but not textEdited, so a form
    // listening only for textEdited would not notice this input.
    findNamed<QLineEdit>(screen, name)->setText(text);
}

void press(QWidget* screen, const QString& name)
{
    // Handles the events already queued before the click, so that changes posted by opening the
    // screen or by filling in its fields have been applied.
    QCoreApplication::processEvents();
    clickNamed(screen, name);
}

ReproductiveEventSummary insemination()
{
    // An existing, unconfirmed insemination with an id, used to open the reproduction form on a
    // record instead of an empty form.
    ReproductiveEventSummary e;
    e.id = QStringLiteral("e1");
    e.eventType = QStringLiteral("INSEMINATION");
    e.eventDate = QDate(2024, 1, 10);
    e.confirmed = false;
    e.semenBreed = QStringLiteral("Simental");
    return e;
}

// One row of the test. build returns a screen that the test hands to its ScreenHost, and may keep
// references to api and services because both outlive the host. Whether start is set also decides
// which request the test waits for: any request without it, a non-GET request with it.
struct Case {
    const char* name;
    std::function<QWidget*(ApiClient& api, Services& services)> build;
    std::function<void(QWidget* screen)> start;  // what makes the screen send (nothing: it loads on open)
};

// The list is built once, on the first call, and then shared by the data function and the test, so
// an index means the same case in both. The lambdas inside run only when their own row does, so
// each row gets fresh screens and files. A new screen needs only an entry here.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"home shell", [](ApiClient& api, Services&) { return new HomeShell(api, [] {}); }, {}},
        {"home shell announcing reminders",
         [](ApiClient& api, Services& services) {
             ShellOptions options;
             options.systemNotifier = [] { return std::make_unique<SilentSystemNotifier>(); };
             // The factory opens its own store on the same p.ini that Services::prefs uses. It
             // captures the path by value, so it needs no reference to services when it is called.
             options.preferences = [path = services.dir.filePath(QStringLiteral("p.ini"))] {
                 return std::make_unique<PreferencesStore>(path);
             };
             auto* shell = new HomeShell(api, [] {}, options);
             shell->reminderAnnouncer()->pollNow();  // its own ask, while the shell's first one is held
             return shell;
         },
         {}},
        {"animal list", [](ApiClient& api, Services&) { return new AnimalListScreen(api); }, {}},
        {"animal detail",
         [](ApiClient& api, Services&) { return new AnimalDetailScreen(api, QStringLiteral("a1")); },
         {}},
        {"animal form save",
         [](ApiClient& api, Services&) { return new AnimalFormScreen(api, Animal::fromJson(animalJson(1))); },
         [](QWidget* screen) { press(screen, QStringLiteral("animalSave")); }},
        {"mother picker", [](ApiClient& api, Services&) { return new MotherPickerScreen(api, {}); }, {}},
        {"milk withdrawal list", [](ApiClient& api, Services&) { return new WithdrawalListScreen(api, {}); }, {}},
        {"about", [](ApiClient& api, Services&) { return new AboutScreen(api, {}); }, {}},
        {"import wizard preview",
         [](ApiClient& api, Services& services) {
             // sheetIn runs while the arguments are evaluated, so the file exists before the
             // wizard does; nothing is chosen until start presses the button.
             return new ImportWizardScreen(api, ImportKind::animals, sheetIn(services.dir.path()));
         },
         [](QWidget* screen) { press(screen, QStringLiteral("importChooseFile")); }},
        {"vaccine types", [](ApiClient& api, Services&) { return new VaccineTypeScreen(api); }, {}},
        {"vitamin types", [](ApiClient& api, Services&) { return new VitaminTypeScreen(api); }, {}},
        {"bulk vaccine", [](ApiClient& api, Services&) { return new BulkVaccineApplyScreen(api); }, {}},
        {"vaccine record form",
         [](ApiClient& api, Services&) { return new VaccineRecordFormScreen(api, QStringLiteral("a1"), std::nullopt); },
         {}},
        {"medicines", [](ApiClient& api, Services&) { return new MedicinesScreen(api); }, {}},
        {"treatment form",
         [](ApiClient& api, Services&) {
             return new TreatmentFormScreen(api, QStringLiteral("a1"), std::nullopt);
         },
         {}},
        {"treatments section",
         [](ApiClient& api, Services&) { return new TreatmentsSection(api, QStringLiteral("a1"), [] {}); },
         {}},
        {"reproduction form save",
         [](ApiClient& api, Services&) {
             return new ReproductiveEventFormScreen(api, QStringLiteral("a1"), insemination());
         },
         [](QWidget* screen) { press(screen, QStringLiteral("saveButton")); }},
        {"finance dashboard", [](ApiClient& api, Services&) { return new FinanceDashboardScreen(api); }, {}},
        {"reports", [](ApiClient& api, Services&) { return new ReportScreen(api); }, {}},
        {"fertility", [](ApiClient& api, Services&) { return new FertilityScreen(api); }, {}},
        {"notifications list",
         [](ApiClient& api, Services&) {
             // The screen takes the hub by reference, so the hub has to be created first and
             // parented afterwards. As a child it is deleted by the base class destructor, after
             // the screen's own members are gone, so it is still there while they are torn down.
             auto* hub = new NotificationsHub(api);
             auto* screen = new NotificationsScreen(api, *hub);
             hub->setParent(screen);  // goes with the screen
             return screen;
         },
         {}},
        {"milk entry", [](ApiClient& api, Services&) { return new MilkEntryScreen(api); }, {}},
        {"milk entry save", [](ApiClient& api, Services&) { return new MilkEntryScreen(api); },
         [](QWidget* screen) {
             // 600 litres at 21,5 each, with the price typed with a decimal comma.
             type(screen, QStringLiteral("milkLiters"), QStringLiteral("600"));
             type(screen, QStringLiteral("milkPrice"), QStringLiteral("21,5"));
             // The cast holds because build of this same row returns a MilkEntryScreen. The direct
             // call replaces press here, so the write can go out while the month's load is still
             // held.
             static_cast<MilkEntryScreen*>(screen)->submit();  // the form is behind the month's load
         }},
        {"expenses", [](ApiClient& api, Services&) { return new ExpensesScreen(api); }, {}},
        {"yearly expenses", [](ApiClient& api, Services&) { return new YearlyExpensesScreen(api); }, {}},
        {"debts", [](ApiClient& api, Services&) { return new DebtsScreen(api); }, {}},
        {"debt payment save",
         [](ApiClient& api, Services&) {
             // The payment typed below, 100, stays under this balance of 500.00.
             Debt debt;
             debt.id = QStringLiteral("d1");
             debt.name = QStringLiteral("Yem borcu");
             debt.balance = QStringLiteral("500.00");
             return new DebtPaymentScreen(api, debt);
         },
         [](QWidget* screen) {
             type(screen, QStringLiteral("paymentAmount"), QStringLiteral("100"));
             press(screen, QStringLiteral("saveButton"));
         }},
        {"login",
         [](ApiClient& api, Services& services) {
             return new LoginScreen(api, services.store, ignoreSession(), ignoreSession());
         },
         [](QWidget* screen) {
             type(screen, QStringLiteral("emailField"), QStringLiteral("ayse@yayla.tr"));
             type(screen, QStringLiteral("passwordField"), QStringLiteral("gizli-sifre"));
             press(screen, QStringLiteral("loginButton"));
         }},
        {"register", [](ApiClient& api, Services&) { return new RegisterScreen(api, ignoreSession()); },
         [](QWidget* screen) {
             type(screen, QStringLiteral("usernameField"), QStringLiteral("Ayşe"));
             type(screen, QStringLiteral("farmNameField"), QStringLiteral("Yayla"));
             type(screen, QStringLiteral("registerEmailField"), QStringLiteral("ayse@yayla.tr"));
             // Both password fields get the same value, as in the two reset cases, so the form has
             // no mismatch to stop at before sending.
             type(screen, QStringLiteral("registerPasswordField"), QStringLiteral("gizli-sifre"));
             type(screen, QStringLiteral("registerPasswordAgainField"), QStringLiteral("gizli-sifre"));
             press(screen, QStringLiteral("registerButton"));
         }},
        {"forgot password",
         [](ApiClient& api, Services&) { return new ForgotPasswordScreen(api, QStringLiteral("ayse@yayla.tr")); },
         [](QWidget* screen) { press(screen, QStringLiteral("resetButton")); }},
        {"local reset",
         [](ApiClient& api, Services& services) {
             // withLocalProofKey runs before the constructor, so the key file is already in place
             // when the page is created.
             return new LocalResetScreen(api, QStringLiteral("ayse@yayla.tr"), withLocalProofKey(services.dir.path()));
         },
         [](QWidget* screen) {
             type(screen, QStringLiteral("newPasswordField"), QStringLiteral("yeni-sifre"));
             type(screen, QStringLiteral("newPasswordAgainField"), QStringLiteral("yeni-sifre"));
             press(screen, QStringLiteral("changePasswordButton"));
         }},
        {"reset code",
         [](ApiClient& api, Services&) {
             return new ResetCodeScreen(api, QStringLiteral("ayse@yayla.tr"), std::nullopt);
         },
         [](QWidget* screen) {
             type(screen, QStringLiteral("resetCodeField"), QStringLiteral("123456"));
             type(screen, QStringLiteral("newPasswordField"), QStringLiteral("yeni-sifre"));
             type(screen, QStringLiteral("newPasswordAgainField"), QStringLiteral("yeni-sifre"));
             press(screen, QStringLiteral("changePasswordButton"));
         }},
        {"delete account",
         [](ApiClient& api, Services&) { return new DeleteAccountScreen(api, [] {}); },
         [](QWidget* screen) {
             type(screen, QStringLiteral("deleteAccountPassword"), QStringLiteral("gizli-sifre"));
             type(screen, QStringLiteral("deleteAccountConfirmation"), QStringLiteral("sil"));
             press(screen, QStringLiteral("deleteAccountButton"));
             // The button leads to a confirmation first, and the dialog may appear only after
             // further events, so it is waited for. QVERIFY returns from this lambda alone: if no
             // dialog comes, the failure is recorded, accept() is not reached through a null
             // pointer, and the test body carries on to its own wait.
             QVERIFY(waitUntil([&] { return screen->findChild<ConfirmDialog*>() != nullptr; }));
             screen->findChild<ConfirmDialog*>()->accept();
         }},
    };
    return all;
}

}  // namespace

class ScreenLifetimeTest : public QObject {
    Q_OBJECT
private slots:
    void closedWhileItsRequestIsHeld_data()
    {
        // The column holds an index rather than the Case itself, because an int needs no metatype
        // declaration; the case name still labels the row in the test output.
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(cases().size()); ++i) QTest::newRow(cases().at(size_t(i)).name) << i;
    }

    // Opens one screen, waits until its request has reached the stub, destroys the host, then
    // keeps the event loop running past the answer. A coroutine that carries on after the screen
    // is gone shows up as a sanitizer report or as an extra request.
    void closedWhileItsRequestIsHeld()
    {
        QFETCH(int, index);
        const Case& c = cases().at(size_t(index));
        HttpStub stub;
        // Every request is held a moment, then refused: the answer lands after the screen is gone.
        stub.setHandler([](const StubRequest&) -> std::optional<StubResponse> {
            // The 150 ms run is long enough to close the screen in between. Every path gets the
            // same 500 answer, so no case needs routes of its own.
            return StubResponse::json(500, {{"message", "Sunucu hatası"}}).delayed(150);
        });
        // The stub, client and services are declared before the host and so outlive it, even when
        // a failed QVERIFY leaves the test early. The client also has to survive host.reset(),
        // since the held answers still come back through it.
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        Services services;
        // Held by pointer so that the host can be destroyed in the middle of the test instead of
        // at the end of the scope.
        auto host = std::make_unique<ScreenHost>();
        QWidget* screen = host->open(c.build(api, services));
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // Cases without a start send by being opened, or from within build as the announcing shell
        // does.
        if (c.start) c.start(screen);
        // A started action is a write: wait for it, not for the screen's own first load.
        QVERIFY(waitUntil([&] {
            // Without start the first request of any method ends the wait. With it GETs are
            // skipped: a form that loads on open and then saves may show one GET here, and the
            // wait goes on until the save's own request arrives.
            for (const StubRequest& r : stub.requests())
                if (!c.start || r.method != "GET") return true;
            return false;
        }));
        host.reset();  // closes the screen while its request is held
        // Counted after the host is gone, so whatever was sent up to that point belongs to the
        // baseline. With 2 requests here, a follow-up from a resumed coroutine would make 3 and
        // fail the comparison below.
        const int sent = int(stub.requests().size());
        // The wait must stay longer than the stub's delay: 400 ms against 150 ms leaves about 250
        // ms for the resumed code to run. qWait keeps processing events, which a plain sleep would
        // not, and without them no answer would be delivered.
        QTest::qWait(400);                            // the held answers arrive and resume the screen's coroutines
        QCOMPARE(int(stub.requests().size()), sent);  // nothing of the closed screen sent anything more
    }
};

QTEST_MAIN(ScreenLifetimeTest)
#include "test_screen_lifetime.moc"
