#pragma once
// Short notices at the bottom of the window, shown only while the screen that raised them is
// open. One at a time: a new notice replaces the one on screen.
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace koravel {

struct MessageAction {
    QString label;
    std::function<void()> run;
};

class TransientMessages : public QFrame {
    Q_OBJECT
public:
    // Lives over `host` (the root of the window) and follows its size.
    explicit TransientMessages(QWidget* host);

    // Shows `text` for `duration`, tied to `owner`: it disappears when the owner closes or hides.
    void show(QWidget* owner, const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4),
              std::optional<MessageAction> action = std::nullopt);
    void dismiss();

    bool isShowing() const { return _active; }
    QString currentText() const;
    std::chrono::milliseconds currentDuration() const { return std::chrono::milliseconds(_timer.interval()); }

    // The messages of the window that shows `widget`, or nullptr.
    static TransientMessages* of(QWidget* widget);
    // Marks a control that floats over the content at the bottom (an add button): a message is
    // placed above it instead of covering it.
    static void keepClear(QWidget* floating);
    // Convenience for screens: shows through `of(owner)` when there is one.
    static void showFor(QWidget* owner, const QString& text,
                        std::chrono::milliseconds duration = std::chrono::seconds(4),
                        std::optional<MessageAction> action = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();

    QPointer<QWidget> _owner;
    QMetaObject::Connection _ownerGone;
    bool _active = false;
    QLabel* _text;
    QPushButton* _action;
    std::function<void()> _runAction;
    QTimer _timer;
};

}  // namespace koravel
