// The home shell: destinations built on first choice and kept, the More tab's entries and counts,
// sign-out, the web site, when the notifications are refreshed, the bell in the main screens' title
// bars, and one shell whatever the order in which the features register; the tray icon over it and
// the window that hides to the tray.
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QCoro/QCoroTimer>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/desktop_preferences.h"
#include "core/local/service_lease.h"
#include "http_stub.h"
#include "core/prefs.h"
#include "notifications/notifications_hub.h"
#include "notifications/reminder_announcer.h"
#include "notifications/system_notifier.h"
#include "screens/app_features.h"
#include "screens/finance/finance_links.h"
#include "screens/herd/herd_links.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/reports/report_links.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/menu_tile.h"
#include "screens/shell/more_tab.h"
#include "screens/shell/pending_page.h"
#include "screens/shell/shell_links.h"
#include "task_runner.h"
#include "desktop/desktop_tray.h"
#include "desktop/tray_icon.h"
#include "desktop/tray_system_notifier.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Puts a HomeShell into a window over the HTTP stub and drives it by clicks, keys, accessibility
// actions and a fake tray icon. The Shell fixture gives the four main destinations plain counting
// widgets; cases that need the real screens replace the registry in the adjust callback, which
// runs before HomeShell is built. Results that depend on the service are polled for, because
// answers arrive through the event loop. The cases about registration order compare text
// descriptions of the registry and of the built shell, so a change in order or wiring shows up as
// a differing line.
json unreadAnswer(int count) { return {{"notifications", json::array()}, {"unreadCount", count}}; }

// A window with a page stack and transient messages whose first page is the shell.
struct Shell {
    // Members are destroyed in reverse order: the window, with the stack and the shell inside it,
    // goes before the client and the stub that the shell's requests use.
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    QWidget window;
    PageStack* stack;
    HomeShell* shell = nullptr;
    int logouts = 0;
    QList<QUrl> opened;
    bool openerWorks = true;
    QMap<int, int> built;  // tab -> times its factory ran

    explicit Shell(int unread = 0, std::function<void(ShellOptions&)> adjust = {})
    {
        // Scripted before the shell exists, because the shell asks for its notifications as soon
        // as it opens.
        stub.on("GET", "/notifications", StubResponse::json(200, unreadAnswer(unread)));
        window.resize(1100, 800);
        stack = new PageStack(&window);
        stack->resize(1100, 800);
        // The window is its parent and deletes it; TransientMessages::of finds it later from a
        // widget inside the window.
        new TransientMessages(&window);
        ShellOptions options;
        options.webSite = QStringLiteral("https://koravel.example");
        // The flag is read when a link is opened, so a case can make opening fail after the shell
        // has been built.
        options.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        };
        const QStringList tabs{"tabAnimals", "tabFinance", "tabReports", "tabFertility"};
        // The fifth destination, tabMore, is not touched, so the cases work with the real More
        // tab.
        for (int tab = 0; tab < 4; ++tab) {
            // The factory runs after the loop has ended, so tab is captured by value; a reference
            // would point to a variable that is gone.
            options.features.destination(tabs.at(tab))->open = [this, tab](ShellContext&) -> QWidget* {
                ++built[tab];
                auto* screen = new QWidget;
                screen->setObjectName(QStringLiteral("tabScreen%1").arg(tab));
                return screen;
            };
        }
        // Comes last so that a case can override what was set above. When it replaces the whole
        // registry, as realFeatures does, the counting factories go too and built stays empty.
        if (adjust) adjust(options);
        shell = new HomeShell(
            api, [this] { ++logouts; }, std::move(options));
        stack->setFirstPage(shell);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }

    // No request may outlive the client: let the shell's refresh end first.
    ~Shell()
    {
        if (shell) waitUntil([this] { return !shell->notifications().loading(); });
    }

    // Works on the topmost page: once a page has been pushed, the name is looked up there and not
    // in the shell below. Pending events are handled first, so changes queued by the previous
    // press are in place.
    void press(const QString& name)
    {
        QCoreApplication::processEvents();
        clickNamed(stack->top(), name);
    }
    // Null until the More tab has been built by its first choice, so cases press tabMore before
    // they ask for a tile.
    MenuTile* tile(const QString& key) const { return shell->moreTab() ? shell->moreTab()->tile(key) : nullptr; }
    // The hub's refreshes (the full list asks for its own 100).
    int notificationRequests() const
    {
        // Matches the whole query string, so a hub that asked with another limit would be counted
        // as 0 here.
        int hub = 0;
        for (const StubRequest& r : stub.requests("GET", "/notifications")) hub += r.rawQuery == "limit=5" ? 1 : 0;
        return hub;
    }
};

}  // namespace

// Qt Test calls the private slots in the order declared here; a function that is not listed is not
// run. A slot ending in _data fills the table for its namesake, which then runs once per row.
class HomeShellTest : public QObject {
    Q_OBJECT
private slots:
    void opensOnAnimalsAndRefreshesTheNotifications();
    void destinationsAreBuiltOnFirstChoiceAndKept();
    void pendingDestinationsShowAnEmptyState();
    void unreadCountPill_data();
    void unreadCountPill();
    void pillFollowsTheHub();
    void signOutIsImmediate();
    void webSite_data();
    void webSite();
    void takeoutSavesTheZipIntoDownloads_data();
    void takeoutSavesTheZipIntoDownloads();
    void notificationsPageRefreshesWhenClosed();
    void menuPagesUseTheirFactoryOrAPendingPage();
    void returningToTheForegroundRefreshesAndSyncs();
    void guidedTourEndsOnAnimalsAndDoesNotRunTwice();
    void everyDestinationShowsItsScreen_data();
    void everyDestinationShowsItsScreen();
    void everyMenuEntryOpensItsPageOrRunsItsAction_data();
    void everyMenuEntryOpensItsPageOrRunsItsAction();
    void everyDestinationAndEntryAnswersItsAccessibleAction_data();
    void everyDestinationAndEntryAnswersItsAccessibleAction();
    void placesDoNotDependOnTheRegistrationOrder();
    void anyRegistrationOrderGivesTheSameShell_data();
    void anyRegistrationOrderGivesTheSameShell();
    void theBellLeadsTheTitleBarOfEveryMainScreen_data();
    void theBellLeadsTheTitleBarOfEveryMainScreen();
    void aPendingDestinationHasNoBell();
    void aReportCardOpensTheHerdsDetail();
    void aFertilityRowOpensTheHerdsDetail();
    void entriesThatCannotWorkAreRefused();
    void aDesktopNotificationBringsItsAnimalForward();
    void theTrayFollowsTheShell();
    void closingTheWindow_data();
    void closingTheWindow();
    void aTrayMessageOpensTheLastAnnounced();
};

void HomeShellTest::opensOnAnimalsAndRefreshesTheNotifications()
{
    Shell s(4);
    QCOMPARE(s.shell->index(), 0);
    QVERIFY(s.shell->sidebar()->item(0)->isChecked());
    QCOMPARE(s.shell->sidebar()->objectName(), QStringLiteral("navigationBar"));
    QVERIFY(waitUntil([&] { return s.shell->notifications().unreadCount() == 4; }));
    // One refresh serves all the places that show the count; a widget asking for itself with the
    // same limit would raise this number.
    QCOMPARE(s.notificationRequests(), 1);
    QCOMPARE(s.stub.requests().first().rawQuery, QByteArray("limit=5"));
    const QStringList labels{"Hayvanlar", "Finans", "Raporlar", "Verimlilik", "Daha"};
    for (int i = 0; i < 5; ++i) QCOMPARE(s.shell->sidebar()->item(i)->accessibleName(), labels.at(i));
}

