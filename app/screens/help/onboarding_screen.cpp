/*
 * Shows the onboarding pages one at a time and turns them by drag, sideways wheel, keys or the
 * main button. These inputs all end in OnboardingPager::slideTo(). The pager keeps two values: the
 * target index, which changes at once, and the position, which slides after it. onTarget takes the
 * index to _indexChanged(), which sets the texts; onPosition takes the position to the marks, step
 * by step. The constructor connects both, since the pager knows nothing of the widgets around it.
 */
#include "screens/help/onboarding_screen.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/help/onboarding_pages.h"
#include "ui_kit/content_width.h"
#include "ui_kit/icons.h"
#include "ui_kit/page.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// An app icon in a colour, optionally on a rounded tile tinted with that colour.
class IconMark : public QWidget {
public:
    IconMark(QString icon, QColor color, int size, int iconSize, int radius, QWidget* parent = nullptr) :
        QWidget(parent), _icon(std::move(icon)), _color(std::move(color)), _iconSize(iconSize), _radius(radius)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Radius 0 leaves the tile out; the check marks beside the points use that.
        if (_radius > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(_color, 0.15));
            p.drawRoundedRect(rect(), _radius, _radius);
        }
        // Centres the icon: in a mark of 88 with an icon of 44, (88 - 44) / 2 leaves 22 pixels on
        // each side.
        const QRect iconRect((width() - _iconSize) / 2, (height() - _iconSize) / 2, _iconSize, _iconSize);
        appIcon(_icon, _color).paint(&p, iconRect);
    }

private:
    QString _icon;
    QColor _color;
    int _iconSize;
    int _radius;
};

// A fixed text of the app, word-wrapped, with the given line height (percent of the font's).
QLabel* spacedText(const QString& text, TextRole role, int lineHeightPercent, const QString& objectName)
{
    auto* label = new QLabel;
    label->setObjectName(objectName);
    setTextRole(label, role);
    // The line height is set through the markup of a div, so the label must be rich text, and the
    // text is escaped so that an ampersand or angle bracket stays a character.
    label->setTextFormat(Qt::RichText);
    // The text is filled in by the last arg(), so a percent sign followed by digits in it is not
    // taken for a marker.
    label->setText(
        QStringLiteral("<div style=\"line-height:%1%;\">%2</div>").arg(lineHeightPercent).arg(text.toHtmlEscaped()));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);  // a press goes on to the pager's drag
    // text() would return the markup, so the plain wording is kept in the accessible name and in a
    // property.
    label->setAccessibleName(text);
    label->setProperty("plainText", text);
    return label;
}

// One page: the tinted icon tile, the title, the text and, from two points on, the points.
QWidget* buildPage(const OnboardingPageData& data, int index)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 24, 16, 24);  // flush with the header; room for the scroll bar
    column->setSpacing(0);

    column->addWidget(new IconMark(data.icon, data.accent, 88, 44, 24), 0, Qt::AlignLeft);
    column->addSpacing(24);

    auto* title = new QLabel(data.title);
    title->setObjectName(QStringLiteral("onboardingTitle"));
    setTextRole(title, TextRole::Display);
    title->setWordWrap(true);
    title->setTextFormat(Qt::PlainText);
    title->setAccessibleName(data.title);
    column->addWidget(title);
    column->addSpacing(12);

    column->addWidget(spacedText(data.text, TextRole::Lead, 145, QStringLiteral("onboardingText")));

    if (data.points.size() >= 2) {
        column->addSpacing(20);
        for (const QString& point : data.points) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* check = new IconMark(QStringLiteral("check_circle"), data.accent, 18, 18, 0);
            // The check sits on the first line of the point, not in the middle of a long one.
            row->addWidget(check, 0, Qt::AlignTop);
            QLabel* text = spacedText(point, TextRole::Body, 140, QStringLiteral("onboardingPoint"));
            row->addWidget(text, 1);
            column->addLayout(row);
            column->addSpacing(12);
        }
    }
    // Takes up the spare height, so that a short page keeps its content at the top.
    column->addStretch(1);

    QScrollArea* scroll = Page::scrolling(content);
    // Object names count from 1: index 0 becomes onboardingPage1.
    scroll->setObjectName(QStringLiteral("onboardingPage%1").arg(index + 1));
    scroll->setAccessibleName(data.title);
    return scroll;
}

}  // namespace

