#pragma once
// Push messages from the service. On a phone a push channel delivers them; the desktop has no
// channel: the service is never started, and starting or stopping it completes at once, doing
// nothing. The push binding sets the callbacks while the home shell is open.
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <functional>

namespace koravel {

// A push message as the channel delivers it; its contents belong to the mobile channel.
struct PushMessage {
    QVariantMap data;
};

class PushService {
public:
    // The process's service, created on first use.
    static PushService& shared();

    // Registers for push messages where a channel exists; nothing on the desktop.
    QCoro::Task<> start();
    // Ends delivery; `unregister` is true after the user signed out, false after an expired
    // session or a deleted account. Completes at once on the desktop.
    QCoro::Task<> stop(bool unregister);
    bool started() const { return _started; }

    // A message received while the app is in the foreground.
    std::function<void(const PushMessage&)> onForegroundMessage;
    // A message the user opened.
    std::function<void(const PushMessage&)> onMessageOpened;

private:
    bool _started = false;  // stays false on the desktop
};

}  // namespace koravel