void HomeShellTest::destinationsAreBuiltOnFirstChoiceAndKept()
{
    Shell s;
    QCOMPARE(s.built, (QMap<int, int>{{0, 1}}));  // only "Hayvanlar" at first
    // Asking for the screen of a destination that has not been chosen gives null and does not
    // build it.
    QCOMPARE(s.shell->destinationScreen(1), nullptr);
    QWidget* animals = s.shell->destinationScreen(0);
    // A dynamic property lives on this one widget object. A screen that had been built anew would
    // read back 0 instead of 42.
    animals->setProperty("scrolledTo", 42);  // state the user left behind

    s.press(QStringLiteral("tabFinance"));
    QCOMPARE(s.shell->index(), 1);
    QCOMPARE(s.built, (QMap<int, int>{{0, 1}, {1, 1}}));
    QVERIFY(s.shell->destinationScreen(1)->isVisible());
    QVERIFY(!animals->isVisible());
    QVERIFY(s.shell->sidebar()->item(1)->isChecked());
    QVERIFY(!s.shell->sidebar()->item(0)->isChecked());

    // Three more switches between screens that already exist: the count for each must stay at 1.
    s.press(QStringLiteral("tabAnimals"));
    s.press(QStringLiteral("tabFinance"));
    s.press(QStringLiteral("tabAnimals"));
    QCOMPARE(s.built, (QMap<int, int>{{0, 1}, {1, 1}}));  // never built again
    QCOMPARE(s.shell->destinationScreen(0), animals);
    QVERIFY(animals->isVisible());
    QCOMPARE(animals->property("scrolledTo").toInt(), 42);
    QCOMPARE(s.shell->visited(), (QSet<int>{0, 1}));
}

void HomeShellTest::pendingDestinationsShowAnEmptyState()
{
    // A destination without an open factory is a pending one. It keeps its place and its label,
    // which becomes the title of the page shown instead.
    Shell s(0,
            [](ShellOptions& options) { options.features.destination(QStringLiteral("tabReports"))->open = nullptr; });
    s.press(QStringLiteral("tabReports"));
    auto* empty = s.shell->destinationScreen(2)->findChild<EmptyState*>();
    QVERIFY(empty);
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->title(), PendingPage::emptyTitle());
    QCOMPARE(textOf(s.shell->destinationScreen(2), QStringLiteral("screenTitle")), QStringLiteral("Raporlar"));
}

// 99 is the last count shown as it is, and 100 the first to be shortened: 99 gives "99", 100 gives
// "99+".
void HomeShellTest::unreadCountPill_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("pill");
    QTest::newRow("0: no pill") << 0 << "";
    QTest::newRow("7") << 7 << "7";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("150") << 150 << "99+";
}

void HomeShellTest::unreadCountPill()
{
    QFETCH(int, unread);
    QFETCH(QString, pill);
    Shell s(unread);
    // Waiting for the count itself would prove nothing in the row with 0, since it is 0 before the
    // answer too. This waits until one refresh has been sent and has ended.
    QVERIFY(waitUntil([&] { return !s.shell->notifications().loading() && s.notificationRequests() == 1; }));
    s.press(QStringLiteral("tabMore"));
    QCOMPARE(s.tile(QStringLiteral("moreNotifications"))->shownCount(), pill);
    // A tile without a count of its own stays blank, however many notifications are unread.
    QCOMPARE(s.tile(QStringLiteral("moreVaccineTypes"))->shownCount(), QString());
}

void HomeShellTest::pillFollowsTheHub()
{
    Shell s(3);
    s.stub.on("POST", "/notifications/n9/read", StubResponse::text(204, ""));
    s.press(QStringLiteral("tabMore"));
    QVERIFY(waitUntil([&] { return s.tile(QStringLiteral("moreNotifications"))->shownCount() == "3"; }));
    // The stub would still answer 3, so the 2 expected below comes from the hub lowering its own
    // count, not from another refresh.
    QVERIFY(!runTask(s.shell->notifications().markRead(QStringLiteral("n9"))).failed());
    QCOMPARE(s.tile(QStringLiteral("moreNotifications"))->shownCount(), QStringLiteral("2"));
}

void HomeShellTest::signOutIsImmediate()
{
    Shell s;
    s.press(QStringLiteral("tabMore"));
    QVERIFY(s.shell->moreTab()->isVisible());
    s.press(QStringLiteral("moreSignOut"));
    QCOMPARE(s.logouts, 1);  // no confirmation in between
    // The shell only calls the logout callback; it does not change the stack itself.
    QCOMPARE(s.stack->depth(), 1);
}

// When the opener fails, the message contains the address, so that the user can still reach the
// site by hand.
void HomeShellTest::webSite_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("opened") << true << "";
    QTest::newRow("opener fails") << false << "Tarayıcı açılamadı. Adres: https://koravel.example";
}

void HomeShellTest::webSite()
{
    QFETCH(bool, opens);
    QFETCH(QString, message);
    Shell s;
    s.openerWorks = opens;
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreAbout"));
    // The About page offers the configured site.
    QCOMPARE(s.stack->depth(), 2);
    clickNamed(s.stack->top(), QStringLiteral("aboutWebSite"));
    QCOMPARE(s.opened, QList<QUrl>{QUrl(QStringLiteral("https://koravel.example"))});
    auto* messages = TransientMessages::of(s.stack->top());
    // No message counts as an empty string, which lets both rows share one comparison.
    QCOMPARE(messages->isShowing() ? messages->currentText() : QString(), message);
}

void HomeShellTest::notificationsPageRefreshesWhenClosed()
{
    Shell s(2);
    // The opening refresh has to be over before the stub's answer changes to 0. Otherwise that
    // refresh could bring the 0 itself, and the check after closing the page would prove nothing.
    QVERIFY(waitUntil([&] { return s.notificationRequests() == 1 && !s.shell->notifications().loading(); }));
    s.stub.setHandler([](const StubRequest&) -> std::optional<StubResponse> {
        return StubResponse::json(200, unreadAnswer(0));  // everything was read meanwhile
    });
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreNotifications"));
    QCOMPARE(s.stack->depth(), 2);
    QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), QStringLiteral("Bildirimler"));
    // Opening the page adds no hub refresh; the page's own request for the list uses another limit
    // and is not counted.
    QCOMPARE(s.notificationRequests(), 1);
    s.press(QStringLiteral("back"));
    QCOMPARE(s.stack->depth(), 1);
    QVERIFY(waitUntil([&] { return s.shell->notifications().unreadCount() == 0; }));
    // The second refresh belongs to the closing of the page: one on opening the shell, one on
    // coming back.
    QCOMPARE(s.notificationRequests(), 2);
    QVERIFY(waitUntil([&] { return s.tile(QStringLiteral("moreNotifications"))->shownCount().isEmpty(); }));
}

void HomeShellTest::menuPagesUseTheirFactoryOrAPendingPage()
{
    ApiClient* given = nullptr;
    Shell s(0, [&given](ShellOptions& options) {
        // An entry whose screen is still to come shows the pending page its factory builds.
        options.features.menuEntry(QStringLiteral("moreHelp"))->page = [](ShellContext&) -> QWidget* {
            return new PendingPage(QStringLiteral("Yardım / Nasıl Kullanılır"), QStringLiteral("help"));
        };
        options.features.menuEntry(QStringLiteral("moreVaccineTypes"))->page =
            [&given](ShellContext& context) -> QWidget* {
            // The address is kept to show that the page is given the shell's own client and not
            // another one.
            given = &context.api;
            auto* page = new QWidget;
            page->setObjectName(QStringLiteral("vaccineTypeScreen"));
            return page;
        };
    });
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreVaccineTypes"));
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("vaccineTypeScreen"));
    QCOMPARE(given, &s.api);
    // Back to the shell first, because the next press looks for moreHelp on the topmost page.
    s.stack->pop();
    s.press(QStringLiteral("moreHelp"));
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("pendingPage"));
    QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), QStringLiteral("Yardım / Nasıl Kullanılır"));
}

