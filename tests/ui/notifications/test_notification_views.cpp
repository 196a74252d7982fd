// The notification views: the bell's badge, the panel (width, states, marks, "Tümünü gör"), the
// tiles, the full list and its marks, the time format in a given zone and the icon by type. A
// double click marks once; marking all lowers every bell on the hub at once.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest>
#include <time.h>

#include "core/api/api_client.h"
#include "http_stub.h"
#include "notifications/notification_format.h"
#include "notifications/notifications_hub.h"
#include "screen_host.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notification_tile.h"
#include "screens/notifications/notifications_screen.h"
#include "task_runner.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// One notification as the handler below sends it. The creation time is fixed, so the time shown by
// a tile built from it can be compared exactly, as `timestampUsesTheLocalZone` does with 11:07 in
// UTC.
json note(const std::string& id, bool unread, const std::string& type = "VACCINE_DUE",
          const std::string& title = "Aşı zamanı", const std::string& body = "Hayvan No: 12 / Küpe No: TR-12")
{
    json n{{"id", id}, {"type", type}, {"title", title}, {"body", body}, {"createdAt", "2026-03-05T11:07:00Z"}};
    // Both branches are wrapped in json on purpose. Bare, `nullptr` and the literal would meet as
    // a `const char*`, and an unread note would pass json a null pointer instead of becoming a
    // JSON null.
    n["readAt"] = unread ? json(nullptr) : json("2026-03-06T08:00:00Z");
    return n;
}

// A service with a list of notifications: marks change it, as the real one does.
struct Service {
    HttpStub stub;
    json items = json::array();
    // Held apart from `items`, so a test can report more unread than it lists: `badge` answers 150
    // with only five items. The mark handlers change both.
    int unread = 0;
    // Delays only the answers to marks that succeed. A `markAnswer` carries its own delay, if it
    // has one.
    int markDelayMs = 0;
    std::optional<StubResponse> markAnswer;  // a failing mark
    std::optional<StubResponse> listAnswer;  // a failing list

    Service()
    {
        // The handler captures `this` and reads the fields at each request, so a test may change
        // an answer halfway through. It also means a Service has to stay where it was built.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.method == "GET" && r.path == "/notifications") {
                // Takes the place of the whole answer: neither `items` nor the limit counts while
                // it is set.
                if (listAnswer) return *listAnswer;
                // A missing or unreadable limit becomes 0, which gives an empty list.
                const int limit = r.query().queryItemValue(QStringLiteral("limit")).toInt();
                json list = json::array();
                for (const json& n : items)
                    if (int(list.size()) < limit) list.push_back(n);
                // The count covers everything the service holds, not just the items that fit the
                // limit.
                return StubResponse::json(200, {{"notifications", list}, {"unreadCount", unread}});
            }
            // Stands before both marks, so a failing one leaves `items` and `unread` as they were,
            // and a later load still shows the notifications unread.
            if (r.method == "POST" && markAnswer) return *markAnswer;
            if (r.method == "POST" && r.path == "/notifications/read-all") {
                for (json& n : items) n["readAt"] = "2026-03-07T08:00:00Z";
                unread = 0;
                return StubResponse::text(204, {}).delayed(markDelayMs);
            }
            if (r.method == "POST" && r.path.endsWith("/read")) {
                // Only an unread item lowers the count, so a repeated mark of the same id can't
                // lower it twice. An unknown id changes nothing and still gets 204.
                for (json& n : items)
                    if ("/notifications/" + n["id"].get<std::string>() + "/read" == r.path.toStdString() &&
                        n["readAt"].is_null()) {
                        n["readAt"] = "2026-03-07T08:00:00Z";
                        --unread;
                    }
                // The state has already changed here; the delay holds back only the answer.
                return StubResponse::text(204, {}).delayed(markDelayMs);
            }
            return StubResponse::json(404, {{"message", "Yok"}});
        });
    }
    // Replaces the list, unread ones first, with ids by position: `fill(2, 1)` gives u0, u1, r0
    // and a count of 2. Tests pick tiles by index and check their paths by these ids. A test that
    // wants another count sets `unread` afterwards.
    void fill(int unreadCount, int readCount = 0)
    {
        items = json::array();
        for (int i = 0; i < unreadCount; ++i) items.push_back(note("u" + std::to_string(i), true));
        for (int i = 0; i < readCount; ++i) items.push_back(note("r" + std::to_string(i), false));
        unread = unreadCount;
    }
    int posts(const QString& path) const { return int(stub.requests("POST", path).size()); }
};