// The pages side by side, one pager width apart, shifted by a position that slides. Dragging with
// the mouse, the horizontal wheel and the screen's keys stand in for the swipe of a touch screen.
class OnboardingPager : public QWidget {
public:
    // The pages become children of the pager, which deletes them with itself; no layout holds
    // them, and _layoutPages() places them by hand.
    OnboardingPager(std::vector<QWidget*> pages, QWidget* parent) : QWidget(parent), _pages(std::move(pages))
    {
        for (QWidget* page : _pages) page->setParent(this);
        _slide.setDuration(OnboardingScreen::slideMilliseconds);
        _slide.setEasingCurve(QEasingCurve::InOutCubic);
        QObject::connect(&_slide, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { _setPosition(value.toDouble()); });
        QObject::connect(&_slide, &QVariantAnimation::finished, this, [this] { _setPosition(_target); });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    int count() const { return int(_pages.size()); }
    // The page the pager is heading for; during a slide it is ahead of position().
    int target() const { return _target; }
    qreal position() const { return _position; }
    bool sliding() const { return _slide.state() == QAbstractAnimation::Running; }
    // An index outside 0 to count() - 1 gives null.
    QWidget* page(int index) const { return index >= 0 && index < count() ? _pages.at(size_t(index)) : nullptr; }

    // Callers may pass an index one beyond either end: a drag back from page 0 asks for -1 and
    // gets 0. There must be at least one page, or the upper bound of the clamp would be -1.
    void slideTo(int index)
    {
        index = std::clamp(index, 0, count() - 1);
        const bool changed = index != _target;
        _target = index;
        // Reported when the slide begins, not when it ends, and just for a real change: a drag
        // that was too short comes back with the same target and moves the pages without a call.
        if (changed && onTarget) onTarget(index);
        // A slide still running is stopped, and the new one starts from the current position, so
        // the pages do not jump.
        _slide.stop();
        // A hidden pager, or one already in place, is set to the index directly, without an
        // animation.
        if (!isVisible() || std::abs(_position - index) < 1e-6) {
            _setPosition(index);
            return;
        }
        _slide.setStartValue(_position);
        _slide.setEndValue(qreal(index));
        _slide.start();
    }

    std::function<void(int)> onTarget;      // the current index changed
    std::function<void(qreal)> onPosition;  // the pages moved

protected:
    // The position is counted in pages, not pixels, so a new size needs just a new layout, even in
    // the middle of a slide.
    void resizeEvent(QResizeEvent*) override { _layoutPages(); }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) return event->ignore();
        _pressX = event->position().x();
        // The drag is measured from the target, which during a slide is the page being headed for,
        // not the one nearest on screen.
        _pressTarget = _target;
        _dragging = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || width() <= 0) return event->ignore();
        const qreal dx = event->position().x() - _pressX;
        // Movement under 8 pixels still counts as a click. Once a drag has begun, the pages follow
        // the mouse within that distance too.
        if (!_dragging && std::abs(dx) < 8) return;
        // A running slide would go on setting the position against the mouse.
        if (!_dragging) _slide.stop();
        _dragging = true;
        // With a width of 400, a drag of 100 pixels to the left from page 2 has dx = -100 and
        // gives 2 + 0.25 = 2.25. The clamp keeps the first and last page from being pulled off the
        // edge.
        _setPosition(std::clamp(_pressTarget - dx / width(), qreal(0), qreal(count() - 1)));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press without a drag changes nothing, and a slide that was running goes on.
        if (!_dragging) return event->ignore();
        _dragging = false;
        const qreal dx = event->position().x() - _pressX;
        // A fifth of the width, but at most 80 pixels: 60 for a width of 300, and 80 from a width
        // of 400 on.
        const qreal threshold = std::min<qreal>(80, width() * 0.2);
        int to = _pressTarget;
        // The result may be -1 or count(); slideTo() brings it back into range.
        if (dx <= -threshold) to = _pressTarget + 1;
        if (dx >= threshold) to = _pressTarget - 1;
        // On to the neighbour, or back where the drag started when it was too short.
        slideTo(to);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // Only sideways scrolling turns pages; up and down belong to the page's own scrolling.
        const int dx = event->angleDelta().x();
        if (dx == 0) return event->ignore();
        // Touchpads send small steps, so they are added up to 120, one notch of an ordinary wheel.
        // Three steps of -50 make -150, which turns one page forward; the surplus is dropped, so
        // one event turns at most one page.
        _wheel += dx;
        if (std::abs(_wheel) >= 120) {
            slideTo(_target + (_wheel < 0 ? 1 : -1));
            _wheel = 0;
        }
        event->accept();
    }

