#pragma once
// One entry of the More tab's menu grid, on its own card: an icon on a faint tint, the title (with
// an optional count pill), the subtitle and a chevron. Danger entries are drawn in the error colour.
#include <QAbstractButton>
#include <optional>

#include "ui_kit/tour_anchors.h"

namespace koravel {

struct MenuTileLook {
    QString key;  // object name
    QString icon;
    QString title;
    QString subtitle;
    bool danger = false;
    std::optional<TourAnchor> anchor;
};

class MenuTile : public QAbstractButton {
    Q_OBJECT
public:
    MenuTile(const MenuTileLook& look, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return _count; }
    // The count pill as drawn: "" for 0, the number up to 99, "99+" from 100 on.
    QString shownCount() const { return countText(_count); }
    static QString countText(int count);

    const MenuTileLook& look() const { return _look; }
    QSize sizeHint() const override { return {320, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MenuTileLook _look;
    int _count = 0;
    bool _hovered = false;
    bool _keyboardFocus = false;  // the focus ring shows only when the keyboard brought the focus
};

}  // namespace koravel
