#pragma once
// One entry of the More tab's menu grid, on its own card: an icon on a faint tint, the title (with
// an optional count pill), the subtitle and a chevron. Danger entries are drawn in the error colour.
#include <QAbstractButton>

namespace koravel {

struct MenuEntry {
    QString key;  // object name, and the tour anchor where there is one
    QString icon;
    QString title;
    QString subtitle;
    bool danger = false;
};

class MenuTile : public QAbstractButton {
    Q_OBJECT
public:
    MenuTile(const MenuEntry& entry, QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return _count; }
    // The count pill as drawn: "" for 0, the number up to 99, "99+" from 100 on.
    QString shownCount() const { return countText(_count); }
    static QString countText(int count);

    const MenuEntry& entry() const { return _entry; }
    QSize sizeHint() const override { return {320, 72}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MenuEntry _entry;
    int _count = 0;
    bool _hovered = false;
    bool _keyboardFocus = false;  // the focus ring shows only when the keyboard brought the focus
};

}  // namespace koravel
