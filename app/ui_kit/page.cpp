/*
 * Builds the frame of a screen: title bar, divider, and a StateView that takes the remaining
 * height. Title, busy state and failure text are read back from those widgets rather than stored,
 * so there is no second copy to keep in step. A derived page hands its body to setContent() and
 * switches states with the show methods, which go straight to the StateView.
 */
#include "ui_kit/page.h"

#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_kit/content_width.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/state_view.h"
#include "ui_kit/theme.h"

namespace koravel {

Page::Page(const QString& title, const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _titleBar = new ScreenTitleBar(title, this, this);
    column->addWidget(_titleBar);
    column->addWidget(new PaneHeaderDivider(this));
    _states = new StateView(this);
    column->addWidget(_states, 1);
}

QString Page::title() const { return _titleBar->title(); }

void Page::setTitle(const QString& title) { _titleBar->setTitle(title); }

bool Page::isBusy() const { return _states->isBusy(); }

QString Page::loadFailureText() const { return _states->failureText(); }

QToolButton* Page::addTitleAction(const QString& objectName, const QString& iconName, const QString& toolTip)
{
    QToolButton* button = _titleBar->addIconButton(objectName, iconName, toolTip, theme::accent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* Page::addRefreshAction(std::function<void()> refresh)
{
    QToolButton* button =
        _titleBar->addIconButton(QStringLiteral("refreshButton"), QStringLiteral("refresh"), tr("Yenile (F5)"), theme::text);
    button->setAccessibleName(tr("Yenile"));
    button->setCursor(Qt::PointingHandCursor);
    // Button and shortcuts each hold a copy of `refresh`, so it may outlive the caller's own. It
    // has to be callable: an empty std::function throws when invoked.
    connect(button, &QToolButton::clicked, this, [refresh] { refresh(); });
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        // Limits the keys to focus inside this page, so other pages in the same window can use the
        // same ones.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [refresh] { refresh(); });
    }
    return button;
}

void Page::setContent(QWidget* content, Width width, bool scrolls)
{
    // The margins lie outside the width limit: a form reaches its 720 pixels once 768 are
    // available.
    auto* margins = new QWidget;
    auto* marginColumn = new QVBoxLayout(margins);
    marginColumn->setContentsMargins(24, 24, 24, 24);
    marginColumn->addWidget(
        new ContentWidth(content, width == Width::Form ? formWidth : ContentWidth::defaultMaxWidth));
    // Cleared up front so that scrollArea() gives null when the new content does not scroll.
    _scroll = nullptr;
    if (!scrolls) {
        _states->setContent(margins);
        return;
    }
    QScrollArea* scroll = scrolling(margins);
    scroll->setObjectName(QStringLiteral("pageScroll"));
    _states->setContent(scroll);
    _scroll = scroll;
}

// The scroll area takes ownership of `content` and is itself returned without a parent, for the
// caller to place.
QScrollArea* Page::scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    // Makes the content follow the viewport's width, which matters because the horizontal bar is
    // off and anything wider would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

void Page::showBusy() { _states->showBusy(); }
void Page::showFailure(const QString& errorText) { _states->showFailure(errorText); }
void Page::showNote(const QString& text) { _states->showNote(text); }
void Page::showContent() { _states->showContent(); }

}  // namespace koravel