// The order of the members matters: the api needs the stub's origin and the hub needs the api.
// Destruction runs the other way, so the host goes before the hub that the bell refers to.
struct Fixture {
    Service service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    NotificationsHub hub{api};
    ScreenHost host;
    QWidget* page = nullptr;
    NotificationBellButton* bell = nullptr;

    // The bell is a child of the page and sits near the right edge at any window size, which is
    // what makes the panel's fit inside the window worth checking.
    explicit Fixture(QSize size = {1100, 800}, NotificationAnimalPage animalPage = {}) : host(size)
    {
        page = new QWidget;
        page->setObjectName(QStringLiteral("firstPage"));
        bell = new NotificationBellButton(hub, api, std::move(animalPage), page);
        bell->move(size.width() - 60, 10);
        host.open(page);
    }
    // Runs before any member is destroyed, so a load still under way can end while the hub, the
    // api and the stub exist.
    ~Fixture()
    {
        waitUntil([this] { return !hub.loading(); });
    }
    // Checks that the task ended, not that it succeeded: `panelStates` calls it with a 500 and
    // then looks at `failed()`. QVERIFY here leaves only this helper, so the calling test would
    // run on after a failure.
    void refresh() { QVERIFY(runTask(hub.refresh()).finished); }
    // Clicks the bell as a user would and waits for the panel to show. May return null, and the
    // panel's own refresh may still be running, so callers wait for the hub to stop loading before
    // they hold on to a tile.
    NotificationsPanel* openPanel()
    {
        clickNamed(page, QStringLiteral("notificationBell"));
        NotificationsPanel* panel = bell->panel();
        if (panel) waitUntil([panel] { return panel->isVisible(); });
        return panel;
    }
    // Empty when no message is showing, so a QTRY_COMPARE on it waits for the message to appear.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
};

// A removed widget was hidden on purpose; a new one is hidden only until its layout shows it.
bool removed(const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

// The tiles shown now, in the list's order (the order they were made in).
QList<NotificationTile*> tilesOf(QWidget* root)
{
    // The search goes through all levels and also finds hidden widgets. Without the filter, tiles
    // already taken out of the list would upset the counts and indexes the tests use.
    QList<NotificationTile*> shown;
    for (NotificationTile* tile : root->findChildren<NotificationTile*>())
        if (!removed(tile)) shown << tile;
    return shown;
}

// Goes through the app's own JSON parsing, so the tiles built directly get the same kind of value
// as those from the service.
UserNotification notification(const json& value) { return UserNotification::fromJson(value); }

}  // namespace

// QtTest runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// one it is named after. Tests that need a service and a window build their own Fixture, so no
// state passes from one to the next.
class NotificationViewsTest : public QObject {
    Q_OBJECT

private slots:
    // Label sizes and weights come from the app's style sheet, as in the app.
    void initTestCase() { applyAppTheme(*qApp); }
    void timestampInAZone_data();
    void timestampInAZone();
    void timestampUsesTheLocalZone();
    void iconByType_data();
    void iconByType();
    void badge_data();
    void badge();
    void panelWidth_data();
    void panelWidth();
    void panelStates();
    void tileLooks();
    void doubleClickMarksOnce_data();
    void doubleClickMarksOnce();
    void markAllLowersEveryBell();
    void aNotificationAboutAnAnimalOpensIt();
    void markFailuresSaySo();
    void fullListLoadsAndRetries();
    void seeAllOpensTheListAndRefreshesAfter();
};

void NotificationViewsTest::timestampInAZone_data()
{
    QTest::addColumn<QString>("instant");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("shown");
    // 23:30 plus three hours is 02:30 on the next day, so day, month and year all have to roll
    // over together.
    QTest::newRow("the year's last half hour in Istanbul")
        << "2025-12-31T23:30:00Z" << QByteArray("Europe/Istanbul") << "01.01.2026 02:30";
    QTest::newRow("the same at a fixed UTC+3")
        << "2025-12-31T23:30:00Z" << QByteArray("UTC+03:00") << "01.01.2026 02:30";
    QTest::newRow("the same in UTC") << "2025-12-31T23:30:00Z" << QByteArray("UTC") << "31.12.2025 23:30";
    QTest::newRow("padded day, month, hour, minute")
        << "2026-03-05T11:07:00Z" << QByteArray("Europe/Istanbul") << "05.03.2026 14:07";
    // 20:59 plus three hours is 23:59. One more hour for summer time would show 00:59 on the 16th.
    QTest::newRow("Istanbul keeps +3 in summer")
        << "2026-07-15T20:59:00Z" << QByteArray("Europe/Istanbul") << "15.07.2026 23:59";
    // 14:07 at +03:00 is 11:07 in UTC, so the offset in the text has to be applied and not
    // dropped.
    QTest::newRow("an offset in the text") << "2026-03-05T14:07:00+03:00" << QByteArray("UTC") << "05.03.2026 11:07";
    QTest::newRow("a year under 1000 is not padded")
        << "0999-06-01T12:00:00Z" << QByteArray("UTC") << "01.06.999 12:00";
}

