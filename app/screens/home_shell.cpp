/*
 * Builds the signed-in window from a sidebar and a stack of four slots, and routes what the user
 * picks to screens, pages, hooks or the logout callback. Choosing a destination goes through
 * _select, which builds its screen on the first visit and swaps it for the slot's placeholder.
 * Keys from the More tab go through _onMenuChosen, which opens a page on the PageStack or runs an
 * action. Screens and pages are made from one ShellContext, so the hub it is built on has to exist
 * before it and outlive the screens.
 */
#include "screens/home_shell.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QCoro/QCoroTimer>

#include "core/api/api_client.h"
#include "notifications/notifications_hub.h"
#include "screens/app_sidebar.h"
#include "screens/more_tab.h"
#include "screens/pending_page.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"
#include "ui_kit/transient_messages.h"

namespace koravel {

namespace {

// The position in this list is the index used all over the shell: 0 is the animals tab and 3 the
// More tab. A change here has to keep moreIndex and destinationCount in step.
QList<SidebarDestination> destinations()
{
    return {
        {QStringLiteral("tabAnimals"), QStringLiteral("pets"), QStringLiteral("pets"), QObject::tr("Hayvanlar")},
        {QStringLiteral("tabFinance"), QStringLiteral("account_balance_wallet"),
         QStringLiteral("account_balance_wallet"), QObject::tr("Finans")},
        {QStringLiteral("tabReports"), QStringLiteral("bar_chart"), QStringLiteral("bar_chart"),
         QObject::tr("Raporlar")},
        {QStringLiteral("tabMore"), QStringLiteral("menu"), QStringLiteral("menu"), QObject::tr("Daha")},
    };
}

// A 1-pixel vertical rule between the sidebar and the content.
QWidget* verticalRule(QWidget* parent)
{
    auto* rule = new QWidget(parent);
    rule->setFixedWidth(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, theme::divider);
    rule->setPalette(palette);
    return rule;
}

bool systemOpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace

QString HomeShell::siteFailureMessage(const QString& address) { return tr("Tarayıcı açılamadı. Adres: ") + address; }

HomeShell::HomeShell(ApiClient& api, std::function<void()> onLogout, ShellOptions options, QWidget* parent) :
    QWidget(parent), _api(api), _onLogout(std::move(onLogout)), _options(std::move(options))
{
    setObjectName(QStringLiteral("homeShell"));
    // Filled in once here, so _openSite can call the opener without checking for an empty
    // function.
    if (!_options.openUrl) _options.openUrl = &systemOpenUrl;
    _notifications = std::make_unique<NotificationsHub>(_api);
    // The context's callbacks go through a QPointer, so a call that comes after the shell is gone
    // does nothing.
    QPointer<HomeShell> self(this);
    _context = std::make_unique<ShellContext>(ShellContext{_api, *_notifications,
                                                           [self] {
                                                               if (self && self->_onLogout) self->_onLogout();
                                                           },
                                                           [self] {
                                                               if (self) self->_startGuidedTour();
                                                           }});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new AppSidebar(destinations(), this);
    row->addWidget(_sidebar);
    row->addWidget(verticalRule(this));
    _content = new QStackedWidget(this);
    _content->setObjectName(QStringLiteral("shellContent"));
    row->addWidget(_content, 1);

    // Destinations not visited yet hold an empty placeholder instead of their screen.
    for (int i = 0; i < destinationCount; ++i) _content->addWidget(new QWidget(_content));
    connect(_sidebar, &AppSidebar::destinationChosen, this, &HomeShell::_select);
    // The first destination is built without _select, so it is marked visited by hand; otherwise
    // choosing it later would build a second screen.
    _visited.insert(_index);
    _screens[size_t(_index)] = _build(_index);
    _content->setCurrentIndex(_index);
    _sidebar->setSelected(_index);

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) _onAppResumed();
    });
    _runAutoSync();
    _notifications->refresh();
}

// Members are destroyed before QWidget deletes its remaining children, so without the explicit
// delete the screens would still exist after the hub.
HomeShell::~HomeShell()
{
    // Screens may hold the hub; they go before it does.
    delete _content;
    _content = nullptr;
}

// Null until the More tab is first selected, as its entry in _screens is empty before that.
MoreTab* HomeShell::moreTab() const { return qobject_cast<MoreTab*>(_screens[moreIndex]); }

// Makes the screen of one slot: the More tab itself, the registered factory's screen, or a
// PendingPage when the factory is empty. The caller stores the result in _screens.
QWidget* HomeShell::_build(int index)
{
    QWidget* screen = nullptr;
    if (index == moreIndex) {
        QWidget* action =
            _options.destinations.moreTabAction ? _options.destinations.moreTabAction(*_context) : nullptr;
        screen = new MoreTab(*_notifications, action, [this](const QString& key) { _onMenuChosen(key); });
    } else if (const ShellScreenFactory& factory = _options.destinations.tabs.at(size_t(index))) {
        screen = factory(*_context);
    } else {
        const SidebarDestination destination = destinations().at(index);
        screen = new PendingPage(destination.label, destination.icon, false);
    }
    QWidget* placeholder = _content->widget(index);
    // Inserting at the same index pushes the placeholder to index + 1, and removing it brings the
    // later slots back to their own indexes. removeWidget does not delete the widget, so that is
    // done separately.
    _content->insertWidget(index, screen);
    _content->removeWidget(placeholder);
    placeholder->deleteLater();
    return screen;
}

