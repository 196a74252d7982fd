/*
 * Builds the widgets and lines that finance screens put into their single content column.
 * FinancePage creates that column, and the helper functions return widgets without a parent unless
 * one is passed, so the caller's layout has to take them over. Colours and text roles are applied
 * here, with profit and loss decided by isLoss. The import action is the one piece that spans
 * time: it opens another page, waits for it, and then has the screen load again.
 */
#include "screens/finance/finance_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/attempt.h"
#include "core/load_ticket.h"
#include "screens/finance/finance_format.h"
#include "ui_kit/busy_indicator.h"
#include "ui_kit/content_width.h"
#include "ui_kit/icons.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/pane_header_divider.h"
#include "ui_kit/screen_title_bar.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace finance_ui {

namespace {

// The functions are taken by value so that the coroutine keeps its own copies while the import
// page is open; references could dangle across the wait.
QCoro::Task<> _openImport(Page* page, std::function<QWidget*()> open, std::function<void()> reload)
{
    // Taken before the wait and tested after it: when the ticket no longer holds, reload is
    // skipped, since it would act on the page.
    const LoadTicket t(page);
    PageStack* stack = PageStack::of(page);
    // Checked before open() runs, so no import page is created when there is no stack to take it.
    if (!stack) co_return;
    QWidget* wizard = open();
    co_await stack->push(wizard);
    if (!t) co_return;
    reload();
}

}  // namespace

void addImportAction(Page* page, const QString& objectName, std::function<QWidget*()> open,
                     std::function<void()> reload)
{
    QToolButton* button = page->titleBar()->addIconButton(objectName, QStringLiteral("table_chart"),
                                                          QObject::tr("İçe Aktar"), theme::text);
    // With the page as context object, the connection ends when the page is destroyed. Each click
    // starts a new coroutine from the stored functions.
    QObject::connect(button, &QToolButton::clicked, page,
                     [page, open, reload] { start(page, _openImport(page, open, reload)); });
}

QColor netColor(const QString& amount) { return isLoss(amount) ? lossColor : profitColor; }

ClickableCard::ClickableCard(QWidget* parent) : Card(parent)
{
    // Strong focus lets the card be reached by Tab as well as by click, which the key handling
    // needs. The hover attribute makes Qt repaint on enter and leave, so the outline follows the
    // pointer.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ClickableCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release reaches the card where the press began, even with the pointer elsewhere; the
    // rect test lets the user cancel by dragging off. Card's handler still runs after the signal,
    // so a slot must not delete the card directly.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    Card::mouseReleaseEvent(event);
}

void ClickableCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        // Returning here leaves the event accepted, so a parent does not act on the same key
        // press. Other keys go on to Card.
        return;
    }
    Card::keyPressEvent(event);
}

void ClickableCard::paintEvent(QPaintEvent* event)
{
    Card::paintEvent(event);
    // The outline is drawn over the finished card and only while hovered or focused; focus decides
    // the colour when both apply.
    if (!underMouse() && !hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(hasFocus() ? theme::accent : theme::outline, 1));
    p.setBrush(Qt::NoBrush);
    // A one pixel pen is centred on its path, so the half pixel inset keeps the whole stroke
    // inside: on a card 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and
    // 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Card::radius, Card::radius);
}

namespace {

// A stat tile's figure face at a size: the role's weight, shrunk to fit.
QFont figureFont(int pixelSize)
{
    QFont f = textRoleFont(TextRole::StatFigure);
    f.setPixelSize(pixelSize);
    return f;
}

}  // namespace

