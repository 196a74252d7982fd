/*
 * Joins the sidebar, a stack of destination screens and the notification services into the main
 * window's content. A choice in the sidebar reaches `_select`, which builds the screen on its
 * first visit and then shows it. Detail pages go through `showPage` onto the surrounding
 * `PageStack` instead. The hub in `_notifications` is shared by the screens, push binding, tray
 * and announcer, which fixes the order of construction and teardown. Returning to the application
 * refreshes the hub and runs the sync hook again.
 */
#include "screens/shell/home_shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "core/api/api_client.h"
#include "core/attempt.h"
#include "core/prefs.h"
#include "core/load_ticket.h"
#include "calendar/reminder_alarm_service.h"
#include "notifications/notifications_hub.h"
#include "notifications/push_service.h"
#include "notifications/push_ui_binding.h"
#include "notifications/reminder_announcer.h"
#include "notifications/system_notifier.h"
#include "screens/feature_log.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/more_tab.h"
#include "screens/shell/pending_page.h"
#include "screens/shell/shell_links.h"
#include "desktop/desktop_tray.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/theme.h"
#include "ui_kit/vertical_rule.h"

namespace koravel {

namespace {

bool systemOpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

// Takes ownership of `page`: it goes to the stack, or is deleted when the shell is gone or sits in
// no stack. The shell comes as a `QPointer` by value because the coroutine can outlast the call
// that started it.
QCoro::Task<> showPage(QPointer<HomeShell> shell, QWidget* page, std::function<void(ShellContext&)> afterClose,
                       ShellContext* context)
{
    PageStack* stack = shell ? PageStack::of(shell) : nullptr;
    if (!stack || !page) {
        delete page;
        co_return;
    }
    const LoadTicket t(shell.data());
    co_await stack->push(page);
    // Runs once the awaited push has finished. `context` belongs to the shell, so it is used only
    // while the ticket still holds.
    if (t && afterClose) afterClose(*context);
}

// Where the push binding opens a notification: over the current page of the shell's window.
class ShellNotificationPages : public NotificationPages {
public:
    ShellNotificationPages(HomeShell& shell, ShellContext& context) : _shell(&shell), _context(context) { }

    void openAnimal(const QString& animalId) override
    {
        const ShellLinks links = _context.features.links<ShellLinks>();
        // Does nothing when no feature supplied an animal page. Otherwise the page is built first
        // and `showPage` decides whether it can be shown.
        if (links.animalDetail) showPage(_shell, links.animalDetail(_context, animalId), {}, &_context);
    }
    void openNotifications() override
    {
        // Reuses the menu entry's own page factory and `afterClose`, so opening from a
        // notification behaves as it does from the menu. If no entry has this key, nothing opens.
        for (const MenuEntry& entry : _context.features.menuEntries())
            if (entry.key == QStringLiteral("moreNotifications") && entry.page)
                showPage(_shell, entry.page(_context), entry.afterClose, &_context);
    }

private:
    QPointer<HomeShell> _shell;
    ShellContext& _context;
};

}  // namespace

HomeShell::HomeShell(ApiClient& api, std::function<void()> onLogout, ShellOptions options, QWidget* parent) :
    QWidget(parent), _api(api), _onLogout(std::move(onLogout)), _options(std::move(options))
{
    setObjectName(QStringLiteral("homeShell"));
    // Filled in before the context is built from the options, so the context receives a usable
    // opener.
    if (!_options.openUrl) _options.openUrl = &systemOpenUrl;
    _notifications = std::make_unique<NotificationsHub>(_api);
    // Callbacks handed to other objects hold this guarded pointer, which turns null when the shell
    // is destroyed, and test it before use.
    QPointer<HomeShell> self(this);
    _context = std::make_unique<ShellContext>(ShellContext{_api, *_notifications, _options.features,
                                                           [self] {
                                                               if (self && self->_onLogout) self->_onLogout();
                                                           },
                                                           [self] {
                                                               if (self) self->_startGuidedTour();
                                                           },
                                                           _options.webSite, _options.openUrl,
                                                           _options.localDataDir});
    _destinations = _options.features.destinations();
    // A null entry stands for a destination not built yet; `_screens`, `_destinations` and the
    // pages of `_content` share one index.
    _screens.assign(_destinations.size(), nullptr);
    QList<SidebarDestination> items;
    for (const ShellDestination& d : _destinations) items.append({d.key, d.icon, d.selectedIcon, d.label, d.anchor});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new AppSidebar(items, this);
    row->addWidget(_sidebar);
    row->addWidget(verticalRule(this));
    _content = new QStackedWidget(this);
    _content->setObjectName(QStringLiteral("shellContent"));
    row->addWidget(_content, 1);

    // Destinations not visited yet hold an empty placeholder instead of their screen.
    for (size_t i = 0; i < _destinations.size(); ++i) _content->addWidget(new QWidget(_content));
    connect(_sidebar, &AppSidebar::destinationChosen, this, &HomeShell::_select);
    _visited.insert(_index);
    // The first screen is built here directly, so the features must register a destination at
    // `_index`.
    _screens[size_t(_index)] = _build(_index);
    _content->setCurrentIndex(_index);
    _sidebar->setSelected(_index);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) _onAppResumed();
    });
    // Created before the push binding and the tray are attached, since their callbacks lead to it.
    _notificationPages = std::make_unique<ShellNotificationPages>(*this, *_context);
    _push = std::make_unique<PushUiBinding>(
        _api, *_notifications,
        [self]() -> NotificationPages* {
            // Returns null while the shell is not inside a `PageStack`, as there is nowhere to
            // open a page then.
            return self && PageStack::of(self) ? self->_notificationPages.get() : nullptr;
        },
        PushService::shared(), ReminderAlarmService::shared());
    _push->attach();
    if (_options.tray)
        _options.tray->attach(*_notifications, [self] {
            if (self) self->_notificationPages->openNotifications();
        });
    if (_options.systemNotifier) {
        _systemNotifier = _options.systemNotifier();
        connect(_systemNotifier.get(), &SystemNotifier::activated, this, &HomeShell::_openFromDesktop);
        // The announcer works on references to the hub and the notifier, so both must exist first,
        // and the destructor drops the announcer before them.
        _announcer = std::make_unique<ReminderAnnouncer>(*_notifications, *_systemNotifier, _options.preferences);
    }
    _runAutoSync();
    _notifications->refresh();
}

