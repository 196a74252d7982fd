// Gallery pages of the notifications: the bell in a title bar at 0, 7 and 150 unread, the panel
// under it with read and unread items, and the full list.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "gallery.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "screens/notifications/notification_bell_button.h"
#include "screens/notifications/notifications_screen.h"
#include "screens/reports/report_screen.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// Builds one notification in the shape the API sends. A null readAt marks it unread; a read one
// gets the same fixed time, so the data does not change from run to run.
json note(const char* id, const char* type, const char* title, const char* body, const char* created, bool unread)
{
    json n{{"id", id}, {"type", type}, {"title", title}, {"body", body}, {"createdAt", created}};
    n["readAt"] = unread ? json(nullptr) : json("2026-03-06T08:00:00Z");
    return n;
}

json notes()
{
    // Six entries, newest first, with the first three unread. The pages built with an unread count
    // of 3 therefore agree with the list; n6 has an empty body to show an item with a title alone.
    return json::array(
        {note("n1", "VACCINE_DUE", "Aşı zamanı: Şap",
              "Hayvan No: 112 / Küpe No: TR 34 4084 — Şap aşısı 08.03.2026 tarihinde yapılmalı.",
              "2026-03-05T11:07:00Z", true),
         note("n2", "BREEDING_CHECK", "Kızgınlık kontrolü",
              "Hayvan No: 101 / Küpe No: TR 06 4007 — 13.02.2026 tarihli tohumlama tutmadıysa 06.03.2026 civarında "
              "tekrar kızgınlık görülür; kontrol edin.",
              "2026-03-05T06:30:00Z", true),
         note("n3", "CALVING_DUE", "Doğum yaklaşıyor",
              "Hayvan No: 117 / Küpe No: TR 35 4119 — beklenen doğum tarihi 18.03.2026.", "2026-03-04T09:15:00Z", true),
         note("n4", "DRY_OFF", "Kuruya çıkarma zamanı",
              "Hayvan No: 108 / Küpe No: TR 16 4056 — 10.03.2026 tarihinde kuruya çıkarılmalı. Beklenen doğum: "
              "09.05.2026.",
              "2026-03-03T07:00:00Z", false),
         note("n5", "VITAMIN_DUE", "Vitamin zamanı: AD3E",
              "Hayvan No: 103 / Küpe No: TR 35 4021 — AD3E vitamini 02.03.2026 tarihinde yapılmalıydı; gecikti.",
              "2026-02-27T15:45:00Z", false),
         note("n6", "SYSTEM", "Yedekleme tamamlandı", "", "2026-02-20T10:00:00Z", false)});
}

// A window over a stub whose notifications are `notes()` with `unread` unread.
struct NotificationsWindow : QObject {
    // Created without a parent, since it is the widget handed back to main, which deletes it.
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    NotificationsHub* hub;
    // Read by the stub's handler on every request. It sets the reported count and decides whether
    // there is a list at all.
    int unread;