FittedValue::FittedValue(const QString& text, int pixelSize, const QColor& color, QWidget* parent) :
    QWidget(parent), _text(text), _pixelSize(pixelSize), _color(color)
{
    setObjectName(QStringLiteral("statValue"));
    setAccessibleName(text);
    // The height is that of the full size, so a value that has to shrink keeps the same row height
    // as its neighbours. The ignored horizontal policy keeps a long value from widening its card;
    // the text adapts to the width instead.
    setMinimumHeight(QFontMetrics(figureFont(pixelSize)).height());
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont FittedValue::drawnFont() const
{
    // Starting from 22, this tries 22, 21 and so on down to 9. Size 8 is the floor and is used
    // without measuring, so in a very narrow widget the text can still be wider than the space. It
    // runs at each paint, which is why a resize needs no handling of its own.
    for (int size = _pixelSize; size > 8; --size) {
        const QFont font = figureFont(size);
        if (QFontMetrics(font).horizontalAdvance(_text) <= width()) return font;
    }
    return figureFont(8);
}

void FittedValue::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(drawnFont());
    p.setPen(_color);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, _text);
}

QLabel* plainLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The default format guesses, and would render a text like "<b>5</b>" as bold instead of
    // showing its characters.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    if (!objectName.isEmpty()) label->setObjectName(objectName);
    return label;
}

QWidget* valueLine(const QString& label, const QString& value, const QString& valueObjectName, LineStyle style,
                   QColor valueColor)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(12);
    // The left label's name is derived from the value's: "econNet" gives "econNetLabel". Without a
    // value name both stay unnamed.
    QLabel* left = plainLabel(label, valueObjectName.isEmpty() ? QString() : valueObjectName + QStringLiteral("Label"));
    QLabel* right = plainLabel(value, valueObjectName);
    right->setWordWrap(false);  // an amount stays on one line; the label gives way
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette leftPalette = left->palette();
    TextRole leftRole = TextRole::Muted;
    TextRole rightRole = TextRole::Amount;
    // Plain keeps the two roles set above and only colours the label; the other styles replace
    // both roles.
    switch (style) {
    case LineStyle::Plain:
        leftPalette.setColor(QPalette::WindowText, theme::mutedText);
        break;
    case LineStyle::Emphasised:
        leftRole = TextRole::CardHeading;
        leftPalette.setColor(QPalette::WindowText, theme::text);
        rightRole = TextRole::Figure;
        break;
    case LineStyle::Total:
        leftRole = TextRole::SmallEmphasis;
        leftPalette.setColor(QPalette::WindowText, theme::text);
        rightRole = TextRole::SmallStrong;
        break;
    }
    left->setPalette(leftPalette);
    QPalette rightPalette = right->palette();
    rightPalette.setColor(QPalette::WindowText, valueColor.isValid() ? valueColor : theme::text);
    right->setPalette(rightPalette);
    // Roles after the colours: the style sheet keeps the palette a label had when it took its role.
    setTextRole(left, leftRole);
    setTextRole(right, rightRole);
    // Names the amount together with its label, since a screen reader landing on the value alone
    // would read a bare number.
    right->setAccessibleName(label + QStringLiteral(": ") + value);
    row->addWidget(left, 1);
    row->addWidget(right, 0);
    return line;
}

QWidget* divider()
{
    auto* rule = new QFrame;
    rule->setFixedHeight(1);
    // The frame has no shape of its own, so the filled background is all that shows; without auto
    // fill the palette colour would not be painted.
    rule->setAutoFillBackground(true);
    QPalette pal = rule->palette();
    pal.setColor(QPalette::Window, theme::divider);
    rule->setPalette(pal);
    return rule;
}

QToolButton* iconButton(const QString& objectName, const QString& iconName, const QString& toolTip, const QColor& color)
{
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIcon(appIcon(iconName, color));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

QLineEdit* lineField(const QString& objectName, bool decimal)
{
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    // This is a hint for on-screen keyboards and rejects nothing, so the caller still has to check
    // the text.
    if (decimal) field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

}  // namespace finance_ui

FinancePage::FinancePage(const QString& title, const QString& objectName, QWidget* parent) :
    Page(title, objectName, parent)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("financeContent"));
    // Set during base construction, so a derived screen can already fill contentColumn() in its
    // own constructor.
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    setContent(content, Width::Wide);
}

}  // namespace koravel