HomeShell::~HomeShell()
{
    // The users of the hub are detached here, while it still exists. `_content` needs the explicit
    // delete because child widgets are otherwise deleted by the `QWidget` base destructor, which
    // runs after the members, the hub included, are gone.
    if (_options.tray) _options.tray->detach(*_notifications);
    _announcer.reset();
    _push->detach();
    _push.reset();
    // Screens may hold the hub; they go before it does.
    delete _content;
    _content = nullptr;
}

MoreTab* HomeShell::moreTab() const
{
    // Unbuilt entries are null, and `qobject_cast` passes null through, so the result is null
    // until the More tab has been visited.
    for (QWidget* screen : _screens)
        if (auto* more = qobject_cast<MoreTab*>(screen)) return more;
    return nullptr;
}

QWidget* HomeShell::_build(int index)
{
    const ShellDestination& destination = _destinations.at(size_t(index));
    QWidget* screen =
        destination.open ? destination.open(*_context) : new PendingPage(destination.label, destination.icon);
    // The shell's own action (the bell) leads the title bar of every destination's screen.
    const ShellScreenFactory& action = _options.features.hooks().titleBarAction;
    if (destination.open && action)
        if (ScreenTitleBar* bar = ScreenTitleBar::of(screen))
            if (QWidget* widget = action(*_context)) bar->addLeadingAction(widget);
    // Fetched before the insert, which moves the placeholder one place on. For index 2 the screen
    // takes 2 and the placeholder 3; removing it restores the page count and the other positions.
    // The current page can shift meanwhile, so callers set the current index afterwards.
    QWidget* placeholder = _content->widget(index);
    _content->insertWidget(index, screen);
    _content->removeWidget(placeholder);
    // `removeWidget` only takes the page out of the stack and does not delete it.
    placeholder->deleteLater();
    return screen;
}

void HomeShell::_select(int index)
{
    if (index < 0 || index >= destinationCount()) return;
    _index = index;
    if (!_visited.contains(index)) {
        // Marked before building, so a nested selection of the same index cannot build a second
        // screen.
        _visited.insert(index);
        _screens[size_t(index)] = _build(index);
    }
    _content->setCurrentIndex(index);
    _sidebar->setSelected(index);
}

QCoro::Task<> HomeShell::_goToTabForTour(int index)
{
    const LoadTicket t(this);
    if (_index != index) _select(index);
    // Let the destination's screen be laid out before the tour measures its anchors.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!t) co_return;
}

QCoro::Task<> HomeShell::_startGuidedTour()
{
    // A second start during a running tour is ignored, as is one when no tour hook is set.
    if (_tourRunning || !_options.features.hooks().runGuidedTour) co_return;
    const LoadTicket t(this);
    _tourRunning = true;
    const Outcome<bool> ran = co_await attempt(_options.features.hooks().runGuidedTour(*this));
    // The tour reports its own failures.
    if (!ran) qCDebug(lcShell) << "guided tour ended with a failure:" << failureKind(ran.exception());
    if (!t) co_return;
    // Reached after success and failure alike, because `attempt` catches the failure; otherwise
    // one failed tour would block later ones.
    _tourRunning = false;
    // A tour that failed or returned false leaves the user on the current destination.
    if (ran && *ran) _select(0);  // the tour ends on the first destination
}

void HomeShell::_runAutoSync()
{
    if (const auto& sync = _options.features.hooks().runAutoSync) sync(_api);
}

void HomeShell::_onAppResumed()
{
    _notifications->refresh();
    _runAutoSync();
}

// Brings the window forward before opening the target, so the page does not open in a minimized or
// hidden window.
void HomeShell::_openFromDesktop(const QString& id)
{
    if (QWidget* frame = window()) {
        if (frame->isMinimized()) frame->showNormal();
        else if (!frame->isVisible()) frame->show();  // hidden to the tray
        frame->raise();
        frame->activateWindow();
    }
    start(this, _push->open(id));
}

void HomeShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again, for instance after the window was hidden to the tray; the tour hook
    // is offered only for the first.
    if (_firstFrameSeen) return;
    _firstFrameSeen = true;
    // Waits for the event loop so that the show event is finished first. With `this` as context,
    // the call is dropped if the shell is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        if (const auto& maybeStart = _options.features.hooks().maybeStartGuidedTour) maybeStart(*this);
    });
}

}  // namespace koravel