void NotificationViewsTest::timestampInAZone()
{
    QFETCH(QString, instant);
    QFETCH(QByteArray, zone);
    QFETCH(QString, shown);
    const QTimeZone tz(zone);
    // An id the system doesn't know gives an invalid zone. Checking it first, with the id as the
    // message, tells a missing zone from a wrong format.
    QVERIFY2(tz.isValid(), zone.constData());
    const std::optional<QDateTime> time = parseIsoInstant(instant);
    QVERIFY(time);
    QCOMPARE(formatNotificationTimestamp(*time, tz), shown);
}

void NotificationViewsTest::timestampUsesTheLocalZone()
{
    // The zone is the process's, set here: the machine's own zone plays no part.
    const QByteArray saved = qgetenv("TZ");
    // Tells an empty TZ from one that isn't set, so that the guard can put back exactly what was
    // there.
    const bool had = qEnvironmentVariableIsSet("TZ");
    // A failed QCOMPARE returns from the test at once. The guard still runs then, so later tests
    // don't inherit the zone set here.
    const auto restore = qScopeGuard([&] {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    });
    qputenv("TZ", "Europe/Istanbul");
    // Makes the C library read TZ again; changing the variable alone may leave the old zone in
    // use.
    tzset();
    const QDateTime time = *parseIsoInstant(QStringLiteral("2025-12-31T23:30:00Z"));
    QCOMPARE(formatNotificationTimestamp(time), QStringLiteral("01.01.2026 02:30"));
    qputenv("TZ", "UTC");
    tzset();
    // The same QDateTime as above gives another text, so the zone is looked up when formatting and
    // not fixed when parsing.
    QCOMPARE(formatNotificationTimestamp(time), QStringLiteral("31.12.2025 23:30"));
    // The tile shows the same line.
    const NotificationTile tile(notification(note("n1", true)), {}, false);
    // TZ is still UTC here, so the tile shows the 11:07 of `note` unshifted.
    QCOMPARE(tile.shownTime(), QStringLiteral("05.03.2026 11:07"));
}

void NotificationViewsTest::iconByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("vaccine") << "VACCINE_DUE"
                             << "vaccines";
    QTest::newRow("vitamin") << "VITAMIN_DUE"
                             << "medication";
    QTest::newRow("dry off") << "DRY_OFF"
                             << "water_drop";
    QTest::newRow("calving") << "CALVING_DUE"
                             << "child_care";
    QTest::newRow("birth") << "BIRTH_EXPECTED"
                           << "child_care";
    QTest::newRow("breeding") << "BREEDING_CHECK"
                              << "science";
    QTest::newRow("insemination") << "INSEMINATION_RESULT"
                                  << "science";
    // Both words occur in the type, and vitamin even comes first in it. The order of the rules
    // decides, not the order in the text.
    QTest::newRow("vitamin and vaccine: the first rule wins") << "VITAMIN_VACCINE"
                                                              << "vaccines";
    QTest::newRow("lower case matches nothing") << "vaccine_due"
                                                << "notifications";
    QTest::newRow("anything else") << "SYSTEM"
                                   << "notifications";
    QTest::newRow("empty") << ""
                           << "notifications";
}

void NotificationViewsTest::iconByType()
{
    QFETCH(QString, type);
    QFETCH(QString, icon);
    // The rule is checked on its own first and then through a tile, which has to pass its type on
    // unchanged.
    QCOMPARE(notificationIconFor(type), icon);
    json n = note("n1", true);
    n["type"] = type.toStdString();
    const NotificationTile tile(notification(n), {}, true);
    QCOMPARE(tile.iconName(), icon);
}

void NotificationViewsTest::badge_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("badge");
    QTest::newRow("none: hidden") << 0 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("ninety-nine") << 99 << "99";
    // The cap starts here: 99 is the last count shown as a number.
    QTest::newRow("a hundred") << 100 << "99+";
    QTest::newRow("a hundred and fifty") << 150 << "99+";
}

