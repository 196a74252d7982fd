#pragma once
// Rebuilds its child with hovered = true while the pointer is inside and false after it leaves,
// and shows the click cursor over it. Starts not hovered.
#include <QWidget>
#include <functional>

namespace koravel {

class HoverBuilder : public QWidget {
    Q_OBJECT
public:
    // `build(parent, hovered)` makes the child, parented to `parent`.
    using Builder = std::function<QWidget*(QWidget* parent, bool hovered)>;

    explicit HoverBuilder(Builder build, QWidget* parent = nullptr);

    bool isHovered() const { return _hovered; }
    QWidget* child() const { return _child; }

signals:
    void hoveredChanged(bool hovered);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _setHovered(bool hovered);
    void _rebuild();

    Builder _build;
    QWidget* _child = nullptr;
    bool _hovered = false;
};

}  // namespace koravel