void HomeShellTest::returningToTheForegroundRefreshesAndSyncs()
{
    int syncs = 0;
    Shell s(1, [&syncs](ShellOptions& options) {
        options.features.hooks().runAutoSync = [&syncs](ApiClient&) { ++syncs; };
    });
    QCOMPARE(syncs, 1);  // on open
    QVERIFY(waitUntil([&] { return s.notificationRequests() == 1 && !s.shell->notifications().loading(); }));
    // The signal is emitted directly, so no real change of focus is needed. Going inactive must
    // trigger nothing, and the wait gives an unwanted refresh time to reach the stub.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    QTest::qWait(50);
    QCOMPARE(s.notificationRequests(), 1);
    QCOMPARE(syncs, 1);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QVERIFY(waitUntil([&] { return s.notificationRequests() == 2; }));
    // Two in total: one when the shell opened and one for the return.
    QCOMPARE(syncs, 2);
}

void HomeShellTest::guidedTourEndsOnAnimalsAndDoesNotRunTwice()
{
    int tours = 0;
    bool firstFrameHook = false;
    // Shared with the tour's coroutine, which may still be asleep when a failed check leaves this
    // function early; a plain local would be gone by then.
    auto finished = std::make_shared<bool>(false);
    Shell s(0, [&](ShellOptions& options) {
        options.features.hooks().maybeStartGuidedTour = [&firstFrameHook](HomeShell&) { firstFrameHook = true; };
        options.features.hooks().runGuidedTour = [&tours, finished](HomeShell& shell) -> QCoro::Task<bool> {
            // Counted when the hook is called. The tour itself is an inner lambda without captures
            // that takes its data as parameters: these are copied into the coroutine's frame,
            // whereas captures would die with the temporary lambda at the first suspension.
            ++tours;
            // A tour that shows "Raporlar" and lasts until the test ends it.
            return [](HomeShell* shell, std::shared_ptr<bool> done) -> QCoro::Task<bool> {
                co_await shell->goToTabForTour(2);
                while (!*done) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
                co_return true;
            }(&shell, finished);
        };
    });
    QVERIFY(waitUntil([&] { return firstFrameHook; }));
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreGuidedTour"));
    QVERIFY(waitUntil([&] { return s.shell->index() == 2; }));
    // The tour has moved to "Raporlar", so the More tab, index 4, has to be chosen again before
    // its entry can be pressed a second time.
    s.shell->selectDestination(4);
    s.press(QStringLiteral("moreGuidedTour"));  // a tour is running: nothing happens
    QCOMPARE(tours, 1);
    *finished = true;
    // The tour itself went to tab 2 and stayed there, so the return to tab 0 is the shell's doing
    // once the tour's task has ended.
    QVERIFY(waitUntil([&] { return s.shell->index() == 0; }));
    QVERIFY(s.shell->sidebar()->item(0)->isChecked());
}

namespace {

// What each registered destination shows, in the sidebar's order.
const QList<QPair<QString, QString>> expectedDestinations{
    {"tabAnimals", "animalListScreen"},
    {"tabFinance", "financeDashboardScreen"},
    {"tabReports", "reportScreen"},
    {"tabFertility", "fertilityScreen"},
    {"tabMore", "moreTab"},
};

// What each registered More-menu entry does, in the menu's order: "page:<title>" pushes a page with
// that title, "screen:<name>" a page of that object name without a title bar, anything else names
// the action that must have run.
const QList<QPair<QString, QString>> expectedMenu{
    {"moreMilkEntry", "page:Süt Girişi"},
    {"moreVaccineTypes", "page:Aşı Türleri"},
    {"moreVitaminTypes", "page:Vitamin Türleri"},
    {"moreMedicines", "page:İlaçlar"},
    {"moreNotifications", "page:Bildirimler"},
    {"moreTakeout", "download"},
    {"moreGuidedTour", "tour"},
    {"moreHelp", "screen:onboardingScreen"},
    {"moreSettings", "page:Ayarlar"},
    {"moreAbout", "page:Hakkımızda"},
    {"moreSignOut", "logout"},
    {"moreDeleteAccount", "page:Hesabı Sil"},
};

// Keeps the order of the registry, so comparing two of these lists checks both which entries exist
// and where they stand.
QStringList keysOf(const std::vector<MenuEntry>& entries)
{
    QStringList keys;
    for (const MenuEntry& entry : entries) keys << entry.key;
    return keys;
}

QStringList keysOf(const std::vector<ShellDestination>& destinations)
{
    QStringList keys;
    for (const ShellDestination& destination : destinations) keys << destination.key;
    return keys;
}

// The app's features with the screens they really build.
void realFeatures(ShellOptions& options) { options.features = appFeatures(); }

}  // namespace

void HomeShellTest::takeoutSavesTheZipIntoDownloads_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // "%1": the saved file's path
    QTest::newRow("saved") << 200 << "Kaydedildi: %1";
    QTest::newRow("service refuses")
        << 429 << "Verileriniz indirilemedi: Exception: Şu anda çok fazla dışa aktarma var. Biraz sonra tekrar deneyin.";
}

void HomeShellTest::takeoutSavesTheZipIntoDownloads()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    // A home of our own: the Downloads folder is the one the platform names under it.
    QTemporaryDir home;
    // The environment belongs to the whole process. Without putting it back, later cases would run
    // with a home folder that no longer exists.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // On Linux, Qt looks up the user's folders in a file under XDG_CONFIG_HOME. Left set, it could
    // lead to a Downloads folder outside the temporary home.
    qunsetenv("XDG_CONFIG_HOME");
    // The guard also runs when a failed check returns early. It is declared after home, so the
    // variables are restored before the folder is deleted.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (!oldConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", oldConfig);
    });

    Shell s(0, &realFeatures);
    // Not a complete archive: the download is stored as it comes, and the saved file is compared
    // with these bytes below.
    const QByteArray zip = QByteArrayLiteral("PK\x03\x04 takeout bytes");
    if (status == 200) {
        StubResponse answer = StubResponse::text(200, zip, "application/zip");
        // The name of the saved file is taken from this header; the request's path does not
        // contain it.
        answer.withHeader("Content-Disposition", "attachment; filename=\"koravel-verilerim-2026-06-20.zip\"");
        s.stub.on("GET", "/export/takeout", answer);
    } else {
        s.stub.on("GET", "/export/takeout",
                  StubResponse::json(status, {{"message", "Şu anda çok fazla dışa aktarma var. Biraz sonra tekrar deneyin."}}));
    }
    s.press(QStringLiteral("tabMore"));
    s.press(QStringLiteral("moreTakeout"));
    auto* messages = TransientMessages::of(s.shell->moreTab());
    QTRY_VERIFY(messages->isShowing());
    QCOMPARE(s.stub.requests("GET", "/export/takeout").size(), 1);
    const QString saved = QDir(home.path()).filePath(QStringLiteral("Downloads/koravel-verilerim-2026-06-20.zip"));
    // The text of the refusal has no %1, so arg() leaves it unchanged and one comparison serves
    // both rows.
    QCOMPARE(messages->currentText(), message.arg(QDir::toNativeSeparators(saved)));
    QFile file(saved);
    // A refusal must leave no file behind, not even an empty one.
    QCOMPARE(file.exists(), status == 200);
    if (status == 200) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), zip);
    }
    QCOMPARE(s.stack->depth(), 1);  // no page: the entry only downloads
}