void NotificationViewsTest::badge()
{
    QFETCH(int, unread);
    QFETCH(QString, badge);
    QCOMPARE(NotificationBellButton::badgeText(unread), badge);
    Fixture f;
    // `fill` sets the count to at most five, so the real one has to be written after it. For 150
    // the service lists five items and reports 150, and the badge must follow the report.
    f.service.fill(std::min(unread, 5));
    f.service.unread = unread;
    f.refresh();
    QCOMPARE(f.bell->shownBadge(), badge);
    QCOMPARE(f.bell->accessibleName(), QStringLiteral("Bildirimler"));
    QCOMPARE(f.bell->toolTip(), QStringLiteral("Bildirimler"));
    // The description uses the capped text too: 150 unread reads "99+ okunmamış bildirim".
    QCOMPARE(f.bell->accessibleDescription(),
             unread == 0 ? QStringLiteral("Okunmamış bildirim yok") : badge + QStringLiteral(" okunmamış bildirim"));
}

void NotificationViewsTest::panelWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("width");
    // The panel is the window's width less 16 on either side, and at most 320: 300 - 32 = 268, 351
    // - 32 = 319, and 352 - 32 = 320 is where the cap is reached.
    QTest::newRow("a 300 wide window") << 300 << 268;
    QTest::newRow("just too narrow") << 351 << 319;
    QTest::newRow("just wide enough") << 352 << 320;
    QTest::newRow("a wide window") << 1100 << 320;
}

void NotificationViewsTest::panelWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, width);
    // The calculation is checked on its own first, then on a real panel in a window of that width.
    QCOMPARE(NotificationBellButton::panelWidth(windowWidth), width);
    Fixture f({windowWidth, 600});
    QTRY_COMPARE(f.host.width(), windowWidth);
    NotificationsPanel* panel = f.openPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->width(), width);
    // Below the bell, inside the window.
    const QPoint bellBottom = f.bell->mapToGlobal(QPoint(0, f.bell->height()));
    QCOMPARE(panel->geometry().top(), bellBottom.y() + NotificationsPanel::gap);
    const QRect window(f.host.mapToGlobal(QPoint(0, 0)), f.host.size());
    // The 16 pixel margin on both sides. `QRect::right()` is the last pixel inside, one less than
    // left plus width, and the check on the right allows one pixel more. In a 300 wide window at 0
    // the limit is 299 - 16 + 1 = 284, and a panel from 16 to 283 passes.
    QVERIFY(panel->geometry().left() >= window.left() + 16);
    QVERIFY(panel->geometry().right() <= window.right() - 16 + 1);
    // Pressing the bell again closes it.
    f.bell->togglePanel();
    QTRY_VERIFY(!f.bell->panel());
}

void NotificationViewsTest::panelStates()
{
    Fixture f;
    // The answer is held back for 300 ms so that the loading note is still there when it is
    // checked, after `openPanel` has waited for the panel to show.
    f.service.listAnswer = StubResponse::json(200, {{"notifications", json::array()}, {"unreadCount", 0}}).delayed(300);
    NotificationsPanel* panel = f.openPanel();
    QVERIFY(panel);
    QCOMPARE(panel->shownNote(), QStringLiteral("Yükleniyor…"));
    QTRY_COMPARE(panel->shownNote(), QStringLiteral("Henüz bildirim yok"));
    QVERIFY(!findNamed<QWidget>(panel, QStringLiteral("panelMarkAll"))->isVisible());
    // Closed between the cases, so each opening starts a load that meets the answer set for it.
    f.bell->togglePanel();
    QTRY_VERIFY(!f.bell->panel());

    // The hub has nothing to show at this point, so the failure takes the place of the list.
    // Further down the same failure comes with tiles on show, and they stay.
    f.service.listAnswer = StubResponse::json(500, {{"message", "Sunucu hatası"}});
    panel = f.openPanel();
    QTRY_COMPARE(panel->shownNote(), QStringLiteral("Bildirimler yüklenemedi"));
    f.bell->togglePanel();
    QTRY_VERIFY(!f.bell->panel());

    // With items: the tiles, newest first, and mark-all while something is unread.
    f.service.listAnswer.reset();
    f.service.fill(2, 1);
    panel = f.openPanel();
    // Waits for the load as well as the count, because the refresh may replace the tiles and the
    // pointers taken below would go stale.
    QTRY_VERIFY(!f.hub.loading() && tilesOf(panel).size() == 3);
    QCOMPARE(panel->shownNote(), QString());
    QVERIFY(findNamed<QWidget>(panel, QStringLiteral("panelMarkAll"))->isVisible());
    QCOMPARE(findNamed<QToolButton>(panel, QStringLiteral("panelMarkAll"))->accessibleName(),
             QStringLiteral("Tümünü okundu işaretle"));
    const QList<NotificationTile*> tiles = tilesOf(panel);
    QVERIFY(tiles.at(0)->isCompact() && tiles.at(0)->hasTapAction());
    QVERIFY(!tiles.at(2)->hasTapAction());  // a read one does nothing
    // A failed refresh keeps what it showed.
    f.service.listAnswer = StubResponse::json(500, {{"message", "Sunucu hatası"}});
    f.refresh();
    QVERIFY(f.hub.failed());
    QCOMPARE(tilesOf(panel).size(), 3);
    QCOMPARE(panel->shownNote(), QString());
    // A tap on a read tile sends nothing.
    QTest::mouseClick(tilesOf(panel).at(2), Qt::LeftButton);
    // A request that should not be sent can't be waited for, so a wrong one gets 50 ms to arrive
    // before the count.
    QTest::qWait(50);
    QCOMPARE(f.service.posts(QStringLiteral("/notifications/r0/read")), 0);
}

