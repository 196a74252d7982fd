#pragma once
// What the care and reproduction forms do after a successful save.
class QWidget;

namespace koravel {

class ApiClient;

// Starts the silent reminder upkeep (not awaited) and closes `page` with true so its opener
// reloads. False when the page is not on a page stack.
bool finishCareSave(QWidget* page, ApiClient& api);

}  // namespace koravel
