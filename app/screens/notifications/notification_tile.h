#pragma once
// One notification as a list row: the type's icon, the title, the body and the time. An unread one
// is tinted, its icon is in the accent colour, its title bold and a dot ends the row. A tile with a
// tap action runs it on a click, Enter or Space; without one it does nothing.
#include <QFrame>
#include <functional>

#include "core/models/user_notification.h"

class QLabel;

namespace koravel {

class NotificationTile : public QFrame {
    Q_OBJECT
public:
    // Compact (the bell's panel): title and body cut after 2 lines; else after 4.
    NotificationTile(const UserNotification& notification, std::function<void()> tap, bool compact,
                     QWidget* parent = nullptr);

    const UserNotification& notification() const { return _notification; }
    bool isCompact() const { return _compact; }
    bool hasTapAction() const { return bool(_tap); }
    // The lines as shown (cut with "…" where they are too long).
    QString shownTitle() const;
    QString shownBody() const;  // empty when the notification has no body
    QString shownTime() const;
    QString iconName() const { return _iconName; }

    // `text` cut to at most `maxLines` lines of `width` pixels in `font`, the last one ending in
    // "…" when something had to go.
    static QString clampedText(const QString& text, const QFont& font, int width, int maxLines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    UserNotification _notification;
    std::function<void()> _tap;
    bool _compact;
    QString _iconName;
    QLabel* _title;
    QLabel* _body = nullptr;
    QLabel* _time;
};

}  // namespace koravel
