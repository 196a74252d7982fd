// Reports and notifications against the real service: an insemination whose heat check falls due
// raises a reminder that shows in the bell's badge and panel of the report screen, and marking it
// read lowers the badge; the report's PDF and spreadsheet land in the Downloads folder of a
// temporary home.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "local_service.h"
#include "notifications/notifications_hub.h"
#include "screen_host.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notification_tile.h"
#include "screens/reports/report_screen.h"
#include "api_client_probe.h"
#include "task_runner.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/section_header.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Returns the access token first and the refresh token second. A key missing from the answer
// becomes an empty string, and initTestCase checks the access token for that.
QCoro::Task<std::pair<QString, QString>> registerFarm(ApiClient* api)
{
    const nlohmann::ordered_json body{{"username", "Zeynep"},
                                      {"farmName", "Dere Çiftliği"},
                                      {"email", "zeynep@example.com"},
                                      {"password", "parola123"},
                                      {"rememberMe", true}};
    const HttpResponse answer =
        co_await ApiClientProbe::callPublic(*api, "POST", QStringLiteral("/auth/register"), body);
    const nlohmann::json parsed = decodeJsonBody(answer.body);
    co_return std::pair{QString::fromStdString(parsed.value("accessToken", "")),
                        QString::fromStdString(parsed.value("refreshToken", ""))};
}

// The text counts only while a message is showing; otherwise the result is empty, so a polling
// check simply goes on waiting.
QString message(const ScreenHost& host)
{
    return host.messages->isShowing() ? host.messages->currentText() : QString();
}

// Polls for up to 5 seconds and returns null if no sheet becomes visible, so callers must check
// the result. With several visible sheets the last one in child order wins.
BottomSheet* shownSheet(QWidget* screen)
{
    BottomSheet* found = nullptr;
    waitUntil(
        [&] {
            for (BottomSheet* s : screen->findChildren<BottomSheet*>())
                if (s->isVisible()) found = s;
            return found != nullptr;
        },
        5000);
    return found;
}

}  // namespace

// The tests share one home folder, one service and one signed-in client, all set up in
// initTestCase together with a farm of two animals. Each test builds its own host, hub and report
// screen, while what it changes in the service or in the Downloads folder stays for the tests
// after it.
class ReportsEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aDueCheckReachesTheBellAndIsMarkedRead();
    void exportsLandInTheHomesDownloads_data();
    void exportsLandInTheHomesDownloads();

private:
    ReportScreen* openReports(ScreenHost& host, NotificationsHub& hub);

    // Declared first and so destroyed last: the client and the service are gone before the
    // temporary folder is removed.
    QTemporaryDir _home;
    LocalService _service;
    std::unique_ptr<ApiClient> _api;
};

