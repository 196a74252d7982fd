#include "screens/care/care_save.h"

#include "calendar/auto_sync_service.h"
#include "ui_kit/page_stack.h"

namespace koravel {

bool finishCareSave(QWidget* page, ApiClient& api)
{
    AutoSyncService::runSilently(api);  // not awaited: the upkeep never holds the form open
    PageStack* stack = PageStack::of(page);
    if (!stack) return false;
    stack->close(page, true);
    return true;
}

}  // namespace koravel