void HomeShellTest::everyDestinationShowsItsScreen_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("screen");
    // The rows come from the app's registry, after its size and keys have been compared with the
    // expected list. A destination added to the app but not to that list fails here instead of
    // going untested.
    const std::vector<ShellDestination> registered = appFeatures().destinations();
    QCOMPARE(int(registered.size()), int(expectedDestinations.size()));
    for (int i = 0; i < int(registered.size()); ++i) {
        QCOMPARE(registered.at(size_t(i)).key, expectedDestinations.at(i).first);
        QTest::newRow(qPrintable(registered.at(size_t(i)).key))
            << registered.at(size_t(i)).key << i << expectedDestinations.at(i).second;
    }
}

void HomeShellTest::everyDestinationShowsItsScreen()
{
    QFETCH(QString, key);
    QFETCH(int, index);
    QFETCH(QString, screen);
    Shell s(0, &realFeatures);
    s.press(QStringLiteral("tabMore"));  // away from the first destination, then to the one under test
    s.press(key);
    QCOMPARE(s.shell->index(), index);
    QVERIFY(s.shell->sidebar()->item(index)->isChecked());
    QWidget* shown = s.shell->destinationScreen(index);
    QVERIFY(shown);
    QCOMPARE(shown->objectName(), screen);
    QVERIFY(shown->isVisible());
}

void HomeShellTest::everyMenuEntryOpensItsPageOrRunsItsAction_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("outcome");
    const QStringList registered = keysOf(appFeatures().menuEntries());
    QStringList expected;
    for (const auto& entry : expectedMenu) expected << entry.first;
    QCOMPARE(registered, expected);  // every entry, in the menu's order
    for (const auto& entry : expectedMenu) QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
}

void HomeShellTest::everyMenuEntryOpensItsPageOrRunsItsAction()
{
    QFETCH(QString, key);
    QFETCH(QString, outcome);
    int tours = 0;
    Shell s(0, [&tours](ShellOptions& options) {
        // Has to come before the hook is set: it assigns the whole registry, and a hook set
        // earlier would be lost with the old one.
        realFeatures(options);
        options.features.hooks().runGuidedTour = [&tours](HomeShell&) -> QCoro::Task<bool> {
            ++tours;
            // A tour that ends at once, so that only the fact that it was started counts.
            return []() -> QCoro::Task<bool> { co_return true; }();
        };
    });
    s.openerWorks = true;
    s.press(QStringLiteral("tabMore"));
    QVERIFY(s.tile(key));
    s.press(key);
    if (outcome.startsWith(QStringLiteral("page:"))) {
        QCOMPARE(s.stack->depth(), 2);
        // mid(5) drops the prefix: "page:Ayarlar" leaves "Ayarlar". For "screen:" the length is 7.
        QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), outcome.mid(5));
        s.stack->pop();
    } else if (outcome.startsWith(QStringLiteral("screen:"))) {
        QCOMPARE(s.stack->depth(), 2);
        QCOMPARE(s.stack->top()->objectName(), outcome.mid(7));
        s.stack->pop();
    } else {
        QCOMPARE(s.stack->depth(), 1);
    }
    // A download ends with a message on the More tab (here the stub's refusal).
    if (outcome == QStringLiteral("download")) QTRY_VERIFY(TransientMessages::of(s.shell->moreTab())->isShowing());
    // The three counters are checked in each row, so an entry that also ran another entry's action
    // would fail.
    QCOMPARE(s.logouts, outcome == QStringLiteral("logout") ? 1 : 0);
    QCOMPARE(s.opened.size(), outcome == QStringLiteral("site") ? 1 : 0);
    QCOMPARE(tours, outcome == QStringLiteral("tour") ? 1 : 0);
}

namespace {

// Activates a control as a screen reader does: through its accessibility action ("Toggle" for a
// checkable control, "Press" otherwise), never a mouse or key event. The control must be named.
void activateAccessibly(QWidget* root, const QString& name)
{
    // Lets controls created by the previous activation settle before the lookup.
    QCoreApplication::processEvents();
    auto* control = findNamed<QWidget>(root, name);
    // A failed check returns from this helper, not from its caller: the case is marked as failed
    // and goes on.
    QVERIFY2(control, qPrintable(QStringLiteral("no control named ") + name));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    QVERIFY(access);
    QVERIFY2(!access->text(QAccessible::Name).isEmpty(), qPrintable(name + QStringLiteral(" has no name")));
    QAccessibleActionInterface* actions = access->actionInterface();
    QVERIFY2(actions, qPrintable(name + QStringLiteral(" has no actions")));
    const QStringList names = actions->actionNames();
    // Falls back to "Press" when the control offers no "Toggle". The check that follows then lists
    // the actions the control does have, should "Press" be missing too.
    const QString action = names.contains(QAccessibleActionInterface::toggleAction())
        ? QAccessibleActionInterface::toggleAction()
        : QAccessibleActionInterface::pressAction();
    QVERIFY2(names.contains(action), qPrintable(name + QStringLiteral(": ") + names.join(QLatin1Char(','))));
    actions->doAction(action);
}

}  // namespace

void HomeShellTest::everyDestinationAndEntryAnswersItsAccessibleAction_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("outcome");  // "tab:<index>", "page:<title>" or the action that ran
    for (int i = 0; i < int(expectedDestinations.size()); ++i)
        QTest::newRow(qPrintable(expectedDestinations.at(i).first))
            << expectedDestinations.at(i).first << QStringLiteral("tab:%1").arg(i);
    for (const auto& entry : expectedMenu) QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
}

void HomeShellTest::everyDestinationAndEntryAnswersItsAccessibleAction()
{
    QFETCH(QString, key);
    QFETCH(QString, outcome);
    int tours = 0;
    Shell s(0, [&tours](ShellOptions& options) {
        realFeatures(options);
        options.features.hooks().runGuidedTour = [&tours](HomeShell&) -> QCoro::Task<bool> {
            ++tours;
            return []() -> QCoro::Task<bool> { co_return true; }();
        };
    });
    if (outcome.startsWith(QStringLiteral("tab:"))) {
        // For "tab:3" this gives index 3.
        const int index = outcome.mid(4).toInt();
        // Away from the destination first, then to it.
        const QString away = index == 4 ? QStringLiteral("tabAnimals") : QStringLiteral("tabMore");
        activateAccessibly(s.stack->top(), away);
        // The detour ends on tab 0 when the More tab is the one under test, and on tab 4
        // otherwise, so the activation that follows always has to change the index.
        QTRY_COMPARE(s.shell->index(), index == 4 ? 0 : 4);
        activateAccessibly(s.stack->top(), key);
        QTRY_COMPARE(s.shell->index(), index);
        QVERIFY(s.shell->sidebar()->item(index)->isChecked());
        QVERIFY(s.shell->destinationScreen(index)->isVisible());
        activateAccessibly(s.stack->top(), key);  // toggled again: the current destination stays chosen
        // The index is right already, so polling would succeed at once and miss a change that
        // comes late; hence a fixed wait.
        QTest::qWait(50);
        QCOMPARE(s.shell->index(), index);
        QVERIFY(s.shell->sidebar()->item(index)->isChecked());
        return;
    }
    // The tiles exist only once the More tab has been built, so it is opened first, again by its
    // accessible action.
    activateAccessibly(s.stack->top(), QStringLiteral("tabMore"));
    QTRY_VERIFY(s.shell->moreTab() && s.shell->moreTab()->isVisible());
    activateAccessibly(s.stack->top(), key);
    if (outcome.startsWith(QStringLiteral("page:"))) {
        QTRY_COMPARE(s.stack->depth(), 2);
        QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), outcome.mid(5));
        return;
    }
    if (outcome.startsWith(QStringLiteral("screen:"))) {
        QTRY_COMPARE(s.stack->depth(), 2);
        QCOMPARE(s.stack->top()->objectName(), outcome.mid(7));
        return;
    }
    if (outcome == QStringLiteral("download")) {
        QTRY_VERIFY(TransientMessages::of(s.shell->moreTab())->isShowing());
        return;
    }
    // Waits for some action to have run, as it may follow the activation later; the three
    // comparisons then tell which one it was.
    QTRY_VERIFY(s.logouts + s.opened.size() + tours > 0);
    QCOMPARE(s.logouts, outcome == QStringLiteral("logout") ? 1 : 0);
    QCOMPARE(s.opened.size(), outcome == QStringLiteral("site") ? 1 : 0);
    QCOMPARE(tours, outcome == QStringLiteral("tour") ? 1 : 0);
}