void ReportsEndToEndTest::initTestCase()
{
    applyAppTheme(*qApp);
    // A home of our own: the Downloads folder is the one the platform names under it.
    QVERIFY(_home.isValid());
    // The environment has to change before the first look-up of a standard folder and before the
    // service starts. Without XDG_CONFIG_HOME, Qt looks for the user's folder settings under the
    // new home, finds none there and falls back to its Downloads folder.
    qputenv("HOME", _home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOWNLOAD_DIR");
    // Stops the run before anything is exported if the folder is not the temporary one: when
    // initTestCase fails, Qt Test skips the test functions.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
             QDir(_home.path()).filePath(QStringLiteral("Downloads")));

    QVERIFY2(_service.start(), qPrintable(_service.failure()));
    // This client has no tokens and serves for the registration alone; the shared one is then
    // built with the token pair.
    ApiClient anonymous(_service.origin());
    const auto tokens = runTask(registerFarm(&anonymous));
    // The order of the conditions matters: `value` is read only once the task is known to have
    // finished without an error.
    QVERIFY2(tokens.finished && !tokens.failed() && !tokens.value->first.isEmpty(), qPrintable(tokens.errorText()));
    _api = std::make_unique<ApiClient>(_service.origin(), tokens.value->first, tokens.value->second);

    // Two animals, so that the unfiltered report has 2 rows and a search for "101" leaves 1.
    for (const char* number : {"101", "102"}) {
        AnimalInput cow;
        cow.animalNo = QLatin1String(number);
        cow.earTagNo = QStringLiteral("TR 34 ") + QLatin1String(number);
        cow.birthDate = QStringLiteral("2020-04-01");
        cow.gender = QStringLiteral("FEMALE");
        cow.purpose = QStringLiteral("BREEDING");
        cow.status = QStringLiteral("ALIVE");
        const auto created = runTask(_api->animals().createAnimal(cow));
        QVERIFY2(created.finished && !created.failed(), qPrintable(created.errorText()));
        // Only 101 gets an event, so exactly one reminder can be expected later; 102 stays without
        // one.
        if (cow.animalNo == QLatin1String("101")) {
            // Inseminated 20 days ago, result unknown: the heat check (day 21) is due tomorrow.
            const QString day = todayDateOnly().addDays(-20).toString(Qt::ISODate);
            const auto event =
                runTask(_api->reproduction().createReproductiveEvent(created.value->id, QStringLiteral("INSEMINATION"), day));
            QVERIFY2(event.finished && !event.failed(), qPrintable(event.errorText()));
        }
    }
}

// Puts the bell into the title bar before the screen is opened, then waits up to 15 seconds for
// the first load. The screen is returned even if that time runs out.
ReportScreen* ReportsEndToEndTest::openReports(ScreenHost& host, NotificationsHub& hub)
{
    ReportScreen::Options options;  // the system's folders: those of the temporary home
    // The callback does nothing, so whatever the screen would set off through it after an export
    // has no effect during the test.
    options.reveal = [](const QString&) {};
    auto* screen = new ReportScreen(*_api, options);
    // The bell as the shell puts it in its main screens' title bars.
    ScreenTitleBar::of(screen)->addLeadingAction(new NotificationBellButton(hub, *_api));
    host.open(screen);
    waitUntil([screen] { return !screen->state().loading; }, 15000);
    return screen;
}