void NotificationViewsTest::tileLooks()
{
    // Long enough to overflow two lines at a width of 300, so the clamp has to cut it.
    const QString longTitle = QStringLiteral("Kızgınlık kontrolü ").repeated(12);
    json unreadJson = note("n1", true, "BREEDING_CHECK", longTitle.toStdString(), "");
    NotificationTile unread(
        notification(unreadJson), [] {}, true);
    unread.resize(300, 120);
    unread.show();
    // The clamp depends on the width the label really gets, so the tile has to be shown first; the
    // QTRY below allows for the layout coming later.
    QVERIFY(QTest::qWaitForWindowExposed(&unread));
    QVERIFY(findNamed<QWidget>(&unread, QStringLiteral("unreadDot")));
    QCOMPARE(findNamed<QLabel>(&unread, QStringLiteral("notificationTitle"))->font().bold(), true);
    QCOMPARE(unread.shownBody(), QString());  // no body, no line
    // 0x2026 is the ellipsis. Clamped text carries its own line breaks, so one newline means two
    // lines.
    QTRY_VERIFY(unread.shownTitle().endsWith(QChar(0x2026)));
    QVERIFY(unread.shownTitle().count(QLatin1Char('\n')) <= 1);  // two lines at most when compact
    // The accessible name keeps the whole title, although the label shows only part of it.
    QCOMPARE(unread.accessibleName(), longTitle);

    // Not compact: four lines. The service's text is plain text, never markup.
    json readJson = note("n2", false, "SYSTEM", "<b>Kalın</b>", "<i>eğik</i> " + std::string(400, 'x'));
    NotificationTile read(notification(readJson), {}, false);
    read.resize(300, 200);
    read.show();
    QVERIFY(QTest::qWaitForWindowExposed(&read));
    QVERIFY(!findNamed<QWidget>(&read, QStringLiteral("unreadDot")));
    QCOMPARE(findNamed<QLabel>(&read, QStringLiteral("notificationTitle"))->font().bold(), false);
    QCOMPARE(findNamed<QLabel>(&read, QStringLiteral("notificationTitle"))->textFormat(), Qt::PlainText);
    QCOMPARE(read.shownTitle(), QStringLiteral("<b>Kalın</b>"));
    QTRY_VERIFY(read.shownBody().endsWith(QChar(0x2026)));
    // Three newlines make four lines. The run of 400 letters has no space in it, so it must also
    // be broken inside a word.
    QCOMPARE(read.shownBody().count(QLatin1Char('\n')), 3);
    QVERIFY(read.shownBody().startsWith(QStringLiteral("<i>eğik</i>")));
    QVERIFY(!read.hasTapAction());

    // Clamping itself: short text stays as it is.
    const QFont font = read.font();
    QCOMPARE(NotificationTile::clampedText(QStringLiteral("Kısa"), font, 200, 2), QStringLiteral("Kısa"));
}

void NotificationViewsTest::doubleClickMarksOnce_data()
{
    QTest::addColumn<bool>("onTheFullList");
    QTest::newRow("in the panel") << false;
    QTest::newRow("on the full list") << true;
}