void HomeShellTest::placesDoNotDependOnTheRegistrationOrder()
{
    const FeatureRegistry usual = appFeatures();
    FeatureRegistry reversed;
    // The calls below are written out in another order than the app's. The keys must still come
    // out alike, since an entry's place comes from its own order value and not from the moment it
    // was added.
    registerImport(reversed);
    registerFertility(reversed);
    registerGuidedTour(reversed);
    registerHelp(reversed);
    registerNotifications(reversed);
    registerReports(reversed);
    registerAccount(reversed);
    registerFinance(reversed);
    registerReproduction(reversed);
    registerHealth(reversed);
    registerCare(reversed);
    registerHerd(reversed);
    registerShell(reversed);
    registerSettings(reversed);
    QCOMPARE(keysOf(reversed.menuEntries()), keysOf(usual.menuEntries()));
    QCOMPARE(keysOf(reversed.destinations()), keysOf(usual.destinations()));
    // Asked for one section alone: signing out stands before deleting the account.
    QCOMPARE(keysOf(reversed.menuEntries(MenuSection::Danger)), (QStringList{"moreSignOut", "moreDeleteAccount"}));
}

namespace {

using Register = void (*)(FeatureRegistry&);

// Every feature's register function, as appFeatures() calls them.
const QList<QPair<const char*, Register>> everyFeature{
    {"shell", &registerShell},
    {"herd", &registerHerd},
    {"care", &registerCare},
    {"reproduction", &registerReproduction},
    {"finance", &registerFinance},
    {"account", &registerAccount},
    {"reports", &registerReports},
    {"notifications", &registerNotifications},
    {"help", &registerHelp},
    {"guidedTour", &registerGuidedTour},
    {"health", &registerHealth},
    {"fertility", &registerFertility},
    {"settings", &registerSettings},
    {"import", &registerImport},
};

// The numbers are positions in everyFeature, so {4, 6} registers finance and then reports.
FeatureRegistry registeredInOrder(const QList<int>& order)
{
    FeatureRegistry features;
    for (int index : order) everyFeature.at(index).second(features);
    return features;
}

// Callables cannot be compared with each other, so a description only records whether one is
// there. Two different factories under the same key look alike in it, which is why the built
// shells are compared as well.
QString set(bool present) { return present ? QStringLiteral("set") : QStringLiteral("empty"); }

// Everything a registry holds that the shell reads: places, texts, icons, which factories and
// hooks are set, and the anchors.
QStringList describe(const FeatureRegistry& features)
{
    // One line per item with its fields joined by a bar, so a failed comparison of two
    // descriptions points to the entry that differs.
    QStringList lines;
    for (const ShellDestination& d : features.destinations())
        lines << QStringList{d.key, QString::number(d.order), d.label, d.icon, d.selectedIcon, set(bool(d.open)),
                             d.anchor ? d.anchor->name() : QString()}
                     .join(QLatin1Char('|'));
    for (const MenuEntry& e : features.menuEntries())
        lines << QStringList{e.key,
                             QString::number(int(e.section)),
                             QString::number(e.order),
                             e.title,
                             e.subtitle,
                             e.icon,
                             set(bool(e.page)),
                             set(bool(e.action)),
                             set(bool(e.afterClose)),
                             set(bool(e.count)),
                             e.anchor ? e.anchor->name() : QString()}
                     .join(QLatin1Char('|'));
    // The link structs are listed by hand. A new one, or a new member, has to be added here, or
    // the order cases cannot notice that it got lost.
    const HerdLinks herd = features.links<HerdLinks>();
    lines << QStringLiteral("herd links ") + set(bool(herd.vaccineForm)) + set(bool(herd.vitaminForm)) +
            set(bool(herd.reproductionForm)) + set(bool(herd.onboardingPages)) + set(bool(herd.treatments)) +
            set(bool(herd.importAnimals));
    const FinanceLinks finance = features.links<FinanceLinks>();
    lines << QStringLiteral("finance links ") + set(bool(finance.milkWithdrawalList)) + set(bool(finance.milkImport)) +
            set(bool(finance.expenseImport));
    lines << QStringLiteral("shell links ") + set(bool(features.links<ShellLinks>().animalDetail));
    lines << QStringLiteral("help links ") + set(bool(features.links<HelpLinks>().onboardingPages));
    lines << QStringLiteral("report links ") + set(bool(features.links<ReportLinks>().animalDetail));
    const ShellHooks& hooks = features.hooks();
    lines << QStringLiteral("hooks ") + set(bool(hooks.maybeStartGuidedTour)) + set(bool(hooks.runGuidedTour)) +
            set(bool(hooks.runAutoSync)) + set(bool(hooks.titleBarAction));
    return lines;
}

// What the shell built from a registry shows: its sidebar, each destination's screen with the
// actions of its title bar, and the More tab's tiles in their order.
QStringList describeShell(Shell& s)
{
    QStringList lines;
    for (int i = 0; i < s.shell->destinationCount(); ++i) {
        lines << s.shell->sidebar()->item(i)->objectName();
        // Choosing a destination is what builds its screen. After the loop the More tab exists
        // too, so its tiles can be read below.
        s.shell->selectDestination(i);
        QWidget* screen = s.shell->destinationScreen(i);
        // A screen without a title bar gives its object name alone. With one, the names of the
        // bar's buttons follow, except the back button.
        QString line = screen->objectName();
        if (ScreenTitleBar* bar = ScreenTitleBar::of(screen))
            for (QToolButton* action : bar->findChildren<QToolButton*>())
                if (action != bar->backButton()) line += QLatin1Char(' ') + action->objectName();
        lines << line;
    }
    for (MenuTile* tile : s.shell->moreTab()->findChildren<MenuTile*>()) lines << tile->objectName();
    return lines;
}

}  // namespace

void HomeShellTest::anyRegistrationOrderGivesTheSameShell_data()
{
    QTest::addColumn<QList<int>>("order");
    QList<int> listed;
    for (int i = 0; i < everyFeature.size(); ++i) listed << i;
    // Copies the list through its reverse iterators: 13, 12 and so on down to 0.
    QList<int> reversed(listed.rbegin(), listed.rend());
    // The features that once replaced the shell's placeholders, before the shell.
    QList<int> takersFirst{4, 6, 11, 7, 8, 0, 1, 2, 3, 5, 9, 10, 12, 13};
    // mid(1) leaves out index 0, the shell, and the append puts it at the end: 1, 2, ... 13, 0.
    QList<int> shellLast = listed.mid(1) << 0;
    QTest::newRow("as listed") << listed;
    QTest::newRow("reversed") << reversed;
    QTest::newRow("finance, reports, fertility, notifications, help first") << takersFirst;
    QTest::newRow("shell last") << shellLast;
}

