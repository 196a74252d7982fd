/*
 * Builds, sizes and paints one bubble that is reused for successive steps. setLook() fills in the
 * texts and buttons, fitTo() then measures those texts and fixes the size, and setTail() moves the
 * tail's strip to the top or bottom without changing the total height. The card is a child widget
 * that paints its own surface, while the bubble paints the tail in the strip left free. Button
 * clicks are only passed on as signals; the bubble never changes step itself.
 */
#include "screens/help/tour/tour_bubble.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui_kit/theme.h"

namespace koravel {

namespace {

// Shared by the card and the tail, so that the two look like one piece.
const QColor cardFill{0x23, 0x2C, 0x28};
const QColor cardBorder{0x3F, 0x49, 0x41};
constexpr int cardRadius = 16;

// The thin progress line at the top of the card.
class ProgressLine : public QWidget {
public:
    // The line keeps a pointer, not a copy: the double must stay valid while the line can paint,
    // and a new value shows only after update().
    explicit ProgressLine(double* value, QWidget* parent) : QWidget(parent), _value(value) { setFixedHeight(3); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF all = rect();
        p.setBrush(theme::withAlpha(theme::accent, 0.18));
        p.drawRoundedRect(all, 1.5, 1.5);
        p.setBrush(theme::accent);
        p.drawRoundedRect(QRectF(all.left(), all.top(), all.width() * std::clamp(*_value, 0.0, 1.0), all.height()), 1.5,
                          1.5);
    }

private:
    double* _value;
};

// The card's rounded surface; its own widget so that the drop shadow follows its shape.
class CardSurface : public QWidget {
public:
    explicit CardSurface(QWidget* parent) : QWidget(parent) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole border
        // inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
        p.fillPath(shape, cardFill);
        p.setPen(QPen(cardBorder, 1));
        p.drawPath(shape);
    }
};

// The accessible name is set from the starting text only; whoever changes the text later must set
// both, as setLook() does.
QPushButton* button(const QString& name, const QString& text, ButtonKind kind, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    setButtonKind(b, kind);
    return b;
}

}  // namespace

