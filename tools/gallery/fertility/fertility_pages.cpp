// Gallery pages of fertility: the screen on a busy day (its lists, then scrolled to the year's
// figures and chart), on a day with nothing to do in a year without records, and when the lists
// could not be read; each with the notification bell.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "gallery.h"
#include "http_stub.h"
#include "notifications/notifications_hub.h"
#include "screens/fertility/fertility_screen.h"
#include "screens/notifications/notification_bell_button.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// `days` is given by hand, not worked out from `since`, so both must stay in step with the date in
// busyDay(). In the calving list it counts towards `since`: seen from 2026-12-18, 2026-12-24 gives
// 6 and 2026-12-15 gives -3. The other filled lists count from `since`, so 2026-11-28 gives 20.
json entry(const std::string& id, const std::string& no, const std::string& tag, const std::string& since, int days)
{
    return {{"animalId", id}, {"animalNo", no}, {"earTagNo", tag}, {"since", since}, {"days", days}, {"eventId", "e" + id}};
}

json windows()
{
    // The entries of busyDay() are picked to fit these limits: heat watch at 18 and 20 days lies
    // within 18 to 24, the pregnancy check at 49 is past 35, calving in 6 days is inside 14, and
    // 108 days without insemination is past 60.
    return {{"heatWatchFromDays", 18}, {"heatWatchToDays", 24},    {"pregnancyCheckFromDays", 35},
            {"dryOffAheadDays", 14},   {"calvingAheadDays", 14},   {"waitingPeriodDays", 60},
            {"repeatBreederServices", 3}, {"overdueDays", 30}};
}

json busyDay()
{
    json repeat = entry("r1", "118", "TR 34 4418", "2026-12-01", 17);
    // Only the repeat breeder carries this key; 4 is above the limit of 3 in windows().
    repeat["inseminations"] = 4;
    return {{"date", "2026-12-18"},
            {"windows", windows()},
            {"lists",
             {{"heatWatch",
               json::array({entry("h1", "104", "TR 34 4028", "2026-11-28", 20),
                            entry("h2", "131", "TR 06 4917", "2026-11-30", 18)})},
              {"pregnancyCheck", json::array({entry("p1", "109", "TR 35 4063", "2026-10-30", 49)})},
              {"dryOff", json::array()},
              {"calving",
               json::array({entry("c1", "112", "TR 16 4084", "2026-12-15", -3),
                            entry("c2", "127", "TR 06 4189", "2026-12-24", 6)})},
              {"notInseminated", json::array({entry("n1", "140", "TR 34 4280", "2026-09-01", 108)})},
              {"repeatBreeder", json::array({repeat})}}}};
}

json emptyDay()
{
    const json none = json::array();
    return {{"date", "2026-12-18"},
            {"windows", windows()},
            {"lists",
             {{"heatWatch", none},
              {"pregnancyCheck", none},
              {"dryOff", none},
              {"calving", none},
              {"notInseminated", none},
              {"repeatBreeder", none}}}};
}

// Taking `value` as json lets a caller pass a number or nullptr; nullptr goes out as JSON null, a
// figure without a value, which differs from a figure of 0.
json figure(json value, int animals) { return {{"value", value}, {"animals", animals}}; }

json busyYear(int year)
{
    // Both arrays hold January first and are read at m - 1, so April (m = 4) gets 5 inseminations
    // and 0 births. Each needs twelve values.
    const int inseminations[] = {3, 2, 4, 5, 3, 2, 1, 2, 4, 3, 5, 2};
    const int births[] = {2, 3, 1, 0, 1, 2, 4, 3, 1, 0, 2, 1};
    json months = json::array();
    for (int m = 1; m <= 12; ++m)
        months.push_back({{"month", m}, {"inseminations", inseminations[m - 1]}, {"births", births[m - 1]}});
    return {{"year", year},
            {"calvingInterval", figure(386.4, 14)},
            {"daysOpen", figure(131.0, 12)},
            {"servicesPerConception", figure(1.83, 18)},
            {"conceptionRate", figure(nullptr, 0)},
            {"months", months}};
}