private:
    // The one place that changes _position after construction, so the layout and the listener
    // always get the same value.
    void _setPosition(qreal position)
    {
        _position = position;
        _layoutPages();
        if (onPosition) onPosition(position);
    }

    // At position 2.25 and a width of 400, page 2 lies at -100 and page 3 at 300, and the others
    // are hidden. At rest on page 2 its neighbours are exactly one page away; the small tolerance
    // hides them despite rounding in the position.
    void _layoutPages()
    {
        const int w = width();
        for (int i = 0; i < count(); ++i) {
            QWidget* page = _pages.at(size_t(i));
            const qreal offset = i - _position;
            page->setGeometry(int(std::lround(offset * w)), 0, w, height());
            // Only pages on screen take part in focus and in what assistive technology reads.
            page->setVisible(std::abs(offset) < 1 - 1e-6);
        }
    }

    std::vector<QWidget*> _pages;
    QVariantAnimation _slide;
    int _target = 0;
    // Counted in pages and fractional during a slide or drag: 2.25 is a quarter of the way from
    // page 2 to page 3.
    qreal _position = 0;
    qreal _pressX = 0;
    int _pressTarget = 0;
    bool _dragging = false;
    // Sideways wheel angle gathered since the last turn by wheel.
    int _wheel = 0;
};

// One mark per page: the current one a bar in its page's colour, the others small grey dots. The
// marks follow the pager's position, so width and colour change as the pages slide.
class OnboardingIndicators : public QWidget {
public:
    explicit OnboardingIndicators(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(8);
        setMinimumWidth(totalWidth());
    }

    void setPosition(qreal position)
    {
        _position = position;
        update();
    }

    // Room for all marks as dots, the extra width of one bar, and the gaps: with seven pages 7 * 8
    // + 14 + 6 * 8 = 118.
    static int totalWidth()
    {
        const int n = int(onboardingPages().size());
        return n * dot + (barWidth - dot) + (n - 1) * gap;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const auto& pages = onboardingPages();
        qreal x = (width() - totalWidth()) / 2.0;
        for (int i = 0; i < int(pages.size()); ++i) {
            // How far a mark is the current one, from 0 to 1. At position 2.25, mark 2 has 0.75
            // and mark 3 has 0.25, so they are 18.5 and 11.5 wide. The shares add up to 1, so the
            // row keeps its total width while the pages slide.
            const qreal current = std::max<qreal>(0, 1 - std::abs(i - _position));
            const qreal w = dot + (barWidth - dot) * current;
            p.setBrush(blend(theme::outline, pages.at(size_t(i)).accent, current));
            p.drawRoundedRect(QRectF(x, 0, w, dot), dot / 2.0, dot / 2.0);
            x += w + gap;
        }
    }

private:
    // Mixes each channel in a straight line. t has to stay within 0 and 1 to keep the channels in
    // range; the caller's value does.
    static QColor blend(const QColor& from, const QColor& to, qreal t)
    {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t));
    }

    static constexpr int dot = 8;
    static constexpr int barWidth = 22;
    static constexpr int gap = 8;
    qreal _position = 0;
};

