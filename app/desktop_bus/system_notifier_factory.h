#pragma once
// The notifier of this desktop: org.freedesktop.Notifications where a session bus offers it (Linux),
// otherwise the one `otherwise` makes (the tray's messages), or else one that shows nothing.
#include <functional>
#include <memory>

#include "notifications/system_notifier.h"

namespace koravel {

using NotifierMaker = std::function<std::unique_ptr<SystemNotifier>()>;

std::unique_ptr<SystemNotifier> makeSystemNotifier(const NotifierMaker& otherwise = {}, QObject* parent = nullptr);

}  // namespace koravel