void HomeShellTest::anyRegistrationOrderGivesTheSameShell()
{
    QFETCH(QList<int>, order);
    // A row that left out a feature would compare two different sets, not two orders of one set.
    QCOMPARE(order.size(), everyFeature.size());
    // The list above is the app's: a feature missing from it would go unnoticed here.
    QCOMPARE(describe(registeredInOrder(order)), describe(appFeatures()));

    QStringList shown;
    {
        // The first shell is gone before the second is built; only its description is kept.
        Shell usual(0, &realFeatures);
        shown = describeShell(usual);
    }
    Shell other(0, [&order](ShellOptions& options) { options.features = registeredInOrder(order); });
    QCOMPARE(describeShell(other), shown);
    QVERIFY(shown.contains(QStringLiteral("moreMilkEntry")));  // the tiles were really read
}

void HomeShellTest::theBellLeadsTheTitleBarOfEveryMainScreen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("firstOwnAction");  // the screen's own first action, after the bell
    QTest::newRow("tabAnimals") << 0 << QStringLiteral("animalImport");
    QTest::newRow("tabFinance") << 1 << QStringLiteral("helpButton");
    QTest::newRow("tabReports") << 2 << QStringLiteral("exportButton");
    QTest::newRow("tabFertility") << 3 << QStringLiteral("exportButton");
}

void HomeShellTest::theBellLeadsTheTitleBarOfEveryMainScreen()
{
    QFETCH(int, index);
    QFETCH(QString, firstOwnAction);
    Shell s(0, &realFeatures);
    s.shell->selectDestination(index);
    QWidget* screen = s.shell->destinationScreen(index);
    QCoreApplication::processEvents();
    const QList<NotificationBellButton*> bells = screen->findChildren<NotificationBellButton*>();
    // Searched in the whole screen, so a second bell placed outside the title bar would be found
    // as well.
    QCOMPARE(bells.size(), 1);
    NotificationBellButton* bell = bells.first();
    ScreenTitleBar* bar = ScreenTitleBar::of(screen);
    QVERIFY(bar);
    QCOMPARE(bell->parentWidget(), bar);
    QVERIFY(bell->isVisible());
    auto* own = findNamed<QToolButton>(bar, firstOwnAction);
    QVERIFY(own);
    // Positions are settled by the layout, possibly after the screen is shown, so they are polled.
    QTRY_VERIFY2(bell->x() < own->x(), "the bell comes before the screen's own actions");
    // The keyboard follows the same order: the bell comes directly after the back button.
    QCOMPARE(bar->backButton()->nextInFocusChain(), static_cast<QWidget*>(bell));
    // The More tab, the shell's own screen, carries one too.
    s.shell->selectDestination(4);
    QCOMPARE(s.shell->moreTab()->findChildren<NotificationBellButton*>().size(), 1);
}

void HomeShellTest::aPendingDestinationHasNoBell()
{
    Shell s(0, [](ShellOptions& options) {
        realFeatures(options);
        // Cleared after realFeatures has filled in the registry; before that, the assignment would
        // bring the factory back.
        options.features.destination(QStringLiteral("tabReports"))->open = nullptr;
    });
    s.shell->selectDestination(2);
    QWidget* pending = s.shell->destinationScreen(2);
    QCOMPARE(pending->objectName(), QStringLiteral("pendingPage"));
    QVERIFY(pending->findChildren<NotificationBellButton*>().isEmpty());
}

void HomeShellTest::aReportCardOpensTheHerdsDetail()
{
    Shell s(0, &realFeatures);
    // The id is what ties the row to its widget: a7 becomes reportCard_a7, the name looked up
    // below.
    const json row{{"id", "a7"},
                   {"animalNo", "7"},
                   {"earTagNo", "TR-7"},
                   {"ageInYears", 4},
                   {"gender", "FEMALE"},
                   {"calvingCount", 2},
                   {"reproductiveHistory", json::array()},
                   {"vaccineHistory", json::array()}};
    // Can be scripted after the shell is built, because the reports screen does not exist until
    // its tab is pressed.
    s.stub.on("GET", "/reports/animals",
              StubResponse::json(200, {{"data", json::array({row})}, {"total", 1}, {"page", 1}, {"limit", 50}}));
    s.press(QStringLiteral("tabReports"));
    QWidget* card = nullptr;
    // The assignment is part of the polled expression: the lookup is repeated until the card
    // exists, and the pointer is then ready for the click.
    QTRY_VERIFY((card = findNamed<QWidget>(s.shell->destinationScreen(2), QStringLiteral("reportCard_a7"))));
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_COMPARE(s.stack->depth(), 2);
    // The herd's screen is reached from a card of the reports feature, so the link between the two
    // has to be set in the app's registry.
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("animalDetailScreen"));
    QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), QStringLiteral("Hayvan Detayı"));
}

void HomeShellTest::aFertilityRowOpensTheHerdsDetail()
{
    Shell s(0, &realFeatures);
    // From 2026-11-28 to the answer's date, 2026-12-18, is 20 days, which lies inside the heat
    // watch of 18 to 24 days given below.
    const json row{{"animalId", "a7"}, {"animalNo", "7"},   {"earTagNo", "TR-7"},
                   {"since", "2026-11-28"}, {"days", 20}, {"eventId", "e7"}};
    // The other five lists stay empty, so the row found below can come from heatWatch alone.
    const json none = json::array();
    const json windows{{"heatWatchFromDays", 18}, {"heatWatchToDays", 24}, {"pregnancyCheckFromDays", 35},
                       {"dryOffAheadDays", 14},    {"calvingAheadDays", 14}, {"waitingPeriodDays", 60},
                       {"repeatBreederServices", 3}, {"overdueDays", 30}};
    s.stub.on("GET", "/fertility/actions",
              StubResponse::json(200, {{"date", "2026-12-18"},
                                       {"windows", windows},
                                       {"lists",
                                        {{"heatWatch", json::array({row})},
                                         {"pregnancyCheck", none},
                                         {"dryOff", none},
                                         {"calving", none},
                                         {"notInseminated", none},
                                         {"repeatBreeder", none}}}}));
    s.press(QStringLiteral("tabFertility"));
    QWidget* entry = nullptr;
    QTRY_VERIFY((entry = findNamed<QWidget>(s.shell->destinationScreen(3), QStringLiteral("fertilityRow_heatWatch_a7"))));
    // The click goes to the row that was found by list and animal: heatWatch and a7 make up its
    // name.
    QTest::mouseClick(entry, Qt::LeftButton);
    QTRY_COMPARE(s.stack->depth(), 2);
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("animalDetailScreen"));
    QCOMPARE(textOf(s.stack->top(), QStringLiteral("screenTitle")), QStringLiteral("Hayvan Detayı"));
}