// startTour may be empty; the header then has no tour button.
OnboardingScreen::OnboardingScreen(std::function<void()> startTour, QWidget* parent) :
    QWidget(parent), _startTour(std::move(startTour))
{
    setObjectName(QStringLiteral("onboardingScreen"));
    setAutoFillBackground(true);
    setAccessibleName(tr("Nasıl Kullanılır"));

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Header: the counter, then the tour and close buttons on the right.
    auto* header = new QHBoxLayout;
    header->setSpacing(4);
    _counter = new QLabel;
    _counter->setObjectName(QStringLiteral("onboardingCounter"));
    _counter->setFont(monoFont(13, QFont::Medium));  // the theme mutes it by its name
    header->addWidget(_counter);
    header->addStretch(1);
    if (_startTour) {
        auto* tour = new QPushButton(appIcon(QStringLiteral("tour"), theme::accent), tr("Rehberli tur"));
        tour->setObjectName(QStringLiteral("onboardingTour"));
        tour->setAccessibleName(tr("Rehberli tur"));
        tour->setCursor(Qt::PointingHandCursor);
        setButtonKind(tour, ButtonKind::Text);
        connect(tour, &QPushButton::clicked, this, &OnboardingScreen::_runTour);
        header->addWidget(tour);
    }
    auto* close = new QPushButton(tr("Kapat"));
    close->setObjectName(QStringLiteral("onboardingClose"));
    close->setAccessibleName(tr("Kapat"));
    close->setCursor(Qt::PointingHandCursor);
    setButtonKind(close, ButtonKind::Text);
    connect(close, &QPushButton::clicked, this, &OnboardingScreen::_close);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addSpacing(8);

    std::vector<QWidget*> pages;
    const auto& data = onboardingPages();
    for (int i = 0; i < int(data.size()); ++i) pages.push_back(buildPage(data.at(size_t(i)), i));
    _pager = new OnboardingPager(std::move(pages), this);
    _pager->setObjectName(QStringLiteral("onboardingPager"));
    _pager->setAccessibleName(tr("Tanıtım sayfaları"));
    layout->addWidget(_pager, 1);
    layout->addSpacing(16);

    _indicators = new OnboardingIndicators(this);
    _indicators->setObjectName(QStringLiteral("onboardingIndicators"));
    _indicators->setAccessibleName(tr("Sayfa göstergesi"));
    layout->addWidget(_indicators);
    layout->addSpacing(20);

    _main = new QPushButton;
    _main->setObjectName(QStringLiteral("onboardingNext"));
    _main->setCursor(Qt::PointingHandCursor);
    _main->setMinimumHeight(48);
    setButtonKind(_main, ButtonKind::Filled);
    connect(_main, &QPushButton::clicked, this, &OnboardingScreen::_mainAction);
    layout->addWidget(_main);

    auto* margins = new QVBoxLayout(this);
    margins->setContentsMargins(24, 16, 24, 24);
    margins->addWidget(new ContentWidth(column, Page::formWidth));

    // These are set once the marks, counter and main button exist, because the callbacks use them
    // without a check.
    _pager->onPosition = [this](qreal position) { _indicators->setPosition(position); };
    _pager->onTarget = [this](int index) { _indexChanged(index); };

    const auto shortcut = [this](QKeySequence keys, void (OnboardingScreen::*slot)()) {
        auto* s = new QShortcut(keys, this);
        // The keys work while the focus is on the screen or inside it, which is why showEvent()
        // puts the focus on the main button.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Right), &OnboardingScreen::next);
    shortcut(QKeySequence(Qt::Key_PageDown), &OnboardingScreen::next);
    shortcut(QKeySequence(Qt::Key_Left), &OnboardingScreen::previous);
    shortcut(QKeySequence(Qt::Key_PageUp), &OnboardingScreen::previous);
    shortcut(QKeySequence(Qt::Key_Escape), &OnboardingScreen::_close);

    // The target starts at 0 and slideTo() reports changes alone, so the texts of the first page
    // have to be set here.
    _indexChanged(0);
}

int OnboardingScreen::pageCount() const { return _pager->count(); }

// Gives the target, not what is on screen, so pressing a key twice during one slide moves two
// pages on.
int OnboardingScreen::currentIndex() const { return _pager->target(); }

bool OnboardingScreen::isSliding() const { return _pager->sliding(); }

QWidget* OnboardingScreen::page(int index) const { return _pager->page(index); }

void OnboardingScreen::next()
{
    if (currentIndex() + 1 < pageCount()) _pager->slideTo(currentIndex() + 1);
}

void OnboardingScreen::previous()
{
    if (currentIndex() > 0) _pager->slideTo(currentIndex() - 1);
}

void OnboardingScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The keys that turn pages work from the start.
    if (!_focused) {
        _focused = true;
        _main->setFocus(Qt::OtherFocusReason);
    }
}

// Uses the same test for the last page as _indexChanged(), so the button closes the screen exactly
// when it reads "Bitir".
void OnboardingScreen::_mainAction()
{
    if (currentIndex() + 1 < pageCount())
        next();
    else
        _close();
}

void OnboardingScreen::_runTour()
{
    // The page is gone once closed; the action is kept aside first.
    const std::function<void()> tour = _startTour;
    _close();
    if (tour) tour();
}

// Does nothing when the screen does not sit in a page stack.
void OnboardingScreen::_close()
{
    if (PageStack* stack = PageStack::of(this)) stack->close(this);
}

// The index counts from 0 and the texts from 1: index 2 of seven pages shows "3 / 7". The counter
// displays the short form and carries the form with the word "Sayfa" as its accessible name.
void OnboardingScreen::_indexChanged(int index)
{
    const int count = pageCount();
    const bool last = index + 1 >= count;
    const QString counter = QStringLiteral("%1 / %2").arg(index + 1).arg(count);
    const QString pageName = tr("Sayfa %1 / %2").arg(index + 1).arg(count);
    const QString title = onboardingPages().at(size_t(index)).title;

    _counter->setText(counter);
    _counter->setAccessibleName(pageName);
    _main->setText(last ? tr("Bitir") : tr("İleri"));
    _main->setAccessibleName(_main->text());
    // The button keeps the focus while the pages turn: it says where the user now is.
    _main->setAccessibleDescription(pageName + QStringLiteral(": ") + title);
    _pager->setAccessibleDescription(pageName + QStringLiteral(": ") + title);
    _indicators->setAccessibleDescription(pageName);

    // The events are built just while an assistive tool is active, and after all texts are set, so
    // that it reads the new values.
    if (QAccessible::isActive()) {
        QAccessibleEvent counterEvent(_counter, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&counterEvent);
        QAccessibleEvent pageEvent(_main, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&pageEvent);
        QAccessibleEvent buttonEvent(_main, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&buttonEvent);
    }
    // Comes last, so that a listener finds the counter and the button already up to date.
    emit currentIndexChanged(index);
}

}  // namespace koravel