void NotificationViewsTest::doubleClickMarksOnce()
{
    QFETCH(bool, onTheFullList);
    Fixture f;
    f.service.fill(3);
    // Keeps the first mark unanswered while the other clicks arrive, which is when a second
    // request could slip out.
    f.service.markDelayMs = 200;
    f.refresh();
    QWidget* root = nullptr;
    if (onTheFullList) {
        auto* screen = new NotificationsScreen(f.api, f.hub);
        f.host.stack->push(screen);
        QTRY_VERIFY(!screen->isLoading());
        root = screen;
    } else {
        root = f.openPanel();
        QTRY_VERIFY(!f.hub.loading());  // the panel's own refresh redraws its tiles once more
    }
    QVERIFY(root);
    QTRY_COMPARE(tilesOf(root).size(), 3);
    NotificationTile* tile = tilesOf(root).at(1);
    QCOMPARE(tile->notification().id, QStringLiteral("u1"));
    // Three clicks on one tile, all meant to fall within the 200 ms the first mark takes.
    QTest::mouseDClick(tile, Qt::LeftButton);
    QTest::mouseClick(tile, Qt::LeftButton);
    QTRY_COMPARE(f.hub.unreadCount(), 2);
    // Longer than the mark's delay, so a second request would have reached the service before the
    // count below.
    QTest::qWait(300);
    QCOMPARE(f.service.posts(QStringLiteral("/notifications/u1/read")), 1);
    QCOMPARE(f.hub.unreadCount(), 2);
    QCOMPARE(f.bell->shownBadge(), QStringLiteral("2"));
    // The full list keeps its own items and count beside the hub's, so both have to go from 3 to
    // 2.
    if (auto* screen = qobject_cast<NotificationsScreen*>(root)) {
        QCOMPARE(screen->unreadCount(), 2);
        QTRY_VERIFY(!screen->isMarking());
        QVERIFY(!screen->items().at(1).isUnread());
    }
    // From the keyboard: Enter on the next unread one.
    QTRY_VERIFY(tilesOf(root).size() == 3 && tilesOf(root).at(2)->hasTapAction());
    // Looked up again instead of reusing the earlier pointers, since the mark may have redrawn the
    // tiles. At index 2 is u2, still unread.
    NotificationTile* next = tilesOf(root).at(2);
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Return);
    QTRY_COMPARE(f.hub.unreadCount(), 1);
    QCOMPARE(f.service.posts(QStringLiteral("/notifications/u2/read")), 1);
}

void NotificationViewsTest::markAllLowersEveryBell()
{
    Fixture f;
    // Three screens' bells on the one hub.
    auto* second = new NotificationBellButton(f.hub, f.api, {}, f.page);
    auto* third = new NotificationBellButton(f.hub, f.api, {}, f.page);
    // `openPanel` finds its bell by object name, so the extra bells need other names to keep that
    // search to one match.
    second->setObjectName(QStringLiteral("secondBell"));
    third->setObjectName(QStringLiteral("thirdBell"));
    f.service.fill(5);
    // More unread than listed: the bells must show the service's 7, and marking all must bring
    // them to 0. Taking off only the five listed would leave 2.
    f.service.unread = 7;
    f.refresh();
    for (NotificationBellButton* bell : {f.bell, second, third}) QCOMPARE(bell->shownBadge(), QStringLiteral("7"));
    NotificationsPanel* panel = f.openPanel();
    QTRY_VERIFY(!f.hub.loading() && tilesOf(panel).size() == 5);
    clickNamed(panel, QStringLiteral("panelMarkAll"));
    QTRY_COMPARE(f.hub.unreadCount(), 0);
    for (NotificationBellButton* bell : {f.bell, second, third}) QCOMPARE(bell->shownBadge(), QString());
    QCOMPARE(f.service.posts(QStringLiteral("/notifications/read-all")), 1);
    QTRY_VERIFY(!findNamed<QWidget>(panel, QStringLiteral("panelMarkAll"))->isVisible());
    // The tiles stay in the panel once read and only lose their tap action.
    QCOMPARE(tilesOf(panel).size(), 5);
    for (NotificationTile* tile : tilesOf(panel)) QVERIFY(!tile->hasTapAction());

    // The full list's button: enabled only while something is unread.
    auto* screen = new NotificationsScreen(f.api, f.hub);
    f.host.stack->push(screen);
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(!findNamed<QPushButton>(screen, QStringLiteral("markAllRead"))->isEnabled());
}

