#pragma once
// The home shell's fixed sidebar: the brand block and one item per destination. The items are
// checkable buttons, so assistive technology announces each as a button with its selected state.
#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <optional>

#include "ui_kit/tour_anchors.h"

namespace koravel {

struct SidebarDestination {
    QString key;           // the item's object name
    QString icon;          // outlined when not selected
    QString selectedIcon;  // filled when selected
    QString label;
    std::optional<TourAnchor> anchor;
};

class SidebarItem : public QAbstractButton {
    Q_OBJECT
public:
    SidebarItem(const SidebarDestination& destination, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {200, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SidebarDestination _destination;
    bool _hovered = false;
    bool _keyboardFocus = false;  // the focus ring shows only when the keyboard brought the focus
};

class AppSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 232;

    AppSidebar(const QList<SidebarDestination>& destinations, QWidget* parent = nullptr);

    void setSelected(int index);
    int selected() const { return _selected; }
    SidebarItem* item(int index) const { return _items.value(index); }

signals:
    void destinationChosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<SidebarItem*> _items;
    int _selected = -1;
};

}  // namespace koravel