TourBubble::TourBubble(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tourBubble"));
    setAccessibleName(tr("Tur adımı"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, tailHeight, 0, 0);  // the tail's room, on the side it points to
    column->setSpacing(0);

    _card = new CardSurface(this);
    _card->setObjectName(QStringLiteral("tourCard"));
    auto* shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setColor(QColor(0, 0, 0, int(0.45 * 255)));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(24);
    _card->setGraphicsEffect(shadow);
    column->addWidget(_card);

    auto* card = new QVBoxLayout(_card);
    card->setContentsMargins(16, 14, 16, 8);
    card->setSpacing(0);
    // Reads _progressValue directly, which setLook() writes before it asks for a repaint.
    _progress = new ProgressLine(&_progressValue, _card);
    _progress->setObjectName(QStringLiteral("tourProgress"));
    card->addWidget(_progress);
    card->addSpacing(12);
    _title = new QLabel(_card);
    _title->setObjectName(QStringLiteral("tourTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    setTextRole(_title, TextRole::Title);
    card->addWidget(_title);
    card->addSpacing(6);

    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    _body = new QLabel;
    _body->setObjectName(QStringLiteral("tourBody"));
    _body->setTextFormat(Qt::PlainText);
    _body->setWordWrap(true);
    _body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette muted = _body->palette();
    muted.setColor(QPalette::WindowText, theme::text);
    _body->setPalette(muted);
    setTextRole(_body, TextRole::Body);  // after the colour, which the style sheet then keeps
    _bodyScroll = new QScrollArea(_card);
    _bodyScroll->setObjectName(QStringLiteral("tourBodyScroll"));
    _bodyScroll->setWidget(_body);
    // The label follows the viewport's width, so its words wrap and only vertical scrolling is
    // needed.
    _bodyScroll->setWidgetResizable(true);
    _bodyScroll->setFrameShape(QFrame::NoFrame);
    _bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    card->addWidget(_bodyScroll);
    card->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    _close = button(QStringLiteral("tourClose"), tr("Geç"), ButtonKind::Text, _card);
    _back = button(QStringLiteral("tourBack"), tr("Geri"), ButtonKind::Text, _card);
    _next = button(QStringLiteral("tourNext"), tr("İleri"), ButtonKind::Filled, _card);
    buttons->addWidget(_close);
    buttons->addStretch(1);
    buttons->addWidget(_back);
    buttons->addWidget(_next);
    card->addLayout(buttons);

    connect(_close, &QPushButton::clicked, this, &TourBubble::closeRequested);
    connect(_back, &QPushButton::clicked, this, &TourBubble::backRequested);
    connect(_next, &QPushButton::clicked, this, &TourBubble::nextRequested);
}

void TourBubble::setLook(const Look& look)
{
    _title->setText(look.step.title);
    _body->setText(look.step.body);
    _progressValue = look.progress;
    _progress->setVisible(look.showProgress);
    if (auto* card = static_cast<QVBoxLayout*>(_card->layout())) {
        // The space under the progress line goes with it.
        if (QLayoutItem* gap = card->itemAt(1); gap && gap->spacerItem())
            gap->spacerItem()->changeSize(0, look.showProgress ? 12 : 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Changing a spacer's size does not tell the layout; without this it could go on using the
        // old gap.
        card->invalidate();
    }
    // "Geri" disappears rather than being disabled, and the stretch before it keeps "İleri" at the
    // right edge.
    _back->setVisible(look.canGoBack);
    _close->setText(look.isLast ? tr("Kapat") : tr("Geç"));
    _close->setAccessibleName(_close->text());
    _next->setText(look.isLast ? tr("Bitir") : tr("İleri"));
    _next->setAccessibleName(_next->text());
    // Assistive technology gets the step's own title and text in place of the general name set in
    // the constructor.
    setAccessibleName(look.step.title);
    setAccessibleDescription(look.step.body);
    _progress->update();
}

void TourBubble::setTail(TourBubbleSide side, double tailDx)
{
    // qFuzzyCompare is unreliable when a value is zero, so both sides are shifted by 1. Skipping
    // the first call is fine when nothing differs, since the constructor's margins already match
    // the initial side, below.
    if (side == _side && qFuzzyCompare(tailDx + 1, _tailDx + 1)) return;
    _side = side;
    _tailDx = tailDx;
    // Exactly one side holds the tail's height, so the height fixed by fitTo() stays right when
    // the side changes.
    layout()->setContentsMargins(0, side == TourBubbleSide::below ? tailHeight : 0, 0,
                                 side == TourBubbleSide::above ? tailHeight : 0);
    update();
}

// Call it after setLook(), because the height comes from the current title, text and progress
// visibility.
void TourBubble::fitTo(int width, int maxHeight)
{
    setFixedWidth(width);
    const QMargins margins = _card->layout()->contentsMargins();
    // With the card's side margins of 16, a width of 340 leaves 308 for text.
    const int textWidth = std::max(0, width - margins.left() - margins.right());
    const int textHeight = _body->heightForWidth(textWidth);
    int buttonsHeight = 0;
    // The hidden back button is measured as well, so its coming and going does not alter the
    // height.
    for (QPushButton* b : {_close, _back, _next}) buttonsHeight = std::max(buttonsHeight, b->sizeHint().height());
    // Everything but the text, from the top of the tail to the bottom of the card.
    const int rest = tailHeight + margins.top() + margins.bottom() + (_progress->isVisibleTo(this) ? 3 + 12 : 0) +
        _title->heightForWidth(textWidth) + 6 + 6 + buttonsHeight;
    // Too tall for the window: the text scrolls inside the card.
    const int bodyHeight = rest + textHeight > maxHeight ? std::max(40, maxHeight - rest) : textHeight;
    // Say rest is 118 and maxHeight 300: a text of 100 gets its full height and the bubble is 218,
    // while a text of 250 would make 368, so it gets 182 and scrolls. The text area is not cut
    // below 40.
    _bodyScroll->setFixedHeight(bodyHeight);
    setFixedHeight(rest + bodyHeight);
    // Applies the new geometry at once instead of waiting for a posted layout request, so the
    // card's rectangle is up to date.
    layout()->activate();
}

QString TourBubble::title() const { return _title->text(); }
QString TourBubble::body() const { return _body->text(); }

QRect TourBubble::cardRect() const { return _card->geometry(); }

void TourBubble::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // The tail: pointing up above the card, or down below it.
    const double left = std::max(0.0, _tailDx - tailWidth / 2.0);
    // The triangle is centred on _tailDx: at 24 it runs from 15 to 33 with its tip at 24. Its base
    // lies on the card's edge and its tip reaches into the free strip.
    QPainterPath tail;
    if (_side == TourBubbleSide::below) {
        const double base = card.top();
        tail.moveTo(left, base);
        tail.lineTo(left + tailWidth / 2.0, base - tailHeight);
        tail.lineTo(left + tailWidth, base);
    } else {
        const double base = card.bottom() + 1;
        tail.moveTo(left, base);
        tail.lineTo(left + tailWidth / 2.0, base + tailHeight);
        tail.lineTo(left + tailWidth, base);
    }
    tail.closeSubpath();
    p.fillPath(tail, cardFill);
    p.setPen(QPen(cardBorder, 1));
    p.drawPath(tail);
}

// QWidget's own handlers ignore mouse events, which would pass them to the parent; accepting ends
// them here.
void TourBubble::mousePressEvent(QMouseEvent* event) { event->accept(); }
void TourBubble::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace koravel
