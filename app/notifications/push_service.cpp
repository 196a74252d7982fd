#include "notifications/push_service.h"

namespace koravel {

PushService& PushService::shared()
{
    static PushService service;
    return service;
}

QCoro::Task<> PushService::start() { co_return; }

QCoro::Task<> PushService::stop(bool unregister)
{
    (void)unregister;  // a channel would unregister this device from the service
    _started = false;
    co_return;
}

}  // namespace koravel