void NotificationViewsTest::aNotificationAboutAnAnimalOpensIt()
{
    // The herd's detail stands in as a named page; the link records what it was asked for.
    QStringList asked;
    // Captures `asked` by reference, which is why the list is declared before the Fixture: it has
    // to outlive the bell and the screen that hold the link.
    const NotificationAnimalPage link = [&asked](const QString& animalId) -> QWidget* {
        asked << animalId;
        auto* detail = new QWidget;
        detail->setObjectName(QStringLiteral("animal_") + animalId);
        return detail;
    };
    // Takes the note by value and returns the changed copy, so it can wrap a `note` call directly.
    const auto withAnimal = [](json n, const char* animalId) {
        n["animalId"] = animalId;
        return n;
    };
    Fixture f({1100, 800}, link);
    // The three cases by index: unread with an animal, read with an animal, and unread without
    // one.
    f.service.items = json::array({withAnimal(note("n1", true), "a7"), withAnimal(note("n2", false), "a8"),
                                   note("n3", true)});
    f.service.unread = 2;

    // From the full list: unread with an animal is marked read and opens it; read with an animal
    // only opens it; unread without one is only marked read.
    auto* screen = new NotificationsScreen(f.api, f.hub, link);
    (void)f.host.stack->push(screen);
    QTRY_VERIFY(!screen->isLoading() && tilesOf(screen).size() == 3);
    QTest::mouseClick(tilesOf(screen).at(0), Qt::LeftButton);
    QTRY_COMPARE(f.host.stack->top()->objectName(), QStringLiteral("animal_a7"));
    // The page and the mark are waited for separately, so the test doesn't depend on which comes
    // first.
    QTRY_COMPARE(f.service.posts(QStringLiteral("/notifications/n1/read")), 1);
    f.host.stack->pop();
    QTRY_VERIFY(f.host.stack->top() == screen);
    QVERIFY(tilesOf(screen).at(1)->hasTapAction());  // read, but it leads somewhere
    QTest::mouseClick(tilesOf(screen).at(1), Qt::LeftButton);
    QTRY_COMPARE(f.host.stack->top()->objectName(), QStringLiteral("animal_a8"));
    QCOMPARE(f.service.posts(QStringLiteral("/notifications/n2/read")), 0);
    f.host.stack->pop();
    QTRY_VERIFY(f.host.stack->top() == screen);
    QTest::mouseClick(tilesOf(screen).at(2), Qt::LeftButton);
    QTRY_COMPARE(f.service.posts(QStringLiteral("/notifications/n3/read")), 1);
    // Gives a page opened by mistake time to appear before the top of the stack is checked.
    QTest::qWait(30);
    QVERIFY(f.host.stack->top() == screen);
    // The exact list also shows that n3, which has no animal, never reached the link. The panel
    // part below asks for a8 again, so this check has to come before it.
    QCOMPARE(asked, (QStringList{QStringLiteral("a7"), QStringLiteral("a8")}));
    f.host.stack->pop();
    QTRY_VERIFY(f.host.stack->top() == f.page);

    // From the bell's panel: the panel closes and the animal opens over the page.
    f.refresh();
    NotificationsPanel* panel = f.openPanel();
    QTRY_VERIFY(!f.hub.loading() && tilesOf(panel).size() == 3);
    QTest::mouseClick(tilesOf(panel).at(1), Qt::LeftButton);
    QTRY_COMPARE(f.host.stack->top()->objectName(), QStringLiteral("animal_a8"));
    QTRY_VERIFY(!f.bell->panel());
}

void NotificationViewsTest::markFailuresSaySo()
{
    Fixture f;
    f.service.fill(2);
    f.refresh();
    // Set after the refresh, and it affects marks only: lists keep loading and still report two
    // unread.
    f.service.markAnswer = StubResponse::json(500, {{"message", "Kayıt kilitli"}});
    NotificationsPanel* panel = f.openPanel();
    QTRY_VERIFY(!f.hub.loading() && tilesOf(panel).size() == 2);
    QTest::mouseClick(tilesOf(panel).at(0), Qt::LeftButton);
    QTRY_COMPARE(f.message(), QStringLiteral("Okundu işaretlenemedi: Exception: Kayıt kilitli"));
    // The bell's count must be back at, or still at, 2 once the message shows, so a failed mark
    // isn't counted as read.
    QCOMPARE(f.hub.unreadCount(), 2);
    // The two kinds of mark have different messages, so the wait below can't be met by the one
    // left from the tile.
    clickNamed(panel, QStringLiteral("panelMarkAll"));
    QTRY_COMPARE(f.message(), QStringLiteral("Bildirimler okundu işaretlenemedi: Exception: Kayıt kilitli"));
    QCOMPARE(f.hub.unreadCount(), 2);
    QVERIFY(f.hub.items().at(0).isUnread());
    f.bell->togglePanel();
    QTRY_VERIFY(!f.bell->panel());

    auto* screen = new NotificationsScreen(f.api, f.hub);
    f.host.stack->push(screen);
    QTRY_VERIFY(!screen->isLoading());
    QCOMPARE(screen->unreadCount(), 2);
    clickNamed(screen, QStringLiteral("markAllRead"));
    QTRY_COMPARE(f.message(), QStringLiteral("Bildirimler okundu işaretlenemedi: Exception: Kayıt kilitli"));
    QTRY_VERIFY(!screen->isMarking());
    QCOMPARE(screen->unreadCount(), 2);
    QVERIFY(screen->items().at(0).isUnread());
    // The button stays enabled after a failure, so the user can try again.
    QVERIFY(findNamed<QPushButton>(screen, QStringLiteral("markAllRead"))->isEnabled());
    screen->markRead(QStringLiteral("u0"));
    QTRY_COMPARE(f.message(), QStringLiteral("Okundu işaretlenemedi: Exception: Kayıt kilitli"));
    QTRY_VERIFY(!screen->isMarking());
    QVERIFY(screen->items().at(0).isUnread());
}

