/*
 * Builds a page frame out of a title bar, a divider and a body that the subclass adds. The
 * constructor puts the bar and the divider into `_column`, and setBody appends below them, so the
 * order on screen is the order of those calls. The back button and finishSave both leave through
 * the PageStack that holds the page, but only finishSave passes true to it. The care_ui functions
 * return widgets without a parent, which the caller has to put into a layout.
 */
#include "screens/care/care_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "calendar/auto_sync_service.h"
#include "ui_kit/content_width.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/theme.h"

namespace koravel {

CarePage::CarePage(const QString& title, QWidget* parent) : QWidget(parent)
{
    // A plain child widget does not paint its own background, so what lies behind the page could
    // show through.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _column = column;

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    bar->setFixedHeight(64);  // the same with or without title actions
    row->setSpacing(8);
    _back = new QToolButton(bar);
    _back->setObjectName(QStringLiteral("backButton"));
    _back->setIcon(appIcon(QStringLiteral("arrow_back"), theme::text));
    _back->setIconSize(QSize(22, 22));
    _back->setToolTip(tr("Geri"));
    _back->setAccessibleName(tr("Geri"));  // a tool tip is no name for a screen reader
    _back->setCursor(Qt::PointingHandCursor);
    // The stack is looked up at each click, since the page is built before it is put on one.
    // Without a stack the click does nothing.
    connect(_back, &QToolButton::clicked, this, [this] {
        if (PageStack* stack = PageStack::of(this)) stack->close(this);
    });
    row->addWidget(_back);
    _title = new QLabel(title, bar);
    _title->setTextFormat(Qt::PlainText);
    _title->setObjectName(QStringLiteral("pageTitle"));
    setTextRole(_title, TextRole::PageTitle);
    // The title takes all spare width, which pushes the actions to the right end of the bar.
    row->addWidget(_title, 1);
    _actions = new QHBoxLayout;
    _actions->setSpacing(4);
    row->addLayout(_actions);
    column->addWidget(bar);
    column->addWidget(new PaneHeaderDivider(this));
}

QString CarePage::title() const { return _title->text(); }

void CarePage::setTitle(const QString& title) { _title->setText(title); }

// Buttons appear from left to right in the order of the calls. The button shows only an icon, so
// the tool tip text also serves as its accessible name.
QToolButton* CarePage::addTitleAction(const QString& iconName, const QString& toolTip, const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(appIcon(iconName, theme::accent));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    _actions->addWidget(button);
    return button;
}

// Meant for one call per page: a second call would add another body below the first instead of
// replacing it.
void CarePage::setBody(QWidget* body)
{
    _body = body;
    auto* holder = new QWidget(this);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(28, 20, 28, 24);
    margins->addWidget(new ContentWidth(body));
    _column->addWidget(holder, 1);
}

// The content follows the width of the viewport. With the horizontal bar off, anything whose
// minimum width is larger is cut off, so `content` must be able to shrink. The scroll area takes
// ownership of it.
QWidget* CarePage::scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

void CarePage::showEvent(QShowEvent* event)
{
    // A page opened on its own (a gallery, a test) has nowhere to go back to.
    const PageStack* stack = PageStack::of(this);
    // Decided at each show and not in the constructor, where the page's place on a stack is not
    // yet known. The first page has nothing under it, so it gets no button.
    _back->setVisible(stack && stack->firstPage() != this);
    QWidget::showEvent(event);
}

CareCard::CareCard(QWidget* parent) : QFrame(parent) { }

void CareCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::divider, 1));
    p.setBrush(theme::surface);
    // A pen one pixel wide is centred on the outline, so the half pixel inset keeps it on whole
    // pixels. For a 100 by 50 card the outline runs from 0.5 to 99.5 and from 0.5 to 49.5, and the
    // stroke is neither blurred nor clipped at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

namespace care_ui {

QWidget* labelled(const QString& label, QWidget* field)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* caption = new QLabel(label, box);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(uiFont(13, QFont::DemiBold));
    // With a buddy set, an `&` in the caption marks a shortcut key that moves the focus to
    // `field`.
    caption->setBuddy(field);
    field->setAccessibleName(label);
    column->addWidget(caption);
    column->addWidget(field);
    return box;
}

QLabel* stateLine(const QString& objectName)
{
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(objectName);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    setTextRole(line, TextRole::Muted);
    return line;
}

QWidget* busyIndicator(const QString& objectName)
{
    auto* box = new QWidget;
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    // An empty range makes QProgressBar show its busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(180);
    column->addStretch(1);
    column->addWidget(bar, 0, Qt::AlignCenter);
    column->addStretch(1);
    return box;
}

QLabel* errorLine(const QString& objectName)
{
    auto* line = new QLabel;
    line->setTextFormat(Qt::PlainText);
    line->setObjectName(objectName);
    line->setWordWrap(true);
    line->setFont(uiFont(13));
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, theme::error);
    line->setPalette(pal);
    line->hide();
    return line;
}

// nullopt clears and hides the line. An empty string that is present still counts as set, so the
// line is then shown without text.
void setErrorLine(QLabel* line, const std::optional<QString>& text)
{
    line->setText(text.value_or(QString()));
    line->setVisible(text.has_value());
}

}  // namespace care_ui

// On true the page has been told to close and the caller should stop there. On false it is still
// open, although the upkeep has already been started, so the caller has to make the form usable
// again.
bool CarePage::finishSave(ApiClient& api)
{
    AutoSyncService::runSilently(api);  // not awaited: the upkeep never holds the form open
    PageStack* stack = PageStack::of(this);
    if (!stack) return false;
    stack->close(this, true);
    return true;
}

}  // namespace koravel