void HomeShellTest::entriesThatCannotWorkAreRefused()
{
    FeatureRegistry features = appFeatures();
    // A working factory, so that the refusals below that use it are due to the key or the place
    // alone.
    const auto page = [](ShellContext&) -> QWidget* { return new QWidget; };
    // Neither a page nor an action: the tile would do nothing.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             features.addMenuEntry({.key = QStringLiteral("inert"), .order = 90, .title = "x"}));
    // A key or a place already taken.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             features.addMenuEntry({.key = QStringLiteral("moreHelp"), .order = 95, .page = page}));
    // The key is new here; it is place 20 that is taken.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             features.addMenuEntry({.key = QStringLiteral("other"), .order = 20, .page = page}));
    // The key is new for the destinations too, and place 0 belongs to one already there.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             features.addDestination({.key = QStringLiteral("tabOther"), .order = 0}));
    // A refused entry must leave the registry as it was, so its size equals that of a fresh one.
    QCOMPARE(features.menuEntries().size(), appFeatures().menuEntries().size());  // nothing was added
    // The same place in the other section is free.
    features.addMenuEntry({.key = QStringLiteral("other"), .section = MenuSection::Danger, .order = 30, .page = page});
    QCOMPARE(keysOf(features.menuEntries(MenuSection::Danger)).last(), QStringLiteral("other"));
}

namespace {

// The desktop's notifications as the shell's announcer uses them.
class RecordingNotifier : public SystemNotifier {
public:
    QStringList shown;
    // Only the id is kept, as that is what activated() hands back when the test plays the user's
    // click.
    void show(const QString& id, const QString&, const QString&) override { shown << id; }
};

}  // namespace

void HomeShellTest::aDesktopNotificationBringsItsAnimalForward()
{
    // Declared before the shell, so the folder is still there while the shell can use the
    // preferences in it.
    QTemporaryDir prefs;
    RecordingNotifier* notifier = nullptr;
    Shell s(0, [&](ShellOptions& options) {
        realFeatures(options);
        // Ownership goes to the caller. The raw pointer is kept to read what was shown and to emit
        // the signal, and may be used while the shell lives.
        options.systemNotifier = [&notifier]() -> std::unique_ptr<SystemNotifier> {
            auto made = std::make_unique<RecordingNotifier>();
            notifier = made.get();
            return made;
        };
        // The path is captured by value, and each call opens its own store on the same file.
        options.preferences = [path = prefs.filePath(QStringLiteral("prefs.ini"))] {
            return std::make_unique<PreferencesStore>(path);
        };
    });
    QVERIFY(notifier && s.shell->reminderAnnouncer());
    // The next ask finds a new reminder: it reaches the desktop.
    QTRY_VERIFY(!s.shell->notifications().loading());
    const json reminder{{"id", "n7"},          {"type", "CALVING_DUE"}, {"title", "Doğum yaklaşıyor"},
                        {"body", "Hayvan No: 7 / Küpe No: TR-7 — beklenen doğum tarihi 26.12.2026."},
                        {"referenceId", "e7"}, {"animalId", "a7"},      {"readAt", nullptr},
                        {"createdAt", "2026-12-18T06:00:00Z"}};
    // Installed once the opening refresh is over, so n7 is first seen by the poll below. Returning
    // nullopt for anything else leaves the read request to the answer scripted next.
    s.stub.setHandler([reminder](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method != "GET" || r.path != "/notifications") return std::nullopt;
        return StubResponse::json(200, {{"notifications", json::array({reminder})}, {"unreadCount", 1}});
    });
    s.stub.on("POST", "/notifications/n7/read", StubResponse::text(204, ""));
    // Asks at once, so the case does not depend on when the next ask would be due.
    s.shell->reminderAnnouncer()->pollNow();
    QTRY_COMPARE(notifier->shown, QStringList({"n7"}));

    // Opened on the desktop: marked read, and the animal's detail comes over the current page.
    emit notifier->activated(QStringLiteral("n7"));
    QTRY_COMPARE(s.stack->depth(), 2);
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("animalDetailScreen"));
    // Opening the reminder reports it as read once, in addition to showing the animal.
    QCOMPARE(s.stub.requests("POST", "/notifications/n7/read").size(), 1);
}

namespace {

// The desktop's tray as the app uses it, offscreen.
class FakeTrayIcon : public TrayIcon {
public:
    QString toolTip;
    QIcon icon;
    QMenu* menu = nullptr;
    bool visible = false;
    QStringList messages;
    void setIcon(const QIcon& i) override { icon = i; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu* m) override { menu = m; }
    void show() override { visible = true; }
    bool isVisible() const override { return visible; }
    // Title and body go into one string, joined by " | ", which is the form compared in
    // aTrayMessageOpensTheLastAnnounced.
    void showMessage(const QString& title, const QString& body) override { messages << title + " | " + body; }
};

// Opens the tray's menu and chooses an entry with its letter, as from the keyboard.
void chooseFromTray(QMenu* menu, Qt::Key letter)
{
    // popup() returns at once, unlike exec(), so the key can be sent afterwards. The menu has to
    // be on screen first, since the letter works as the mnemonic of one of its entries.
    menu->popup(QPoint(20, 20));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::keyClick(menu, letter);
}

// Works on a copy, as remove() changes the string in place. Without the mnemonic's sign,
// "&Bildirimler" reads "Bildirimler".
QString plainText(const QAction* action) { return QString(action->text()).remove(QLatin1Char('&')); }

// The data folder is taken by value, because a coroutine's reference parameter could outlive what
// it refers to. The result becomes a shared_ptr so that closingTheWindow can copy it into a
// lambda.
QCoro::Task<std::shared_ptr<ServiceLease>> takeLease(QString dataDir)
{
    std::unique_ptr<ServiceLease> lease = co_await ServiceLease::take(dataDir, std::chrono::seconds(2));
    co_return std::shared_ptr<ServiceLease>(std::move(lease));
}

}  // namespace

// The tray shows the signed-in shell's unread count, opens its notifications page, and quits; every
// entry is named in Turkish and chosen from the keyboard. Signed out, it shows no count.
void HomeShellTest::theTrayFollowsTheShell()
{
    // The tray takes ownership in the next lines; this pointer is for looking at the icon and may
    // be used while the tray lives.
    auto* icon = new FakeTrayIcon;
    int quits = 0;
    // Built before the shell and outside its block, so that it outlives the shell and can be seen
    // dropping the count afterwards.
    DesktopTray tray(std::unique_ptr<TrayIcon>(icon), nullptr, [&] { ++quits; });
    QVERIFY(icon->visible);
    QCOMPARE(icon->toolTip, QStringLiteral("Koravel"));
    QCOMPARE(icon->menu, tray.menu());
    QStringList names;
    for (const QAction* action : tray.menu()->actions())
        if (!action->isSeparator()) names << action->objectName() + "=" + plainText(action);
    QCOMPARE(names, QStringList({"trayOpen=Aç", "trayNotifications=Bildirimler", "trayQuit=Çıkış"}));
    {
        Shell s(3, [&](ShellOptions& options) {
            realFeatures(options);
            options.tray = &tray;
        });
        QTRY_COMPARE(icon->toolTip, QStringLiteral("Koravel — 3 okunmamış bildirim"));
        QVERIFY(!icon->icon.isNull());  // the count drawn on it
        // The count changes from 3 to 1, and the refresh below has to carry the new number to the
        // tool tip.
        s.stub.setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.method != "GET" || r.path != "/notifications") return std::nullopt;
            return StubResponse::json(200, unreadAnswer(1));
        });
        start(&s.window, s.shell->notifications().refresh());
        QTRY_COMPARE(icon->toolTip, QStringLiteral("Koravel — 1 okunmamış bildirim"));

        chooseFromTray(tray.menu(), Qt::Key_B);  // "Bildirimler"
        QTRY_COMPARE(s.stack->depth(), 2);
        QCOMPARE(s.stack->top()->objectName(), QStringLiteral("notificationsScreen"));
        QCOMPARE(quits, 0);
        // K stands inside "Çıkış", so this entry's mnemonic is not its first letter.
        chooseFromTray(tray.menu(), Qt::Key_K);  // "Çıkış"
        QCOMPARE(quits, 1);
        // Waits for the menu to close, so that the next popup does not meet one that is still
        // open.
        QTRY_VERIFY(!tray.menu()->isVisible());
    }
    QCOMPARE(icon->toolTip, QStringLiteral("Koravel"));  // the shell has gone: signed out
    chooseFromTray(tray.menu(), Qt::Key_B);              // nothing to open, and no crash
    QCOMPARE(quits, 1);
}