// Follows one reminder from the service through the hub to the badge, the panel and its tile, then
// back again: the click on the tile must clear the badge and be known to the service.
void ReportsEndToEndTest::aDueCheckReachesTheBellAndIsMarkedRead()
{
    ScreenHost host;
    NotificationsHub hub(*_api);
    ReportScreen* screen = openReports(host, hub);
    QTRY_COMPARE(screen->state().items.size(), 2);
    QCOMPARE(findNamed<SectionHeader>(screen, QStringLiteral("reportHeader"))->shownCount(), QStringLiteral("2"));
    auto* bell = findNamed<NotificationBellButton>(screen, QStringLiteral("notificationBell"));
    QVERIFY(bell);
    // The hub has not been refreshed yet. No unread reminders means an empty badge and not "0".
    QCOMPARE(bell->shownBadge(), QString());

    // The shell refreshes the hub when it opens; reading the list raises what has fallen due.
    QVERIFY(runTask(hub.refresh()).finished);
    QVERIFY(!hub.failed());
    QCOMPARE(bell->shownBadge(), QStringLiteral("1"));
    clickNamed(screen, QStringLiteral("notificationBell"));
    // A QPointer turns null by itself if the panel is destroyed, so the pointer cannot dangle
    // while the event loop runs below.
    QPointer<NotificationsPanel> panel = bell->panel();
    QVERIFY(panel);
    // The tiles are looked up once the hub has stopped loading, so that a load still running does
    // not replace them afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!hub.loading(), 15000);
    NotificationTile* tile = nullptr;
    // isHidden() is also true for a new widget that has not been shown yet. Only together with the
    // explicit show/hide attribute does it mean that the tile was hidden on purpose, so new tiles
    // still count.
    for (NotificationTile* shown : panel->findChildren<NotificationTile*>())
        if (!(shown->isHidden() && shown->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            tile = shown;  // not a removed one
    QVERIFY(tile);
    QCOMPARE(tile->notification().type, QStringLiteral("BREEDING_CHECK"));
    QCOMPARE(tile->shownTitle(), QStringLiteral("Kızgınlık kontrolü"));
    QCOMPARE(tile->iconName(), QStringLiteral("science"));
    // The number and the tag are those of the first animal: "TR 34 " plus "101" from initTestCase.
    QVERIFY(tile->notification().body.startsWith(QStringLiteral("Hayvan No: 101 / Küpe No: TR 34 101")));
    QVERIFY(tile->hasTapAction());

    QTest::mouseClick(tile, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(bell->shownBadge(), QString(), 15000);
    QCOMPARE(hub.unreadCount(), 0);
    // The service agrees, and raises the same reminder only once.
    const auto again = runTask(_api->notifications().fetchNotifications(50));
    QVERIFY2(again.value, qPrintable(again.errorText()));
    QCOMPARE(again.value->unreadCount, 0);
    QCOMPARE(again.value->items.size(), 1);
    QVERIFY(!again.value->items.first().isUnread());
}

// `entry` is the position in the export sheet, `name` the start of the file name and `magic` the
// first bytes of the file: "%PDF" opens a PDF, "PK" a ZIP archive, the container of common
// spreadsheet formats.
void ReportsEndToEndTest::exportsLandInTheHomesDownloads_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::newRow("PDF of the herd") << 0 << ""
                                     << "anac-hayvan-raporu" << QByteArray("%PDF");
    QTest::newRow("spreadsheet of a search") << 1 << "101"
                                             << "anac-hayvan-raporu" << QByteArray("PK");
}

void ReportsEndToEndTest::exportsLandInTheHomesDownloads()
{
    QFETCH(int, entry);
    QFETCH(QString, search);
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    const QString downloads = QDir(_home.path()).filePath(QStringLiteral("Downloads"));
    // The rows share one Downloads folder and leave their files in it, so the earlier content is
    // noted first. A folder that does not exist yet gives an empty list.
    const QStringList before = QDir(downloads).entryList(QDir::Files);
    ScreenHost host;
    NotificationsHub hub(*_api);
    ReportScreen* screen = openReports(host, hub);
    if (!search.isEmpty()) {
        replaceText(screen, QStringLiteral("reportSearch"), search);
        QTest::keyClick(findNamed<QWidget>(screen, QStringLiteral("reportSearch")), Qt::Key_Return);
        // The list starts with 2 animals, so a size of 1 shows that the search has taken effect
        // before the export begins.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->state().loading && screen->state().items.size() == 1, 15000);
    }
    clickNamed(screen, QStringLiteral("exportButton"));
    BottomSheet* sheet = shownSheet(screen);
    QVERIFY(sheet);
    QTest::mouseClick(sheet->entryButton(entry), Qt::LeftButton);
    // Building and saving the file may take a while, hence 30 seconds. The prefix is enough here;
    // the full text is compared once the file name is known.
    QTRY_VERIFY_WITH_TIMEOUT(message(host).startsWith(QStringLiteral("Kaydedildi: ")), 30000);

    QStringList added = QDir(downloads).entryList(QDir::Files);
    // What is left is the file of this row. For the second row `before` holds the PDF of the
    // first, the folder holds both, and removing the PDF leaves the spreadsheet.
    for (const QString& old : before) added.removeAll(old);
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().startsWith(name), qPrintable(added.first()));
    const QString path = QDir(downloads).filePath(added.first());
    QCOMPARE(message(host), QStringLiteral("Kaydedildi: ") + QDir::toNativeSeparators(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reads just as many bytes as the signature has, 4 for "%PDF" and 2 for "PK"; a shorter file
    // fails the comparison.
    QVERIFY2(file.read(magic.size()) == magic, qPrintable(path));
    QVERIFY(!screen->isExporting());
}

QTEST_MAIN(ReportsEndToEndTest)
#include "test_reports_e2e.moc"
