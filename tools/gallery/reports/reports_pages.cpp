// Gallery pages of the reports: the report screen with no animal, with 120 animals (the first 50
// shown, more on scrolling) and while an export runs, each with the notification bell.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "gallery.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "screens/notifications/notification_bell_button.h"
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

// Each prefix ends in a space, so the number can be appended directly.
const char* const kTags[] = {"TR 34 ", "TR 06 ", "TR 35 ", "TR 16 "};

// Derives every field from the index alone, so the herd is varied yet the same on each run. Row 4
// is animal 104 with tag "TR 34 4028", MALE, calving count 4 and age 6; row 3 is animal 103 with
// tag "TR 16 4021", FEMALE, calving count 3 and no age.
json reportRow(int i)
{
    const std::string n = std::to_string(100 + i);
    json row{{"id", "a" + std::to_string(i)},
             {"animalNo", n},
             {"earTagNo", std::string(kTags[i % 4]) + std::to_string(4000 + i * 7)},
             {"gender", i % 9 == 4 ? "MALE" : "FEMALE"},
             {"calvingCount", i % 5},
             {"reproductiveHistory", json::array()},
             {"vaccineHistory", json::array()}};
    // Rows 3, 14, 25 and so on have a null age, to show how the screen draws an unknown one. The
    // others run from 2 to 8.
    row["ageInYears"] = i % 11 == 3 ? json(nullptr) : json(2 + i % 7);
    return row;
}

// Pages count from 1 and hold 50 rows, and total is the whole herd, not the rows sent.
json reportPage(int total, int page)
{
    json data = json::array();
    // With 120 animals, page 1 gives rows 1 to 50 and page 3 gives 101 to 120. A page past the
    // end, or a herd of 0, skips the loop and leaves data an empty array.
    for (int i = (page - 1) * 50 + 1; i <= std::min(total, page * 50); ++i) data.push_back(reportRow(i));
    return {{"data", data}, {"total", total}, {"page", page}, {"limit", 50}};
}

// A window (page stack and transient messages) over a stub with a herd of `total` breeding animals.
struct ReportsWindow : QObject {
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    NotificationsHub* hub;
    int total;
    int unread;

    ReportsWindow(int herd, int unreadCount) : total(herd), unread(unreadCount)
    {
        // Ties the stub, hub and client to the root widget, the only thing the caller gets back
        // and has to delete.
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        hub = new NotificationsHub(*api, this);
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        stub->setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            // Pages are cut on request, so scrolling further gets the next 50 rows rather than the
            // same ones again.
            if (r.path == "/reports/animals")
                return StubResponse::json(200, reportPage(total, r.query().queryItemValue("page").toInt()));
            if (r.path == "/reports/animals/export") return StubResponse::silent();  // held: still exporting
            // The bell's badge needs only the count, so the list stays empty even when unread is
            // 7.
            if (r.path == "/notifications")
                return StubResponse::json(200, {{"notifications", json::array()}, {"unreadCount", unread}});
            return StubResponse::json(200, json::object());
        });
    }

    // Shows the screen and returns once its first data is in, so a caller can act on a loaded
    // report.
    ReportScreen* open()
    {
        auto* screen = new ReportScreen(*api, ReportScreen::Options{});
        // The bell as the shell puts it in its main screens' title bars.
        ScreenTitleBar::of(screen)->addLeadingAction(new NotificationBellButton(*hub, *api));
        stack->setFirstPage(screen);
        root->show();
        hub->refresh();
        QElapsedTimer clock;
        clock.start();
        // Waits at least 100 ms, so that loading can begin, and at most 3 s. loadingMore is
        // included so that the picture does not catch a second page half way in.
        while (clock.elapsed() < 3000 &&
               (screen->state().loading || screen->state().loadingMore || hub->loading() || clock.elapsed() < 100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return screen;
    }
};

QWidget* reports(int total, bool exporting = false)
{
    auto* w = new ReportsWindow(total, 7);
    ReportScreen* screen = w->open();
    // Started only after open() has finished waiting. The stub never answers the export, so the
    // screen is still exporting when main takes the picture.
    if (exporting) screen->exportAs(QStringLiteral("pdf"));
    return w->root;
}

// Registered before main; the lambdas run later, one for each page drawn. The empty and 120-animal
// pages differ only in the herd size passed to the stub.
const GalleryRegistration pages({
    {QStringLiteral("reports_report_screen_empty"), [] { return reports(0); }},
    {QStringLiteral("reports_report_screen_120_animals"), [] { return reports(120); }},
    {QStringLiteral("reports_report_screen_exporting"), [] { return reports(120, true); }},
});

}  // namespace
}  // namespace koravel::gallery