    explicit NotificationsWindow(int unreadCount) : unread(unreadCount)
    {
        // Makes this object a child of the widget it built, so deleting the root also frees the
        // stub, the hub and the client. The page functions can then drop their pointer to the
        // window and return only the root.
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        hub = new NotificationsHub(*api, this);
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        // The handler captures this, which holds because the stub is a child of this object and
        // goes with it.
        stub->setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/notifications") {
                // A missing or non-numeric limit becomes 0 and gives an empty list. A limit of 5
                // gives n1 to n5.
                const int limit = r.query().queryItemValue("limit").toInt();
                json list = json::array();
                // With 0 unread the list is empty too, not merely all read; the empty list page
                // depends on that.
                if (unread > 0)
                    for (const json& n : notes())
                        if (int(list.size()) < limit) list.push_back(n);
                // The count comes from the field, not from the entries: at 150 the answer still
                // carries at most six items but reports 150 unread.
                return StubResponse::json(200, {{"notifications", list}, {"unreadCount", unread}});
            }
            // The report screen behind the bell asks for animals, and an empty herd lets it finish
            // loading.
            if (r.path == "/reports/animals")
                return StubResponse::json(200, {{"data", json::array()}, {"total", 0}, {"page", 1}, {"limit", 50}});
            // Any other path gets an empty object with status 200, so no request is left waiting.
            return StubResponse::json(200, json::object());
        });
    }

    void settle(const std::function<bool()>& busy) const
    {
        QElapsedTimer clock;
        clock.start();
        // Runs for at least 100 ms and at most 3 s. If busy turns false after 40 ms the loop still
        // goes on to 100; if after 700 ms it ends just past 700; if it never does, the page is
        // drawn as it stands at 3 s. The lower bound leaves time for work that has not yet raised
        // its loading flag.
        while (clock.elapsed() < 3000 && (busy() || clock.elapsed() < 100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }

    // The report screen with the bell in its title bar, the hub read.
    NotificationBellButton* openWithBell()
    {
        auto* screen = new ReportScreen(*api, ReportScreen::Options{});
        // The bell as the shell puts it in its main screens' title bars.
        auto* bell = new NotificationBellButton(*hub, *api);
        ScreenTitleBar::of(screen)->addLeadingAction(bell);
        stack->setFirstPage(screen);
        root->show();
        hub->refresh();
        // The hub and the screen load independently, so both must be done before the badge and the
        // page behind it are final.
        settle([this, screen] { return hub->loading() || screen->state().loading; });
        return bell;
    }
};

// The window object looks leaked but belongs to the root it returns.
QWidget* bell(int unread)
{
    auto* w = new NotificationsWindow(unread);
    w->openWithBell();
    return w->root;
}

QWidget* panel()
{
    // Matches the three unread entries in notes(), so the badge and the panel tell the same story.
    auto* w = new NotificationsWindow(3);
    NotificationBellButton* bell = w->openWithBell();
    // A popup is a window of its own; drawn here inside the page so the picture holds it.
    auto* shown = new NotificationsPanel(*w->hub, bell);
    // The Qt::Widget flag replaces the popup's window type and makes the panel an ordinary child.
    // Changing the parent also hides a widget, so show() has to come after this.
    shown->setParent(w->root, Qt::Widget);
    shown->setFixedWidth(NotificationBellButton::panelWidth(pageWidth));
    // The width is fixed first, so that the height is worked out for the text as it wraps at that
    // width.
    shown->adjustSize();
    // The bell's lower right corner, moved down by the gap and given in root coordinates, which
    // are the ones move() uses now that the root is the parent.
    const QPoint under = bell->mapTo(w->root, QPoint(bell->width(), bell->height() + NotificationsPanel::gap));
    // Lines up the panel's right edge with the bell's, but keeps it 16 px inside the page. On a
    // page 1100 wide, a bell ending at 1090 is capped to 1084, and a panel 380 wide then starts at
    // 704.
    shown->move(std::min(under.x(), pageWidth - 16) - shown->width(), under.y());
    shown->show();
    // The page stack is a sibling that fills the root, so the panel must be above it to be seen.
    shown->raise();
    return w->root;
}

QWidget* list(int unread)
{
    auto* w = new NotificationsWindow(unread);
    auto* screen = new NotificationsScreen(*w->api, *w->hub);
    w->stack->setFirstPage(screen);
    w->root->show();
    // The hub is not refreshed here as it is in openWithBell; the wait is on the screen's own
    // loading.
    w->settle([screen] { return screen->isLoading(); });
    return w->root;
}

// The constructor registers these before main runs, but each lambda builds its widgets only when
// main reaches its page, after QApplication exists. The names become file names, so a repeated one
// would overwrite the other's picture.
const GalleryRegistration pages({
    {QStringLiteral("notifications_bell_0"), [] { return bell(0); }},
    {QStringLiteral("notifications_bell_7"), [] { return bell(7); }},
    {QStringLiteral("notifications_bell_150"), [] { return bell(150); }},
    {QStringLiteral("notifications_panel_read_and_unread"), [] { return panel(); }},
    {QStringLiteral("notifications_list_read_and_unread"), [] { return list(3); }},
    {QStringLiteral("notifications_list_empty"), [] { return list(0); }},
});

}  // namespace
}  // namespace koravel::gallery
