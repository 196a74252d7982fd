#pragma once
// A notification shown by the desktop itself (outside the window), and the farmer opening it. The
// ReminderAnnouncer shows new reminders through it; the home shell opens the animal on `activated`.
#include <QObject>
#include <QString>
#include <memory>

namespace koravel {

class SystemNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Shows one notification; `id` (the reminder's) comes back through `activated` when it is opened.
    // Title and body are plain text.
    virtual void show(const QString& id, const QString& title, const QString& body) = 0;

signals:
    void activated(const QString& id);
};

// Where the desktop offers no notifications (no session bus): shows nothing.
class SilentSystemNotifier : public SystemNotifier {
    Q_OBJECT
public:
    using SystemNotifier::SystemNotifier;
    void show(const QString&, const QString&, const QString&) override { }
};

}  // namespace koravel