// The twelve months are still sent, with zero counts, while the figures are null because there are
// no animals to work them out from.
json quietYear(int year)
{
    json months = json::array();
    for (int m = 1; m <= 12; ++m) months.push_back({{"month", m}, {"inseminations", 0}, {"births", 0}});
    return {{"year", year},
            {"calvingInterval", figure(nullptr, 0)},
            {"daysOpen", figure(nullptr, 0)},
            {"servicesPerConception", figure(nullptr, 0)},
            {"conceptionRate", figure(nullptr, 0)},
            {"months", months}};
}

enum class Day { Busy, Empty, Failing };

// A window (page stack and transient messages) over a stub that answers as `day` says.
struct FertilityWindow : QObject {
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    NotificationsHub* hub;
    Day day;

    explicit FertilityWindow(Day shown) : day(shown)
    {
        // The window hangs under its own root, so a caller that gets only `root` holds everything:
        // deleting it also deletes this object with its stub, client and hub.
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        hub = new NotificationsHub(*api, this);
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        // `day` is read at each request. Failing turns only the actions path into a 503; the
        // summary then answers with the quiet year, as it does for Empty.
        stub->setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/fertility/actions") {
                if (day == Day::Failing)
                    return StubResponse::json(503, {{"message", "Sunucuya şu anda ulaşılamıyor."}});
                return StubResponse::json(200, day == Day::Busy ? busyDay() : emptyDay());
            }
            if (r.path == "/fertility/summary") {
                const int year = r.query().queryItemValue("year").toInt();
                return StubResponse::json(200, day == Day::Busy ? busyYear(year) : quietYear(year));
            }
            if (r.path == "/notifications")
                return StubResponse::json(200, {{"notifications", json::array()}, {"unreadCount", 3}});
            return StubResponse::json(200, json::object());
        });
    }

    FertilityScreen* open()
    {
        FertilityScreen::Options options;
        // The year is fixed to match the 2026 dates of the canned day; the summary answer echoes
        // whichever year the request names.
        options.currentYear = 2026;
        auto* screen = new FertilityScreen(*api, options);
        // The bell as the shell puts it in its main screens' title bars.
        ScreenTitleBar::of(screen)->addLeadingAction(new NotificationBellButton(*hub, *api));
        stack->setFirstPage(screen);
        root->show();
        hub->refresh();
        QElapsedTimer clock;
        clock.start();
        // Waits at least 100 ms even if both loads end sooner, and at most 3 seconds: a load done
        // after 40 ms still runs on to 100, and one that hangs is given up and the page is
        // returned as it stands. Events must be processed here, since the replies arrive through
        // the event loop.
        while (clock.elapsed() < 3000 && (screen->isLoading() || hub->loading() || clock.elapsed() < 100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return screen;
    }
};

QWidget* fertility(Day day, bool scrolledToFigures = false)
{
    auto* w = new FertilityWindow(day);
    FertilityScreen* screen = w->open();
    if (scrolledToFigures) {
        // Pending layout work has to run first, or the heading's position and the scroll bar's
        // range could be out of date. The heading is then placed 8 pixels below the top edge: at y
        // = 900 in the content, the bar is set to 892. If either name is not found, the page stays
        // unscrolled.
        QCoreApplication::processEvents();
        if (auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("pageScroll")))
            if (QWidget* heading = screen->findChild<QWidget*>(QStringLiteral("figuresHeading")))
                scroll->verticalScrollBar()->setValue(heading->mapTo(scroll->widget(), QPoint()).y() - 8);
    }
    return w->root;
}

// The registration is built during static initialization, before widgets may exist, so each page
// is a function that builds its window only when called.
const GalleryRegistration pages({
    {QStringLiteral("fertility_screen_full"), [] { return fertility(Day::Busy); }},
    {QStringLiteral("fertility_screen_figures"), [] { return fertility(Day::Busy, true); }},
    {QStringLiteral("fertility_screen_empty"), [] { return fertility(Day::Empty); }},
    {QStringLiteral("fertility_screen_failure"), [] { return fertility(Day::Failing); }},
});

}  // namespace
}  // namespace koravel::gallery
