#include "notifications/push_ui_binding.h"

#include "calendar/auto_sync_service.h"
#include "calendar/reminder_alarm_service.h"
#include "core/api/api_client.h"
#include "core/load_ticket.h"
#include "notifications/notifications_hub.h"

namespace koravel {

namespace {

// Opened messages are handled by the mobile channel; the desktop receives none.
void ignoreOpenedMessage(const PushMessage&) { }

// The callbacks name their binding, so a binding that closes after a newer one attached (a shell
// replaced by the next) leaves the newer one's callbacks alone.
struct OpenTapped {
    QPointer<PushUiBinding> binding;
    void operator()(QString id) const
    {
        if (binding) binding->open(id);
    }
};

struct HandleInForeground {
    QPointer<PushUiBinding> binding;
    void operator()(const PushMessage& message) const
    {
        if (binding) binding->handleForeground(message);
    }
};

template <class Callback, class Function>
bool heldBy(const Function& function, const PushUiBinding* binding)
{
    const Callback* callback = function.template target<Callback>();
    return callback && callback->binding == binding;
}

}  // namespace

PushUiBinding::PushUiBinding(ApiClient& api, NotificationsHub& hub, PagesLookup pages, PushService& push,
                             ReminderAlarmService& alarms, RunSync runSync, QObject* parent) :
    QObject(parent),
    _api(api), _hub(hub), _pages(std::move(pages)), _push(push), _alarms(alarms), _runSync(std::move(runSync))
{
    if (!_runSync)
        _runSync = [](ApiClient& client, std::optional<std::chrono::milliseconds> minInterval) {
            return AutoSyncService::runSilently(client, minInterval);
        };
}

PushUiBinding::~PushUiBinding() { detach(); }

void PushUiBinding::attach()
{
    const QPointer<PushUiBinding> self(this);
    _push.onForegroundMessage = HandleInForeground{self};
    _push.onMessageOpened = &ignoreOpenedMessage;
    _alarms.onAlarmTapped = OpenTapped{self};
    _openFromLocalLaunch();  // not awaited
}

void PushUiBinding::detach()
{
    if (heldBy<HandleInForeground>(_push.onForegroundMessage, this)) {
        _push.onForegroundMessage = nullptr;
        _push.onMessageOpened = nullptr;
    }
    if (heldBy<OpenTapped>(_alarms.onAlarmTapped, this)) _alarms.onAlarmTapped = nullptr;
}

QCoro::Task<> PushUiBinding::_openFromLocalLaunch()
{
    const LoadTicket t(this);
    std::optional<QString> id;
    try {
        id = co_await _alarms.launchPushNotificationId();
    } catch (...) {
        id.reset();  // the desktop always ends here: no alarm launched the app
    }
    if (t && id) co_await open(*id);
}

std::optional<UserNotification> PushUiBinding::_find(const QList<UserNotification>& items, const QString& id)
{
    for (const UserNotification& item : items)
        if (item.id == id) return item;
    return std::nullopt;
}

QCoro::Task<std::optional<UserNotification>> PushUiBinding::_fetch(QString id)
{
    std::optional<UserNotification> found;
    try {
        const int limit = kFetchLimit;
        const NotificationList latest = co_await _api.notifications().fetchNotifications(limit);
        found = _find(latest.items, id);
    } catch (...) {
        found.reset();
    }
    co_return found;
}

QCoro::Task<> PushUiBinding::open(QString id)
{
    const LoadTicket t(this);
    _runSync(_api, std::nullopt);  // not awaited
    const std::optional<UserNotification> notification = co_await _fetch(id);
    if (t && notification && notification->isUnread()) {
        try {
            co_await _hub.markRead(id);
        } catch (...) {
            // Ignored: the page opens all the same.
        }
    }
    NotificationPages* pages = t ? _pages() : nullptr;
    if (pages) {
        if (notification && notification->animalId)
            pages->openAnimal(*notification->animalId);
        else
            pages->openNotifications();
    }
}

QCoro::Task<> PushUiBinding::handleForeground(PushMessage message)
{
    (void)message;  // presenting it is the phone's business
    const LoadTicket t(this);
    co_await _runSync(_api, std::nullopt);
    if (t) co_await _hub.refresh();
}

}  // namespace koravel