void NotificationViewsTest::fullListLoadsAndRetries()
{
    Fixture f;
    f.service.listAnswer = StubResponse::json(500, {{"message", "Sunucu hatası"}});
    auto* screen = new NotificationsScreen(f.api, f.hub);
    f.host.stack->push(screen);
    QCOMPARE(textOf(screen, QStringLiteral("screenTitle")), QStringLiteral("Bildirimler"));
    QTRY_VERIFY(!screen->isLoading());
    QCOMPARE(textOf(screen, QStringLiteral("notificationsError")),
             QStringLiteral("Bildirimler yüklenemedi: Exception: Sunucu hatası"));
    QVERIFY(findNamed<QWidget>(screen, QStringLiteral("notificationsError"))->isVisible());
    // "Tekrar dene": this time nothing yet.
    f.service.listAnswer.reset();
    clickNamed(screen, QStringLiteral("notificationsRetry"));
    // Also waits for the error to go, so the empty text is checked only after the retry has
    // succeeded.
    QTRY_VERIFY(!screen->isLoading() && !screen->errorText());
    QVERIFY(findNamed<QWidget>(screen, QStringLiteral("notificationsEmpty"))->isVisible());
    QCOMPARE(textOf(screen, QStringLiteral("notificationsEmpty")), QStringLiteral("Henüz bildirim yok"));
    // Up to 100, asked with that limit; the tiles are not compact.
    f.service.fill(60, 50);
    screen->reload();
    QTRY_VERIFY(!screen->isLoading() && tilesOf(screen).size() == 100);
    const QList<StubRequest> lists = f.service.stub.requests("GET", QStringLiteral("/notifications"));
    QCOMPARE(lists.last().rawQuery, QByteArray("limit=100"));
    QVERIFY(!tilesOf(screen).first()->isCompact());
    QCOMPARE(screen->unreadCount(), 60);
}

void NotificationViewsTest::seeAllOpensTheListAndRefreshesAfter()
{
    Fixture f;
    f.service.fill(1);
    NotificationsPanel* panel = f.openPanel();
    QVERIFY(panel);
    QTRY_VERIFY(!f.hub.loading());
    // Counted only after the panel's own refresh has ended. From here two more reads are expected:
    // one by the full list and one by the hub after the list closes.
    const int hubRefreshes = int(f.service.stub.requests("GET", QStringLiteral("/notifications")).size());
    clickNamed(panel, QStringLiteral("panelSeeAll"));
    QTRY_COMPARE(f.host.stack->depth(), 2);
    QTRY_VERIFY(!f.bell->panel());
    auto* screen = qobject_cast<NotificationsScreen*>(f.host.stack->top());
    QVERIFY(screen);
    QTRY_VERIFY(!screen->isLoading());
    f.host.stack->pop();
    // The hub reads the service again once the list has closed.
    QTRY_COMPARE(int(f.service.stub.requests("GET", QStringLiteral("/notifications")).size()), hubRefreshes + 2);
    // The limit tells the two readers apart: the hub asks for 5 and the full list for 100, so the
    // last read was the hub's.
    QCOMPARE(f.service.stub.requests("GET", QStringLiteral("/notifications")).last().rawQuery, QByteArray("limit=5"));
    QTRY_VERIFY(!f.hub.loading());
}

// Supplies `main` with a QApplication and runs the slots. The `.moc` include below it is needed
// because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(NotificationViewsTest)
#include "test_notification_views.moc"
