/*
 * Shows one short message at a time near the bottom of a host widget, with an optional action
 * button. A new message replaces the current one, is tied to its owner and restarts the timer. The
 * timeout, a click on the action, and the owner being hidden or destroyed all end in dismiss,
 * which clears that state. The event filter also places the bar again when the host is resized,
 * and showFor finds the bar by climbing from the owner.
 */
#include "ui_kit/transient_messages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace koravel {

namespace {
const char* const floatingProperty = "koravelKeepClearOfMessages";
}  // namespace

TransientMessages::TransientMessages(QWidget* host) :
    QFrame(host), _text(new QLabel(this)), _action(new QPushButton(this))
{
    setObjectName(QStringLiteral("transientMessage"));
    setAttribute(Qt::WA_StyledBackground);  // the theme draws it, and its text and action, by this name
    _text->setObjectName(QStringLiteral("transientMessageText"));
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::PlainText);  // messages carry the service's words and the farmer's names
    _action->setObjectName(QStringLiteral("transientMessageAction"));
    _action->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(_text, 1);
    layout->addWidget(_action);
    connect(_action, &QPushButton::clicked, this, [this] {
        // Copied first because dismiss clears _runAction. The action runs last so that a message
        // it shows itself is not dismissed at once.
        auto run = _runAction;
        dismiss();
        if (run) run();
    });
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &TransientMessages::dismiss);
    host->installEventFilter(this);
    hide();
}

void TransientMessages::show(QWidget* owner, const QString& text, std::chrono::milliseconds duration,
                             std::optional<MessageAction> action)
{
    if (_owner && _owner != owner) _owner->removeEventFilter(this);
    // Otherwise the end of the previous owner would close a message that now belongs to another.
    QObject::disconnect(_ownerGone);
    _owner = owner;
    if (owner) {
        owner->installEventFilter(this);
        _ownerGone = connect(owner, &QObject::destroyed, this, &TransientMessages::dismiss);
    }
    _active = true;
    _text->setText(text);
    _action->setVisible(action.has_value());
    _action->setText(action ? action->label : QString());
    _runAction = action ? action->run : nullptr;
    _timer.start(duration);
    _place();
    QFrame::show();
    raise();
}

void TransientMessages::dismiss()
{
    _timer.stop();
    _active = false;
    QObject::disconnect(_ownerGone);
    if (_owner) _owner->removeEventFilter(this);
    _owner = nullptr;
    _runAction = nullptr;
    hide();
}

// The label keeps its last text after dismiss, so _active decides whether there is a current one.
QString TransientMessages::currentText() const { return _active ? _text->text() : QString(); }

bool TransientMessages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) _place();
    // deleteLater leads to DeferredDelete, so the message goes before the owner's destructor runs.
    if (watched == _owner && (event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete)) dismiss();
    return QFrame::eventFilter(watched, event);
}

void TransientMessages::_place()
{
    auto* host = parentWidget();
    // At most 560 wide, otherwise 16 pixels stay free on each side: a host of 400 gives 368.
    const int width = qMin(560, host->width() - 32);
    _text->setFixedWidth(qMax(100, width - (_action->isVisible() ? _action->sizeHint().width() + 40 : 28)));
    adjustSize();
    resize(width, sizeHint().height());
    QRect area((host->width() - width) / 2, host->height() - height() - 24, width, height());
    for (QWidget* floating : host->findChildren<QWidget*>()) {
        if (!floating->property(floatingProperty).toBool() || !floating->isVisible()) continue;
        const QRect covered(floating->mapTo(host, QPoint(0, 0)), floating->size());
        // Lifts the bar above a visible control marked by keepClear that it would otherwise cover.
        if (area.intersects(covered)) area.moveBottom(covered.top() - 12);
    }
    move(area.topLeft());
}

void TransientMessages::keepClear(QWidget* floating) { floating->setProperty(floatingProperty, true); }

TransientMessages* TransientMessages::of(QWidget* widget)
{
    // Starts at the widget itself, so the nearest bar wins. Looking at direct children only keeps
    // a bar nested deeper in some other branch from being picked.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* messages = w->findChild<TransientMessages*>(QString(), Qt::FindDirectChildrenOnly)) return messages;
    }
    return nullptr;
}

void TransientMessages::showFor(QWidget* owner, const QString& text, std::chrono::milliseconds duration,
                                std::optional<MessageAction> action)
{
    // With no bar on the way up, the message is dropped silently.
    if (auto* messages = of(owner)) messages->show(owner, text, duration, std::move(action));
}

}  // namespace koravel