void HomeShellTest::closingTheWindow_data()
{
    QTest::addColumn<bool>("keepRunning");
    QTest::addColumn<bool>("turnedOffWhileHidden");  // then shown by a notification and closed again
    QTest::newRow("keeps running in the tray") << true << false;
    QTest::newRow("ends the app") << false << false;
    QTest::newRow("turned off while hidden") << true << true;
}

// The app as the program runs it: a window whose root holds the local service's lease, in the event
// loop. With the setting on, closing the window hides it and the app (and its lease) goes on until
// the tray's "Çıkış"; with it off, closing ends the app.
void HomeShellTest::closingTheWindow()
{
    QFETCH(bool, keepRunning);
    QFETCH(bool, turnedOffWhileHidden);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // The block ends this store's life before the tray opens another one on the same file.
        PreferencesStore store(ini);
        if (keepRunning) setKeepRunningOnClose(store, true);
        QVERIFY(!keepRunningOnClose(PreferencesStore(dir.filePath(QStringLiteral("new.ini")))));  // off at first
    }
    // A plain pointer, because deleting the window is a step of this case: it has to release the
    // lease.
    auto* window = new QWidget;
    window->resize(400, 300);
    auto taken = runTask(takeLease(dir.filePath(QStringLiteral("data"))));
    QVERIFY2(!taken.failed(), qPrintable(taken.errorText()));
    const QString leaseFile = (*taken.value)->path();
    // The lease lives as long as the window's contents, as the launcher does under the app's root.
    auto* holder = new QObject(window);
    // The copy inside the lambda keeps the lease alive. It is dropped with the connection when
    // holder is destroyed, which happens with the window, its parent.
    connect(holder, &QObject::destroyed, [lease = *taken.value] { (void)lease; });
    // Gives up the test's own reference. Otherwise the lease would outlive the window and its file
    // would still be there at the end.
    taken.value.reset();
    auto* icon = new FakeTrayIcon;
    // No quit callback is given, so the tray's own way of quitting has to end exec(). The last
    // argument opens a new store per call, which lets a setting changed in the meantime be seen.
    DesktopTray tray(std::unique_ptr<TrayIcon>(icon), window, {},
                     [ini] { return std::make_unique<PreferencesStore>(ini); });
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QStringList steps;
    // Queued, so that the window is closed inside the running event loop; a quit before exec()
    // would have no loop to end.
    QTimer::singleShot(0, window, [&] {
        window->close();
        steps << (window->isVisible() ? "shown" : "hidden");
        // With the setting off, closing ends the loop before these 50 ms are over, so this step is
        // not recorded. With it on, the lease file must still be there although the window is
        // hidden.
        QTimer::singleShot(50, window, [&] {
            steps << (QFile::exists(leaseFile) ? "lease held" : "lease gone");
            // The setting is turned off through another store while the window is hidden. The next
            // close has to read it again and end the app, with no help from the tray's menu.
            if (turnedOffWhileHidden) {
                PreferencesStore store(ini);
                setKeepRunningOnClose(store, false);
                window->show();
                window->close();
            } else if (keepRunning) {
                chooseFromTray(tray.menu(), Qt::Key_K);  // "Çıkış"
            }
        });
    });
    // The timer's context object: it is destroyed on leaving this function, which cancels the
    // timer, so it cannot end a loop in a later case.
    QObject guard;
    QTimer::singleShot(10000, &guard, [] { QCoreApplication::exit(2); });  // never hangs the run
    // 0 means the app quit by itself; 2 would come from the timer.
    QCOMPARE(QCoreApplication::exec(), 0);
    // In the row "turned off while hidden" keepRunning is true as well, so it expects both steps.
    QCOMPARE(steps, keepRunning ? QStringList({"hidden", "lease held"}) : QStringList({"hidden"}));
    delete window;  // the program's end: the window and the root go
    QVERIFY(!QFile::exists(leaseFile));
    // This setting belongs to the whole application. It is put back to Qt's default so that later
    // cases do not inherit what this one left.
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

// Where the desktop has no notification service, a new reminder is the tray's message; a click on it
// brings the window (hidden to the tray) forward on the reminder's animal.
void HomeShellTest::aTrayMessageOpensTheLastAnnounced()
{
    QTemporaryDir prefs;
    auto* icon = new FakeTrayIcon;
    // The tray is given no window here, yet the click below has to bring the shell's window back.
    DesktopTray tray(std::unique_ptr<TrayIcon>(icon), nullptr, [] {});
    Shell s(0, [&](ShellOptions& options) {
        realFeatures(options);
        options.tray = &tray;
        // The factory refers to tray, which is declared before the shell and so outlives it.
        options.systemNotifier = [&tray] { return std::make_unique<TraySystemNotifier>(tray.icon()); };
        options.preferences = [path = prefs.filePath(QStringLiteral("prefs.ini"))] {
            return std::make_unique<PreferencesStore>(path);
        };
    });
    QTRY_VERIFY(!s.shell->notifications().loading());
    json items = json::array();
    // id + 1 skips the leading letter: "n8" gives the number 8 and the animal a8.
    for (const char* id : {"n8", "n7"})
        items.push_back({{"id", id},
                         {"type", "CALVING_DUE"},
                         {"title", "Doğum yaklaşıyor"},
                         {"body", std::string("Hayvan No: ") + (id + 1) + " / Küpe No: TR-1 — beklenen doğum 26.12.2026."},
                         {"referenceId", "e7"},
                         {"animalId", std::string("a") + (id + 1)},
                         {"readAt", nullptr},
                         {"createdAt", "2026-12-18T06:00:00Z"}});
    // Installed after the opening refresh, so both reminders are new to the poll below.
    s.stub.setHandler([items](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.method != "GET" || r.path != "/notifications") return std::nullopt;
        return StubResponse::json(200, {{"notifications", items}, {"unreadCount", 2}});
    });
    s.stub.on("POST", "/notifications/n8/read", StubResponse::text(204, ""));
    s.shell->reminderAnnouncer()->pollNow();
    QTRY_COMPARE(icon->messages.size(), 2);
    // n8 comes first in the answer but is announced last, which makes it the reminder that a click
    // refers to.
    QCOMPARE(icon->messages.last(),
             QStringLiteral("Doğum yaklaşıyor — Hayvan 8 | Hayvan No: 8 / Küpe No: TR-1 — beklenen doğum 26.12.2026."));
    s.window.hide();  // closed to the tray meanwhile
    // The signal carries no id, so the notifier has to remember which reminder it showed last.
    emit icon->messageClicked();
    QTRY_VERIFY(s.window.isVisible());
    QTRY_COMPARE(s.stack->depth(), 2);
    QCOMPARE(s.stack->top()->objectName(), QStringLiteral("animalDetailScreen"));
    // The read request names n8, which shows that the click was not taken for n7.
    QCOMPARE(s.stub.requests("POST", "/notifications/n8/read").size(), 1);
}

QTEST_MAIN(HomeShellTest)
#include "test_home_shell.moc"
