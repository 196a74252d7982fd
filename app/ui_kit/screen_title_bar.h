#pragma once
// The bar at the top of a screen: a back button when the screen is a page opened over another,
// the title, and the screen's actions on the right.
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace koravel {

class ScreenTitleBar : public QWidget {
    Q_OBJECT
public:
    // `page` is the screen the bar belongs to; the back button closes it on its page stack.
    ScreenTitleBar(const QString& title, QWidget* page, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addAction(QWidget* action);
    void insertAction(int index, QWidget* action);
    // Before the screen's own actions, and right after the back button in the Tab order: an action
    // that the screen's host puts in the title bars it owns (the shell's notification bell).
    void addLeadingAction(QWidget* action);
    // A round icon button for the action row.
    QToolButton* addIconButton(const QString& objectName, const QString& iconName, const QString& toolTip,
                               const QColor& color);

    QToolButton* backButton() const { return _back; }
    // The screen the bar belongs to.
    QWidget* page() const { return _page; }
    // The title bar built for `screen` (not one of a pane or page inside it), or null.
    static ScreenTitleBar* of(const QWidget* screen);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _page;
    QToolButton* _back;
    QLabel* _title;
    QHBoxLayout* _actions;
};

}  // namespace koravel
