/*
 * Draws the navigation column and reports which destination the user picked, without switching
 * pages itself. A pick goes out as `destinationChosen(i)`, and the owner answers with
 * `setSelected`, which records the index and updates the checked states. `SidebarItem` paints
 * itself from its checked, hover and keyboard-focus state. An index means the same position in the
 * list given to the constructor, in `_items` and in the signal.
 */
#include "screens/shell/app_sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QFocusEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "screens/shell/shell_anchors.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"

namespace koravel {

namespace {

// The green rounded square with the white paw.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::mainButton);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // The inset of 9 on each side leaves a 22 by 22 icon centred in the 40 by 40 square.
        appIcon(QStringLiteral("pets"), Qt::white, IconStyle::Filled).paint(&p, rect().adjusted(9, 9, -9, -9));
    }
};

QWidget* buildBrand(QWidget* parent)
{
    auto* brand = new QWidget(parent);
    brand->setObjectName(QStringLiteral("sidebarBrand"));
    auto* row = new QHBoxLayout(brand);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new BrandMark(brand));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* mark = new QLabel(QStringLiteral("KRVL"), brand);
    setTextRole(mark, TextRole::WordmarkSmall);
    auto* name = new QLabel(QStringLiteral("Koravel"), brand);
    setTextRole(name, TextRole::Caption);
    names->addWidget(mark);
    names->addWidget(name);
    row->addLayout(names, 1);
    return brand;
}

}  // namespace

// The destination is copied into the item, so the caller's list need not outlive the sidebar.
SidebarItem::SidebarItem(const SidebarDestination& destination, QWidget* parent) :
    QAbstractButton(parent), _destination(destination)
{
    setObjectName(destination.key);
    if (destination.anchor) TourAnchors::attach(this, *destination.anchor);
    setCheckable(true);
    // Exclusive among siblings with the same parent, which is why the items must all be children
    // of one sidebar.
    setAutoExclusive(true);
    setText(destination.label);
    setAccessibleName(destination.label);
    // Gives the full label when the painted one is shortened with an ellipsis.
    setToolTip(destination.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarItem::enterEvent(QEnterEvent* event)
{
    // `paintEvent` reads this flag for the hover background, so each change needs a repaint
    // request.
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SidebarItem::focusInEvent(QFocusEvent* event)
{
    // Focus from a mouse click or from the window becoming active again draws no ring. The flag is
    // set before the base handler runs, which schedules the repaint.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SidebarItem::focusOutEvent(QFocusEvent* event)
{
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void SidebarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // At the fixed height of 44 the pill is 40 high, so half its height, 20, makes fully rounded
    // ends. The half-pixel inset keeps the sides within the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 2, -0.5, -2);
    if (selected || _hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(selected ? theme::withAlpha(theme::accent, 0.14) : theme::withAlpha(theme::text, 0.06));
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    }
    if ((hasFocus() && _keyboardFocus)) {
        p.setPen(QPen(theme::accent, 1.5));
        p.setBrush(Qt::NoBrush);
        // One pixel further in on each side, the ring is 38 high; reducing the radius from 20 to
        // 19 keeps it parallel to the pill.
        p.drawRoundedRect(pill.adjusted(1, 1, -1, -1), pill.height() / 2 - 1, pill.height() / 2 - 1);
    }
    const QColor color = selected ? theme::accent : theme::mutedText;
    const QIcon icon =
        selected ? appIcon(_destination.selectedIcon, color, IconStyle::Filled) : appIcon(_destination.icon, color);
    const QRect iconRect(18, (height() - 20) / 2, 20, 20);
    icon.paint(&p, iconRect);
    p.setFont(textRoleFont(selected ? TextRole::Strong : TextRole::Emphasis));
    p.setPen(selected ? theme::accent : theme::mutedText);
    // `QRect::right()` is the last pixel inside, here 18 + 20 - 1 = 37, so the text starts at 51
    // and ends 14 pixels before the right edge.
    const QRect textRect = rect().adjusted(iconRect.right() + 14, 0, -14, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_destination.label, Qt::ElideRight, textRect.width()));
}

AppSidebar::AppSidebar(const QList<SidebarDestination>& destinations, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    TourAnchors::attach(this, ShellAnchors::navigationBar);
    setAccessibleName(tr("Gezinme"));
    // `width` is this class's constant of 232, which hides `QWidget::width()` here.
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 20, 12, 20);
    column->setSpacing(4);
    column->addWidget(buildBrand(this));
    column->addSpacing(24);
    for (int i = 0; i < destinations.size(); ++i) {
        // `i` is captured by value below and must equal the item's place in `_items`, so items are
        // appended in list order with none skipped.
        auto* item = new SidebarItem(destinations.at(i), this);
        connect(item, &SidebarItem::clicked, this, [this, i] { emit destinationChosen(i); });
        // A screen reader toggles a destination instead of clicking it; the current one stays chosen.
        connect(item, &SidebarItem::toggled, this, [this, i](bool checked) {
            // An ordinary click on another item raises `toggled` and then `clicked`, so the same
            // index can be emitted twice. Receivers have to accept a repeated index.
            if (checked && i != _selected) emit destinationChosen(i);
            // Checks the current item again when something unchecks it while it is still the
            // selected one.
            if (!checked && i == _selected) _items.at(i)->setChecked(true);
        });
        _items.append(item);
        column->addWidget(item);
    }
    column->addStretch(1);
}

void AppSidebar::setSelected(int index)
{
    // Has to change before the loop. Going from 0 to 2, item 0 is then no longer the selected one,
    // so its unchecking is not reverted, and checking item 2 does not emit `destinationChosen`
    // again.
    _selected = index;
    for (int i = 0; i < _items.size(); ++i) _items.at(i)->setChecked(i == index);
}

void AppSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), theme::surface);
}

}  // namespace koravel
