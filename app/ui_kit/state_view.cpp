/*
 * Switches one stacked area between a spinner, a failure, a note and the caller's content. The
 * show methods choose the page, and _stateAsked records that one of them has been called, which
 * setContent() needs to decide whether new content may come to the front. Failures and notes are
 * also announced to assistive technology once they are current.
 */
#include "ui_kit/state_view.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

#include "ui_kit/busy_indicator.h"
#include "ui_kit/error_state.h"
#include "ui_kit/theme.h"

namespace koravel {

StateView::StateView(QWidget* parent) : QStackedWidget(parent)
{
    _busy = new QWidget(this);
    _busy->setObjectName(QStringLiteral("loading"));
    auto* busyColumn = new QVBoxLayout(_busy);
    auto* spinner = new BusyIndicator(36, _busy);
    spinner->setAccessibleName(tr("Yükleniyor"));
    busyColumn->addWidget(spinner, 0, Qt::AlignCenter);
    // The first widget added to a stack becomes current, so a new view starts busy although no
    // state was asked for.
    addWidget(_busy);

    _failure = new ErrorState(ErrorState::Style::Line, this);
    addWidget(_failure);

    _note = new QLabel(this);
    _note->setObjectName(QStringLiteral("stateNote"));
    _note->setTextFormat(Qt::PlainText);
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    _note->setContentsMargins(24, 24, 24, 24);
    setTextRole(_note, TextRole::Muted);
    addWidget(_note);
}

void StateView::setContent(QWidget* content)
{
    // The first content shows at once unless a state was asked for; a replaced one keeps its place.
    const bool show = isShowingContent() || !_stateAsked;
    if (_content) {
        // Removing the current widget makes the stack pick another, which is why show was worked
        // out beforehand.
        removeWidget(_content);
        // Deleted later from the event loop, so the old content may itself have caused this call.
        _content->deleteLater();
    }
    _content = content;
    addWidget(content);
    if (show) setCurrentWidget(content);
}

void StateView::showBusy()
{
    _stateAsked = true;
    setCurrentWidget(_busy);
}

void StateView::showFailure(const QString& errorText)
{
    _stateAsked = true;
    _failure->setErrorText(errorText);
    setCurrentWidget(_failure);
    _announce(_failure->messageLabel());
}

void StateView::showNote(const QString& text)
{
    _stateAsked = true;
    _note->setText(text);
    setCurrentWidget(_note);
    _announce(_note);
}

void StateView::showContent()
{
    _stateAsked = true;
    // Without content the current state stays up.
    if (_content) setCurrentWidget(_content);
}

QString StateView::failureText() const { return currentWidget() == _failure ? _failure->message() : QString(); }

QString StateView::noteText() const { return currentWidget() == _note ? _note->text() : QString(); }

void StateView::_announce(QWidget* shown)
{
    // What replaced the content is said aloud, not only drawn.
    QAccessibleEvent event(shown, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

}  // namespace koravel