void HomeShell::_select(int index)
{
    if (index < 0 || index >= destinationCount) return;
    _index = index;
    if (!_visited.contains(index)) {
        _visited.insert(index);
        _screens[size_t(index)] = _build(index);
    }
    _content->setCurrentIndex(index);
    _sidebar->setSelected(index);
}

QCoro::Task<> HomeShell::_goToTabForTour(int index)
{
    QPointer self(this);
    if (_index != index) _select(index);
    // Let the destination's screen be laid out before the tour measures its anchors.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return;
}

// One tour runs at a time: a request during a tour, or without a hook, returns at once. Whether
// the tour ends or throws, the shell then goes back to the first destination, unless it was
// destroyed meanwhile.
QCoro::Task<> HomeShell::_startGuidedTour()
{
    if (_tourRunning || !_options.hooks.runGuidedTour) co_return;
    QPointer self(this);
    _tourRunning = true;
    try {
        co_await _options.hooks.runGuidedTour(*this);
    } catch (...) {
        // The tour reports its own failures.
    }
    if (!self) co_return;
    _tourRunning = false;
    _select(0);
}

void HomeShell::_runAutoSync()
{
    if (_options.hooks.runAutoSync) _options.hooks.runAutoSync(_api);
}

void HomeShell::_onAppResumed()
{
    _notifications->refresh();
    _runAutoSync();
}

void HomeShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again; the flag limits the tour hook to the
    // first.
    if (_firstFrameSeen) return;
    _firstFrameSeen = true;
    // The zero timer lets this event finish first. With the shell as its context, the call is
    // dropped if the shell is destroyed before it runs.
    QTimer::singleShot(0, this, [this] {
        if (_options.hooks.maybeStartGuidedTour) _options.hooks.maybeStartGuidedTour(*this);
    });
}

// A key without a branch here does nothing. The tour and the pages are coroutines that are not
// awaited, so this returns while they are still running.
void HomeShell::_onMenuChosen(const QString& key)
{
    if (key == MoreTab::signOutKey()) {
        if (_onLogout) _onLogout();  // at once, without a confirmation
    } else if (key == MoreTab::aboutKey()) {
        _openSite();
    } else if (key == MoreTab::guidedTourKey()) {
        _startGuidedTour();
    } else if (key == MoreTab::notificationsKey()) {
        _openNotifications();
    } else if (key == MoreTab::milkEntryKey()) {
        _openPage(ShellPage::MilkEntry, tr("Süt Girişi"), QStringLiteral("water_drop"));
    } else if (key == MoreTab::vaccineTypesKey()) {
        _openPage(ShellPage::VaccineTypes, tr("Aşı Türleri"), QStringLiteral("vaccines"));
    } else if (key == MoreTab::vitaminTypesKey()) {
        _openPage(ShellPage::VitaminTypes, tr("Vitamin Türleri"), QStringLiteral("medication"));
    } else if (key == MoreTab::helpKey()) {
        _openPage(ShellPage::Help, tr("Yardım / Nasıl Kullanılır"), QStringLiteral("help"));
    } else if (key == MoreTab::deleteAccountKey()) {
        _openPage(ShellPage::DeleteAccount, tr("Hesabı Sil"), QStringLiteral("person_remove"));
    }
}

// Does nothing when the shell is not inside a PageStack. The title and icon are used only for the
// PendingPage that stands in when no factory is set. The task ends when push does, which
// _openNotifications relies on for its refresh.
QCoro::Task<> HomeShell::_openPage(ShellPage page, QString title, QString icon)
{
    PageStack* stack = PageStack::of(this);
    if (!stack) co_return;
    const auto found = _options.destinations.pages.find(page);
    QWidget* screen = (found != _options.destinations.pages.end() && found->second)
        ? found->second(*_context)
        : new PendingPage(title, icon, true);
    co_await stack->push(screen);
}

QCoro::Task<> HomeShell::_openNotifications()
{
    QPointer self(this);
    const QString title = tr("Bildirimler");
    const QString icon = QStringLiteral("notifications");
    co_await _openPage(ShellPage::Notifications, title, icon);
    if (!self) co_return;
    co_await _notifications->refresh();
}

void HomeShell::_openSite()
{
    const QString address = _options.webSite;
    // An empty address counts as not opened, without calling the opener. The message needs a
    // visible More tab to appear on.
    const bool opened = !address.isEmpty() && _options.openUrl(QUrl(address));
    MoreTab* more = moreTab();
    if (!opened && more && more->isVisible()) TransientMessages::showFor(more, siteFailureMessage(address));
}

}  // namespace koravel
