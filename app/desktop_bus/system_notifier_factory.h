#pragma once
// The notifier of this desktop: org.freedesktop.Notifications where a session bus is there (Linux),
// otherwise one that shows nothing.
#include <memory>

#include "notifications/system_notifier.h"

namespace koravel {

std::unique_ptr<SystemNotifier> makeSystemNotifier(QObject* parent = nullptr);

}  // namespace koravel
