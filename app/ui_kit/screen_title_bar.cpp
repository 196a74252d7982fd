/*
 * Builds the bar as one row: back button, title, then a nested row that the action methods fill.
 * The page pointer ties the parts together: the back button closes that page, showEvent() looks at
 * its parent to decide whether the button shows, and of() compares it to find the bar of one
 * screen. The page must be a real widget that lives as long as the bar can be shown.
 */
#include "ui_kit/screen_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"

namespace koravel {

ScreenTitleBar::ScreenTitleBar(const QString& title, QWidget* page, QWidget* parent) : QWidget(parent), _page(page)
{
    setObjectName(QStringLiteral("screenTitleBar"));
    setFixedHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(4);

    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("back"));
    _back->setIcon(appIcon(QStringLiteral("arrow_back"), theme::text));
    _back->setIconSize(QSize(22, 22));
    _back->setToolTip(tr("Geri"));
    _back->setAccessibleName(tr("Geri"));
    _back->hide();
    connect(_back, &QToolButton::clicked, this, [this] {
        // The stack is looked up at click time, so the bar can be built before its page is put on
        // one.
        if (auto* stack = PageStack::of(_page)) stack->close(_page);
    });
    row->addWidget(_back);

    _title = new QLabel(title, this);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("screenTitle"));
    setTextRole(_title, TextRole::PageTitle);
    row->addSpacing(8);
    // Stretch 1 hands the title the spare width, which pushes the actions to the right edge.
    row->addWidget(_title, 1);

    _actions = new QHBoxLayout;
    _actions->setSpacing(4);
    row->addLayout(_actions);
}

void ScreenTitleBar::setTitle(const QString& title) { _title->setText(title); }
QString ScreenTitleBar::title() const { return _title->text(); }

void ScreenTitleBar::addAction(QWidget* action) { _actions->addWidget(action); }
void ScreenTitleBar::insertAction(int index, QWidget* action) { _actions->insertWidget(index, action); }

void ScreenTitleBar::addLeadingAction(QWidget* action)
{
    _actions->insertWidget(0, action);
    // A place in the layout does not set the Tab order, so it is stated here.
    setTabOrder(_back, action);
}

ScreenTitleBar* ScreenTitleBar::of(const QWidget* screen)
{
    if (!screen) return nullptr;
    // findChildren() searches the whole subtree, so bars of nested pages turn up too; the page
    // check passes over them.
    for (ScreenTitleBar* bar : screen->findChildren<ScreenTitleBar*>())
        if (bar->_page == screen) return bar;
    return nullptr;
}

QToolButton* ScreenTitleBar::addIconButton(const QString& objectName, const QString& iconName, const QString& toolTip,
                                           const QColor& color)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(appIcon(iconName, color));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    _actions->addWidget(button);
    return button;
}

void ScreenTitleBar::showEvent(QShowEvent* event)
{
    // Only a page opened over another one can go back; the first page and a pane cannot.
    auto* stack = qobject_cast<PageStack*>(_page->parentWidget());
    _back->setVisible(stack && stack->firstPage() != _page);
    QWidget::showEvent(event);
}

}  // namespace koravel
